#pragma once

#include "sync/engine/sync_queue_manager.h"

class Engine;

// The cloud push of the app's own calendars, as the sync queue replays their
// entries: in the older category record the server keeps, a deleted one's
// events first. The built-in course calendar is pushed under the server
// identity it already has.
class CategorySyncProcessor final {
 public:
  explicit CategorySyncProcessor(Engine& engine);

  QCoro::Task<SyncOutcome> pushCategory(CategorySyncEntry& entry);

  // The category as the server's record holds it, and the record's user data.
  [[nodiscard]] Json legacyRecord(const CalendarCategory& category) const;
  [[nodiscard]] static QString userData(const CalendarCategory& category);

 private:
  // Its place among its account's calendars (999999 when not there).
  [[nodiscard]] int displayOrder(const CalendarCategory& category) const;
  // Rebinds an entry of the built-in course calendar to the identity the
  // store holds; whether the entry changed.
  bool rebindBuiltInCourseCategory(CategorySyncEntry& entry);

  Engine& _engine;
  SyncQueueManager& _sync;
};
