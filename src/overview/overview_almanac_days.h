#pragma once

#include "home_widgets/almanac_widget_day.h"
#include "time/date_time.h"

#include <QList>
#include <QPair>

class Engine;

// The almanac days the dashboard's almanac cards show, kept for stepping back
// and forth and for several cards on one day. At most 61 days; the day added
// first goes first, and a look-up does not keep a day longer.
class OverviewAlmanacDays final {
 public:
  explicit OverviewAlmanacDays(Engine&) {}

  static constexpr int kKeep = 60;

  // The day of `date` (time of day dropped), computed when it is not held;
  // first drops the oldest day when more than `kKeep` are held.
  [[nodiscard]] AlmanacWidgetDay day(const DateTime& date);
  [[nodiscard]] int size() const { return int(_days.size()); }
  [[nodiscard]] bool contains(const DateTime& date) const;

 private:
  QList<QPair<qint64, AlmanacWidgetDay>> _days;  // by insertion
};
