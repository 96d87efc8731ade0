#include "home_widgets/widget_sources.h"

#include "calendar/event/event_store_fakes.h"
#include "home_widgets/info_summary_widget_data.h"
#include "home_widgets/schedule_widget_snapshot.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace widget_sources_test {

std::shared_ptr<CalendarEvent> storedEvent(const QString& id, const QString& title, const QString& category,
                                           const DateTime& start) {
  CalendarEventFields f;
  f.id = id;
  f.title = title;
  f.categoryId = category;
  f.start = start;
  f.end = start.addHours(1);
  return std::make_shared<CalendarEvent>(std::move(f));
}

// A search typed into the calendar page filters the calendar's range queries;
// the widgets must go on showing every item of the switched-on calendars.
TEST(WidgetSources, RangeIgnoresTheCalendarSearchButNotSwitchedOffCalendars) {
  EventStoreFixture s;
  s.load();
  s.manager().addEvent(storedEvent("meet", q("晨会"), "default_category_work", DateTime::local(2025, 5, 2, 9)));
  s.manager().addEvent(storedEvent("hidden", q("隐藏"), "hidden_cal", DateTime::local(2025, 5, 2, 10)));
  s.manager().setSearchKeyword(q("体检"));
  const DateTime from = DateTime::local(2025, 5, 1), to = DateTime::local(2025, 5, 3);
  EXPECT_TRUE(idsOf(s.manager().getEventsInRange(from, to)).isEmpty());  // the calendar page's own view
  const QStringList ids = idsOf(widgetEventsInRange(*s.engine)(from, to));
  EXPECT_TRUE(ids.contains("meet"));
  EXPECT_FALSE(ids.contains("hidden"));

  // The same through the builders: the schedule document and the coming days.
  const DateTime now = DateTime::local(2025, 5, 1, 9);
  const Json doc = createScheduleWidgetSnapshot(*s.engine, widgetEventsInRange(*s.engine), now, {}, {});
  EXPECT_TRUE(doc["events"].contains("meet@2025-05-02T09:00:00.000"));
  EXPECT_FALSE(doc["events"].contains("hidden@2025-05-02T10:00:00.000"));
  const WidgetKeyValues upcoming = buildUpcomingEventsWidgetData(*s.engine, widgetEventsInRange(*s.engine), now);
  ASSERT_GE(upcoming.size(), 2);
  EXPECT_EQ(upcoming[1].key, "20250502-eventInfo");
  EXPECT_NE(upcoming[1].value.get<std::string>().find("晨会"), std::string::npos);
}

TEST(WidgetSources, DayFactsAreAskedOnce) {
  EventStoreFixture s;
  const WidgetDayFactsLookup days = widgetDayFactsLookup(*s.engine);
  const WidgetDayFacts first = days(2025, 1, 29);
  EXPECT_EQ(first.lunarMonth, 1);
  EXPECT_EQ(first.lunarDay, 1);
  EXPECT_EQ(first.ganzhiYear, q("乙巳"));
  EXPECT_EQ(first.shengXiao, q("蛇"));
  EXPECT_TRUE(first.lunarFestivals.contains(q("春节")));
  EXPECT_EQ(days(2025, 1, 29), first);
  // A date the calendar does not hold has no lunar facts.
  EXPECT_EQ(days(1899, 12, 31).lunarDay, 0);
  EXPECT_EQ(days(2025, 2, 30).lunarDay, 0);
}

}  // namespace widget_sources_test
