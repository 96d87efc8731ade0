#include "days_matter/event_list_row.h"

#include "special_day_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(EventListRow, BadgeChipAndCount) {
  struct Case {
    EventCountdownBadge badge;
    QString chip, count;
  };
  const Case cases[] = {
      {{0, {}, std::nullopt, true}, "", "今天"},
      {{5, {}, std::nullopt, true}, "已经", "5"},
      {{5, {}, QStringLiteral("还有"), true}, "还有", "5"},
      {{5, {}, std::nullopt, false}, "", "5"},
      {{0, {}, QStringLiteral("纪念日"), false}, "纪念日", "今天"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.badge.chipText(), c.chip);
    EXPECT_EQ(c.badge.countText(), c.count);
  }
}

TEST(EventListRow, DateBlockLines) {
  const DateTime sunday = DateTime::local(2026, 3, 1);
  const auto plain = EventDateBlock{sunday, {}, std::nullopt, std::nullopt}.lines();
  EXPECT_EQ(plain.top, "3月");
  EXPECT_EQ(plain.main, "1");
  EXPECT_EQ(plain.bottom, "周日");
  // One label alone counts for nothing.
  const auto half = EventDateBlock{sunday, {}, QStringLiteral("正月"), std::nullopt}.lines();
  EXPECT_EQ(half.top, "3月");
  EXPECT_FALSE(half.customMain);
  const auto lunar = EventDateBlock{sunday, {}, QStringLiteral("正月"), QStringLiteral("十三")}.lines();
  EXPECT_EQ(lunar.top, "正月");
  EXPECT_EQ(lunar.main, "十三");
  EXPECT_TRUE(lunar.customMain);
}

TEST(EventListRow, LunarDayShortNames) {
  const std::pair<int, const char*> cases[] = {{1, "初一"},  {9, "初九"},  {10, "初十"}, {11, "十一"},
                                               {19, "十九"}, {20, "二十"}, {21, "廿一"}, {29, "廿九"},
                                               {30, "三十"}};
  for (const auto& [day, name] : cases) EXPECT_EQ(SpecialEventRows::lunarDayShortName(day), QString::fromUtf8(name));
}

TEST(EventListRow, RowsOfTheThreeLists) {
  SpecialDayFixture f;
  f.setToday(2026, 3, 1);
  const auto born = specialDay(SpecialEventType::birthday, "小明", DateTime::local(1990, 3, 5),
                               [](auto& s) { s.originYear = 1990; }, [](auto& e) { e.star = true; });
  const auto b = SpecialEventRows::birthdayRow(*SpecialEventEntries::getBirthdayEntry(f.cal(), born));
  EXPECT_EQ(b.badgeLabel, "36 岁");
  EXPECT_EQ(b.dayCount, 4);
  EXPECT_TRUE(b.starred);
  EXPECT_EQ(b.subtitle, "公历 1990年3月5日");

  AnniversarySettings settings;
  settings.enabled = true;
  // A title with " · " in it must not shift the milestone's text.
  settings.nodes = {{10, QStringLiteral("十天")}};
  const auto together = specialDay(SpecialEventType::anniversary, "我们 · 在一起", DateTime::local(2026, 2, 25),
                                   [&](auto& s) {
                                     s.originYear = 2026;
                                     s.anniversary = settings.toJson();
                                   });
  const auto a = SpecialEventRows::anniversaryRow(*SpecialEventEntries::getAnniversaryEntry(f.cal(), together));
  EXPECT_EQ(a.badgeLabel, "天数纪念");
  EXPECT_EQ(a.subtitle, "公历 2026年2月25日\n下次纪念：十天（满10天）");
  EXPECT_EQ(a.subtitleMaxLines, 2);

  const auto past = specialDay(SpecialEventType::countdown, "考试", DateTime::local(2026, 2, 19));
  const auto c = SpecialEventRows::countdownRow(*SpecialEventEntries::getCountdownEntry(f.cal(), past));
  EXPECT_EQ(c.badgeLabel, "已经");
  EXPECT_EQ(c.dayCount, 10);
  EXPECT_TRUE(c.isPast);
  const auto lunar = specialDay(SpecialEventType::countdown, "元宵", DateTime::local(2026, 3, 3),
                                [](auto& s) { lunarData(s, 1, 15); });
  const auto l = SpecialEventRows::countdownRow(*SpecialEventEntries::getCountdownEntry(f.cal(), lunar));
  EXPECT_EQ(l.dateBlockTopLabel, "正月");
  EXPECT_EQ(l.dateBlockMainLabel, "十五");
  EXPECT_EQ(l.badgeLabel, "还有");
}

}  // namespace
