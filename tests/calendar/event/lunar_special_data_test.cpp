#include "calendar/event/calendar_item.h"

#include <gtest/gtest.h>

namespace {

SpecialEventData lunarData(SpecialEventType type, int originYear, int month, int day) {
  SpecialEventData d(type);
  d.isLunar = true;
  d.originYear = originYear;
  d.lunarMonth = month;
  d.lunarDay = day;
  d.coverPresetKey = QStringLiteral("cover_3");
  d.repeatEndLeapMonth = true;
  d.anniversary = Json{{"enabled", true}};
  return d;
}

struct MoveCase {
  const char* name;
  SpecialEventType type;
  DateTime newStart;
  std::optional<DateTime> newEnd;
  bool oldEndLeap;
  // Expected:
  int originYear;
  int month;
  int day;
  bool leap;
  bool endLeap;
};

class LunarReanchorTest : public testing::TestWithParam<MoveCase> {};

TEST_P(LunarReanchorTest, FollowsTheNewLunarDate) {
  const MoveCase& c = GetParam();
  SpecialEventData old = lunarData(c.type, 1990, 8, 15);
  old.endLeapMonth = c.oldEndLeap;
  const auto moved = CalendarItem::reanchorLunarSpecialData(old, c.newStart, c.newEnd);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->type, c.type);
  EXPECT_TRUE(moved->isLunar);
  EXPECT_EQ(moved->originYear, c.originYear);
  EXPECT_EQ(moved->lunarMonth, c.month);
  EXPECT_EQ(moved->lunarDay, c.day);
  EXPECT_EQ(moved->isLeapMonth, c.leap);
  EXPECT_EQ(moved->endLeapMonth, c.endLeap);
  // Untouched by a move.
  EXPECT_TRUE(moved->repeatEndLeapMonth);
  EXPECT_EQ(moved->coverPresetKey, old.coverPresetKey);
  EXPECT_EQ(moved->anniversary, old.anniversary);
}

// 2023-03-22 is the first day of the leap 2nd month of 2023; 2025-02-12 is
// the 15th of the 1st month; 2025-07-24 is the 30th of the 6th month and
// 2025-07-25 the first day of the leap 6th month.
INSTANTIATE_TEST_SUITE_P(
    Moves, LunarReanchorTest,
    testing::Values(
        MoveCase{"BirthdayIntoLeapMonth", SpecialEventType::birthday, DateTime::local(2023, 3, 22), std::nullopt, false,
                 1990, 2, 1, true, false},
        MoveCase{"PlainDateTakesNewYear", SpecialEventType::none, DateTime::local(2025, 2, 12, 9, 30), std::nullopt,
                 false, 2025, 1, 15, false, false},
        MoveCase{"AnniversaryKeepsOriginYear", SpecialEventType::anniversary, DateTime::local(2025, 2, 12), std::nullopt,
                 false, 1990, 1, 15, false, false},
        MoveCase{"EndInLeapMonth", SpecialEventType::countdown, DateTime::local(2025, 7, 24),
                 DateTime::local(2025, 7, 25), false, 1990, 6, 30, false, true},
        MoveCase{"EndLeavesLeapMonth", SpecialEventType::birthday, DateTime::local(2025, 7, 24),
                 DateTime::local(2025, 7, 24), true, 1990, 6, 30, false, false},
        MoveCase{"NoEndKeepsEndLeapFlag", SpecialEventType::birthday, DateTime::local(2025, 7, 24), std::nullopt, true,
                 1990, 6, 30, false, true}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(LunarReanchor, LeavesDataAloneWhenNothingLunarToFollow) {
  EXPECT_FALSE(CalendarItem::reanchorLunarSpecialData(std::nullopt, DateTime::local(2025, 1, 1)));

  SpecialEventData solar(SpecialEventType::birthday);
  solar.originYear = 1990;
  solar.lunarMonth = 3;
  EXPECT_EQ(CalendarItem::reanchorLunarSpecialData(solar, DateTime::local(2023, 3, 22)), solar);

  const SpecialEventData lunar = lunarData(SpecialEventType::birthday, 1990, 8, 15);
  EXPECT_EQ(CalendarItem::reanchorLunarSpecialData(lunar, std::nullopt), lunar);
  // The lunar calendar has no 10 October 1582 (the days dropped by the
  // Gregorian reform): a failed conversion keeps the data.
  EXPECT_EQ(CalendarItem::reanchorLunarSpecialData(lunar, DateTime::local(1582, 10, 10)), lunar);
  EXPECT_EQ(CalendarItem::reanchorLunarSpecialData(lunar, DateTime::local(2025, 1, 1), DateTime::local(1582, 10, 10)),
            lunar);
}

}  // namespace
