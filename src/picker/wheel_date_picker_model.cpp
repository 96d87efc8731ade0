#include "picker/wheel_date_picker_model.h"

#include "calendar/calendar_manager.h"
#include "lunar/calendar/lunar_month.h"
#include "lunar/calendar/solar.h"

#include <algorithm>
#include <exception>

namespace {

const char16_t* const kWheelWeekdayChars[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};

}  // namespace

WheelDatePickerModel::WheelDatePickerModel(const DateInfo& initial, PickerDateType type, PickerFormatType format)
    : _sel(initial), _type(type), _format(format), _monthInfo{initial.year, initial.isLunar}, _dayInfo(initial) {
  _monthColumnPosition = std::clamp(monthPosition(), 0, monthEntryCount() - 1);
}

QStringList WheelDatePickerModel::yearEntries() {
  QStringList years;
  for (int y = PickerCalendar::kFirstYear; y <= PickerCalendar::kLastYear; ++y) years << QString::number(y);
  return years;
}

int WheelDatePickerModel::yearPosition() const {
  return std::clamp(_sel.year, PickerCalendar::kFirstYear, PickerCalendar::kLastYear) - PickerCalendar::kFirstYear;
}

int WheelDatePickerModel::monthEntryCount() const {
  return _sel.isLunar && PickerCalendar::leapMonth(_sel.year) > 0 ? 13 : 12;
}

QStringList WheelDatePickerModel::monthEntries() const {
  QStringList months;
  if (!_monthInfo.isLunar) {
    for (int m = 1; m <= 12; ++m) months << QString::number(m) + QStringLiteral("月");
    return months;
  }
  const int leap = PickerCalendar::leapMonth(_monthInfo.year);
  for (int m = 1; m <= 12; ++m) {
    months << CalendarManager::getLunarMonthInChinese(m);
    if (m == leap) months << QStringLiteral("闰") + CalendarManager::getLunarMonthInChinese(m);
  }
  return months;
}

QStringList WheelDatePickerModel::dayEntries() const {
  QStringList days;
  const int year = PickerCalendar::engineYear(_dayInfo.year);
  if (!_dayInfo.isLunar) {
    const int length = CalendarManager::getMonthDays(year, _dayInfo.month);
    for (int d = 1; d <= length; ++d)
      days << QString::number(d) + QStringLiteral("日 ") + CalendarManager::getWeek(year, _dayInfo.month, d, QStringLiteral("周"));
    return days;
  }
  try {
    const auto month = LunarMonth::fromYm(year, PickerCalendar::signedMonth(_dayInfo));
    if (!month) return days;
    for (int d = 1; d <= month->getDayCount(); ++d) {
      const int week = Solar::fromJulianDay(month->getFirstJulianDay() + d - 1).getWeek();
      days << CalendarManager::getLunarDayInChinese(d) + QStringLiteral(" 周") + QString::fromUtf16(kWheelWeekdayChars[week]);
    }
  } catch (const std::exception&) {
    days.clear();
  }
  return days;
}

WheelDatePickerModel::MonthAt WheelDatePickerModel::calculateActualMonth(int position) const {
  const int leap = _sel.isLunar ? PickerCalendar::leapMonth(_sel.year) : 0;
  if (leap == 0) return {std::clamp(position + 1, 1, 12), false};
  if (position < leap) return {std::max(position + 1, 1), false};
  if (position == leap) return {leap, true};
  return {std::min(position, 12), false};
}

int WheelDatePickerModel::monthToIndex(int month, bool isLeap) const {
  const int leap = _sel.isLunar ? PickerCalendar::leapMonth(_sel.year) : 0;
  if (leap == 0) return month - 1;
  if (isLeap) return leap;
  if (month > leap) return month;
  return month - 1;
}

void WheelDatePickerModel::yearChanged(int position) {
  _sel.year = PickerCalendar::kFirstYear + position;
  if (_sel.isLunar) {
    _monthInfo = {_sel.year, true};
    // The list may have lost its 13th entry: the column stands on the last one.
    _monthColumnPosition = std::min(_monthColumnPosition, monthEntryCount() - 1);
  }
  monthChanged(_monthColumnPosition);
}

void WheelDatePickerModel::monthChanged(int position) {
  _monthColumnPosition = std::clamp(position, 0, monthEntryCount() - 1);
  _pendingMonth = _monthColumnPosition;
}

void WheelDatePickerModel::dayChanged(int position) { _sel.day = position + 1; }

WheelDatePickerModel::Flush WheelDatePickerModel::flushPendingMonth() {
  Flush result;
  if (!_pendingMonth) return result;
  const int position = std::clamp(*_pendingMonth, 0, monthEntryCount() - 1);
  _pendingMonth.reset();
  const MonthAt at = calculateActualMonth(position);
  _sel.month = at.month;
  _sel.isLeapMonth = at.isLeap;
  const int length = PickerCalendar::monthLengthForYearless(_sel);
  if (_sel.day > length) {
    _sel.day = length;
    result.dayColumnJump = length - 1;
  }
  publishDays();
  result.applied = true;
  return result;
}

WheelDatePickerModel::Switch WheelDatePickerModel::switchCalendar(bool lunar) {
  if (_sel.isLunar == lunar) return Switch::unchanged;
  flushPendingMonth();
  const auto converted = lunar ? PickerCalendar::toLunar(_sel) : PickerCalendar::toSolar(_sel);
  if (!converted) return Switch::rejected;
  if (!PickerCalendar::inYearRange(converted->year)) return Switch::outOfRange;
  _sel = *converted;
  _monthInfo = {_sel.year, _sel.isLunar};
  _monthColumnPosition = monthPosition();
  publishDays();
  return Switch::switched;
}

DateInfo WheelDatePickerModel::confirm() {
  flushPendingMonth();
  DateInfo picked = _sel;
  if (_format == PickerFormatType::md) picked.year = 0;
  return picked;
}
