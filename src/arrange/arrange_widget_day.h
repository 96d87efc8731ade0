#pragma once

#include "arrange/arrange_item.h"

#include <QString>

// One day of a shift plan as the shift calendar and the desktop shift widget
// describe it, so both always say the same about a day.
struct ArrangeWidgetDay {
  enum class State { outside, unassigned, skip, shift };
  QString date;  // "yyyyMMdd"
  State state = State::outside;
  QString name;  // the kind's name ("班次" when blank), "跳过", "有效期外" or "未设置"
  qint64 color = 0xFF888888;  // the shift's colour; grey on every other day
  bool adjusted = false;  // an override of the plan decides the day
  QString time;           // "22:00–次日06:00"; empty without a timed shift

  [[nodiscard]] static QString stateName(State state);
  [[nodiscard]] Json toJson() const;
  bool operator==(const ArrangeWidgetDay&) const = default;
};

// "yyyyMMdd"; empty for an invalid date or one outside 1900–2100.
[[nodiscard]] QString arrangeDateKey(int year, int month, int day);
[[nodiscard]] ArrangeWidgetDay arrangeWidgetDay(const ArrangeItem& plan, int year, int month, int day);

// The shift month pager: one page per month from January 1900 (page 0) to
// December 2100 (page 2411).
namespace arrange_month {
constexpr int pageCount = 2412;
[[nodiscard]] constexpr int pageOf(int year, int month) { return year * 12 + month - 22801; }
[[nodiscard]] constexpr int yearOfPage(int page) { return 1900 + page / 12; }
[[nodiscard]] constexpr int monthOfPage(int page) { return page % 12 + 1; }
// Blanks before the 1st with the week starting on `weekStart` (1 Monday … 7
// Sunday; 0 counts as 7).
[[nodiscard]] int leadingBlanks(int year, int month, int weekStart);
[[nodiscard]] int weekCount(int year, int month, int weekStart);
// Name lines of a day cell: 1 when a seventh of the width less 12 holds two
// name characters of `nameSize`, else 2.
[[nodiscard]] int nameLines(double width, double nameSize);
// The height of a week row for day numbers of `daySize` and names of `nameSize`.
[[nodiscard]] double rowHeight(double width, double daySize, double nameSize);
// The day of the month under (x, y) of a month laid out from the top in rows
// of `rowHeight`; 0 over a blank cell or outside.
[[nodiscard]] int dayAt(double x, double y, double width, double rowHeight, int year, int month, int weekStart);
}  // namespace arrange_month
