#pragma once

// What the tests of moves between accounts share: running a move to its
// answer, the journal's entries, storing an event, and the app events and
// series they move.

#include "calendar/event/event_manager.h"
#include "accounts/transfer/event_transfer_manager.h"
#include "accounts/transfer/event_transfer_store.h"
#include "engine/engine.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace transfer_fixture {

inline const QString kAppCalendar = QStringLiteral("default_category_work");

struct Outcome {
  bool answered = false;
  EventTransferService::MoveResult result;
};

// Runs a move and waits for its answer.
inline Outcome moveAndWait(Engine& engine, const CalendarEvent& source, const CalendarEvent& desired, bool resume,
                           int timeoutMs = 60000) {
  auto outcome = std::make_shared<Outcome>();
  engine.get<EventTransferManager>().move(source, desired, engine.get<EventManager>(), resume,
                                          [outcome](EventTransferService::MoveResult r) {
                                            outcome->answered = true;
                                            outcome->result = r;
                                          });
  waitUntil([&] { return outcome->answered; }, timeoutMs);
  return *outcome;
}

inline QList<Json> journalOf(Engine& engine, const QString& owner = QStringLiteral("local")) {
  std::optional<QList<Json>> out;
  engine.get<EventTransferStore>().pending(owner, [&](QList<Json> e, const QString&) { out = e; });
  EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
  return out.value_or(QList<Json>{});
}

inline void store(Engine& engine, const CalendarEvent& e) {
  bool done = false;
  engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(e), EventManager::AddOptions{.syncToServer = false},
                                      [&](const QString&) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
}

inline CalendarEvent appEvent(const QString& id, const QString& title) {
  CalendarEvent e;
  e.id = id;
  e.categoryId = kAppCalendar;
  e.title = title;
  e.start = DateTime::local(2026, 4, 1, 9, 30);
  e.end = DateTime::local(2026, 4, 1, 10, 30);
  e.startTimezone = QStringLiteral("Asia/Shanghai");
  e.endTimezone = QStringLiteral("Asia/Shanghai");
  e.reminders = QList<EventReminder>{
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(15), ReminderTriggerType::beforeStart), ReminderAction::notification)};
  return e;
}

// A weekly app series with one changed (8 April) and one cancelled (15 April) occurrence.
inline QList<CalendarEvent> appSeries() {
  CalendarEvent master = appEvent(QStringLiteral("series"), QStringLiteral("周会"));
  master.setIcsUid(QStringLiteral("series-uid"));
  master.recurrence = EventRecurrence::fromIcsString("FREQ=WEEKLY;COUNT=6");
  master.exDates = QList<DateTime>{DateTime::local(2026, 4, 8), DateTime::local(2026, 4, 15)};
  CalendarEvent changed = appEvent(QStringLiteral("series-x"), QStringLiteral("周会（改到下午）"));
  changed.start = DateTime::local(2026, 4, 8, 14, 0);
  changed.end = DateTime::local(2026, 4, 8, 15, 0);
  changed.setIcsUid(QStringLiteral("series-uid_EXCLUDE_DATE_20260408"));
  changed.setRecurrenceIdDate(DateTime::local(2026, 4, 8));
  return {master, changed};
}

}  // namespace transfer_fixture
