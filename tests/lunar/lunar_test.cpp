#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_time.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/util/almanac_tables.h"
#include "lunar/calendar/util/lunar_util.h"
#include "lunar_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

Lunar at(int y, int m, int d, int h = 0, int mi = 0) { return Solar::fromYmdHms(y, m, d, h, mi, 0).getLunar(); }

struct LunarCase {
  int y, m, d, h, mi;
  int year, month, day;
  const char* yearGanZhi;
  const char* monthGanZhi;
  const char* dayGanZhi;
  int week;
};

TEST(LunarTest, KnownDates) {
  const LunarCase cases[] = {
      {2025, 1, 29, 0, 0, 2025, 1, 1, "乙巳", "丁丑", "戊戌", 3},
      {2000, 1, 1, 0, 0, 1999, 11, 25, "己卯", "丙子", "戊午", 6},
      {2023, 3, 22, 0, 0, 2023, -2, 1, "癸卯", "乙卯", "己卯", 3},
      {2024, 2, 4, 0, 0, 2023, 12, 25, "癸卯", "丙寅", "戊戌", 0},
  };
  for (const LunarCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
    const Lunar l = at(c.y, c.m, c.d, c.h, c.mi);
    EXPECT_EQ(l.getYear(), c.year);
    EXPECT_EQ(l.getMonth(), c.month);
    EXPECT_EQ(l.getDay(), c.day);
    EXPECT_EQ(l.getYearInGanZhi(), QString::fromUtf8(c.yearGanZhi));
    EXPECT_EQ(l.getMonthInGanZhi(), QString::fromUtf8(c.monthGanZhi));
    EXPECT_EQ(l.getDayInGanZhi(), QString::fromUtf8(c.dayGanZhi));
    EXPECT_EQ(l.weekIndex, c.week);
  }
  EXPECT_EQ(at(2024, 2, 4).getYearGan(), QStringLiteral("癸"));
  EXPECT_EQ(LunarUtil::GAN[at(2024, 2, 4).yearGanIndexByLiChun], QStringLiteral("甲"));
}

TEST(LunarTest, BoundariesAtTheInstantOfLiChun) {
  // 立春 2025 falls at 22:10 on 2025-02-03.
  const Lunar before = at(2025, 2, 3, 22, 0);
  EXPECT_EQ(before.getMonthInGanZhi(), QStringLiteral("戊寅"));
  EXPECT_EQ(before.getMonthInGanZhiExact(), QStringLiteral("丁丑"));
  EXPECT_EQ(LunarUtil::GAN[before.yearGanIndexByLiChun], QStringLiteral("乙"));
  EXPECT_EQ(LunarUtil::GAN[before.yearGanIndexExact], QStringLiteral("甲"));
  const Lunar late = at(2025, 2, 3, 23, 30);
  EXPECT_EQ(late.getDayInGanZhi(), QStringLiteral("癸卯"));
  EXPECT_EQ(late.getDayInGanZhiExact(), QStringLiteral("甲辰"));
  EXPECT_EQ(late.getMonthInGanZhiExact(), QStringLiteral("戊寅"));
  EXPECT_EQ(LunarUtil::GAN[late.yearGanIndexExact], QStringLiteral("乙"));
  // Between New Year and 立春, and before New Year but after 立春.
  const Lunar afterNewYear = at(2025, 1, 30);
  EXPECT_EQ(afterNewYear.yearGanIndexByLiChun, (afterNewYear.yearGanIndex + 9) % 10);
  const Lunar beforeNewYear = at(2024, 2, 5);
  EXPECT_EQ(beforeNewYear.yearGanIndexByLiChun, (beforeNewYear.yearGanIndex + 1) % 10);
}

TEST(LunarTest, TwoHourPeriods) {
  EXPECT_EQ(at(2025, 3, 1, 23, 30).timeZhiIndex, 0);
  const Lunar early = at(2025, 3, 1, 0, 30);
  EXPECT_EQ(early.timeZhiIndex, 0);
  EXPECT_EQ(early.getDayInGanZhiExact(), early.getDayInGanZhi());
  EXPECT_EQ(at(2025, 3, 1, 22, 59).timeZhiIndex, 11);
  EXPECT_EQ(LunarUtil::getTimeZhiIndex(QStringLiteral("01:00")), 1);
  EXPECT_EQ(LunarUtil::getTimeZhiIndex(QStringLiteral("02:59:59")), 1);
  for (int minuteOfDay = 0; minuteOfDay < 24 * 60; ++minuteOfDay) {
    const int h = minuteOfDay / 60, m = minuteOfDay % 60;
    ASSERT_EQ(LunarUtil::getTimeZhiIndex(h, m),
              LunarUtil::getTimeZhiIndex(LunarUtil::twoDigits(h) + u':' + LunarUtil::twoDigits(m)))
        << h << ':' << m;
  }
  const std::vector<LunarTime> times = at(2025, 3, 1).getTimes();
  ASSERT_EQ(times.size(), 13u);
  const int hours[] = {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(times[i].getLunar().getHour(), hours[i]);
  EXPECT_EQ(times.front().getZhi(), QStringLiteral("子"));
  EXPECT_EQ(times.back().getZhi(), QStringLiteral("子"));
  // The late 子 period takes its stem from the next day.
  EXPECT_EQ(times.back().ganIndex, (times.front().ganIndex + 2) % 10);
  EXPECT_EQ(times[1].getMinHm(), QStringLiteral("01:00"));
  EXPECT_EQ(times[1].getMaxHm(), QStringLiteral("02:59"));
  EXPECT_EQ(times.front().getMinHm(), QStringLiteral("00:00"));
  EXPECT_EQ(times.front().getMaxHm(), QStringLiteral("00:59"));
  EXPECT_EQ(times.back().getMinHm(), QStringLiteral("23:00"));
  EXPECT_EQ(times.back().getMaxHm(), QStringLiteral("23:59"));
  EXPECT_EQ(LunarTime::fromYmdHms(2025, 2, 2, 4).getMinHm(), QStringLiteral("03:00"));
  EXPECT_EQ(LunarTime::fromYmdHms(2025, 2, 2, 4).getMaxHm(), QStringLiteral("04:59"));
  EXPECT_EQ(times[1].toString(), times[1].getGanZhi());
}

TEST(LunarTest, NamesAndTexts) {
  EXPECT_EQ(Lunar::fromYmd(2025, -6, 1).getMonthInChinese(), QStringLiteral("闰六"));
  EXPECT_EQ(Lunar::fromYmd(2025, 11, 1).getMonthInChinese(), QStringLiteral("冬"));
  EXPECT_EQ(Lunar::fromYmd(2025, 12, 1).getMonthInChinese(), QStringLiteral("腊"));
  const Lunar l = Lunar::fromYmd(2025, 1, 15);
  EXPECT_EQ(l.getYearInChinese(), QStringLiteral("二〇二五"));
  EXPECT_EQ(l.toString(), QStringLiteral("二〇二五年正月十五"));
  EXPECT_EQ(l.getYearShengXiao(), QStringLiteral("蛇"));
  EXPECT_EQ(at(2025, 2, 16).getWeekInChinese(), QStringLiteral("日"));
  EXPECT_EQ(Lunar::fromYmd(2025, 1, 30).getDayInChinese(), QStringLiteral("三十"));
}

TEST(LunarTest, FromLunarDateRoundTripsAndRejectsBadInput) {
  const Lunar leap = Lunar::fromYmdHms(2025, -6, 10, 8);
  EXPECT_EQ(leap.getSolar().toYmdHms(), QStringLiteral("2025-08-03 08:00:00"));
  const Lunar back = leap.getSolar().getLunar();
  EXPECT_EQ(back.getMonth(), -6);
  EXPECT_EQ(back.getDay(), 10);
  // The last month of a lunar year lies in the next Gregorian year.
  EXPECT_EQ(Lunar::fromYmd(2025, 12, 29).getSolar().toYmd(), QStringLiteral("2026-02-16"));
  EXPECT_EQ(calendarErrorOf([] { (void)Lunar::fromYmd(2025, 12, 30); }),
            QStringLiteral("only 29 days in lunar year 2025 month 12"));
  EXPECT_EQ(calendarErrorOf([] { (void)Lunar::fromYmd(2025, -5, 1); }), QStringLiteral("wrong lunar year 2025 month -5"));
  EXPECT_EQ(calendarErrorOf([] { (void)Lunar::fromYmd(2025, 13, 1); }), QStringLiteral("wrong lunar year 2025 month 13"));
  EXPECT_EQ(calendarErrorOf([] { (void)Lunar::fromYmd(2025, 1, 0); }), QStringLiteral("lunar day must bigger than 0"));
  EXPECT_EQ(calendarErrorOf([] { (void)Lunar::fromYmdHms(2025, 1, 1, 24); }), QStringLiteral("wrong hour 24"));
}

TEST(LunarTest, SolarTermsOfTheDay) {
  EXPECT_EQ(at(2025, 12, 21).getJieQi(), QStringLiteral("冬至"));
  EXPECT_EQ(at(2025, 12, 21).getQi(), QStringLiteral("冬至"));
  EXPECT_EQ(at(2025, 12, 21).getJie(), QString());
  EXPECT_EQ(at(2025, 2, 3).getJie(), QStringLiteral("立春"));
  EXPECT_EQ(at(2025, 12, 22).getJieQi(), QString());
  const JieQi prev = at(2025, 12, 22).getPrevJieQi();
  EXPECT_EQ(prev.getName(), QStringLiteral("冬至"));
  EXPECT_EQ(prev.getSolar().toYmd(), QStringLiteral("2025-12-21"));
  EXPECT_EQ(at(2025, 1, 2).getPrevJieQi().getName(), QStringLiteral("冬至"));
  EXPECT_EQ(at(2025, 1, 2).getPrevJieQi().getSolar().toYmd(), QStringLiteral("2024-12-21"));
  // On the day of a 节 the month counts the new month; the exact one changes at its instant.
  const Solar jingZhe = *at(2025, 3, 5).getJieQiSolar(QStringLiteral("惊蛰"));
  const Lunar justBefore = Solar::fromJulianDay(jingZhe.getJulianDay() - 1.0 / 86400).getLunar();
  const Lunar atInstant = jingZhe.getLunar();
  EXPECT_EQ(justBefore.getMonthZhi(), QStringLiteral("卯"));
  EXPECT_EQ(justBefore.getMonthInGanZhiExact().right(1), QStringLiteral("寅"));
  EXPECT_EQ(atInstant.getMonthInGanZhiExact().right(1), QStringLiteral("卯"));
}

TEST(LunarTest, LunarFestivals) {
  EXPECT_EQ(Lunar::fromYmd(2025, 1, 1).getFestivals(), QStringList{QStringLiteral("春节")});
  EXPECT_TRUE(Lunar::fromYmd(2020, -4, 5).getFestivals().isEmpty());
  EXPECT_EQ(Lunar::fromYmd(2025, 5, 5).getFestivals(), QStringList{QStringLiteral("端午节")});
  EXPECT_EQ(at(2026, 2, 16).getFestivals(), QStringList{QStringLiteral("除夕")});
  EXPECT_EQ(at(2026, 2, 17).getFestivals(), QStringList{QStringLiteral("春节")});
  EXPECT_EQ(Lunar::fromYmd(2023, 12, 30).getFestivals(), QStringList{QStringLiteral("除夕")});
  EXPECT_TRUE(Lunar::fromYmd(2023, 12, 29).getFestivals().isEmpty());
}

TEST(LunarTest, DogDays) {
  struct Case {
    int m, d;
    const char* name;
    int index;
  };
  const Case y2025[] = {{7, 19, "", 0},     {7, 20, "初伏", 1}, {7, 29, "初伏", 10}, {7, 30, "中伏", 1},
                        {8, 8, "中伏", 10}, {8, 9, "末伏", 1},  {8, 18, "末伏", 10}, {8, 19, "", 0}};
  for (const Case& c : y2025) {
    const auto fu = at(2025, c.m, c.d).getFu();
    SCOPED_TRACE(QStringLiteral("2025-%1-%2").arg(c.m).arg(c.d).toStdString());
    if (c.index == 0) {
      EXPECT_FALSE(fu.has_value());
    } else {
      ASSERT_TRUE(fu.has_value());
      EXPECT_EQ(fu->name, QString::fromUtf8(c.name));
      EXPECT_EQ(fu->index, c.index);
    }
  }
  EXPECT_EQ(at(2024, 7, 15).getFu(), (Fu{QStringLiteral("初伏"), 1}));
  EXPECT_EQ(at(2024, 7, 25).getFu(), (Fu{QStringLiteral("中伏"), 1}));
  EXPECT_EQ(at(2024, 8, 4).getFu(), (Fu{QStringLiteral("中伏"), 11}));
  EXPECT_EQ(at(2024, 8, 13).getFu(), (Fu{QStringLiteral("中伏"), 20}));
  EXPECT_EQ(at(2024, 8, 14).getFu(), (Fu{QStringLiteral("末伏"), 1}));
}

TEST(LunarTest, NineNines) {
  EXPECT_EQ(at(2025, 12, 21).getShuJiu(), (ShuJiu{QStringLiteral("一九"), 1}));
  EXPECT_EQ(at(2026, 1, 1).getShuJiu(), (ShuJiu{QStringLiteral("二九"), 3}));
  EXPECT_EQ(at(2026, 3, 1).getShuJiu(), (ShuJiu{QStringLiteral("八九"), 8}));
  EXPECT_FALSE(at(2025, 12, 20).getShuJiu().has_value());
  // 81 days from the solstice of 2024-12-21: the 81st day (k = 80) is 九九 9.
  EXPECT_EQ(at(2025, 3, 11).getShuJiu(), (ShuJiu{QStringLiteral("九九"), 9}));
  EXPECT_FALSE(at(2025, 3, 12).getShuJiu().has_value());
}

TEST(LunarTest, AlmanacOfAJiaZiMonday) {
  Solar day = Solar::fromYmd(2025, 1, 1);
  while (!(day.getLunar().getDayInGanZhi() == QStringLiteral("甲子") && day.getWeek() == 1)) day = day.nextDay(1);
  const Lunar l = day.getLunar();
  EXPECT_EQ(l.getDayPositionXiDesc(), QStringLiteral("东北"));
  EXPECT_EQ(l.getDayPositionFuDesc(), QStringLiteral("正北"));
  EXPECT_EQ(l.getDayPositionCaiDesc(), QStringLiteral("东北"));
  EXPECT_EQ(l.getDayPositionYangGuiDesc(), QStringLiteral("西南"));
  EXPECT_EQ(l.getDayPositionYinGuiDesc(), QStringLiteral("东北"));
  EXPECT_EQ(l.getDayPositionTai(), QStringLiteral("占门碓 外东南"));
  EXPECT_EQ(l.getXiu(), QStringLiteral("毕"));
  EXPECT_EQ(l.getXiuLuck(), QStringLiteral("吉"));
  EXPECT_EQ(l.getZheng(), QStringLiteral("月"));
  EXPECT_EQ(l.getAnimal(), QStringLiteral("乌"));
  EXPECT_EQ(l.getDaySha(), QStringLiteral("南"));
  EXPECT_EQ(l.getDayChongDesc(), QStringLiteral("(戊午)马"));
  EXPECT_EQ(l.getDayNaYin(), QStringLiteral("海中金"));
  EXPECT_EQ(l.getDayXun(), QStringLiteral("甲子"));
  EXPECT_EQ(l.getDayXunKong(), QStringLiteral("戌亥"));
  // The 子 period of a 子 day: (0 + 4) mod 12 + 1 = 5, 金匮.
  const LunarTime zi = l.getTimes().front();
  EXPECT_EQ(zi.getTianShen(), QStringLiteral("金匮"));
  EXPECT_EQ(zi.getTianShenType(), QStringLiteral("黄道"));
  EXPECT_EQ(zi.getTianShenLuck(), QStringLiteral("吉"));
}

TEST(LunarTest, PentadsRokuyoXunAndNineStar) {
  EXPECT_EQ(at(2025, 2, 3).getHou(), QStringLiteral("立春 初候"));
  EXPECT_EQ(at(2025, 2, 8).getHou(), QStringLiteral("立春 二候"));
  EXPECT_EQ(at(2025, 2, 13).getHou(), QStringLiteral("立春 三候"));
  EXPECT_EQ(at(2025, 2, 17).getHou(), QStringLiteral("立春 三候"));
  EXPECT_EQ(Lunar::fromYmd(2025, 1, 1).getLiuYao(), QStringLiteral("先胜"));
  EXPECT_EQ(Lunar::fromYmd(2025, 1, 2).getLiuYao(), QStringLiteral("友引"));
  EXPECT_EQ(LunarUtil::getXunIndex(QStringLiteral("甲戌")), 1);
  EXPECT_EQ(LunarUtil::getXun(QStringLiteral("癸亥")), QStringLiteral("甲寅"));
  EXPECT_EQ(LunarUtil::getXunKong(QStringLiteral("癸亥")), QStringLiteral("子丑"));
  EXPECT_EQ(NineStar::fromIndex(0).toString(), QStringLiteral("一白水天枢"));
  EXPECT_EQ(NineStar::fromIndex(8).toString(), QStringLiteral("九紫火隐元"));
  // Ascending from the 甲子 day after the winter solstice, descending after the summer one.
  // The anchors are the 甲子 days within 30 days of the solstices (2024-12-21, 2025-06-21).
  Solar day = Solar::fromYmd(2024, 12, 21).nextDay(-29);
  while (day.getLunar().getDayInGanZhi() != QStringLiteral("甲子")) day = day.nextDay(1);
  EXPECT_EQ(day.getLunar().getDayNineStar().getIndex(), 0);
  EXPECT_EQ(day.nextDay(1).getLunar().getDayNineStar().getIndex(), 1);
  Solar summer = Solar::fromYmd(2025, 6, 21).nextDay(-29);
  while (summer.getLunar().getDayInGanZhi() != QStringLiteral("甲子")) summer = summer.nextDay(1);
  EXPECT_EQ(summer.getLunar().getDayNineStar().getIndex(), 8);
  EXPECT_EQ(summer.nextDay(1).getLunar().getDayNineStar().getIndex(), 7);
}

TEST(LunarTest, AlmanacTablesAnswerTheExampleRecords) {
  EXPECT_EQ(LunarUtil::getJiaZiIndex(QStringLiteral("甲子")), 0);
  EXPECT_EQ(LunarUtil::getJiaZiIndex(QStringLiteral("癸亥")), 59);
  EXPECT_EQ(LunarUtil::getJiaZiIndex(QStringLiteral("甲丑")), -1);
  EXPECT_EQ(LunarUtil::hex(-1), QStringLiteral("FF"));
  EXPECT_EQ(LunarUtil::hex(59), QStringLiteral("3B"));
  const QStringList yi = LunarUtil::getDayYi(QStringLiteral("己丑"), QStringLiteral("壬子"));
  EXPECT_EQ(yi.mid(0, 3), (QStringList{QStringLiteral("交易"), QStringLiteral("立券"), QStringLiteral("纳财")}));
  EXPECT_EQ(yi.last(), QStringLiteral("入殓"));
  EXPECT_EQ(LunarUtil::getDayJi(QStringLiteral("己丑"), QStringLiteral("壬子")),
            QString::fromUtf8("开光 嫁娶 开市 动土 破土").split(u' '));
  EXPECT_EQ(LunarUtil::getDayYi(QStringLiteral("甲子"), QStringLiteral("甲子")),
            QString::fromUtf8("交易 进人口 祭祀 沐浴 捕捉 入殓 除服 成服 安葬 谢土 启钻 修坟").split(u' '));
  EXPECT_EQ(LunarUtil::getDayJiShen(2, QStringLiteral("甲戌")),
            QString::fromUtf8("阳德 三合 天喜 天医 司命").split(u' '));
  EXPECT_EQ(LunarUtil::getDayXiongSha(2, QStringLiteral("甲戌")),
            QString::fromUtf8("月厌 地火 四击 大煞 复日 大会").split(u' '));
  EXPECT_EQ(LunarUtil::getDayJiShen(2, QStringLiteral("甲子")),
            QString::fromUtf8("天恩 母仓 时阳 生气 益后 青龙").split(u' '));
  EXPECT_EQ(LunarUtil::getDayXiongSha(2, QStringLiteral("甲子")),
            QString::fromUtf8("灾煞 天火 四忌 八龙 复日").split(u' '));
  const QStringList none{QStringLiteral("无")};
  EXPECT_EQ(LunarUtil::getDayYi(QStringLiteral("己丑"), QStringLiteral("hello")), none);
  EXPECT_EQ(LunarUtil::getDayJi(QStringLiteral("己丑"), QStringLiteral("hello")), none);
  EXPECT_EQ(LunarUtil::getDayJiShen(2, QStringLiteral("hello")), none);
  EXPECT_EQ(LunarUtil::getDayXiongSha(2, QStringLiteral("hello")), none);
}

}  // namespace

namespace {

TEST(LunarAlmanacTest, EveryDayOfEveryMonthHasItsRecords) {
  for (int month = 0; month < 60; ++month) {
    for (int day = 0; day < 60; ++day) {
      const QString m = LunarUtil::JIA_ZI[month];
      const QString d = LunarUtil::JIA_ZI[day];
      EXPECT_NE(LunarUtil::getDayYi(m, d), QStringList{QStringLiteral("无")}) << m.toStdString() << d.toStdString();
      EXPECT_NE(LunarUtil::getDayJi(m, d), QStringList{QStringLiteral("无")}) << m.toStdString() << d.toStdString();
    }
  }
  for (int branch = 0; branch < 12; ++branch) {
    for (int day = 0; day < 60; ++day) {
      const QStringList good = LunarUtil::getDayJiShen(branch, LunarUtil::JIA_ZI[day]);
      const QStringList bad = LunarUtil::getDayXiongSha(branch, LunarUtil::JIA_ZI[day]);
      EXPECT_FALSE(good.isEmpty());
      EXPECT_FALSE(bad.isEmpty());
    }
  }
}

TEST(LunarAlmanacTest, ADayReadsItsMonthAndDayNames) {
  // A 甲子 day in a 寅 month (from 立春 to 惊蛰) gets the reference spirits of that pair.
  Solar day = Solar::fromYmd(2020, 1, 1);
  Lunar l = day.getLunar();
  while (!(l.getDayInGanZhi() == QStringLiteral("甲子") && l.monthZhiIndex == 2)) {
    day = day.nextDay(1);
    l = day.getLunar();
  }
  EXPECT_EQ(l.getDayJiShen(), QString::fromUtf8("天恩 母仓 时阳 生气 益后 青龙").split(u' '));
  EXPECT_EQ(l.getDayXiongSha(), QString::fromUtf8("灾煞 天火 四忌 八龙 复日").split(u' '));
  EXPECT_EQ(l.getDayYi(), LunarUtil::getDayYi(l.getMonthInGanZhiExact(), QStringLiteral("甲子")));
  EXPECT_EQ(l.getDayJi(), LunarUtil::getDayJi(l.getMonthInGanZhiExact(), QStringLiteral("甲子")));
  // A 破 day (branch opposite the month's) avoids everything.
  EXPECT_EQ(LunarUtil::getDayJi(QStringLiteral("丙寅"), QStringLiteral("丙申")), QStringList{QStringLiteral("诸事不宜")});
}

}  // namespace

namespace {

TEST(LunarAlmanacTest, SuitableAvoidTableHasOneRecordPerDayAndMonthBranch) {
  const std::string_view table = almanac_tables::DAY_YI_JI;
  // Records start two characters before each "=".
  std::vector<std::size_t> starts;
  for (std::size_t at = table.find('='); at != std::string_view::npos; at = table.find('=', at + 1))
    starts.push_back(at - 2);
  ASSERT_EQ(starts.size(), 719u);
  ASSERT_EQ(starts.front(), 0u);

  std::map<std::pair<int, int>, int> covered;  // (day, month) → records
  std::map<int, int> recordsOfDay;
  int tenMonthRecords = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : table.size();
    const std::string_view record = table.substr(starts[i], end - starts[i]);
    const int day = std::stoi(std::string(record.substr(0, 2)), nullptr, 16);
    const std::size_t colon = record.find(':');
    const std::size_t comma = record.find(',');
    ASSERT_NE(colon, std::string_view::npos);
    ASSERT_NE(comma, std::string_view::npos);
    const std::string_view months = record.substr(3, colon - 3);
    ASSERT_TRUE(months.size() == 10 || months.size() == 20) << record;
    if (months.size() == 20) {
      ++tenMonthRecords;
      EXPECT_EQ(LunarUtil::JIA_ZI[day], QStringLiteral("丙戌"));
    }
    std::set<int> branches;
    for (std::size_t k = 0; k < months.size(); k += 2) {
      const int month = std::stoi(std::string(months.substr(k, 2)), nullptr, 16);
      ++covered[{day, month}];
      branches.insert(month % 12);
    }
    EXPECT_EQ(branches.size(), months.size() / 10) << record;  // five stems per branch
    EXPECT_EQ((comma - colon - 1) % 2, 0u) << record;
    EXPECT_EQ((record.size() - comma - 1) % 2, 0u) << record;
    ++recordsOfDay[day];
  }
  EXPECT_EQ(tenMonthRecords, 1);
  EXPECT_EQ(covered.size(), 3600u);
  for (const auto& [pair, count] : covered) EXPECT_EQ(count, 1) << pair.first << " " << pair.second;
  for (int day = 0; day < 60; ++day)
    EXPECT_EQ(recordsOfDay[day], LunarUtil::JIA_ZI[day] == QStringLiteral("丙戌") ? 11 : 12) << day;
  // The reference records stand in the table exactly as written.
  EXPECT_NE(table.find("30=192531010D:838454151A4C200C1E23221D212726,030F522E1F"), std::string_view::npos);
  EXPECT_NE(table.find("00=2430000C18:8319000776262322200C1E1D,06292C2E1F"), std::string_view::npos);
}

TEST(LunarAlmanacTest, SpiritStringsHoldSixtyDaysInOrder) {
  for (const char* text : almanac_tables::DAY_SHEN_SHA) {
    const QString spirits = QString::fromLatin1(text);
    const QStringList records = spirits.split(u';', Qt::SkipEmptyParts);
    ASSERT_EQ(records.size(), 60);
    for (int day = 0; day < 60; ++day) {
      EXPECT_EQ(records[day].left(2), LunarUtil::hex(day));
      EXPECT_EQ(records[day].size() % 2, 0);
    }
  }
  const QString tiger = QString::fromLatin1(almanac_tables::DAY_SHEN_SHA[0]);
  EXPECT_TRUE(tiger.contains(QStringLiteral(";000002300F14156869717A3F;")));
  EXPECT_TRUE(tiger.contains(QStringLiteral(";0A270728292A5B6364653F79;")));
}

TEST(LunarAlmanacTest, SharedRecordKeepsWhatBothMonthsAllow) {
  // 丙戌 shares one record between its 午 and 申 months: what suits only one of them is
  // not listed as suitable, and what either avoids is avoided.
  const QStringList wu = LunarUtil::getDayYi(QStringLiteral("庚午"), QStringLiteral("丙戌"));
  EXPECT_EQ(wu, LunarUtil::getDayYi(QStringLiteral("壬申"), QStringLiteral("丙戌")));
  EXPECT_EQ(LunarUtil::getDayJi(QStringLiteral("庚午"), QStringLiteral("丙戌")),
            LunarUtil::getDayJi(QStringLiteral("甲申"), QStringLiteral("丙戌")));
  const QStringList avoid = LunarUtil::getDayJi(QStringLiteral("庚午"), QStringLiteral("丙戌"));
  for (const QString& name : wu) EXPECT_FALSE(avoid.contains(name)) << name.toStdString();
  // Another month of the same day keeps a record of its own.
  EXPECT_NE(LunarUtil::getDayYi(QStringLiteral("丙寅"), QStringLiteral("丙戌")), wu);
}

TEST(LunarAlmanacTest, MonthlyErrorDaysAndEightSpecialDays) {
  // 阳错 and 阴错 follow the month; 八专 days hold in every month.
  const QStringList tigerJiaYin = LunarUtil::getDayXiongSha(2, QStringLiteral("甲寅"));
  EXPECT_TRUE(tigerJiaYin.contains(QStringLiteral("阳错")));
  EXPECT_TRUE(tigerJiaYin.contains(QStringLiteral("八专")));
  EXPECT_FALSE(tigerJiaYin.contains(QStringLiteral("阴错")));
  EXPECT_TRUE(LunarUtil::getDayXiongSha(2, QStringLiteral("庚戌")).contains(QStringLiteral("阴错")));
  EXPECT_FALSE(LunarUtil::getDayXiongSha(3, QStringLiteral("庚戌")).contains(QStringLiteral("阴错")));
  for (int branch = 0; branch < 12; ++branch)
    EXPECT_TRUE(LunarUtil::getDayXiongSha(branch, QStringLiteral("戊戌")).contains(QStringLiteral("八专"))) << branch;
  EXPECT_FALSE(LunarUtil::getDayXiongSha(2, QStringLiteral("甲子")).contains(QStringLiteral("八专")));
}

}  // namespace
