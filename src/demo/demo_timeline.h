#pragma once

#include "time/date_time.h"

// Where the demo's sample dates fall: every rule counts from one anchor, the
// local time at which a seeding step starts, so the sample set always
// surrounds the day of the activation. Each result has seconds zero and
// exactly the hour and minute asked for.
class DemoTimeline final {
 public:
  explicit DemoTimeline(const DateTime& anchor) : _anchor(anchor.toLocal()) {}

  [[nodiscard]] const DateTime& anchor() const { return _anchor; }

  // Weekday `weekday` (1 Monday … 7 Sunday) of the week `weekOffset` weeks
  // after the anchor's own Monday-to-Sunday week.
  [[nodiscard]] DateTime weekDate(int weekOffset, int weekday, int hour = 9, int minute = 0) const;
  // The anchor day plus `days` calendar days (negative: before it).
  [[nodiscard]] DateTime daysFromNow(int days, int hour = 9, int minute = 0) const;
  // Day `day` of the month `monthOffset` months after the anchor's, clamped
  // to that month's length.
  [[nodiscard]] DateTime monthDay(int monthOffset, int day, int hour = 9, int minute = 0) const;
  // The last Saturday of the anchor's month.
  [[nodiscard]] DateTime lastWeekdayOfMonth(int hour, int minute = 0) const;
  // The third Wednesday of the anchor's month.
  [[nodiscard]] DateTime weekdayOfMonth(int hour, int minute = 0) const;

 private:
  DateTime _anchor;
};
