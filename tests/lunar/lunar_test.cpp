#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_time.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/util/lunar_util.h"

#include <gtest/gtest.h>

namespace {

QString errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CalendarError& e) {
    return e.message();
  }
  return {};
}

struct LunarCase {
  const char* solar;  // yyyy-MM-dd HH:mm
  int year, month, day;
  const char* yearGanZhi;
  const char* monthGanZhi;
  const char* dayGanZhi;
  int week;
};

TEST(LunarTest, KnownDates) {
  const LunarCase cases[] = {
      {"2025-01-29 00:00", 2025, 1, 1, "乙巳", "丁丑", "戊戌", 3},
      {"2000-01-01 00:00", 1999, 11, 25, "己卯", "丙子", "戊午", 6},
      {"2023-03-22 00:00", 2023, -2, 1, "癸卯", "乙卯", "己卯", 3},
      {"2024-02-04 00:00", 2023, 12, 25, "癸卯", "丙寅", "戊戌", 0},
  };
  for (const LunarCase& c : cases) {
    SCOPED_TRACE(c.solar);
    const QString text = QString::fromUtf8(c.solar);
    const Solar s = Solar::fromYmdHms(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt(),
                                      text.mid(11, 2).toInt(), text.mid(14, 2).toInt(), 0);
    const Lunar l = s.getLunar();
    EXPECT_EQ(l.getYear(), c.year);
    EXPECT_EQ(l.getMonth(), c.month);
    EXPECT_EQ(l.getDay(), c.day);
    EXPECT_EQ(l.getYearInGanZhi(), QString::fromUtf8(c.yearGanZhi));
    EXPECT_EQ(l.getMonthInGanZhi(), QString::fromUtf8(c.monthGanZhi));
    EXPECT_EQ(l.getDayInGanZhi(), QString::fromUtf8(c.dayGanZhi));
    EXPECT_EQ(l.weekIndex, c.week);
  }
}

}  // namespace
