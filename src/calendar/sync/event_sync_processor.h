#pragma once

#include "sync/engine/sync_queue_manager.h"

#include <memory>

class Engine;

// The push of events as the sync queue replays their entries: an event of the
// app's own calendars goes to its cloud as a legacy record; one of another
// account's calendar is written back through the provider of its kind. The
// event's sync state in the store follows the outcome, unless it changed
// while the push was out.
class EventSyncProcessor final {
 public:
  explicit EventSyncProcessor(Engine& engine);

  QCoro::Task<SyncOutcome> pushEvent(EventSyncEntry& entry);

 private:
  // Whether the account's events live in the app and go to its cloud.
  [[nodiscard]] bool storedInApp(const CalendarAccount& account) const;
  QCoro::Task<SyncOutcome> write(SyncOperationType operation, CalendarEvent& event,
                                 std::shared_ptr<const CalendarAccount> account, CalendarCategory category);
  QCoro::Task<SyncOutcome> pushToAppCloud(CalendarEvent& event, SyncOperationType operation);

  Engine& _engine;
  SyncQueueManager& _sync;
};
