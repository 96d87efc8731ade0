#pragma once

// The steps of a write-back test: a change saved as the editor saves it and
// queued as the store queues it, then the queue run to its end.

#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "sync/engine/sync_queue_manager.h"
#include "wiring/calendar_install.h"

#include <gtest/gtest.h>

namespace event_write_back_steps {

// The store's changes queued as the app queues them.
class StoreQueuePort final : public EventSyncQueue {
 public:
  explicit StoreQueuePort(Engine& engine) : _engine(engine) {}
  [[nodiscard]] bool shouldQueueEventSyncTask(const CalendarEvent& event) const override {
    return ::shouldQueueEventSyncTask(_engine, event);
  }
  void addEventSyncTask(const CalendarEvent& event, Operation operation, bool log) override {
    const SyncOperationType op = operation == Operation::create   ? SyncOperationType::create
                                 : operation == Operation::remove ? SyncOperationType::remove
                                                                  : SyncOperationType::update;
    _engine.get<SyncQueueManager>().addEventSyncTask(event, op, log).then([](const QString&) {});
  }
  [[nodiscard]] Json queueItems() const override { return Json::array(); }

 private:
  Engine& _engine;
};
inline void queueTheStore(Engine& engine) {
  engine.get<EventStorePorts>().syncQueue = std::make_shared<StoreQueuePort>(engine);
}

// The queue, with the event push the calendar's install registers.
inline bool startQueue(Engine& engine) {
  installEventSyncProcessors(engine);
  bool done = false;
  engine.get<SyncQueueManager>().init().then([&] { done = true; });
  return waitUntil([&] { return done; }, 30000);
}

inline void saveAndQueue(Engine& engine, const CalendarEvent& e, SyncOperationType op) {
  auto& events = engine.get<EventManager>();
  bool done = false;
  const EventPtr held = std::make_shared<CalendarEvent>(e);
  if (op == SyncOperationType::remove)
    events.deleteEvent(e.id, {.syncToServer = false}, [&](const QString&) { done = true; });
  else if (events.getEvent(e.id))
    events.updateEvent(held, {.syncToServer = false}, [&](const QString&) { done = true; });
  else
    events.addEvent(held, {.syncToServer = false}, [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  bool queued = false;
  engine.get<SyncQueueManager>().addEventSyncTask(e, op).then([&](const QString&) { queued = true; });
  ASSERT_TRUE(waitUntil([&] { return queued; }));
}

inline bool queueDrained(Engine& engine) {
  auto& sync = engine.get<SyncQueueManager>();
  return waitUntil([&] { return sync.queueItems().isEmpty() && !sync.loopRunning(); }, 60000);
}

inline CalendarEvent storedEvent(Engine& engine, const QString& id) {
  const EventPtr e = engine.get<EventManager>().getEvent(id);
  return e ? *e : CalendarEvent(CalendarEventFields{});
}

}  // namespace event_write_back_steps
