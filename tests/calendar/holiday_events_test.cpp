#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// An engine whose holiday store holds the default list of holiday.db.
struct SeededStore {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.dataDir = dir.path()}};
  HolidayManager& store = engine.get<HolidayManager>();
  SeededStore() { EXPECT_TRUE(store.init()); }

  int idOf(const QString& name) const {
    for (const auto& item : store.getAll())
      if (item.name == name) return item.id;
    ADD_FAILURE() << "no holiday " << name.toStdString();
    return -1;
  }
};

QStringList idsOf(const HolidayEventList& events) {
  QStringList ids;
  for (const auto& e : events) ids << e->id;
  return ids;
}

std::shared_ptr<CalendarEvent> findTitle(const HolidayEventList& events, const QString& title) {
  for (const auto& e : events)
    if (e->title == title) return e;
  return nullptr;
}

}  // namespace

TEST(HolidayEvents, SpringFestivalAndQingmingOverSeveralYears) {
  SeededStore s;
  struct Case {
    const char* name;
    int year, month, day;
  };
  const Case cases[] = {
      {"春节", 2020, 1, 25}, {"春节", 2021, 2, 12}, {"春节", 2022, 2, 1},  {"春节", 2023, 1, 22},
      {"春节", 2024, 2, 10}, {"春节", 2025, 1, 29}, {"春节", 2026, 2, 17}, {"春节", 2027, 2, 6},
      {"除夕", 2024, 2, 9},  {"除夕", 2025, 1, 28}, {"除夕", 2026, 2, 16}, {"清明节", 2024, 4, 4},
      {"清明节", 2025, 4, 4}, {"清明节", 2026, 4, 5}, {"清明节", 2027, 4, 5}, {"寒食节", 2026, 4, 4},
      {"中秋节", 2025, 10, 6}, {"母亲节", 2026, 5, 10}, {"感恩节", 2025, 11, 27}, {"复活节", 2025, 4, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1 %2").arg(c.name).arg(c.year).toStdString());
    const DateTime day = DateTime::local(c.year, c.month, c.day);
    const auto event = findTitle(s.store.getHolidayEventsInRange(day, day.withTime(23, 59, 59)), c.name);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->id, QString("holiday_%1_%2").arg(s.idOf(c.name)).arg(c.year));
    EXPECT_EQ(*event->start, day);
    EXPECT_EQ(*event->end, day);
  }
}

TEST(HolidayEvents, SpringFestivalLiesInItsStatutoryRestSpan) {
  SeededStore s;
  auto& calendar = s.engine.get<CalendarManager>();
  for (int year : {2025, 2026, 2027}) {
    SCOPED_TRACE(year);
    const auto events = s.store.getHolidayEventsInRange(DateTime::local(year, 1, 1), DateTime::local(year, 2, 28));
    const auto festival = findTitle(events, "春节");
    ASSERT_TRUE(festival);
    const DateTime day = *festival->start;
    // The rest span covers the eve (or the day before the festival) and the following days.
    for (int offset = 0; offset <= 3; ++offset) {
      const DateTime d = day.addDays(offset);
      EXPECT_EQ(calendar.getWorkState(d.year(), d.month(), d.day()), QString("休")) << d.toIso8601().toStdString();
    }
  }
}

TEST(HolidayEvents, EventFieldsFollowTheRuleKind) {
  SeededStore s;
  const auto events = s.store.getHolidayEventsInRange(DateTime::local(2026, 1, 1), DateTime::local(2026, 12, 31));

  const auto national = findTitle(events, "国庆节");
  ASSERT_TRUE(national);
  EXPECT_EQ(national->categoryId, QString("default_category_holiday"));
  EXPECT_TRUE(national->allDay);
  EXPECT_EQ(national->description, QString("每年10月1日"));
  EXPECT_FALSE(national->location);
  EXPECT_FALSE(national->color);
  EXPECT_FALSE(national->star);
  EXPECT_FALSE(national->reminders && !national->reminders->isEmpty());
  EXPECT_EQ(national->syncStatus, SyncStatus::pending);
  EXPECT_FALSE(national->specialData);
  ASSERT_TRUE(national->recurrence);
  EXPECT_EQ(national->recurrence->frequency(), FrequencyType::yearly);
  EXPECT_EQ(national->recurrence->interval(), 1);
  EXPECT_EQ(national->recurrence->weekStart(), Weekday::mo);
  EXPECT_FALSE(national->recurrence->dateFilter());
  EXPECT_FALSE(national->recurrence->skipHolidays());
  EXPECT_FALSE(national->recurrence->skipAdjustedWorkdays());
  EXPECT_FALSE(national->recurrence->monthlyType());

  const auto festival = findTitle(events, "春节");
  ASSERT_TRUE(festival);
  EXPECT_EQ(festival->description, QString("每年正月初一"));
  ASSERT_TRUE(festival->specialData);
  EXPECT_EQ(festival->specialData->type, SpecialEventType::none);
  EXPECT_TRUE(festival->specialData->isLunar);
  EXPECT_FALSE(festival->specialData->isLeapMonth);
  EXPECT_EQ(festival->specialData->originYear, 0);
  EXPECT_EQ(festival->specialData->lunarMonth, 1);
  EXPECT_EQ(festival->specialData->lunarDay, 1);

  const auto mothers = findTitle(events, "母亲节");
  ASSERT_TRUE(mothers);
  EXPECT_EQ(mothers->description, QString("每年5月第二个星期日"));
  ASSERT_TRUE(mothers->recurrence);
  EXPECT_EQ(mothers->recurrence->byMonths(), QList<Month>{Month::may});
  ASSERT_TRUE(mothers->recurrence->monthlyType());
  EXPECT_EQ(std::get<MonthlyWeekday>(*mothers->recurrence->monthlyType()), (MonthlyWeekday{2, Weekday::su}));

  const auto thanks = findTitle(events, "感恩节");
  ASSERT_TRUE(thanks);
  EXPECT_EQ(std::get<MonthlyWeekday>(*thanks->recurrence->monthlyType()), (MonthlyWeekday{4, Weekday::th}));

  // Rules anchored on a solar term or Easter carry the plain yearly rule.
  const auto qingming = findTitle(events, "清明节");
  ASSERT_TRUE(qingming);
  EXPECT_FALSE(qingming->recurrence->byMonths());
  EXPECT_FALSE(qingming->recurrence->monthlyType());
}

TEST(HolidayEvents, RangeEdges) {
  Engine engine{Engine::Options{}};
  auto& store = engine.get<HolidayManager>();
  Json list = Json::array();
  int id = 1;
  for (int day : {1, 2, 3, 4, 5}) {
    HolidayItem item;
    item.id = id++;
    item.type = HolidayType::solar;
    item.name = QString("五月%1日").arg(day);
    item.month = 5;
    item.day = day;
    item.enable = true;
    list.push_back(item.toJson());
  }
  store.applyPopupSnapshot(list);

  struct Case {
    DateTime start, end;
    QStringList ids;
    const char* what;
  };
  const Case cases[] = {
      {DateTime::local(2025, 5, 2), DateTime::local(2025, 5, 3), {"holiday_2_2025", "holiday_3_2025"},
       "midnight to midnight: neither neighbour"},
      {DateTime::local(2025, 5, 2), DateTime::local(2025, 5, 3, 23, 59, 59),
       {"holiday_2_2025", "holiday_3_2025", "holiday_4_2025"}, "ending late on day E brings E + 1"},
      {DateTime::local(2025, 5, 1, 12), DateTime::local(2025, 5, 3),
       {"holiday_1_2025", "holiday_2_2025", "holiday_3_2025"}, "a holiday earlier on the first day counts"},
      {DateTime::local(2025, 5, 3), DateTime::local(2025, 5, 3, 23, 59, 59), {"holiday_3_2025"},
       "one calendar day: that day only"},
      {DateTime::local(2025, 5, 3, 12), DateTime::local(2025, 5, 3, 12), {"holiday_3_2025"}, "one instant"},
      {DateTime::local(2025, 4, 1), DateTime::local(2025, 4, 30), {}, "a month without holidays"},
      {DateTime::local(2025, 5, 10), DateTime::local(2025, 5, 1), {}, "end before start"},
      {DateTime::local(2024, 4, 30), DateTime::local(2026, 5, 1, 8),
       {"holiday_1_2024", "holiday_2_2024", "holiday_3_2024", "holiday_4_2024", "holiday_5_2024", "holiday_1_2025",
        "holiday_2_2025", "holiday_3_2025", "holiday_4_2025", "holiday_5_2025", "holiday_1_2026", "holiday_2_2026"},
       "across years, in month and list order"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idsOf(store.getHolidayEventsInRange(c.start, c.end)).join(u' ').toStdString(),
              c.ids.join(u' ').toStdString())
        << c.what;
  }
}

TEST(HolidayEvents, MonthEventsAreCachedUntilTheListChanges) {
  SeededStore s;
  const DateTime from = DateTime::local(2025, 10, 1);
  const DateTime to = DateTime::local(2025, 10, 31);
  const auto first = s.store.getHolidayEventsInRange(from, to);
  const auto second = s.store.getHolidayEventsInRange(from, to);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_EQ(first.size(), second.size());
  for (qsizetype i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].get(), second[i].get());

  // Switching a holiday off rebuilds the month without it.
  auto national = *s.store.getHoliday(s.idOf("国庆节"));
  national.enable = false;
  ASSERT_TRUE(s.store.update(national).ok);
  const auto after = s.store.getHolidayEventsInRange(from, to);
  EXPECT_FALSE(findTitle(after, "国庆节"));
  EXPECT_EQ(after.size(), first.size() - 1);
  for (const auto& e : after) EXPECT_NE(e.get(), findTitle(first, e->title).get());
}

TEST(HolidayEvents, ItemsWithoutADateMakeNoEvent) {
  Engine engine{Engine::Options{}};
  auto& store = engine.get<HolidayManager>();
  Json list = Json::array();
  HolidayItem personal;
  personal.id = 1;
  personal.type = HolidayType::remember;
  personal.name = "纪念日";
  personal.year = 2020;
  personal.month = 5;
  personal.day = 20;
  personal.enable = true;
  list.push_back(personal.toJson());
  HolidayItem easter;
  easter.id = 2;
  easter.type = HolidayType::variation;
  easter.name = "复活节";
  easter.enable = true;
  list.push_back(easter.toJson());
  store.applyPopupSnapshot(list);
  EXPECT_TRUE(store.getHolidayEventsInRange(DateTime::local(2025, 1, 1), DateTime::local(2025, 12, 31)).size() == 1);
  // No Easter outside 1900–2099, and no personal dates at all.
  EXPECT_TRUE(store.getHolidayEventsInRange(DateTime::local(2100, 1, 1), DateTime::local(2100, 12, 31)).isEmpty());
}
