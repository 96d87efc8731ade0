#include "lunar/calendar/util/solar_util.h"

#include "lunar/calendar/calendar_error.h"
#include "utils/floor_div.h"

namespace {

constexpr int kDaysOfMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};


}  // namespace

bool SolarUtil::isLeapYear(int year) {
  if (year < 1600) return floorMod(year, 4) == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int SolarUtil::getDaysOfMonth(int year, int month) {
  if (year == 1582 && month == 10) return 21;
  if (month < 1 || month > 12) return 0;
  const int days = kDaysOfMonth[month - 1];
  return month == 2 && isLeapYear(year) ? days + 1 : days;
}

int SolarUtil::getDaysOfYear(int year) {
  if (year == 1582) return 355;
  return isLeapYear(year) ? 366 : 365;
}

int SolarUtil::getDaysInYear(int year, int month, int day) {
  int days = 0;
  for (int i = 1; i < month; ++i) days += getDaysOfMonth(year, i);
  int d = day;
  if (year == 1582 && month == 10) {
    if (day >= 15) {
      d -= 10;
    } else if (day > 4) {
      throw CalendarError(QStringLiteral("wrong solar year %1 month %2 day %3").arg(year).arg(month).arg(day));
    }
  }
  return days + d;
}

int SolarUtil::getDaysBetween(int year1, int month1, int day1, int year2, int month2, int day2) {
  if (year1 == year2) return getDaysInYear(year2, month2, day2) - getDaysInYear(year1, month1, day1);
  if (year1 > year2) {
    int days = getDaysOfYear(year2) - getDaysInYear(year2, month2, day2);
    for (int i = year2 + 1; i < year1; ++i) days += getDaysOfYear(i);
    days += getDaysInYear(year1, month1, day1);
    return -days;
  }
  int days = getDaysOfYear(year1) - getDaysInYear(year1, month1, day1);
  for (int i = year1 + 1; i < year2; ++i) days += getDaysOfYear(i);
  return days + getDaysInYear(year2, month2, day2);
}
