#pragma once

#include "calendar/work_state_snapshot.h"
#include "time/date_time.h"

#include <QList>
#include <QString>

// One statutory holiday of a year as the work-state table describes it: its run
// of rest days and the adjusted working days that pay for it.
struct HolidayArrangement {
  QString name;
  DateTime startDate;         // the first rest day, local midnight
  QList<DateTime> restDays;   // ascending, never empty
  QList<DateTime> workDays;   // ascending, may be empty

  [[nodiscard]] int restCount() const { return int(restDays.size()); }
  // Calendar days from today's date to the first rest day: 0 on it, negative
  // once it has passed (counted on dates, so a clock change cannot shorten it).
  [[nodiscard]] int daysFromNow(const DateTime& now) const;
  // "4月4日", "10月1日—10月8日" (em dash); empty without rest days.
  [[nodiscard]] QString restRangeText() const;

  bool operator==(const HolidayArrangement&) const = default;
};

// Turns the work-state table ("yyyyMMdd" → "休" / "班") into the arrangements
// of one Gregorian year, ordered by start. Rest days at most 3 days apart form
// one run; each adjusted working day goes to the run a fixed makeup table names,
// else to the first run within 5 days of it, else nowhere.
//
// A run that crosses the turn of the year (New Year from 30 or 31 December)
// is kept whole and belongs to the year it ends in, so it is neither split
// in two nor left without its name.
[[nodiscard]] QList<HolidayArrangement> parseHolidayArrangements(const WorkStateEntries& table, int year);

// The name of a run from its first day and its rest days.
[[nodiscard]] QString inferHolidayName(const DateTime& firstDay, const QList<DateTime>& restDays);

// "周一" … "周日".
[[nodiscard]] QString holidayWeekName(const DateTime& date);

// Totals of the year's summary card.
struct HolidayArrangementTotals {
  int holidays = 0;
  int restDays = 0;
  int workDays = 0;
  [[nodiscard]] int netGain() const { return restDays - workDays; }
};
[[nodiscard]] HolidayArrangementTotals holidayArrangementTotals(const QList<HolidayArrangement>& arrangements);

// The adjusted working days of a holiday: "1月26日(周日)上班、2月8日(周六)上班".
[[nodiscard]] QString holidayWorkDaysText(const HolidayArrangement& arrangement);
// The card's status from the days to its first rest day: "已过去", "今天", "还有N天".
[[nodiscard]] QString holidayStatusText(int daysFromNow);
