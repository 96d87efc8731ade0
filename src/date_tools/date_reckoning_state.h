#pragma once

#include "date_tools/date_work_calendar.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

// What the reckoning tab keeps and derives: the start, the single amount or the
// four combined amounts (texts of at most six digits), the options, and the
// latest result or error. Every change recomputes.
class DateReckoningState final {
 public:
  static constexpr int maxAmount = 999'999;

  DateReckoningState(std::shared_ptr<const DateWorkCalendar> calendar, const DateTime& today);

  [[nodiscard]] const DateTime& start() const { return _start; }
  [[nodiscard]] const QString& amount() const { return _amount; }
  [[nodiscard]] const QString& amountOf(DateOffsetUnit unit) const { return _amounts[size_t(unit)]; }
  [[nodiscard]] DateOffsetUnit unit() const { return _unit; }
  [[nodiscard]] DateRestPolicy restPolicy() const { return _restPolicy; }
  [[nodiscard]] bool combined() const { return _combined; }
  [[nodiscard]] bool backward() const { return _backward; }
  [[nodiscard]] bool workdays() const { return _workdays; }
  [[nodiscard]] const DateWorkCalendar& calendar() const { return *_calendar; }
  [[nodiscard]] const std::optional<DateOffsetResult>& result() const { return _result; }
  [[nodiscard]] const QString& error() const { return _error; }

  void setCalendar(std::shared_ptr<const DateWorkCalendar> calendar);
  void setStart(const DateTime& date);
  void setAmount(const QString& text);
  void setAmountOf(DateOffsetUnit unit, const QString& text);
  void setUnit(DateOffsetUnit unit);
  void setRestPolicy(DateRestPolicy policy);
  void setBackward(bool backward);
  void setWorkdays(bool workdays);
  // The first switch-on copies the single amount into the current unit's field.
  void setCombined(bool combined);
  // Continues from the result date with the same amounts.
  void continueFromResult();

  // A field's text after a step (↑ 1, Shift+↑ 10, …), clamped to 0 … 999999.
  [[nodiscard]] static QString steppedAmount(const QString& text, int step);

  // Days count as workdays only in combined mode or with the unit "天".
  [[nodiscard]] bool usesWorkdays() const { return _workdays && (_combined || _unit == DateOffsetUnit::day); }
  [[nodiscard]] DateOffsetAmounts quantities() const;
  [[nodiscard]] QString formula() const;  // "2024-01-31 往后 1年 2个月 3周 4个工作日"
  [[nodiscard]] QString notes() const;    // "已取月底 …", "原结果 …，已顺延至工作日"
  [[nodiscard]] qint64 distance() const;  // |result − start| in days
  [[nodiscard]] QString copyText() const;

 private:
  void refresh();

  std::shared_ptr<const DateWorkCalendar> _calendar;
  DateTime _start;
  QString _amount = QStringLiteral("1");
  std::array<QString, 4> _amounts{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
  DateOffsetUnit _unit = DateOffsetUnit::day;
  DateRestPolicy _restPolicy = DateRestPolicy::keep;
  bool _combined = false;
  bool _combinedSeeded = false;
  bool _backward = false;
  bool _workdays = false;
  std::optional<DateOffsetResult> _result;
  QString _error;
};
