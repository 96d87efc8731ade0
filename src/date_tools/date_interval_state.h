#pragma once

#include "date_tools/date_work_calendar.h"

#include <memory>

// What the interval tab keeps and derives: a range, the count mode and the
// counts under the current work calendar. Every change recounts.
class DateIntervalState final {
 public:
  // The first and last day of `today`'s month, counted with both ends.
  DateIntervalState(std::shared_ptr<const DateWorkCalendar> calendar, const DateTime& today);

  enum class Preset { thisMonth, thisYear, last30Days };

  [[nodiscard]] const DateTime& start() const { return _start; }
  [[nodiscard]] const DateTime& end() const { return _end; }
  [[nodiscard]] DateCountMode mode() const { return _mode; }
  [[nodiscard]] const DateWorkSummary& summary() const { return _summary; }
  [[nodiscard]] const DateWorkCalendar& calendar() const { return *_calendar; }

  void setCalendar(std::shared_ptr<const DateWorkCalendar> calendar);
  void setStart(const DateTime& date);
  void setEnd(const DateTime& date);
  void setMode(DateCountMode mode);
  // Swaps the dates and the one-sided modes, so the same day stays left out.
  void swap();
  void applyPreset(Preset preset, const DateTime& today);

  // |end − start| in days.
  [[nodiscard]] qint64 distance() const;
  [[nodiscard]] bool reversed() const { return _end.isBefore(_start); }
  [[nodiscard]] QString weeksText() const;  // "4周2天"
  [[nodiscard]] QString note() const;       // "起止为同一天", "结束日早于起始日" or ""
  [[nodiscard]] QString copyText() const;

 private:
  void refresh();

  std::shared_ptr<const DateWorkCalendar> _calendar;
  DateTime _start;
  DateTime _end;
  DateCountMode _mode = DateCountMode::both;
  DateWorkSummary _summary;
};

// The rule line of copied results.
[[nodiscard]] QString dateWorkRuleText(const DateWorkCalendar& calendar);
