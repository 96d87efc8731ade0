#pragma once

#include "time/date_time.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// One cell of the quick date picker.
struct QuickDateGridItem {
  DateTime date;      // local midnight
  QString icon;       // icon name in the app's icon set
  QString label;      // "今天" …
  QString caption;    // "3/7"
  QColor accent;
};

// What the quick date picker answers when it closes with a choice.
struct QuickDatePickerResult {
  bool cleared = false;
  std::optional<DateTime> date;  // absent when cleared
};

// The six dates of the quick date picker, fixed when it opens.
class QuickDatePickerModel final {
 public:
  // Days from today to the first Saturday after it, and to the first Monday after
  // it, for an ISO weekday (1 Monday … 7 Sunday).
  [[nodiscard]] static int daysToWeekend(int isoWeekday);
  [[nodiscard]] static int daysToNextMonday(int isoWeekday);
  // Today, tomorrow, the day after, this weekend, next Monday and in two weeks.
  [[nodiscard]] static std::vector<QuickDateGridItem> items(const DateTime& now);
  // "M/D" without leading zeros.
  [[nodiscard]] static QString caption(const DateTime& date);
};
