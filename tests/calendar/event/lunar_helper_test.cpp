#include "calendar/event/lunar_helper.h"

#include <gtest/gtest.h>

// Known lunar new years and a leap month, through both conversions.
TEST(LunarHelper, LunarDatesTurnIntoTheirSolarDates) {
  struct Case {
    int year, signedMonth, day;
    DateTime solar;
  };
  const std::vector<Case> cases = {
      {2020, 1, 1, DateTime::local(2020, 1, 25)},
      {2023, 1, 1, DateTime::local(2023, 1, 22)},
      {2023, -2, 1, DateTime::local(2023, 3, 22)},  // leap second month
      {2025, 8, 15, DateTime::local(2025, 10, 6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LunarHelper::exactLunarToSolar(c.year, c.signedMonth, c.day), c.solar) << c.year << "-" << c.signedMonth;
    EXPECT_EQ(LunarHelper::lunarToSolar(c.year, std::abs(c.signedMonth), c.day, c.signedMonth < 0), c.solar)
        << c.year << "-" << c.signedMonth;
  }
}
