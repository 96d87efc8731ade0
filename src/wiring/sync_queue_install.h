#pragma once

class Engine;

// The cloud sync queue follows the stores' announced changes: each change the
// user made with its sync on is queued, item by item, through the stores' sync
// ports; a pulled change is never sent back. Connects once per engine; a port
// left empty (no sync engine) queues nothing.
void installSyncQueueFollower(Engine& engine);
