#pragma once

class Engine;

// Plugs the session into the app: its start-up step, the sign-out's walk through
// the local stores, notifications and widgets, its overlay and toasts, the views
// that re-read after a session change, and the stores' sign-out checks.
void installUsers(Engine& engine);
