#include "days_matter/special_event_entries.h"

#include "special_day_fixture.h"

#include <gtest/gtest.h>

namespace E = SpecialEventEntries;

namespace {


TEST(SpecialEventEntries, BirthdayNextDatesAndAges) {
  SpecialDayFixture f;
  using T = SpecialEventType;
  struct Case {
    const char* why;
    DateTime today;
    CalendarEvent event;
    DateTime upcoming;
    int daysUntil, age, nominal;
  };
  const Case cases[] = {
      {"twelfth lunar month seen in January: this lunar year's, weeks ahead", d(2026, 1, 10),
       specialDay(T::birthday, "腊月", d(2000, 1, 21), [](auto& s) { lunarData(s, 12, 15); }), d(2026, 2, 2), 23, 0, 0},
      {"leap sixth month in a year without it: the ordinary sixth month", d(2026, 3, 1),
       specialDay(T::birthday, "闰月", d(2025, 8, 3), [](auto& s) { lunarData(s, 6, 10, true); }), d(2026, 7, 23), 144,
       0, 0},
      {"leap sixth month in its own lunar year", d(2025, 7, 1),
       specialDay(T::birthday, "闰月", d(2025, 8, 3), [](auto& s) { lunarData(s, 6, 10, true); }), d(2025, 8, 3), 33, 0,
       0},
      {"the 30th of a 29-day twelfth month falls on the 29th", d(2026, 2, 10),
       specialDay(T::birthday, "三十", d(2000, 2, 4), [](auto& s) { lunarData(s, 12, 30); }), d(2026, 2, 16), 6, 0, 0},
      {"29 February in a common year is 1 March", d(2026, 2, 10),
       specialDay(T::birthday, "闰日", d(2000, 2, 29), [](auto& s) { s.originYear = 2000; }), d(2026, 3, 1), 19, 26,
       27},
      {"29 February in a leap year, the lunar New Year passed: the nominal age of today", d(2028, 2, 10),
       specialDay(T::birthday, "闰日", d(2000, 2, 29), [](auto& s) { s.originYear = 2000; }), d(2028, 2, 29), 19, 28,
       29},
      {"on the day: today's ages", d(2026, 3, 5),
       specialDay(T::birthday, "当天", d(1990, 3, 5), [](auto& s) { s.originYear = 1990; }), d(2026, 3, 5), 0, 36, 37},
      {"the day before: the age one higher, the nominal age already risen at the New Year", d(2026, 3, 4),
       specialDay(T::birthday, "前一天", d(1990, 3, 5), [](auto& s) { s.originYear = 1990; }), d(2026, 3, 5), 1, 36,
       37},
      {"before the lunar New Year, a birthday after it: the nominal age of the next lunar year", d(2026, 1, 10),
       specialDay(T::birthday, "年后", d(1990, 3, 5), [](auto& s) { s.originYear = 1990; }), d(2026, 3, 5), 54, 36,
       37},
      {"birth year 0: no ages", d(2026, 3, 4),
       specialDay(T::birthday, "无年", d(2000, 3, 5), [](auto& s) { s.originYear = 0; }), d(2026, 3, 5), 1, 0, 0},
      {"birth year before 1901: no ages", d(2026, 3, 4),
       specialDay(T::birthday, "太早", d(1850, 3, 5), [](auto& s) { s.originYear = 1850; }), d(2026, 3, 5), 1, 0, 0},
      {"birth year after this year: no ages", d(2026, 3, 4),
       specialDay(T::birthday, "未来", d(2030, 3, 5), [](auto& s) { s.originYear = 2030; }), d(2026, 3, 5), 1, 0, 0},
      {"passed this year: next year's", d(2026, 3, 6),
       specialDay(T::birthday, "已过", d(1990, 3, 5), [](auto& s) { s.originYear = 1990; }), d(2027, 3, 5), 364, 37,
       38},
      {"乙巳 1965 冬月十五, days before: the nominal age of the lunar year", d(2026, 12, 20),
       specialDay(T::birthday, "冬月", d(1966, 1, 6), [](auto& s) { s.originYear = 1965; lunarData(s, 11, 15); }),
       d(2026, 12, 23), 3, 61, 62},
      {"乙巳 1965 冬月十五 on the day", d(2026, 12, 23),
       specialDay(T::birthday, "冬月", d(1966, 1, 6), [](auto& s) { s.originYear = 1965; lunarData(s, 11, 15); }),
       d(2026, 12, 23), 0, 61, 62},
      {"乙巳 1965 冬月十五 passed: next lunar year's", d(2026, 12, 24),
       specialDay(T::birthday, "冬月", d(1966, 1, 6), [](auto& s) { s.originYear = 1965; lunarData(s, 11, 15); }),
       d(2027, 12, 12), 353, 62, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    f.setToday(c.today.year(), c.today.month(), c.today.day());
    const auto entry = E::getBirthdayEntry(f.cal(), c.event);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->upcomingDate, c.upcoming);
    EXPECT_EQ(entry->daysUntil, c.daysUntil);
    EXPECT_EQ(entry->turningAge, c.age);
    EXPECT_EQ(entry->turningNominalAge, c.nominal);
  }
}

TEST(SpecialEventEntries, BirthdayOriginAndLivedDays) {
  SpecialDayFixture f;
  f.setToday(2026, 3, 1);
  const auto leapDay = specialDay(SpecialEventType::birthday, "a", d(2000, 2, 29), [](auto& s) { s.originYear = 2000; });
  EXPECT_EQ(E::getBirthdayOriginSolarDate(f.cal(), leapDay), d(2000, 2, 29));
  EXPECT_EQ(E::getBirthdayLivedDays(f.cal(), leapDay), 9497);
  // Born on 29 February of a common year: no such birth date, so no lived days.
  const auto common = specialDay(SpecialEventType::birthday, "b", d(2001, 3, 1), [](auto& s) { s.originYear = 2001; });
  auto commonLeapDay = common.copyWith({.start = d(2000, 2, 29)});
  EXPECT_FALSE(E::getBirthdayLivedDays(f.cal(), commonLeapDay));
  const auto lunar = specialDay(SpecialEventType::birthday, "c", d(1990, 1, 1), [](auto& s) {
    lunarData(s, 1, 1);
    s.originYear = 1990;
  });
  EXPECT_EQ(E::getBirthdayOriginSolarDate(f.cal(), lunar), d(1990, 1, 27));
}

AnniversarySettings milestones(bool annual, QList<AnniversaryNode> nodes) {
  AnniversarySettings s;
  s.annual = annual;
  s.enabled = !nodes.isEmpty();
  s.nodes = std::move(nodes);
  return s;
}

TEST(SpecialEventEntries, AnniversaryTargets) {
  SpecialDayFixture f;
  using T = SpecialEventType;
  const auto anniversary = [](const char* title, DateTime start, int originYear, AnniversarySettings settings,
                              bool lunar = false) {
    return specialDay(T::anniversary, title, start, [&](auto& s) {
      s.originYear = originYear;
      s.anniversary = settings.toJson();
      if (lunar) lunarData(s, 1, 15);
    });
  };
  struct Case {
    const char* why;
    DateTime today;
    CalendarEvent event;
    DateTime target;
    int daysUntil, years;
    bool upcoming, milestone;
  };
  const Case cases[] = {
      {"not yearly, past, no milestone: the origin, behind", d(2026, 3, 1),
       anniversary("a", d(2020, 5, 1), 2020, milestones(false, {})), d(2020, 5, 1), -2130, 0, false, false},
      {"origin ahead", d(2026, 3, 1), anniversary("b", d(2027, 1, 1), 2027, milestones(true, {})), d(2027, 1, 1), 306, 0,
       true, false},
      {"yearly, on its day", d(2026, 3, 1), anniversary("c", d(2020, 3, 1), 2020, milestones(true, {})), d(2026, 3, 1), 0,
       6, true, false},
      {"yearly, next year", d(2026, 3, 2), anniversary("c", d(2020, 3, 1), 2020, milestones(true, {})), d(2027, 3, 1),
       364, 7, true, false},
      {"a milestone on the anniversary's date wins", d(2026, 2, 1),
       anniversary("d", d(2025, 3, 1), 2025, milestones(true, {{365, QStringLiteral("一周年")}})), d(2026, 3, 1), 28, 0,
       true, true},
      {"an earlier milestone wins", d(2025, 3, 2),
       anniversary("e", d(2025, 3, 1), 2025, milestones(true, {{100, QStringLiteral("百天")}})), d(2025, 6, 9), 99, 0,
       true, true},
      {"lunar: years counted in lunar years", d(2026, 1, 20),
       anniversary("f", d(2020, 2, 8), 2020, milestones(true, {}), true), d(2026, 3, 3), 42, 6, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    f.setToday(c.today.year(), c.today.month(), c.today.day());
    const auto entry = E::getAnniversaryEntry(f.cal(), c.event);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->targetDate, c.target);
    EXPECT_EQ(entry->daysUntil, c.daysUntil);
    EXPECT_EQ(entry->yearsCount, c.years);
    EXPECT_EQ(entry->isUpcoming, c.upcoming);
    EXPECT_EQ(entry->milestoneEvent.has_value(), c.milestone);
  }
}

TEST(SpecialEventEntries, ReferenceDateDropsTheTimeOfDay) {
  SpecialDayFixture f;
  f.setToday(2020, 1, 1);
  const auto event = specialDay(SpecialEventType::anniversary, "a", d(2020, 3, 1), [](auto& s) { s.originYear = 2020; });
  const auto atNoon = E::getAnniversaryEntry(f.cal(), event, DateTime::local(2026, 2, 27, 23, 59));
  const auto atMidnight = E::getAnniversaryEntry(f.cal(), event, d(2026, 2, 27));
  ASSERT_TRUE(atNoon && atMidnight);
  EXPECT_EQ(atNoon->daysUntil, 2);
  EXPECT_EQ(atNoon->daysUntil, atMidnight->daysUntil);
  EXPECT_EQ(atNoon->yearsCount, 6);
}

CalendarEvent countdown(const char* title, DateTime start, std::optional<EventRecurrence> rule = {},
                        QList<DateTime> exDates = {}, bool star = false) {
  return specialDay(SpecialEventType::countdown, title, start, {}, [&](CalendarEventFields& f) {
    if (rule) f.recurrence = *rule;
    if (!exDates.isEmpty()) f.exDates = exDates;
    f.star = star;
  });
}

TEST(SpecialEventEntries, CountdownTargets) {
  SpecialDayFixture f;
  f.setToday(2026, 3, 1);
  const EventRecurrence weekly(FrequencyType::weekly);
  EventRecurrence::Options threeYears;
  threeYears.count = 3;
  const EventRecurrence yearlyThree(FrequencyType::yearly, threeYears);
  EventRecurrence::Options ended;
  ended.until = d(2026, 1, 1);
  const EventRecurrence endedYearly(FrequencyType::yearly, ended);
  // The local midnight of 10 March as a UTC instant, as a synced exclusion may carry it.
  const DateTime utcExclusion = d(2026, 3, 10).toUtc();
  struct Case {
    const char* why;
    CalendarEvent event;
    std::optional<DateTime> target;
    int daysUntil;
  };
  const Case cases[] = {
      {"one-off ten days ago keeps its date", countdown("a", d(2026, 2, 19)), d(2026, 2, 19), -10},
      {"one-off ahead", countdown("b", d(2026, 3, 11)), d(2026, 3, 11), 10},
      {"repeating, start passed: next open occurrence", countdown("c", d(2026, 2, 2), weekly), d(2026, 3, 2), 1},
      {"repeating, start ahead but excluded", countdown("d", d(2026, 3, 10), weekly, {d(2026, 3, 10)}), d(2026, 3, 17),
       16},
      {"an exclusion stored as UTC matches its local date", countdown("e", d(2026, 3, 10), weekly, {utcExclusion}),
       d(2026, 3, 17), 16},
      {"series ended before today: no entry", countdown("f", d(2020, 5, 1), endedYearly), std::nullopt, 0},
      {"every open occurrence excluded: no entry",
       countdown("g", d(2025, 6, 1), yearlyThree, {d(2026, 6, 1), d(2027, 6, 1)}), std::nullopt, 0},
      {"repeating, start today", countdown("h", d(2026, 3, 1), weekly), d(2026, 3, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto entry = E::getCountdownEntry(f.cal(), c.event);
    ASSERT_EQ(entry.has_value(), c.target.has_value());
    if (!entry) continue;
    EXPECT_EQ(entry->targetDate, *c.target);
    EXPECT_EQ(entry->daysUntil, c.daysUntil);
    EXPECT_TRUE(entry->isUpcoming);
    EXPECT_EQ(entry->yearsCount, 0);
  }
}

// A countdown on statutory work days or rest days counts to the next day the
// calendar shows it on: the work-day table moves Monday 2 March off and
// Saturday 7 March on.
TEST(SpecialEventEntries, CountdownOnWorkDaysFollowsTheWorkDayTable) {
  SpecialDayFixture f;
  f.setToday(2026, 3, 1);
  ASSERT_TRUE(f.cal().applyWorkStateSnapshot(
      Json{{"version", "99999999999"},
           {"data", Json::array({Json{{"date", "20260302"}, {"state", "休"}}, Json{{"date", "20260307"}, {"state", "班"}}})}}));
  const EventRecurrence workDays(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday});
  const EventRecurrence restDays(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalHoliday});
  const EventRecurrence weekly(FrequencyType::weekly);
  struct Case {
    const char* why;
    CalendarEvent event;
    DateTime target;
    int daysUntil;
  };
  const Case cases[] = {
      {"work days, start passed: the marked rest day is skipped", countdown("a", d(2026, 2, 20), workDays),
       d(2026, 3, 3), 2},
      {"work days, start on the marked rest day: the next work day", countdown("b", d(2026, 3, 2), workDays),
       d(2026, 3, 3), 2},
      {"work days, start on a Saturday marked as a work day", countdown("c", d(2026, 3, 7), workDays), d(2026, 3, 7),
       6},
      {"rest days, start passed: today's Sunday", countdown("d", d(2026, 2, 20), restDays), d(2026, 3, 1), 0},
      {"rest days from Monday: the marked rest day", countdown("e", d(2026, 3, 2), restDays), d(2026, 3, 2), 1},
      {"rest days from Tuesday: Saturday is a work day, so Sunday", countdown("g", d(2026, 3, 3), restDays),
       d(2026, 3, 8), 7},
      {"weekly without a filter keeps the marked rest day", countdown("h", d(2026, 2, 2), weekly), d(2026, 3, 2), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto entry = E::getCountdownEntry(f.cal(), c.event);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->targetDate, c.target);
    EXPECT_EQ(entry->daysUntil, c.daysUntil);
  }
}

TEST(SpecialEventEntries, ListsSortAndDropOtherKinds) {
  SpecialDayFixture f;
  f.setToday(2026, 3, 1);
  QList<CalendarEvent> events = {
      countdown("upcoming", d(2026, 3, 5)),
      countdown("passed", d(2026, 2, 19)),
      countdown("starred later", d(2026, 4, 1), {}, {}, true),
      countdown("b same day", d(2026, 3, 5)),
      specialDay(SpecialEventType::birthday, "birthday", d(2000, 3, 2)),
      CalendarEvent(CalendarEventFields{}),
  };
  events.last().title = QStringLiteral("plain");
  QStringList order;
  for (const auto& e : E::getCountdownEntries(f.cal(), events)) order << e.specialEvent.title;
  EXPECT_EQ(order, (QStringList{"starred later", "passed", "b same day", "upcoming"}));
  EXPECT_EQ(E::getBirthdayEntries(f.cal(), events).size(), 1);
  EXPECT_TRUE(E::getAnniversaryEntries(f.cal(), events).isEmpty());

  // Anniversaries: upcoming before passed, whatever the counts.
  const auto passed = specialDay(SpecialEventType::anniversary, "passed", d(2020, 1, 1), [](auto& s) {
    s.originYear = 2020;
    s.anniversary = milestones(false, {}).toJson();
  });
  const auto later = specialDay(SpecialEventType::anniversary, "later", d(2020, 12, 1), [](auto& s) { s.originYear = 2020; });
  order.clear();
  for (const auto& e : E::getAnniversaryEntries(f.cal(), {passed, later})) order << e.specialEvent.title;
  EXPECT_EQ(order, (QStringList{"later", "passed"}));
}

TEST(SpecialEventEntries, NoStartNoEntry) {
  SpecialDayFixture f;
  f.setToday(2026, 3, 1);
  for (auto type : {SpecialEventType::birthday, SpecialEventType::anniversary, SpecialEventType::countdown}) {
    auto event = specialDay(type, "x", d(2026, 3, 5)).copyWith({});
    event.start.reset();
    EXPECT_FALSE(E::getBirthdayEntry(f.cal(), event));
    EXPECT_FALSE(E::getAnniversaryEntry(f.cal(), event));
    EXPECT_FALSE(E::getCountdownEntry(f.cal(), event));
  }
}

// Runs again under Europe/Berlin (summer time begins on 29 March 2026).
TEST(SpecialEventEntriesClockChange, DayCountsAcrossTheSpringChange) {
  SpecialDayFixture f;
  struct Case {
    DateTime today;
    CalendarEvent event;
    int daysUntil;
  };
  const Case cases[] = {
      {d(2026, 3, 28), countdown("over the change", d(2026, 3, 30)), 2},
      {d(2026, 3, 29), countdown("on the change day", d(2026, 3, 30)), 1},
      {d(2026, 10, 24), countdown("over the autumn change", d(2026, 10, 26)), 2},
      {d(2026, 3, 28), specialDay(SpecialEventType::birthday, "birthday", d(1990, 3, 29)), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.title.toStdString());
    f.setToday(c.today.year(), c.today.month(), c.today.day(), 0);
    const int days = c.event.specialData->type == SpecialEventType::birthday
                         ? E::getBirthdayEntry(f.cal(), c.event)->daysUntil
                         : E::getCountdownEntry(f.cal(), c.event)->daysUntil;
    EXPECT_EQ(days, c.daysUntil);
  }
  EXPECT_EQ(E::daysBetween(DateTime::local(2026, 3, 28, 23, 30), DateTime::local(2026, 3, 29, 0, 30)), 1);
}

}  // namespace
