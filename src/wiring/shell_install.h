#pragma once

class Engine;

// The main window's own wiring: the status item, the start-up's window hooks,
// files and links opened from outside, and the post-splash services.
void installShell(Engine& engine);
