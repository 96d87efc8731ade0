#pragma once

class Engine;

// Cloud sync transport and storage: the sync client and sync_queue.db behind
// the ports of the subsystems that sync through them (cycle records so far).
void installCloudSync(Engine& engine);
// The pulls and full syncs beside the sync queue (SyncRunner) and the queue's
// steps that reach them: the start-up's restore of a pull cut short and its
// hold of the runtime, and the pull an entry answered with "pull first" waits for.
void installSyncRunner(Engine& engine);
