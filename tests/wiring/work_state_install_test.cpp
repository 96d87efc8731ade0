// A new work-day table reaches what the repeating events show and remind of:
// the calendar's answers, the popup window and the server's reminder rows.

#include "wiring/work_state_install.h"

#include "app/root_app_state.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_store_fakes.h"

#include <gtest/gtest.h>

namespace {

EventPtr workStateEvent(const QString& id, std::optional<EventRecurrence> recurrence) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->title = id;
  e->categoryId = QStringLiteral("default_category_work");
  e->start = DateTime::local(2025, 5, 5, 9, 0);  // a Monday
  e->end = DateTime::local(2025, 5, 5, 10, 0);
  e->recurrence = std::move(recurrence);
  return e;
}

bool shownOn(EventManager& events, const QString& id, const DateTime& day) {
  for (const auto& item : events.getEventsInRange(day, day))
    if (item->id.section(QStringLiteral("__"), 0, 0) == id) return true;
  return false;
}

TEST(WorkStateFollowers, ANewWorkDayTableReachesTheCalendarThePopupAndTheServerReminders) {
  EventStoreFixture f;
  f.load();
  installWorkStateFollowers(*f.engine);
  auto& events = f.manager();
  events.addEvent(workStateEvent(
      QStringLiteral("workdays"), EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday})));
  events.addEvent(workStateEvent(QStringLiteral("once"), std::nullopt));
  f.flush();
  const DateTime thursday = DateTime::local(2025, 5, 8);
  ASSERT_TRUE(shownOn(events, QStringLiteral("workdays"), thursday));
  f.fakes.reminders->reported.clear();
  const qint64 popupRevision = f.engine->get<RootAppState>().popupDataRevision();

  // The new table makes that Thursday a rest day.
  ASSERT_TRUE(f.engine->get<CalendarManager>().applyWorkStateSnapshot(
      Json{{"version", "99999999999"}, {"data", Json::array({Json{{"date", "20250508"}, {"state", "休"}}})}}));
  EXPECT_FALSE(shownOn(events, QStringLiteral("workdays"), thursday));
  EXPECT_TRUE(shownOn(events, QStringLiteral("workdays"), DateTime::local(2025, 5, 9)));
  EXPECT_GT(f.engine->get<RootAppState>().popupDataRevision(), popupRevision);
  EXPECT_EQ(f.fakes.reminders->reported, QStringList{QStringLiteral("workdays")}) << "only the repeating event";
}

}  // namespace
