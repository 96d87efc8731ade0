// The almanac day of the desktop almanac widget: its texts, facts and periods,
// the packed activity rows and the 120-day document.

#include "home_widgets/almanac_widget_day.h"

#include "almanac/almanac_yi_ji.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_time.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QString awdRowsText(const QList<AlmanacActivityRow>& rows) {
  QStringList out;
  for (const AlmanacActivityRow& row : rows) {
    QStringList cells;
    for (const AlmanacActivityCell& c : row) cells << QStringLiteral("%1:%2").arg(c.text).arg(c.units);
    out << cells.join(QLatin1Char(' '));
  }
  return out.join(QStringLiteral(" | "));
}


}  // namespace

TEST(AlmanacWidgetDay, TextsOfAKnownDay) {
  // 1 October 1949: 八月初十 of 己丑 (ox), month 癸酉, day 甲子.
  const AlmanacWidgetDay d = AlmanacWidgetDay::fromDate(DateTime::local(1949, 10, 1, 15, 30));
  EXPECT_EQ(d.date(), DateTime::local(1949, 10, 1));
  EXPECT_EQ(d.lunar(), "八月初十");
  EXPECT_EQ(d.ganzhi(), "己丑年 癸酉月 甲子日 [属牛]");
  EXPECT_TRUE(d.season().startsWith(QStringLiteral("纳音 "))) << d.season().toStdString();
  EXPECT_TRUE(d.season().contains(QStringLiteral(" · "))) << d.season().toStdString();
  EXPECT_EQ(d.fact("animal"), "牛");
  EXPECT_EQ(d.fact("officer"), "平日");  // 子 − 酉 = 3
  EXPECT_EQ(d.fact("pengzu"), "甲不开仓财物耗散 子不问卜自惹祸殃");
  EXPECT_EQ(d.fact("nosuchkey"), "");

  const QStringList keys = {"animal", "nayin", "god", "chong", "star", "officer", "fetus",
                            "goodGods", "badGods", "starLuck", "wealth", "joy", "fortune", "yang",
                            "yin", "nineStar", "void", "sixYao", "pengzu"};
  QStringList got;
  for (const auto& [k, v] : d.facts()) got << k;
  EXPECT_EQ(got, keys);

  const Lunar lunar = Solar::fromYmd(1949, 10, 1).getLunar();
  EXPECT_EQ(d.fact("chong"), lunar.getDayChongDesc() + QStringLiteral(" 煞") + lunar.getDaySha());
  EXPECT_EQ(d.fact("void"), lunar.getDayXun() + QStringLiteral(" 空 ") + lunar.getDayXunKong());
  EXPECT_EQ(d.fact("goodGods"), lunar.getDayJiShen().join(QLatin1Char(' ')));
  const AlmanacYiJi yiJi = AlmanacYiJi::fromLunar(lunar);
  EXPECT_EQ(d.yi(), yiJi.yi().isEmpty() ? QStringList{"无"} : yiJi.yi());
  EXPECT_EQ(d.ji(), yiJi.ji().isEmpty() ? QStringList{"无"} : yiJi.ji());
}

TEST(AlmanacWidgetDay, NineStarTexts) {
  // Every star index shows up within nine consecutive days.
  QSet<QString> seen;
  for (int i = 0; i < 9; ++i) {
    const DateTime day = DateTime::local(2025, 6, 1).addDays(i);
    const int index = Solar::fromYmd(day.year(), day.month(), day.day()).getLunar().getDayNineStar().getIndex();
    const QString text = AlmanacWidgetDay::fromDate(day).fact("nineStar");
    if (index == 0) { EXPECT_EQ(text, "一白 水星"); }
    if (index == 4) { EXPECT_EQ(text, "五黄 土星"); }
    if (index == 8) { EXPECT_EQ(text, "九紫 火星"); }
    seen << text;
  }
  EXPECT_EQ(seen.size(), 9);
}

TEST(AlmanacWidgetDay, LeapMonthName) {
  EXPECT_EQ(AlmanacWidgetDay::fromDate(DateTime::local(2023, 3, 22)).lunar(), "闰二月初一");
  EXPECT_EQ(AlmanacWidgetDay::fromDate(DateTime::local(2023, 2, 20)).lunar(), "二月初一");
}

// The era counts Gregorian years: on the eve of 春节 the lunar year is still
// the last one, the era already the new one.
TEST(AlmanacWidgetDay, EraCountsTheGregorianYearBeforeSpringFestival) {
  const AlmanacWidgetDay eve = AlmanacWidgetDay::fromDate(DateTime::local(2024, 2, 9));
  const AlmanacWidgetDay newYear = AlmanacWidgetDay::fromDate(DateTime::local(2024, 2, 10));
  EXPECT_EQ(eve.lunarYear(), 2023);
  EXPECT_EQ(eve.era(), 4721);
  EXPECT_EQ(AlmanacWidgetDay::fromDate(DateTime::local(2023, 12, 31)).era(), 4720);
  EXPECT_TRUE(eve.ganzhi().startsWith(QStringLiteral("癸卯年")));
  EXPECT_EQ(newYear.era(), 4721);
  EXPECT_EQ(newYear.lunar(), "正月初一");
  EXPECT_TRUE(newYear.ganzhi().endsWith(QStringLiteral("[属龙]")));
  EXPECT_EQ(eve.toMap()["era"], 4721);
}

TEST(AlmanacWidgetDay, TwelvePeriodsWithTheLateZi) {
  const AlmanacWidgetDay d = AlmanacWidgetDay::fromDate(DateTime::local(1949, 10, 1));
  ASSERT_EQ(d.hours().size(), 12);
  const Lunar lunar = Solar::fromYmd(1949, 10, 1).getLunar();
  const LunarTime late = LunarTime::fromYmdHms(lunar.getYear(), lunar.getMonth(), lunar.getDay(), 23);
  const LunarTime early = LunarTime::fromYmdHms(lunar.getYear(), lunar.getMonth(), lunar.getDay(), 0);
  EXPECT_EQ(d.hours()[0].ganzhi, late.getGanZhi());
  EXPECT_NE(d.hours()[0].ganzhi, early.getGanZhi());  // the 子 of 23:00 belongs to the next day's stem
  EXPECT_EQ(d.hours()[0].luck, late.getTianShenLuck());
  EXPECT_EQ(d.hours()[1].ganzhi, "乙丑");  // a 甲 day
  const QString branches = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(d.hours()[i].ganzhi.right(1), branches.mid(i, 1)) << i;
    EXPECT_TRUE(d.hours()[i].luck == "吉" || d.hours()[i].luck == "凶") << i;
  }
}

TEST(AlmanacWidgetDay, ActivityRows) {
  const QString s = QStringLiteral("嫁娶");   // 1 unit
  const QString l = QStringLiteral("开光点眼");  // 2 units
  struct Case {
    const char* what;
    QStringList items;
    int width, maxRows;
    const char* rows;
  } cases[] = {
      {"nothing suitable", {"无"}, 6, 2, "无:1 :5"},
      {"empty list", {}, 6, 2, ""},
      {"seven short ones in one row", {"祭祀", "祈福", "求嗣", "出行", "嫁娶", "纳采", "订盟"}, 6, 1,
       "祭祀:1 祈福:1 求嗣:1 出行:1 +3项:2"},
      {"a long one at the last unit moves on", {s, s, s, s, s, l}, 6, 2, "嫁娶:1 嫁娶:1 嫁娶:1 嫁娶:1 嫁娶:1 :1 | 开光点眼:2 :4"},
      {"a row filled exactly closes", {l, l, l, s}, 6, 2, "开光点眼:2 开光点眼:2 开光点眼:2 | 嫁娶:1 :5"},
      {"everything fits in the rows", {l, l, l, l, l, l}, 6, 2,
       "开光点眼:2 开光点眼:2 开光点眼:2 | 开光点眼:2 开光点眼:2 开光点眼:2"},
      {"one too many", {l, l, l, l, l, l, s}, 6, 2, "开光点眼:2 开光点眼:2 开光点眼:2 | 开光点眼:2 开光点眼:2 +2项:2"},
      {"the leftover of a row counts as taken", {s, s, s, s, s, l, l, l, l}, 6, 2,
       "嫁娶:1 嫁娶:1 嫁娶:1 嫁娶:1 嫁娶:1 :1 | 开光点眼:2 开光点眼:2 +2项:2"},
      {"medium width", {l, l, l, s}, 4, 2, "开光点眼:2 开光点眼:2 | 开光点眼:2 嫁娶:1 :1"},
      {"two characters are short, three long", {"祭祀", "订盟", "纳采"}, 4, 1, "祭祀:1 订盟:1 纳采:1 :1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(awdRowsText(AlmanacWidgetDay::activityRows(c.items, c.width, c.maxRows)), QString::fromUtf8(c.rows))
        << c.what;
  }
  for (const auto& c : cases) {
    for (const AlmanacActivityRow& row : AlmanacWidgetDay::activityRows(c.items, c.width, c.maxRows)) {
      int units = 0;
      for (const AlmanacActivityCell& cell : row) units += cell.units;
      EXPECT_EQ(units, c.width) << c.what;
    }
  }
}

TEST(AlmanacWidgetDay, DayObjectMembersInOrder) {
  const Json m = AlmanacWidgetDay::fromDate(DateTime::local(2025, 3, 8)).toMap();
  std::vector<std::string> keys;
  for (const auto& [k, v] : m.items()) keys.push_back(k);
  const std::vector<std::string> want = {
      "date",     "year",    "month", "day",      "solar",    "lunar",          "ganzhi",         "season",
      "yi",       "ji",      "hours", "animal",   "nayin",    "god",            "chong",          "star",
      "officer",  "fetus",   "goodGods", "badGods", "starLuck", "wealth",       "joy",            "fortune",
      "yang",     "yin",     "nineStar", "void",  "sixYao",   "pengzu",         "era",            "yiLarge",
      "jiLarge",  "yiLargeCompact", "jiLargeCompact", "yiExtra", "jiExtra",     "yiMedium",       "jiMedium"};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(m["date"], "20250308");
  EXPECT_EQ(m["solar"], "2025年3月8日 周六");
  EXPECT_EQ(m["month"], 3);
  EXPECT_EQ(m["hours"].size(), 12u);
  EXPECT_LE(m["yiExtra"].size(), 3u);
  EXPECT_LE(m["jiExtra"].size(), 2u);
  EXPECT_LE(m["yiLargeCompact"].size(), 1u);
  for (const auto& row : m["yiMedium"]) {
    int units = 0;
    for (const auto& cell : row) units += cell["units"].get<int>();
    EXPECT_EQ(units, 4);
  }
}

TEST(AlmanacWidgetDay, DateKeyPadsTheYear) {
  EXPECT_EQ(AlmanacWidgetDay::dateKey(DateTime::local(2025, 3, 8, 23, 59)), "20250308");
  EXPECT_EQ(AlmanacWidgetDay::dateKey(DateTime::local(999, 1, 2)), "09990102");
}

TEST(AlmanacWidgetSnapshot, HundredTwentyDaysAroundToday) {
  const Json snap = buildAlmanacWidgetSnapshot(DateTime::local(2025, 3, 1, 9));
  EXPECT_EQ(snap["version"], 1);
  const Json& days = snap["days"];
  EXPECT_EQ(days.size(), 120u);
  EXPECT_EQ(days.begin().key(), "20241231");  // 60 days before, across the year end
  EXPECT_TRUE(days.contains("20250301"));
  EXPECT_TRUE(days.contains("20250429"));  // 59 after
  EXPECT_FALSE(days.contains("20250430"));
  EXPECT_EQ(days["20250301"]["date"], "20250301");
}

// The text the widget stores, written a day at a time, is byte for byte the
// compact dump of the whole snapshot, at the calendar's ends as well.
TEST(AlmanacWidgetSnapshot, TextIsTheSnapshotsCompactDump) {
  for (const DateTime& date : {DateTime::local(2025, 3, 1, 9), DateTime::local(1900, 1, 10), DateTime::local(2100, 12, 20)})
    EXPECT_EQ(almanacWidgetSnapshotText(date),
              buildAlmanacWidgetSnapshot(date).dump(-1, ' ', false, Json::error_handler_t::replace));
}

TEST(AlmanacWidgetSnapshot, DaysOutsideTheCalendarRangeAreLeftOut) {
  EXPECT_EQ(buildAlmanacWidgetSnapshot(DateTime::local(1900, 1, 10))["days"].size(), 69u);  // 1 Jan … 10 Mar
  const Json late = buildAlmanacWidgetSnapshot(DateTime::local(2100, 12, 20))["days"];
  EXPECT_EQ(late.size(), 72u);  // 21 Oct … 31 Dec
  EXPECT_FALSE(late.contains("21010101"));
}
