#pragma once

class Engine;

// Cloud sync transport and storage: the sync client and sync_queue.db behind
// the ports of the subsystems that sync through them (cycle records so far).
void installCloudSync(Engine& engine);
