// The day's spirits and the changes they make to its suitable/avoid lists, read through
// `Lunar` on real dates, a few days per family of rules (by officer place, by fixed days,
// by month, by season).
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"
#include "lunar/calendar/util/lunar_util.h"
#include "lunar_test_support.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const char* text) { return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts); }

// The date's lunar day, checked to be the stem-branch day of the month branch the case is about
// (dates lie well inside their solar month, so both month changes agree).
Lunar dayOf(int y, int m, int d, const char* dayGanZhi, const char* monthBranch) {
  const Lunar l = Solar::fromYmd(y, m, d).getLunar();
  EXPECT_EQ(l.getDayInGanZhi(), QString::fromUtf8(dayGanZhi));
  EXPECT_EQ(l.getMonthZhi(), QString::fromUtf8(monthBranch));
  EXPECT_TRUE(l.getMonthInGanZhiExact().endsWith(QString::fromUtf8(monthBranch)));
  return l;
}

struct SpiritCase {
  int y, m, d;
  const char* dayGanZhi;
  const char* monthBranch;
  const char* present;  // spirits the day has (auspicious or inauspicious)
  const char* absent;   // spirits it has not
};

TEST(AlmanacSpiritsTest, SpiritsFollowTheirMonthAndDayRules) {
  const SpiritCase cases[] = {
      // 建 day: 小时 and 土府 stand with 月建 (and in 卯, 厌对's place is the 建 day too).
      {2032, 3, 22, "丁卯", "卯", "月建 小时 土府 六仪 厌对 招摇", "时阴 死气 死神"},
      // 定 day: 时阴 and 死气; 平 day: 死神.
      {2024, 2, 12, "丙午", "寅", "时阴 死气 三合 临日", "小时 死神 月建"},
      {2032, 8, 22, "庚子", "申", "时阴 死气", "死神 小时"},
      {2024, 2, 11, "乙巳", "寅", "死神 天罡 月刑 月害", "死气 时阴"},
      // 月虚 stands with 月煞.
      {2025, 2, 25, "乙丑", "寅", "月煞 月虚", "小时 六仪"},
      // Fixed days, whatever the month: 鸣吠, 鸣吠对, 触水龙; by month: 地囊, 天愿, 五墓.
      {2026, 2, 25, "庚午", "寅", "鸣吠 地囊 时阴", "鸣吠对 天愿"},
      {2027, 6, 26, "丙子", "午", "鸣吠对 触水龙 六仪 招摇", "鸣吠 地囊"},
      {2031, 1, 24, "甲子", "丑", "天愿 天赦", "地囊 八龙 六蛇"},
      {2025, 2, 24, "甲子", "寅", "八龙 四忌", "天愿 天赦 鸣吠 地囊 七鸟"},
      {2024, 5, 22, "丙戌", "巳", "五墓", "天愿"},
      {2029, 2, 25, "丙戌", "寅", "", "五墓"},
      // The 四忌 and 四穷 days of a season are 八龙, 七鸟, 九虎 or 六蛇 by the season.
      {2029, 6, 26, "丁亥", "午", "七鸟 四穷", "八龙 九虎 六蛇"},
      {2032, 8, 22, "庚子", "申", "九虎 四忌", "八龙 七鸟 六蛇"},
      {2028, 11, 23, "壬子", "亥", "六蛇 四忌", "八龙 七鸟 九虎"},
  };
  for (const SpiritCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
    const Lunar l = dayOf(c.y, c.m, c.d, c.dayGanZhi, c.monthBranch);
    const QStringList spirits = l.getDayJiShen() + l.getDayXiongSha();
    for (const QString& name : names(c.present)) EXPECT_TRUE(spirits.contains(name)) << name.toStdString();
    for (const QString& name : names(c.absent)) EXPECT_FALSE(spirits.contains(name)) << name.toStdString();
  }
}

struct ListCase {
  int y, m, d;
  const char* dayGanZhi;
  const char* monthBranch;
  const char* suitable;     // activities the suitable list holds
  const char* notSuitable;  // activities it does not hold
  const char* avoided;      // activities the avoided list holds
  const char* notAvoided;
};

TEST(AlmanacSpiritsTest, SpiritsChangeTheOfficersLists) {
  // All 开 days of a 寅 month (子 days) but for their spirits.
  const ListCase cases[] = {
      // 母仓 (spring 亥子 days) brings 纳畜 and 栽种.
      {2029, 2, 27, "戊子", "寅", "祭祀 开市 纳畜 栽种", "", "安葬 动土", "取渔 修造"},
      // 触水龙 avoids fishing and the water; 地囊 avoids building and breaking ground.
      {2027, 2, 26, "丙子", "寅", "纳畜", "乘船 渡水", "取渔 乘船 渡水", "修造"},
      {2032, 2, 24, "庚子", "寅", "纳畜", "修造", "修造 动土 破土", "乘船"},
      // The 开 day of a 卯 month has no 母仓.
      {2024, 3, 14, "丁丑", "卯", "祭祀 开市", "纳畜 栽种", "安葬", ""},
      // 定 days: 鸣吠 brings burial and breaking ground; on a 地囊 day breaking ground stays avoided.
      {2024, 2, 12, "丙午", "寅", "破土 安葬 启钻", "", "词讼", "破土"},
      {2026, 2, 25, "庚午", "寅", "安葬 启钻", "破土 修造", "破土 修造 动土", "安葬"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
    const Lunar l = dayOf(c.y, c.m, c.d, c.dayGanZhi, c.monthBranch);
    const QStringList yi = l.getDayYi();
    const QStringList ji = l.getDayJi();
    for (const QString& name : names(c.suitable)) EXPECT_TRUE(yi.contains(name)) << name.toStdString();
    for (const QString& name : names(c.notSuitable)) EXPECT_FALSE(yi.contains(name)) << name.toStdString();
    for (const QString& name : names(c.avoided)) EXPECT_TRUE(ji.contains(name)) << name.toStdString();
    for (const QString& name : names(c.notAvoided)) EXPECT_FALSE(ji.contains(name)) << name.toStdString();
    for (const QString& name : yi) EXPECT_FALSE(ji.contains(name)) << name.toStdString();
  }
}

TEST(AlmanacSpiritsTest, ADayThatAvoidsEverythingKeepsItsLists) {
  // 丙子 in a 午 month is a 破 day with 触水龙: still 诸事不宜 alone.
  const Lunar l = dayOf(2027, 6, 26, "丙子", "午");
  EXPECT_EQ(l.getDayJi(), QStringList{QStringLiteral("诸事不宜")});
  EXPECT_FALSE(l.getDayYi().contains(QStringLiteral("乘船")));
}

TEST(AlmanacSpiritsTest, OnAMonthOpeningTermDayTheListsChangeMonthAtTheTermsInstant) {
  // The lists change month at the instant of the 节; the day's spirits on its day.
  int termDays = 0;
  for (Solar day = Solar::fromYmd(2024, 1, 1); !day.isAfter(Solar::fromYmd(2026, 12, 31)); day = day.nextDay(1)) {
    if (day.getLunar().getJie().isEmpty()) continue;
    termDays++;
    SCOPED_TRACE(day.toYmd().toStdString());
    const Lunar dayAfter = day.nextDay(1).getLunar();
    for (int hour : {0, 12, 23}) {
      const Lunar l = Solar::fromYmdHms(day.year, day.month, day.day, hour, 30, 0).getLunar();
      EXPECT_EQ(l.getDayYi(), LunarUtil::getDayYi(l.getMonthInGanZhiExact(), l.getDayInGanZhi())) << hour;
      EXPECT_EQ(l.getDayJi(), LunarUtil::getDayJi(l.getMonthInGanZhiExact(), l.getDayInGanZhi())) << hour;
      EXPECT_EQ(l.monthZhiIndex, dayAfter.monthZhiIndex) << hour;
    }
  }
  EXPECT_EQ(termDays, 36);

  // 2025-03-05 (惊蛰 at 16:07): before the term the lists are those of the 寅 month 戊寅,
  // after it those of the 卯 month 己卯; the spirits are the 卯 month's all day.
  const Lunar morning = Solar::fromYmdHms(2025, 3, 5, 8, 0, 0).getLunar();
  const Lunar evening = Solar::fromYmdHms(2025, 3, 5, 20, 0, 0).getLunar();
  EXPECT_EQ(morning.getJie(), QStringLiteral("惊蛰"));
  EXPECT_EQ(morning.getMonthZhi(), QStringLiteral("卯"));
  EXPECT_EQ(morning.getMonthInGanZhiExact(), QStringLiteral("戊寅"));
  EXPECT_EQ(evening.getMonthInGanZhiExact(), QStringLiteral("己卯"));
  EXPECT_EQ(morning.getDayYi(), LunarUtil::getDayYi(QStringLiteral("戊寅"), morning.getDayInGanZhi()));
  EXPECT_EQ(morning.getDayJi(), LunarUtil::getDayJi(QStringLiteral("戊寅"), morning.getDayInGanZhi()));
  EXPECT_EQ(evening.getDayYi(), LunarUtil::getDayYi(QStringLiteral("己卯"), evening.getDayInGanZhi()));
  EXPECT_NE(morning.getDayYi(), evening.getDayYi());
  EXPECT_EQ(morning.getDayJiShen(), evening.getDayJiShen());
}

}  // namespace
