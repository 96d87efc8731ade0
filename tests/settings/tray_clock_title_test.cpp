// The menu-bar clock's title language and its countdowns.
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "days_matter/special_event_entries.h"
#include "days_matter/tray_clock_countdowns.h"
#include "settings/tray_clock_title.h"
#include "weather/weather_info.h"
#include "time/date_time.h"
#include "weather/weather_manager.h"

#include "settings_fixture.h"

#include <gtest/gtest.h>

namespace {

QString title(const char* format, const DateTime& now, const TrayClockTitleFacts& facts = {}) {
  return tray_clock_title::format(QString::fromUtf8(format), now, facts);
}

struct Case {
  const char* format;
  DateTime now;
  const char* expected;
};

TEST(TrayClockTitle, DateTimeLunarAndFestivalTokens) {
  const DateTime tuesday = DateTime::local(2026, 2, 24, 13, 5, 9);
  const Case cases[] = {
      // The default format: two lines.
      {"MM月dd日 ddd\\nHH:mm:ss", tuesday, "02月24日 周二\n13:05:09"},
      {"MM月dd日 ddd\nHH:mm:ss", tuesday, "02月24日 周二\n13:05:09"},
      {"yyyy年M月d日", tuesday, "2026年2月24日"},
      {"MMMM MMM dddd", tuesday, "二月 2月 星期二"},
      {"yy/y", tuesday, "26/26"},
      {"tthh:mm", DateTime::local(2026, 2, 24, 0, 5), "上午12:05"},
      {"tthh:mm", tuesday, "下午01:05"},
      {"t h H", DateTime::local(2026, 2, 24, 9, 7, 3), "上 9 9"},
      {"m:s", DateTime::local(2026, 2, 24, 9, 7, 3), "7:3"},
      // A protected word stays; the same word outside has its letters turned into values.
      {"*today* today", tuesday, "today 下o24a26"},
      {"a*b", tuesday, "ab"},  // a lone asterisk protects nothing, then goes
      // ISO 8601 weeks. 1 January 2021 is a Friday: it is in the last week of 2020.
      {"w", DateTime::local(2021, 1, 2, 12), "53"},
      {"ww", DateTime::local(2021, 1, 4), "01"},
      {"w", DateTime::local(2026, 1, 1), "1"},  // a Thursday: its own week is week 1
      // Was 53: 2021 has 52 weeks, and 30 December 2024 starts week 1 of 2025.
      {"w", DateTime::local(2022, 1, 1), "52"},
      {"w", DateTime::local(2022, 1, 2, 23, 59), "52"},
      {"ww", DateTime::local(2024, 12, 30), "01"},
      {"w", DateTime::local(2026, 12, 31), "53"},
      // Day counts.
      {"daysUntil(01-01)", DateTime::local(2026, 1, 1, 8), "0"},
      {"daysUntil(01-01)", DateTime::local(2026, 1, 2, 8), "364"},
      {"daysUntil(2025-12-31)", DateTime::local(2026, 1, 2), "-2"},
      {"还有daysUntil(2026-02-30)天", DateTime::local(2026, 2, 24), "还有6天"},  // 30 February rolls to 2 March
      {"daysUntil(1-1)", tuesday, "24a269Un下il(1-1)"},  // not a call: its letters are text
      // The lunar new year of 2026.
      {"NL NZ NY NM ND SX NJ", DateTime::local(2026, 2, 17, 10), "正月初一 丙午年 丙午 正月 初一 马 春节"},
      // Year, animal, lunar festival and solar term around the new year of 2026.
      {"NY SX NJ JQ", DateTime::local(2026, 2, 10, 12), "乙巳 蛇  "},
      {"NY SX NJ JQ", DateTime::local(2026, 2, 17, 12), "丙午 马 春节 "},
      {"NY SX NJ JQ", DateTime::local(2026, 2, 4, 12), "乙巳 蛇  立春"},
      {"NH", DateTime::local(2026, 2, 17, 23, 30), "子时"},
      {"NH", DateTime::local(2026, 2, 17, 0, 59), "子时"},
      {"NH", DateTime::local(2026, 2, 17, 1, 0), "丑时"},
      {"JQ|JQDS", DateTime::local(2026, 2, 3, 9), "|立春(1天)"},
      {"JQ", DateTime::local(2026, 2, 4, 9), "立春"},
      {"GJ JJ", DateTime::local(2026, 10, 1), "国庆节 国庆节"},
      {"GJ", tuesday, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(title(c.format, c.now), QString::fromUtf8(c.expected)) << c.format << " at " << c.now.toIso8601().toStdString();
}

// Days are counted on the calendar: across the start of daylight saving time
// (8 March 2026 in New York) two midnights are 47 hours apart, still 2 days.
TEST(TrayClockTitle, DaysUntilCountsCalendarDaysAcrossAClockChange) {
  EXPECT_EQ(title("daysUntil(2026-03-09)", DateTime::local(2026, 3, 7, 23, 30)), QStringLiteral("2"));
  EXPECT_EQ(title("daysUntil(11-02)", DateTime::local(2026, 10, 31, 0, 10)), QStringLiteral("2"));
  EXPECT_EQ(title("JQDS", DateTime::local(2026, 3, 4, 8)), QStringLiteral("惊蛰(1天)"));
}

TEST(TrayClockTitle, CountdownAndWeatherTokensAskOnlyWhenPresent) {
  const DateTime now = DateTime::local(2026, 2, 24, 13, 5);
  int asked = 0;
  TrayClockTitleFacts facts;
  facts.holidayCountdown = [&] {
    ++asked;
    return QStringLiteral("清明(39天)");
  };
  facts.birthdayCountdown = [] { return QStringLiteral("小明7岁生日(今日)"); };
  facts.anniversaryCountdown = [] { return QStringLiteral("我们11周年纪念日(97天)"); };
  EXPECT_EQ(title("HH:mm", now, facts), QStringLiteral("13:05"));
  EXPECT_EQ(asked, 0);
  // "JNDS" goes before "ND"; what a token inserted is exposed to later tokens
  // unless it is protected.
  EXPECT_EQ(title("JRDS|SRDS|JNDS", now, facts), QStringLiteral("清明(39天)|小明7岁生日(今日)|我们11周年纪念日(97天)"));
  EXPECT_EQ(asked, 1);

  // Without a record of the day the weather tokens print nothing.
  EXPECT_EQ(title("TQ TEM", now, facts), QStringLiteral(" "));
  facts.weather = [] {
    WeatherDay day;
    day.date = QStringLiteral("2026-02-24");
    day.wea = QStringLiteral("多云");
    day.tem1 = QStringLiteral("15");
    day.tem2 = QStringLiteral("8");
    return std::optional(day);
  };
  facts.city = [] { return QStringLiteral("杭州"); };
  EXPECT_EQ(title("CS TQ TEMR TEM1/TEM2 AIR", now, facts), QStringLiteral("杭州 多云 8~15° 15°/8° "));
  // The hour's condition, the current temperature and the air quality when the record has them.
  facts.weather = [] {
    WeatherDay day;
    day.city = QStringLiteral("上海");
    day.date = QStringLiteral("2026-02-24");
    day.wea = QStringLiteral("多云");
    day.tem = QStringLiteral("12");
    day.tem1 = QStringLiteral("15");
    day.airLevel = QStringLiteral("良");
    day.air = QStringLiteral("42");
    WeatherHour hour;
    hour.hours = QStringLiteral("13时");
    hour.wea = QStringLiteral("小雨");
    day.hours << hour;
    return std::optional(day);
  };
  facts.city = {};
  EXPECT_EQ(title("CS|TQ|TEM|TEMR|AIR", now, facts), QStringLiteral("上海|小雨|12°||良(42)"));
}

TEST(TrayClockTitle, PreviewShowsSamples) {
  const DateTime now = DateTime::local(2026, 2, 24, 13, 5);
  EXPECT_EQ(tray_clock_title::preview(QStringLiteral("JRDS SRDS d"), now), QStringLiteral("春节(5天) 张三 10岁生日(12天) 24"));
  EXPECT_EQ(tray_clock_title::preview(QStringLiteral("TQ TEMR CS"), now), QStringLiteral("多云 8~15° 上海"));
}

std::shared_ptr<CalendarEvent> special(const char* title, SpecialEventType type, const DateTime& start, int originYear) {
  CalendarEventFields f;
  f.id = QString::fromUtf8(title);
  f.title = QString::fromUtf8(title);
  f.allDay = true;
  f.start = start;
  f.specialData = SpecialEventData(type);
  f.specialData->originYear = originYear;
  return std::make_shared<CalendarEvent>(f);
}

TEST(TrayClockCountdowns, NearestBirthdayWithItsAge) {
  const DateTime today = DateTime::local(2026, 2, 24);
  using tray_clock_countdowns::nearestBirthday;
  EXPECT_EQ(nearestBirthday({}, today), QString());
  const auto ming = special("小明", SpecialEventType::birthday, DateTime::local(2019, 3, 1), 2019);
  const auto noYear = special("阿姨", SpecialEventType::birthday, DateTime::local(2000, 2, 24), 0);
  const auto past = special("老王", SpecialEventType::birthday, DateTime::local(1980, 2, 23), 1980);
  EXPECT_EQ(nearestBirthday({ming, past}, today), QStringLiteral("小明7岁生日(5天)"));
  // Today wins, and a birthday without a valid birth year has no age.
  EXPECT_EQ(nearestBirthday({ming, noYear, past}, today), QStringLiteral("阿姨生日(今日)"));
  // Yesterday's comes round next year.
  EXPECT_EQ(nearestBirthday({past}, today), QStringLiteral("老王47岁生日(364天)"));
  // 29 February falls on 1 March in a common year.
  const auto leap = special("闰", SpecialEventType::birthday, DateTime::local(2024, 2, 29), 2024);
  EXPECT_EQ(nearestBirthday({leap}, today), QStringLiteral("闰2岁生日(5天)"));
}

TEST(TrayClockCountdowns, LunarBirthdayOfTheRunningLunarYearInJanuary) {
  // 10 January 2026 is in the lunar year that began in 2025: its 腊月初八 is
  // 26 January 2026, not a date in 2027.
  auto la = special("腊八", SpecialEventType::birthday, DateTime::local(1990, 1, 3), 0);
  la->specialData->isLunar = true;
  la->specialData->lunarMonth = 12;
  la->specialData->lunarDay = 8;
  EXPECT_EQ(tray_clock_countdowns::nearestBirthday({la}, DateTime::local(2026, 1, 10)), QStringLiteral("腊八生日(16天)"));
  // After it, the next one is in the next lunar year (15 January 2027).
  EXPECT_EQ(tray_clock_countdowns::nearestBirthday({la}, DateTime::local(2026, 1, 27)),
            QStringLiteral("腊八生日(353天)"));
}

TEST(TrayClockCountdowns, BirthdayCountIsInCalendarDaysAcrossAClockChange) {
  const auto b = special("小明", SpecialEventType::birthday, DateTime::local(2019, 3, 9), 2019);
  EXPECT_EQ(tray_clock_countdowns::nearestBirthday({b}, DateTime::local(2026, 3, 7)), QStringLiteral("小明7岁生日(2天)"));
}

TEST(TrayClockCountdowns, NearestAnniversaryByItsTitleForThatYear) {
  SettingsFixture f;
  const CalendarManager& calendar = f.engine.get<CalendarManager>();
  const DateTime today = DateTime::local(2026, 2, 24);
  using tray_clock_countdowns::nearestAnniversary;
  const auto us = special("我们", SpecialEventType::anniversary, DateTime::local(2015, 6, 1), 2015);
  const auto soon = special("入职", SpecialEventType::anniversary, DateTime::local(2020, 3, 10), 2020);
  EXPECT_EQ(nearestAnniversary(calendar, {us}, today), QStringLiteral("我们11周年纪念日(97天)"));
  EXPECT_EQ(nearestAnniversary(calendar, {us, soon}, today), QStringLiteral("入职6周年纪念日(14天)"));
  EXPECT_EQ(nearestAnniversary(calendar, {}, today), QString());
}


// The clock's birthday countdown counts to the date the special-days list shows,
// for solar, leap-day, lunar and leap-month birthdays alike.
TEST(TrayClockCountdowns, BirthdayCountMatchesTheSpecialDaysEntry) {
  SettingsFixture f;
  auto& calendar = f.engine.get<CalendarManager>();
  auto lunarFromStart = special("闰月生", SpecialEventType::birthday, DateTime::local(2023, 4, 1), 2023);  // 闰二月十一
  lunarFromStart->specialData->isLunar = true;
  auto lunarStored = special("腊月", SpecialEventType::birthday, DateTime::local(1990, 1, 25), 1990);
  lunarStored->specialData->isLunar = true;
  lunarStored->specialData->lunarMonth = 12;
  lunarStored->specialData->lunarDay = 30;  // 腊月三十: not every 腊月 has it
  const QList<std::shared_ptr<CalendarEvent>> birthdays = {
      special("阳历", SpecialEventType::birthday, DateTime::local(2001, 7, 3), 2001),
      special("闰日", SpecialEventType::birthday, DateTime::local(2024, 2, 29), 2024), lunarFromStart, lunarStored};
  for (const DateTime& today : {DateTime::local(2026, 1, 10), DateTime::local(2026, 2, 16), DateTime::local(2026, 7, 3),
                                DateTime::local(2027, 3, 1), DateTime::local(2028, 12, 31)}) {
    f.clock->setMicros(today.withTime(12).microsecondsSinceEpoch());
    calendar.refreshToday();
    for (const auto& b : birthdays) {
      const auto entry = SpecialEventEntries::getBirthdayEntry(calendar, *b);
      const QString text = tray_clock_countdowns::nearestBirthday({b}, today);
      if (!entry) {
        EXPECT_EQ(text, QString()) << b->title.toStdString() << " " << today.toIso8601().toStdString();
        continue;
      }
      EXPECT_TRUE(text.endsWith(tray_clock_title::daysSuffix(entry->daysUntil)))
          << b->title.toStdString() << " " << today.toIso8601().toStdString() << " " << text.toStdString() << " vs "
          << entry->daysUntil;
    }
  }
}

}  // namespace
