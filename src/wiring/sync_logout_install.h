#pragma once

class Engine;

// The sign-out's side of the sync engine: keeping unsent changes, the durable
// clean-up and the repairs that start-up and full syncs run.
void installSyncLogout(Engine& engine);
