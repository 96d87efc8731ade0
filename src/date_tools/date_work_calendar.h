#pragma once

#include "date_tools/calc_date.h"
#include "calendar/work_state_snapshot.h"

#include <QHash>
#include <QString>

#include <memory>

// Which ends of a range a count includes; the first flag belongs to the first
// date given to `count`, the second to the second, whichever is earlier.
enum class DateCountMode { both, excludeStart, excludeEnd, neither };
enum class DateOffsetUnit { day, week, month, year };
enum class DateRestPolicy { keep, next, previous };

[[nodiscard]] QString dateCountModeLabel(DateCountMode mode);
[[nodiscard]] QString dateCountModeKey(DateCountMode mode);
[[nodiscard]] QString dateOffsetUnitLabel(DateOffsetUnit unit);
[[nodiscard]] QString dateRestPolicyLabel(DateRestPolicy policy);
[[nodiscard]] QString dateRestPolicyKey(DateRestPolicy policy);

struct DateWorkSummary {
  int totalDays = 0;
  int workdays = 0;        // "班" days included
  int weekendDays = 0;     // Saturdays and Sundays without a state
  int holidayDays = 0;     // "休" days
  int makeupWorkdays = 0;  // "班" days
  bool operator==(const DateWorkSummary&) const = default;
};

struct DateOffsetResult {
  DateTime date;
  bool clamped = false;   // the month step took the month's last day
  bool adjusted = false;  // the rest-day policy moved the date
  DateTime monthDate;     // after years and months
  DateTime rawDate;       // after weeks and days, before the rest-day policy
  bool operator==(const DateOffsetResult&) const = default;
};

struct DateOffsetAmounts {
  qint64 years = 0;
  qint64 months = 0;
  qint64 weeks = 0;
  qint64 days = 0;
};

// The work-day calendar of the date calculator: an immutable copy of the
// statutory work-state table and the rule flag (true: "中国大陆调休", the table
// counts; false: "周一至周五"). A new value is made whenever either changes, and
// its identity tells the calculator's tabs to compute again.
class DateWorkCalendar final {
 public:
  DateWorkCalendar(const WorkStateEntries& states, bool adjusted);

  [[nodiscard]] bool adjusted() const { return _adjusted; }
  // "休", "班" or "" (always "" with the rule off).
  [[nodiscard]] QString state(const DateTime& date) const;
  [[nodiscard]] bool isWorkday(qint64 dayNumber) const;

  [[nodiscard]] CalcOutcome<DateWorkSummary> count(const DateTime& first, const DateTime& second,
                                                   DateCountMode mode) const;
  [[nodiscard]] CalcOutcome<DateTime> addWorkdays(const DateTime& date, qint64 workdays) const;
  [[nodiscard]] CalcOutcome<DateOffsetResult> offset(const DateTime& start, bool backward,
                                                     const DateOffsetAmounts& amounts, bool workdays,
                                                     DateRestPolicy restPolicy) const;

 private:
  // 'x' rest ("休"), 'b' worked ("班"), 0 none; keyed by day number.
  [[nodiscard]] char _state(qint64 dayNumber) const;

  QHash<qint64, char> _states;
  bool _adjusted;
};
