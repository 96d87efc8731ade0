#include "calendar/event/lunar_helper.h"

#include "calendar/event/special_event_data.h"
#include "lunar/calendar/calendar_error.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/solar.h"
#include "utils/log.h"

#include <cstdlib>
#include <exception>

std::optional<LunarDate> LunarHelper::solarToLunar(int year, int month, int day) {
  try {
    const Lunar lunar = Solar::fromYmd(year, month, day).getLunar();
    return LunarDate{lunar.getYear(), lunar.getMonth(), lunar.getDay()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int LunarHelper::leapMonthOf(int lunarYear) {
  try {
    return LunarYear::fromYear(lunarYear)->getLeapMonth();
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<int> LunarHelper::lunarMonthDays(int lunarYear, int signedMonth) {
  try {
    const auto m = LunarMonth::fromYm(lunarYear, signedMonth);
    if (!m) return std::nullopt;
    return m->getDayCount();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<DateTime> LunarHelper::exactLunarToSolar(int year, int signedMonth, int day) {
  try {
    // getSolar() refers into the Lunar: keep it alive while reading.
    const Lunar lunar = Lunar::fromYmdHms(year, signedMonth, day, 0);
    const Solar& s = lunar.getSolar();
    return DateTime::local(s.getYear(), s.getMonth(), s.getDay());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<DateTime> LunarHelper::lunarToSolar(int year, int month, int day, bool leap) {
  const int m = std::abs(month);
  if (m < 1 || m > 12 || day < 1) return std::nullopt;
  const int signedMonth = leap && leapMonthOf(year) == m ? -m : m;
  try {
    const auto lunarMonth = LunarMonth::fromYm(year, signedMonth);
    if (!lunarMonth) return std::nullopt;
    const Lunar lunar = Lunar::fromYmdHms(year, signedMonth, std::min(day, lunarMonth->getDayCount()), 0);
    const Solar& s = lunar.getSolar();
    return DateTime::local(s.getYear(), s.getMonth(), s.getDay());
  } catch (const std::exception& e) {
    logLine(QStringLiteral("❌ LunarHelper.lunarToSolar failed for %1-%2-%3: %4")
                .arg(year)
                .arg(month)
                .arg(day)
                .arg(QString::fromUtf8(e.what())));
    return std::nullopt;
  }
}

std::optional<DateTime> LunarHelper::getAnniversaryDate(const SpecialEventData& data, const DateTime& start, int year) {
  if (!data.isLunar) {
    // A day past the month's end carries over (29 February → 1 March).
    return DateTime::local(year, start.month(), 1).addDays(start.day() - 1);
  }
  if (data.lunarMonth && data.lunarDay) return lunarToSolar(year, *data.lunarMonth, *data.lunarDay, data.isLeapMonth);
  const auto lunar = solarToLunar(start.year(), start.month(), start.day());
  if (!lunar) return std::nullopt;
  const bool leap = data.isLeapMonth || lunar->isLeap();
  return lunarToSolar(year, std::abs(lunar->month), lunar->day, leap);
}

std::optional<int> LunarHelper::nearestLeapMonthYear(int yearIn, int month) {
  const int m = std::abs(month);
  if (m < 1 || m > 12) return std::nullopt;
  const int year = std::clamp(yearIn, 1900, 2099);
  if (leapMonthOf(year) == m) return year;
  for (int c = 1;; ++c) {
    if (year - c < 1900 && year + c > 2099) return std::nullopt;
    if (year + c <= 2099 && leapMonthOf(year + c) == m) return year + c;
    if (year - c >= 1900 && leapMonthOf(year - c) == m) return year - c;
  }
}
