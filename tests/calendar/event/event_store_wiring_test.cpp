// A plain engine's event store works without a test setting its hooks: the
// anniversary, work-day and lunar services are wired where the store is made.

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/recurrence_anchor.h"
#include "engine/engine.h"

#include "calendar/event/event_store_fakes.h"

#include <gtest/gtest.h>

namespace {

QList<int> daysOf(const ItemList& items, const QString& idPrefix) {
  QList<int> days;
  for (const auto& item : items)
    if (item->id.startsWith(idPrefix) && item->start) days << item->start->month() * 100 + item->start->day();
  return days;
}

TEST(EventStoreWiring, MilestonesJoinQueriesAndOneCanBeDeleted) {
  EventStoreFixture s;
  s.fakes.calendars->categories.insert(
      "default_category_anniversary",
      CalendarCategoryInfo{"default_category_anniversary", "special_account", true, std::nullopt, true, "ov"});
  s.load();
  auto& m = s.manager();
  auto anniversary = std::make_shared<CalendarEvent>();
  anniversary->id = "ann";
  anniversary->title = "在一起";
  anniversary->categoryId = "default_category_anniversary";
  anniversary->allDay = true;
  anniversary->start = DateTime::local(2024, 11, 22);
  anniversary->end = anniversary->start;
  anniversary->recurrence = EventRecurrence(FrequencyType::yearly);
  SpecialEventData data(SpecialEventType::anniversary);
  data.anniversary = Json{{"version", 1},
                          {"annual", true},
                          {"enabled", true},
                          {"reminder", 0},
                          {"nodes", Json::array({Json{{"days", 100}, {"label", "百日"}}, Json{{"days", 200}, {"label", "两百日"}}})}};
  anniversary->specialData = data;
  m.addEvent(anniversary);

  const DateTime from = DateTime::local(2025, 3, 1), to = DateTime::local(2025, 6, 30);
  // 2024-11-22 + 100 days = 2025-03-02, + 200 days = 2025-06-10.
  EXPECT_EQ(daysOf(m.getEventsInRange(from, to), "ann__"), (QList<int>{302, 610}));

  bool done = false;
  m.deleteEvent("ann__2025-03-02__milestone_100", [&](const QString& error) {
    EXPECT_EQ(error, "");
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(daysOf(m.getEventsInRange(from, to), "ann__"), (QList<int>{610}));
  // The change is stored: a restart shows the same.
  s.flush();
  s.open();
  s.load();
  EXPECT_EQ(daysOf(s.manager().getEventsInRange(from, to), "ann__"), (QList<int>{610}));
}

TEST(EventStoreWiring, AWorkDaySeriesFollowsTheStatutoryTable) {
  EventStoreFixture s;
  s.load();
  auto& calendar = s.engine->get<CalendarManager>();
  // The 2025 National Day break: 1–8 October off, Saturday 11 October worked.
  ASSERT_EQ(calendar.getWorkState(2025, 10, 1), "休");
  ASSERT_EQ(calendar.getWorkState(2025, 10, 11), "班");
  auto& m = s.manager();
  auto series = std::make_shared<CalendarEvent>();
  series->id = "work";
  series->title = "站会";
  series->categoryId = "default_category_work";
  series->start = DateTime::local(2025, 9, 29, 9, 0);
  series->end = DateTime::local(2025, 9, 29, 9, 15);
  series->recurrence = EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday});
  m.addEvent(series);
  EXPECT_EQ(daysOf(m.getEventsInRange(DateTime::local(2025, 9, 29), DateTime::local(2025, 10, 12)), "work"),
            (QList<int>{929, 930, 1009, 1010, 1011}));
}

// A lunar series moved to a new start takes that date's lunar day, with no
// hook to set: the lunar calendar answers it.
TEST(EventStoreWiring, TheLunarDayOfADate) {
  SpecialEventData lunar;
  lunar.isLunar = true;
  const auto lunarDayAt = [&](const DateTime& start) {
    const EventRecurrence rule =
        reanchorRecurrenceToStartWithSpecialData(EventRecurrence(FrequencyType::yearly), start, lunar);
    const auto* day = rule.monthlyType() ? std::get_if<MonthlyDay>(&*rule.monthlyType()) : nullptr;
    return day ? day->days : QList<int>{};
  };
  EXPECT_EQ(lunarDayAt(DateTime::local(2025, 1, 29)), QList<int>{1});   // 正月初一
  EXPECT_EQ(lunarDayAt(DateTime::local(2025, 2, 12)), QList<int>{15});  // 元宵
}

}  // namespace
