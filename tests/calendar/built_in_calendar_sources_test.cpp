#include "calendar/solar_term/solar_term_event_source.h"

#include "calendar/built_in_calendar_fixture.h"

namespace {

TEST(BuiltInCalendarSources, HolidaysAndSolarTermsJoinRangeQueries) {
  BuiltInCalendar c;
  // The first days of October 2025: 国庆节 and 中秋节 (October 6), 寒露 (October 8).
  const ItemList items = c.events().getEventsInRange(DateTime::local(2025, 10, 1), DateTime::local(2025, 10, 8));
  const QStringList ids = idsOf(items);
  EXPECT_TRUE(ids.contains(c.holidayEventId("国庆节", 2025))) << ids.join(' ').toStdString();
  EXPECT_TRUE(ids.contains(c.holidayEventId("中秋节", 2025))) << ids.join(' ').toStdString();
  EXPECT_TRUE(ids.contains(QStringLiteral("solar_term_2025_寒露"))) << ids.join(' ').toStdString();
  // Holiday events repeat yearly but are never expanded into occurrences.
  for (const QString& id : ids) EXPECT_FALSE(id.contains("__")) << id.toStdString();
}

TEST(BuiltInCalendarSources, HiddenCalendarsHideTheirItems) {
  BuiltInCalendar c;
  const DateTime from = DateTime::local(2026, 4, 1);
  const DateTime to = DateTime::local(2026, 4, 30, 23, 59, 59);
  c.fakes.calendars->categories["default_category_solar_term"].isEnabled = false;
  c.fakes.calendars->categories["default_category_holiday"].isEnabled = false;
  EXPECT_TRUE(c.events().computeEventsInRange(from, to).isEmpty());

  // The solar terms can still be asked for with the calendar off (reminders do).
  const auto terms = c.engine.get<BuiltInCalendarSources>().solarTerms().getSolarTermEventsInRange(from, to, false);
  EXPECT_EQ(idsOf(terms), (QStringList{"solar_term_2026_清明", "solar_term_2026_谷雨"}));
  EXPECT_TRUE(c.engine.get<BuiltInCalendarSources>().solarTerms().getSolarTermEventsInRange(from, to, true).isEmpty());

  // Without the solar-term calendar at all there are no terms.
  c.fakes.calendars->categories.remove("default_category_solar_term");
  EXPECT_TRUE(c.engine.get<BuiltInCalendarSources>().solarTerms().getSolarTermEventsInRange(from, to, false).isEmpty());
}

TEST(BuiltInCalendarSources, SolarTermsTakeTheirCalendarsColourAndBothRangeEnds) {
  BuiltInCalendar c;
  auto& source = c.engine.get<BuiltInCalendarSources>().solarTerms();
  const DateTime qingming = DateTime::local(2026, 4, 5);
  // A range that starts or ends exactly at the term's day holds it; one that starts later does not.
  EXPECT_EQ(idsOf(source.getSolarTermEventsInRange(qingming, qingming, true)), QStringList{"solar_term_2026_清明"});
  EXPECT_EQ(idsOf(source.getSolarTermEventsInRange(qingming.addDays(-3), qingming, true)),
            QStringList{"solar_term_2026_清明"});
  EXPECT_TRUE(source.getSolarTermEventsInRange(qingming.addSeconds(1), qingming.addDays(1), true).isEmpty());
  EXPECT_TRUE(source.getSolarTermEventsInRange(qingming.addDays(1), qingming, true).isEmpty());
  // Across the new year: 冬至 of December, 小寒 of January.
  EXPECT_EQ(idsOf(source.getSolarTermEventsInRange(DateTime::local(2025, 12, 20), DateTime::local(2026, 1, 10), true)),
            (QStringList{"solar_term_2025_冬至", "solar_term_2026_小寒"}));

  EXPECT_EQ(source.getSolarTermEventsInRange(qingming, qingming, true).front()->color, 0xFF4CAF50u);
  c.fakes.calendars->categories["default_category_solar_term"].color = 0xFF123456u;
  EXPECT_EQ(source.getSolarTermEventsInRange(qingming, qingming, true).front()->color, 0xFF123456u);
}

TEST(BuiltInCalendarSources, AHolidayChangeReachesTheNextQuery) {
  BuiltInCalendar c;
  const DateTime from = DateTime::local(2025, 10, 1);
  const DateTime to = DateTime::local(2025, 10, 1, 23, 59, 59);
  const QString id = c.holidayEventId("国庆节", 2025);
  ASSERT_TRUE(idsOf(c.events().getEventsInRange(from, to)).contains(id));

  auto& holidays = c.engine.get<HolidayManager>();
  auto national = *holidays.getHoliday(c.holidayId("国庆节"));
  national.enable = false;
  ASSERT_TRUE(holidays.update(national).ok);
  EXPECT_FALSE(idsOf(c.events().getEventsInRange(from, to)).contains(id));
}

TEST(BuiltInCalendarSources, PreviewStoresLeaveThemOut) {
  BuiltInCalendar c;
  EventManager preview(c.engine, EventManager::Options{.isTemp = true});
  preview.addItemSource(std::make_shared<SolarTermEventSource>(c.engine));
  EXPECT_TRUE(preview.computeEventsInRange(DateTime::local(2026, 4, 1), DateTime::local(2026, 4, 30)).isEmpty());
}

}  // namespace
