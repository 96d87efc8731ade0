#pragma once

#include "calendar/event/event_recurrence.h"
#include "picker/calendar/recurrence_skip.h"

#include <QList>
#include <QString>

#include <optional>

// The state of the custom repeat editor: every control's value, and the rule
// they stand for. Parts of an opened rule that the editor does not offer (the
// months of a yearly rule, the week start, a date filter, an imported rule's
// own text) and parts the user did not touch come back as they were.
class CustomRecurrenceModel final {
 public:
  enum class EndType { never, count, until };
  static constexpr int kMaxInterval = 999;
  static constexpr int kMaxWeekNumber = 5;  // 5 stands for "the last"

  CustomRecurrenceModel(const std::optional<EventRecurrence>& initial, bool allowDateSkip, bool preferCount,
                        std::optional<DateTime> start, LegalWorkdayLookup isLegalWorkday);

  FrequencyType frequency() const { return _frequency; }
  int interval() const { return _interval; }
  const QList<Weekday>& weekdays() const { return _weekdays; }
  const QList<int>& monthDays() const { return _monthDays; }
  bool byDay() const { return _byDay; }
  int weekNumber() const { return _weekNumber; }
  Weekday nthWeekday() const { return _nthWeekday; }
  bool endOn() const { return _endOn; }
  EndType endType() const { return _endType; }
  int count() const { return _count; }
  const std::optional<DateTime>& endDate() const { return _endDate; }
  bool allowDateSkip() const { return _allowDateSkip; }
  // The count spinner's top: 999, or an opened rule's larger count.
  int countMaximum() const { return _countMaximum; }

  // "每 2 周".
  [[nodiscard]] QString summary() const;
  [[nodiscard]] static QString unitLabel(FrequencyType f);

  void setFrequency(FrequencyType f);
  void setInterval(int value);
  // Chips: a tap adds the value at the end, or removes it unless it is the last one.
  void toggleWeekday(Weekday w);
  void toggleMonthDay(int day);
  void setByDay(bool byDay);
  void setWeekNumber(int value);
  void setNthWeekday(Weekday w);
  void setEndOn(bool on);
  void setEndType(EndType type);
  void setCount(int value);
  void setEndDate(const DateTime& day);
  void setSkipFlags(bool holidays, bool adjusted);

  [[nodiscard]] RecurrenceSkipSwitch skipSwitch() const;
  // The rule the controls stand for, with at most one skip flag.
  [[nodiscard]] EventRecurrence buildResult() const;

  // The typed text of a number field: digits read as a number, 1 when not a
  // number, held within 1..maximum.
  [[nodiscard]] static int commitSpinnerText(const QString& text, int maximum);

 private:
  std::optional<EventRecurrence> _initial;
  FrequencyType _frequency = FrequencyType::daily;
  int _interval = 1;
  QList<Weekday> _weekdays;
  QList<int> _monthDays{1};
  bool _byDay = true;
  int _weekNumber = 1;
  Weekday _nthWeekday = Weekday::mo;
  bool _endOn = false;
  EndType _endType = EndType::never;
  int _count = 1;
  std::optional<DateTime> _endDate;
  bool _skipHolidays = false;
  bool _skipAdjustedWorkdays = false;
  bool _allowDateSkip = true;
  int _countMaximum = 999;
  std::optional<DateTime> _start;
  LegalWorkdayLookup _isLegalWorkday;
  // Which parts of the opened rule the user changed.
  bool _shapeTouched = false;
  bool _monthlyTouched = false;
};
