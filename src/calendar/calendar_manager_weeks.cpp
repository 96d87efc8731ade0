// The calendar services that follow the user's settings: week columns from the
// first day of the week, week numbers, the weekend-rest marks and the 三伏/数九 labels.
#include "calendar/calendar_manager.h"

#include "calendar/calendar_day_numbers.h"
#include "calendar/lunar_of_date.h"

#include "engine/engine.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"
#include "settings/settings_manager.h"
#include "utils/floor_div.h"

#include <exception>

namespace {

qint64 dayNumber(int y, int m, int d) { return DateTime::daysFromCivil(y, m, d); }

}  // namespace

// --- Week columns ---

SettingsManager& CalendarManager::_settings() const { return _engine.get<SettingsManager>(); }

// weekStart 0 and 7 both mean Sunday.
int CalendarManager::_columnOf(int isoWeekday) const {
  return int(floorMod(isoWeekday - _settings().get(Setting::weekStart), 7));
}

int CalendarManager::_weekdayOfColumn(int column) const {
  return int(floorMod(column + _settings().get(Setting::weekStart) - 1, 7)) + 1;
}

int CalendarManager::getWhichDayOfWeek(int year, int month, int day) const {
  if (!isDateValid(year, month, day)) return 0;
  return _columnOf(isoWeekday(year, month, day));
}

int CalendarManager::getMondayIndex() const { return int(floorMod(8 - _settings().get(Setting::weekStart), 7)); }

DateTriple CalendarManager::getMondayInWeek(int year, int month, int day) const {
  const int c = getWhichDayOfWeek(year, month, day);
  const int k = getMondayIndex();
  if (c == k) return {year, month, day};
  return addDays(year, month, day, c > k ? -(c - k) : -(7 - (k - c)));
}

QString CalendarManager::formatWeek(int column, const QString& prefix) const {
  if (column < 0 || column > 6) return {};
  return prefix + _settings().getWeekList().value(column);
}

int CalendarManager::getDayFromWeekInMonth(int year, int month, int n, int column) const {
  if (column < 0 || column > 6) return 0;
  return nthWeekdayInMonth(year, month, n, _weekdayOfColumn(column));
}

DateTriple CalendarManager::getDayFromWeekInDate(int year, int month, int day, int n, int column) const {
  if (column < 0 || column > 6) return {year, month, day};
  return nthWeekdayAfter(year, month, day, n, _weekdayOfColumn(column));
}

int CalendarManager::getWhichWeekOfDate(int year, int month, int day, int startYear, int startMonth,
                                        int startDay) const {
  const int elapsed = getPassedDaysBetweenDate(startYear, startMonth, startDay, year, month, day);
  if (elapsed < 0) return 0;
  const int column = getWhichDayOfWeek(startYear + elapsed / 365, startMonth, startDay);
  return (elapsed + column) / 7 + 1;
}

std::optional<QString> CalendarManager::getWeekNumberForDate(int year, int month, int day) const {
  return getWeekNumberForDate(year, month, day, year);
}

std::optional<QString> CalendarManager::getWeekNumberForDate(int year, int month, int day, int rangeYear) const {
  if (!isDateValid(year, month, day)) return std::nullopt;
  const auto& settings = _settings();
  const qint64 date = dayNumber(year, month, day);
  if (settings.get(Setting::customWeekStartDate) && settings.get(Setting::customWeekEndDate)) {
    const DateTime& start = *settings.get(Setting::customWeekStartDate);
    const DateTime& end = *settings.get(Setting::customWeekEndDate);
    const qint64 first = dayNumber(start.year(), start.month(), start.day());
    const qint64 last = dayNumber(end.year(), end.month(), end.day());
    if (date < first || date > last) return std::nullopt;
    const qint64 offset = floorMod(calendar_days::weekdayOfDayNumber(first) + 7 - settings.get(Setting::weekStart), 7);
    return QString::number(floorDiv(date - (first - offset), 7) + 1);
  }
  const int startDay = getDayFromWeekInMonth(rangeYear, 1, 1, 4);
  if (date < dayNumber(rangeYear, 1, startDay) || date > dayNumber(rangeYear, 12, 31)) return std::nullopt;
  return QString::number(getWhichWeekOfDate(year, month, day, rangeYear, 1, startDay));
}

// --- Weekend rest ---

QString CalendarManager::getDisplayWorkState(int year, int month, int day) {
  const QString state = getWorkState(year, month, day);
  return state.isEmpty() ? getWeekendRestDisplayState(year, month, day) : state;
}

QString CalendarManager::getWeekendRestDisplayState(int year, int month, int day) const {
  const auto& settings = _settings();
  if (!settings.weekendRestEnabled() || !isDateValid(year, month, day)) return {};
  const int weekday = isoWeekday(year, month, day);
  if (weekday < 6) return {};
  if (!settings.weekendRestUseBigSmallWeeks()) {
    if (weekday == 6 && settings.weekendRestShowSaturday()) return QStringLiteral("休");
    if (weekday == 7 && settings.weekendRestShowSunday()) return QStringLiteral("休");
    return {};
  }
  // Weeks run Monday to Sunday here whatever the displayed first day of the week.
  const DateTime start = settings.weekendRestBigSmallWeekStartDate();
  if (getPassedDaysBetweenDate(start.year(), start.month(), start.day(), year, month, day) < 0) return {};
  const DateTriple firstMonday = getMondayInWeek(start.year(), start.month(), start.day());
  const DateTriple monday = getMondayInWeek(year, month, day);
  const int weeks = getPassedDaysBetweenDate(firstMonday.year, firstMonday.month, firstMonday.day, monday.year,
                                             monday.month, monday.day) /
                    7;
  if (weeks % 2 == 0) return QStringLiteral("休");           // a big week: Saturday and Sunday
  return weekday == 7 ? QStringLiteral("休") : QString();    // a small week: Sunday only
}

// --- 三伏 and 数九 ---

std::optional<QString> CalendarManager::getSanfuShujiuLabel(int year, int month, int day) const {
  if (!_settings().get(Setting::showSanfuShujiuInCalendar) || !isDateValid(year, month, day)) return std::nullopt;
  const auto lunar = lunarOf(year, month, day);
  if (!lunar) return std::nullopt;
  if (const auto fu = lunar->getFu(); fu && fu->index == 1) return fu->name;
  if (const auto nine = lunar->getShuJiu(); nine && nine->index == 1) return QStringLiteral("冬") + nine->name;
  return std::nullopt;
}

