#include "picker/date_info.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/lunar_helper.h"
#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/solar.h"

#include <exception>

int PickerCalendar::leapMonth(int lunarYear) {
  try {
    return LunarYear::fromYear(engineYear(lunarYear))->getLeapMonth();
  } catch (const std::exception&) {
    return 0;
  }
}

int PickerCalendar::monthLength(const DateInfo& date) {
  if (!date.isLunar) return CalendarManager::getMonthDays(date.year, date.month);
  if (date.year < 1) return 30;
  try {
    const auto month = LunarMonth::fromYm(date.year, signedMonth(date));
    return month ? month->getDayCount() : 30;
  } catch (const std::exception&) {
    return 30;
  }
}

int PickerCalendar::monthLengthForYearless(const DateInfo& date) {
  DateInfo d = date;
  d.year = engineYear(d.year);
  return monthLength(d);
}

std::optional<int> PickerCalendar::yearInOtherCalendar(const DateInfo& date) {
  const auto other = date.isLunar ? toSolar(date) : toLunar(date);
  if (!other) return std::nullopt;
  return other->year;
}

int PickerCalendar::weekday(int year, int month, int day) { return Solar::fromYmd(year, month, day).getWeek(); }

std::optional<DateInfo> PickerCalendar::tolerantSolar(const DateInfo& date) {
  if (!date.isLunar) return date;
  const auto solar = LunarHelper::lunarToSolar(date.year, date.month, date.day, date.isLeapMonth);
  if (!solar) return std::nullopt;
  return DateInfo{solar->year(), solar->month(), solar->day(), false, false};
}

namespace {
qint64 pickerDayKey(int year, int month, int day) { return qint64(year) * 10000 + month * 100 + day; }
}  // namespace

bool PickerDateRange::contains(int year, int month, int day) const {
  const qint64 key = pickerDayKey(year, month, day);
  return key >= pickerDayKey(first.year, first.month, first.day) && key <= pickerDayKey(last.year, last.month, last.day);
}

DateInfo PickerDateRange::clamp(const DateInfo& date) const {
  const qint64 key = pickerDayKey(date.year, date.month, date.day);
  if (key < pickerDayKey(first.year, first.month, first.day)) return first;
  if (key > pickerDayKey(last.year, last.month, last.day)) return last;
  return date;
}
