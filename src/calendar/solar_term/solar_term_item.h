#pragma once

#include "time/date_time.h"

#include <QString>

class Clock;

// A named solar term on its Gregorian date (local midnight; the time is dropped).
struct SolarTermItem {
  QString name;
  DateTime date;
  int year = 0;  // the year the list was asked for

  // Calendar days from today's local date to the term's date (0 today, negative past).
  [[nodiscard]] qint64 daysFromNow(const Clock& clock) const;
  [[nodiscard]] bool isPast(const Clock& clock) const { return daysFromNow(clock) < 0; }

  bool operator==(const SolarTermItem&) const = default;
};
