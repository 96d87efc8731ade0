#include "picker/calendar/calendar_picker_model.h"

#include "calendar/calendar_manager.h"

#include <algorithm>

CalendarPickerModel::CalendarPickerModel(int year, int month, int day, bool lunarMode)
    : _shownYear(std::clamp(year, PickerCalendar::kFirstYear, PickerCalendar::kLastYear)),
      _shownMonth(std::clamp(month, 1, 12)),
      _gridYear(_shownYear),
      _gridMonth(_shownMonth),
      _lunar(lunarMode) {
  _selected = DateInfo{_shownYear, _shownMonth, std::clamp(day, 1, CalendarManager::getMonthDays(_shownYear, _shownMonth))};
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
  if (!isSelectable(today.year, today.month, today.day)) return false;
  const bool picked = _selected.year == today.year && _selected.month == today.month && _selected.day == today.day;
  return !picked || _shownYear != today.year || _shownMonth != today.month;
}

void CalendarPickerModel::goToday(const DateInfo& today) {
  select(today.year, today.month, today.day);
  jumpToMonth(today.year, today.month);
}

QString CalendarPickerModel::title() const { return QStringLiteral("%1年%2月").arg(_shownYear).arg(_shownMonth); }

void CalendarPickerModel::select(int year, int month, int day) {
  if (!isSelectable(year, month, day)) return;
  _selected = DateInfo{year, month, day};
}

void CalendarPickerModel::setRange(const PickerDateRange& range) {
  _range = range;
  _selected = range.clamp(_selected);
  jumpToMonth(_selected.year, _selected.month);
}

bool CalendarPickerModel::isSelectable(int year, int month, int day) const {
  return PickerCalendar::inYearRange(year) && (!_range || _range->contains(year, month, day));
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

void CalendarPickerModel::jumpToMonth(int year, int month) {
  if (_range) {  // within the range's first and last months
    const int index = std::clamp(year * 12 + month - 1, _range->first.year * 12 + _range->first.month - 1,
                                 std::max(_range->first.year * 12 + _range->first.month - 1,
                                          _range->last.year * 12 + _range->last.month - 1));
    year = index / 12;
    month = index % 12 + 1;
  }
  showMonth(year, month);
  _gridYear = _shownYear;
  _gridMonth = _shownMonth;
}

QRect YearMonthOverlayLayout::place(const QSize& window, int childHeight) const {
  const int width = std::max(0, std::min(preferredWidth, window.width() - insets.left() - insets.right() - 16));
  const int height =
      std::clamp(childHeight, 0, std::max(0, window.height() - insets.top() - insets.bottom() - 16));
  const int minX = insets.left() + 8;
  const int maxX = std::max(minX, window.width() - insets.right() - width - 8);
  const int minY = insets.top() + 8;
  const int maxY = std::max(minY, window.height() - insets.bottom() - height - 8);
  const int x = std::clamp(anchor.x() + (anchor.width() - width) / 2, minX, maxX);
  int y = anchor.y() + anchor.height() + 4;
  if (y > maxY) y = anchor.top() - height - 4;
  return QRect(x, std::clamp(y, minY, maxY), width, height);
}
