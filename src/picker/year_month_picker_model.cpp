#include "picker/year_month_picker_model.h"

#include "picker/date_info.h"
#include "utils/floor_div.h"

#include <algorithm>
#include <cmath>

YearMonthPickerModel::YearMonthPickerModel(int initialYear, int initialMonth)
    : _initialYear(initialYear),
      _initialMonth(initialMonth),
      _year(std::clamp(initialYear, PickerCalendar::kFirstYear, PickerCalendar::kLastYear)),
      _rangeStart(decadeOf(_year)) {}

int YearMonthPickerModel::decadeOf(int year) { return floorDiv(year, 10) * 10; }

QString YearMonthPickerModel::title() const {
  if (_showYearGrid) return QString::number(_rangeStart) + QChar(0x2013) + QString::number(_rangeStart + 11);
  return QString::number(_year) + QStringLiteral("年");
}

void YearMonthPickerModel::previous() {
  if (_showYearGrid) {
    // Keep at least one year of the range in the grid.
    _rangeStart = std::max(_rangeStart - 12, PickerCalendar::kFirstYear - 11);
    return;
  }
  _year = std::max(_year - 1, PickerCalendar::kFirstYear);
  _rangeStart = decadeOf(_year);
}

void YearMonthPickerModel::next() {
  if (_showYearGrid) {
    _rangeStart = std::min(_rangeStart + 12, PickerCalendar::kLastYear);
    return;
  }
  _year = std::min(_year + 1, PickerCalendar::kLastYear);
  _rangeStart = decadeOf(_year);
}

void YearMonthPickerModel::pickYear(int year) {
  if (!PickerCalendar::inYearRange(year)) return;
  _year = year;
  _showYearGrid = false;
}

YearMonthPickerModel::CellState YearMonthPickerModel::monthState(int month, int todayYear, int todayMonth) const {
  if (_year == _initialYear && month == _initialMonth) return CellState::selected;
  if (_year == todayYear && month == todayMonth) return CellState::current;
  return CellState::plain;
}

YearMonthPickerModel::CellState YearMonthPickerModel::yearState(int year, int todayYear) const {
  if (!PickerCalendar::inYearRange(year)) return CellState::disabled;
  if (year == _year) return CellState::selected;
  if (year == todayYear) return CellState::current;
  return CellState::plain;
}

int YearMonthPickerModel::columns(double availableWidth, double widestLabelWidth) {
  const double minCell = std::max(44.0, widestLabelWidth + 8);
  return std::clamp(int(std::floor((availableWidth + kSpacing) / (minCell + kSpacing))), 2, 4);
}

double YearMonthPickerModel::rowHeight(double textScale) { return std::max(44.0, textScale * 13 * 1.4 + 12); }
