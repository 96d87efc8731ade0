#pragma once

#include <QString>

// The year-month card's state: the year whose months show, the first of the
// twelve years of the year grid, and which grid shows. Years stay within the
// range every date picker offers.
class YearMonthPickerModel final {
 public:
  enum class CellState { plain, current, selected, disabled };

  YearMonthPickerModel(int initialYear, int initialMonth);

  [[nodiscard]] int year() const { return _year; }
  [[nodiscard]] int rangeStart() const { return _rangeStart; }
  [[nodiscard]] bool showYearGrid() const { return _showYearGrid; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] QString previousTooltip() const { return _showYearGrid ? QStringLiteral("上一组年份") : QStringLiteral("上一年"); }
  [[nodiscard]] QString nextTooltip() const { return _showYearGrid ? QStringLiteral("下一组年份") : QStringLiteral("下一年"); }
  [[nodiscard]] QString titleTooltip() const { return _showYearGrid ? QStringLiteral("收起年份面板") : QStringLiteral("展开年份面板"); }

  void previous();
  void next();
  void toggleGrid() { _showYearGrid = !_showYearGrid; }
  // A year cell: shows that year's months; the year grid keeps its range.
  void pickYear(int year);

  [[nodiscard]] CellState monthState(int month, int todayYear, int todayMonth) const;
  [[nodiscard]] CellState yearState(int year, int todayYear) const;
  [[nodiscard]] static QString monthLabel(int month) { return QString::number(month) + QStringLiteral("月"); }

  // Grid layout for the available width, the widest label's width and the text scale.
  [[nodiscard]] static int columns(double availableWidth, double widestLabelWidth);
  [[nodiscard]] static double rowHeight(double textScale);
  static constexpr double kSpacing = 4;

 private:
  static int decadeOf(int year);
  int _initialYear;
  int _initialMonth;
  int _year;
  int _rangeStart;
  bool _showYearGrid = false;
};
