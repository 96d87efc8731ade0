#include "home_widgets/special_day_widget_data.h"

#include "calendar/holiday/holiday_item.h"
#include "calendar/solar_term/solar_term_item.h"
#include "days_matter/special_day_fixture.h"
#include "days_matter/special_event_entries.h"
#include "home_widgets/widget_hash.h"
#include "support/text.h"
#include "widget_golden.h"

#include <gtest/gtest.h>

namespace special_day_widget_test {

Json valueOf(const WidgetKeyValues& keys, const char* key) {
  for (const WidgetKeyValue& kv : keys)
    if (kv.key == key) return kv.value;
  ADD_FAILURE() << "no key " << key;
  return {};
}

Json listOf(const WidgetKeyValues& keys, const char* key) {
  return *json::parse(valueOf(keys, key).get<std::string>());
}

QStringList titlesOf(const Json& list) {
  QStringList out;
  for (const Json& e : list) out.append(json::getString(e, "title"));
  return out;
}

HolidayItem holiday(int id, const QString& name, bool star = false, HolidayType type = HolidayType::solar) {
  HolidayItem h;
  h.id = id;
  h.name = name;
  h.isStar = star;
  h.type = type;
  h.enable = true;
  return h;
}

TEST(SpecialDayWidgetData, SolarTerms) {
  const DateTime today = d(2025, 3, 20);
  const std::vector<SolarTermItem> terms = {{q("春分"), d(2025, 3, 20), 2025}, {q("清明"), d(2025, 4, 4), 2025}};
  const Json list = listOf(buildTermWidgetData(terms, today), "termInfo");
  EXPECT_EQ(list[0], (Json{{"title", "春分"}, {"date", "3月20日"}, {"days", 0}, {"star", false}, {"year", 2025},
                           {"month", 3}, {"day", 20}}));
  EXPECT_EQ(list[1]["days"], 15);

  // The engine's terms: at most 30, none past a year.
  SpecialDayFixture f;
  f.setToday(2025, 3, 20);
  const Json all = listOf(buildTermWidgetData(*f.engine), "termInfo");
  EXPECT_GE(all.size(), 24u);
  EXPECT_LE(all.size(), 30u);
  EXPECT_EQ(all[0]["title"], "春分");
  EXPECT_EQ(all[0]["days"], 0);
  for (const Json& t : all) {
    EXPECT_GE(t["days"].get<int>(), 0);
    EXPECT_LE(t["days"].get<int>(), 365);
  }
}

TEST(SpecialDayWidgetData, Holidays) {
  const DateTime today = d(2025, 3, 15);
  const std::map<int, std::vector<DateTime>> dates = {
      {1, {d(2025, 3, 16), d(2026, 3, 16)}},   // tomorrow
      {2, {d(2025, 10, 1), d(2026, 10, 1)}},   // starred, 200 days away
      {3, {d(2025, 1, 29), d(2026, 2, 17)}},   // passed this year
      {4, {d(2025, 3, 15), d(2026, 3, 15)}},   // today
      {5, {}},                                 // no date in either year
      {6, {d(2025, 4, 1), d(2026, 4, 1)}},     // a personal date: not a holiday widget entry
  };
  const auto dateIn = [&](const HolidayItem& h, int year) -> std::optional<DateTime> {
    for (const DateTime& date : dates.at(h.id))
      if (date.year() == year) return date;
    return std::nullopt;
  };
  const std::vector<HolidayItem> enabled = {holiday(1, q("白色情人节")), holiday(2, q("国庆节"), true),
                                            holiday(3, q("春节")), holiday(4, q("消费者权益日")), holiday(5, q("无日期")),
                                            holiday(6, q("纪念"), false, HolidayType::remember)};
  const WidgetKeyValues keys = buildHolidayWidgetData(enabled, today, dateIn);
  ASSERT_EQ(keys.size(), 2);
  EXPECT_EQ(keys[0].key, "holidayInfo");
  const Json list = listOf(keys, "holidayInfo");
  EXPECT_EQ(titlesOf(list), (QStringList{q("国庆节"), q("消费者权益日"), q("白色情人节"), q("春节")}));
  EXPECT_EQ(list[0]["days"], 200);
  EXPECT_EQ(list[1]["days"], 0);
  EXPECT_EQ(list[3]["year"], 2026);
  EXPECT_EQ(list[3]["date"], "2月17日");
  EXPECT_EQ(list[3]["days"], 339);
  EXPECT_EQ(valueOf(keys, "nextHolidayText"), "国庆节·200天");
  expectWidgetGolden(list, "holiday_info.json");

  const WidgetKeyValues todayOnly = buildHolidayWidgetData({holiday(4, q("消费者权益日"))}, today, dateIn);
  EXPECT_EQ(valueOf(todayOnly, "nextHolidayText"), "消费者权益日·今天");
  const WidgetKeyValues none = buildHolidayWidgetData({holiday(5, q("无日期"))}, today, dateIn);
  EXPECT_EQ(valueOf(none, "holidayInfo"), "[]");
  EXPECT_EQ(valueOf(none, "nextHolidayText"), "");
}

TEST(SpecialDayWidgetData, Countdowns) {
  SpecialDayFixture f;
  f.setToday(2025, 3, 15);
  const auto yearly = [](EventRecurrence r) {
    return [r](CalendarEventFields& e) { e.recurrence = r; };
  };
  const QList<CalendarEvent> events = {
      specialDay(SpecialEventType::countdown, q("考试"), d(2025, 6, 7)),
      specialDay(SpecialEventType::countdown, q("已过"), d(2025, 3, 10)),
      specialDay(SpecialEventType::countdown, q("劳动节"), d(2023, 5, 1), {}, yearly(EventRecurrence(FrequencyType::yearly))),
      specialDay(SpecialEventType::countdown, q("   "), d(2025, 4, 1)),
  };
  const WidgetKeyValues keys = buildCountdownWidgetData(*f.engine, events);
  ASSERT_EQ(keys.size(), 3);
  const Json list = listOf(keys, "countdownInfo");
  EXPECT_EQ(titlesOf(list), (QStringList{q("已过"), q("劳动节"), q("考试")}));
  EXPECT_EQ(list[0]["days"], -5);
  EXPECT_EQ(list[1]["date"], "2023年5月1日");
  EXPECT_EQ(list[1]["year"], 2025);
  EXPECT_EQ(list[1]["month"], 5);
  EXPECT_EQ(list[1]["day"], 1);
  EXPECT_EQ(list[1]["eventId"], widgetHash(events[2].id));
  EXPECT_EQ(valueOf(keys, "nearestCountdownText"), "已过·-5天");
  EXPECT_EQ(*json::parse(valueOf(keys, "nearestCountdownInfo").get<std::string>()), list[0]);

  const WidgetKeyValues blank = buildCountdownWidgetData(*f.engine, {events[3]});
  EXPECT_EQ(valueOf(blank, "countdownInfo"), "[]");
  EXPECT_EQ(valueOf(blank, "nearestCountdownText"), "");
  EXPECT_EQ(valueOf(blank, "nearestCountdownInfo"), "");
}

TEST(SpecialDayWidgetData, AnniversariesAndBirthdays) {
  SpecialDayFixture f;
  f.setToday(2025, 3, 15);
  CalendarEvent numeric = birthday(q("当天"), d(1990, 3, 15), 1990);
  numeric.id = "1024";
  const QList<CalendarEvent> birthdays = {
      numeric,
      birthday(q("前一天"), d(1990, 3, 16), 1990),
      birthday(q("正月"), d(2000, 2, 9), 2000, true, 1, 5),
      specialDay(SpecialEventType::birthday, q("闰月"), d(2020, 5, 27), [](SpecialEventData& s) { lunarData(s, 4, 5, true); }),
      birthday(q("  "), d(2001, 3, 20), 2001),
  };
  const Json list = listOf(buildBirthdayWidgetData(*f.engine, birthdays), "birthdayInfo");
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], (Json{{"title", "当天"}, {"date", "3月15日"}, {"age", 35}, {"days", 0},
                           {"eventId", widgetHash("1024")}, {"star", false}}));
  EXPECT_EQ(list[1]["age"], 35);  // the present age is 34; 35 is reached tomorrow
  EXPECT_EQ(list[1]["days"], 1);
  EXPECT_EQ(list[2]["title"], "  ");  // listed with its title as stored
  QStringList dates;
  for (const Json& e : list) dates.append(json::getString(e, "date"));
  EXPECT_TRUE(dates.contains(q("正月初五")));
  EXPECT_TRUE(dates.contains(q("闰四月初五")));

  AnniversarySettings yearlyOn;
  const QList<CalendarEvent> anniversaries = {
      specialDay(SpecialEventType::anniversary, q("结婚"), d(2015, 5, 20), [&](SpecialEventData& s) {
        s.originYear = 2015;
        s.anniversary = yearlyOn.toJson();
      }),
  };
  const Json remember = listOf(buildRememberWidgetData(*f.engine, anniversaries), "rememberInfo");
  ASSERT_EQ(remember.size(), 1u);
  EXPECT_EQ(remember[0], (Json{{"title", "结婚"}, {"date", "5月20日"}, {"years", 10}, {"days", 66},
                               {"eventId", widgetHash(anniversaries[0].id)}, {"star", false}}));
}

}  // namespace special_day_widget_test
