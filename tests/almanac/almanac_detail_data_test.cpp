#include "almanac/almanac_detail_data.h"

#include "almanac/almanac_yi_ji.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <gtest/gtest.h>

namespace {

TEST(AlmanacDetailData, TheEighthOfMarch2025ReadsAsThePrintedAlmanac) {
  const auto d = AlmanacDetailData::forDate(2025, 3, 8);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->solarLine, QStringLiteral("2025年3月8日 周六"));
  EXPECT_EQ(d->lunarDate, QStringLiteral("二月初九"));
  EXPECT_EQ(d->ganZhiLine, QStringLiteral("乙巳年 己卯月 丙子日 [属蛇]"));
  EXPECT_EQ(d->huangDiLine, QStringLiteral("黄帝纪元 4722 年"));
  EXPECT_EQ(d->cell(QStringLiteral("建除十二神"))->value, QStringLiteral("收日"));
  EXPECT_EQ(d->pengZu, QStringLiteral("丙不修灶必见灾殃 子不问卜自惹祸殃"));
  EXPECT_TRUE(d->naYinLine.startsWith(QStringLiteral("纳音 ")));
  EXPECT_TRUE(d->naYinLine.contains(QStringLiteral(" · ")));
  const QStringList labels = {"五行", "值神", "冲煞", "二十八星宿", "建除十二神", "今日胎神", "吉神宜趋", "凶神宜忌", "星宿吉凶",
                              "财神方位", "喜神方位", "福神方位", "阳贵方位", "阴贵方位", "九星", "旬空", "六曜"};
  ASSERT_EQ(d->cells.size(), size_t(labels.size()));
  for (size_t i = 0; i < d->cells.size(); ++i) EXPECT_EQ(d->cells[i].label, labels[qsizetype(i)]);
  ASSERT_EQ(d->periods.size(), 12u);
  for (int b = 0; b < 12; ++b) EXPECT_EQ(d->periods[size_t(b)].branchIndex, b);
}

// The era counts Gregorian years: it turns on 1 January, not at 春节 (29 January in 2025).
TEST(AlmanacDetailData, TheEraCountsTheGregorianYearAlsoBeforeTheLunarNewYear) {
  EXPECT_EQ(AlmanacDetailData::forDate(2024, 12, 31)->huangDiLine, QStringLiteral("黄帝纪元 4721 年"));
  EXPECT_EQ(AlmanacDetailData::forDate(2025, 1, 1)->huangDiLine, QStringLiteral("黄帝纪元 4722 年"));
  EXPECT_EQ(AlmanacDetailData::forDate(2025, 1, 28)->huangDiLine, QStringLiteral("黄帝纪元 4722 年"));
  EXPECT_EQ(AlmanacDetailData::forDate(2025, 1, 29)->huangDiLine, QStringLiteral("黄帝纪元 4722 年"));
}

TEST(AlmanacDetailData, TheCurrentPeriodFollowsTheClockOnTodayOnly) {
  const auto d = AlmanacDetailData::forDate(2025, 3, 8);
  ASSERT_TRUE(d);
  auto current = [&](const DateTime& now) {
    QString branches;
    for (const auto& p : d->periods)
      if (d->isCurrentPeriod(p, now)) branches += p.branch;
    return branches;
  };
  // 子 is the period of 23:00 to 23:59, whose stem is the next day's: the hour
  // after midnight (another stem) has no column, so none is marked then.
  EXPECT_EQ(current(DateTime::local(2025, 3, 8, 23, 30)), QStringLiteral("子"));
  EXPECT_EQ(current(DateTime::local(2025, 3, 8, 23, 0)), QStringLiteral("子"));
  EXPECT_EQ(current(DateTime::local(2025, 3, 8, 0, 30)), QString());
  EXPECT_EQ(current(DateTime::local(2025, 3, 8, 0, 0)), QString());
  EXPECT_EQ(current(DateTime::local(2025, 3, 8, 0, 59)), QString());
  EXPECT_EQ(current(DateTime::local(2025, 3, 8, 1, 0)), QStringLiteral("丑"));
  EXPECT_EQ(current(DateTime::local(2025, 3, 8, 2, 59)), QStringLiteral("丑"));
  EXPECT_EQ(current(DateTime::local(2025, 3, 8, 12, 0)), QStringLiteral("午"));
  EXPECT_EQ(current(DateTime::local(2025, 3, 9, 12, 0)), QString());
  EXPECT_EQ(current(DateTime::local(2025, 3, 7, 23, 30)), QString());
}

TEST(AlmanacDetailData, ReadsPeriodBoundsAndOfficersAsWritten) {
  const std::pair<const char*, int> bounds[] = {{"7:5", 425}, {"23:59", 1439}, {"00:00", 0}, {"1:2:3", -1},
                                                {"a:10", -1}, {"10", -1},      {"25:70", 1570}};
  for (const auto& [text, minutes] : bounds) EXPECT_EQ(AlmanacDetailData::parseHmToMinutes(text), minutes) << text;
  EXPECT_EQ(AlmanacDetailData::officerOf(0, 2), QStringLiteral("开日"));
  EXPECT_EQ(AlmanacDetailData::officerOf(3, 3), QStringLiteral("建日"));
  EXPECT_EQ(AlmanacDetailData::officerOf(0, 3), QStringLiteral("收日"));
}

TEST(AlmanacDetailData, EveryDayOfAYearKeepsTheBoardRules) {
  for (Solar s = Solar::fromYmd(2024, 1, 1); s.getYear() == 2024; s = s.nextDay(1)) {
    SCOPED_TRACE(s.toYmd().toStdString());
    const auto d = AlmanacDetailData::forDate(s.getYear(), s.getMonth(), s.getDay());
    ASSERT_TRUE(d);
    const Lunar lunar = s.getLunar();
    const AlmanacYiJi yiJi = AlmanacYiJi::fromLunar(lunar);
    EXPECT_LE(d->yiChips.size(), 20);
    EXPECT_EQ(d->yiChips, yiJi.yi().isEmpty() ? QStringList{"诸事不宜"} : yiJi.yi().mid(0, 20));
    EXPECT_EQ(d->jiChips, yiJi.ji().isEmpty() ? QStringList{"诸事不忌"} : yiJi.ji().mid(0, 20));
    const QStringList spirits = lunar.getDayJiShen();
    EXPECT_EQ(d->cell("吉神宜趋")->value, spirits.isEmpty() ? QStringLiteral("无") : spirits.mid(0, 8).join(' '));
    EXPECT_FALSE(d->cell("今日胎神")->value.contains(' '));
    EXPECT_FALSE(d->cell("二十八星宿")->value.contains(' '));
    EXPECT_EQ(d->periods.size(), 12u);
  }
}

}  // namespace
