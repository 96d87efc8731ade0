#include "picker/calendar/calendar_picker_model.h"

#include "calendar/calendar_manager.h"
#include "time/date_time.h"

#include <algorithm>

CalendarPickerModel::CalendarPickerModel(int year, int month, int day, bool lunarMode)
    : _shownYear(std::clamp(year, PickerCalendar::kFirstYear, PickerCalendar::kLastYear)),
      _shownMonth(std::clamp(month, 1, 12)),
      _lunar(lunarMode) {
  _selected = DateInfo{_shownYear, _shownMonth, std::clamp(day, 1, CalendarManager::getMonthDays(_shownYear, _shownMonth))};
}

std::array<CalendarPickerCell, 42> CalendarPickerModel::cells() const {
  std::array<CalendarPickerCell, 42> grid;
  const DateTime first = DateTime::local(_shownYear, _shownMonth, 1);
  // Solar weekday 0 is Sunday; the grid starts on Monday.
  const int lead = (PickerCalendar::weekday(_shownYear, _shownMonth, 1) + 6) % 7;
  for (int i = 0; i < 42; ++i) {
    const DateTime d = first.addDays(i - lead);
    CalendarPickerCell& cell = grid[size_t(i)];
    cell.year = d.year();
    cell.month = d.month();
    cell.day = d.day();
    cell.inShownMonth = cell.month == _shownMonth;
    if (const auto lunar = PickerCalendar::toLunar(DateInfo{cell.year, cell.month, cell.day})) {
      cell.lunarText = lunar->day == 1 ? (lunar->isLeapMonth ? QStringLiteral("闰") : QString()) +
                                             CalendarManager::getLunarMonthInChinese(lunar->month)
                                       : CalendarManager::getLunarDayInChinese(lunar->day);
    }
  }
  return grid;
}

QString CalendarPickerModel::summary(bool full) const {
  if (_lunar) {
    if (const auto lunar = PickerCalendar::toLunar(_selected)) {
      QString text = full ? QStringLiteral("已选：农历") : QStringLiteral("已选：");
      if (full || lunar->year != _shownYear) text += QString::number(lunar->year) + QStringLiteral("年");
      const QString month = CalendarManager::getLunarMonthInChinese(lunar->month);
      text += (lunar->isLeapMonth ? QStringLiteral("闰") : QString()) +
              (month.isEmpty() ? QString::number(lunar->month) + QStringLiteral("月") : month) +
              CalendarManager::getLunarDayInChinese(lunar->day);
      return text;
    }
  }
  QString text = full ? QStringLiteral("已选：公历") : QStringLiteral("已选：");
  if (full || _selected.year != _shownYear) text += QString::number(_selected.year) + QStringLiteral("年");
  return text + QStringLiteral("%1月%2日").arg(_selected.month).arg(_selected.day);
}

bool CalendarPickerModel::offToday(const DateInfo& today) const {
  const bool picked = _selected.year == today.year && _selected.month == today.month && _selected.day == today.day;
  return !picked || _shownYear != today.year || _shownMonth != today.month;
}

void CalendarPickerModel::goToday(const DateInfo& today) { select(today.year, today.month, today.day); }

QString CalendarPickerModel::title() const { return QStringLiteral("%1年%2月").arg(_shownYear).arg(_shownMonth); }

void CalendarPickerModel::moveMonth(int delta) {
  int index = _shownYear * 12 + (_shownMonth - 1) + delta;
  index = std::clamp(index, PickerCalendar::kFirstYear * 12, PickerCalendar::kLastYear * 12 + 11);
  _shownYear = index / 12;
  _shownMonth = index % 12 + 1;
}

void CalendarPickerModel::select(int year, int month, int day) {
  if (!PickerCalendar::inYearRange(year)) return;
  _selected = DateInfo{year, month, day};
  _shownYear = year;
  _shownMonth = month;
}

DateInfo CalendarPickerModel::result() const {
  if (_lunar)
    if (const auto lunar = PickerCalendar::toLunar(_selected)) return *lunar;
  return _selected;
}

void CalendarPickerModel::showMonth(int year, int month) {
  _shownYear = std::clamp(year, PickerCalendar::kFirstYear, PickerCalendar::kLastYear);
  _shownMonth = std::clamp(month, 1, 12);
}
