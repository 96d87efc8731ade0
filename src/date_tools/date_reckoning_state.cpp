#include "date_tools/date_reckoning_state.h"

#include "date_tools/date_interval_state.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace {

qint64 amountValue(const QString& text) {
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  return ok ? n : 0;
}

}  // namespace

DateReckoningState::DateReckoningState(std::shared_ptr<const DateWorkCalendar> calendar, const DateTime& today)
    : _calendar(std::move(calendar)), _start(CalcDate::civil(today)) {
  refresh();
}

void DateReckoningState::refresh() {
  _result.reset();
  _error.clear();
  if (!_combined && _amount.isEmpty()) return;
  const auto out = _calendar->offset(_start, _backward, quantities(), usesWorkdays(), _restPolicy);
  if (out.ok()) _result = out.value;
  else _error = out.error;
}

void DateReckoningState::setCalendar(std::shared_ptr<const DateWorkCalendar> calendar) {
  _calendar = std::move(calendar);
  refresh();
}

void DateReckoningState::setStart(const DateTime& date) {
  _start = CalcDate::civil(date);
  refresh();
}

void DateReckoningState::setAmount(const QString& text) {
  _amount = text;
  refresh();
}

void DateReckoningState::setAmountOf(DateOffsetUnit unit, const QString& text) {
  _amounts[size_t(unit)] = text;
  refresh();
}

void DateReckoningState::setUnit(DateOffsetUnit unit) {
  _unit = unit;
  refresh();
}

void DateReckoningState::setRestPolicy(DateRestPolicy policy) {
  _restPolicy = policy;
  refresh();
}

void DateReckoningState::setBackward(bool backward) {
  _backward = backward;
  refresh();
}

void DateReckoningState::setWorkdays(bool workdays) {
  _workdays = workdays;
  refresh();
}

void DateReckoningState::setCombined(bool combined) {
  if (combined && !_combinedSeeded) {
    _amounts[size_t(_unit)] = _amount.isEmpty() ? QStringLiteral("0") : _amount;
    _combinedSeeded = true;
  }
  _combined = combined;
  refresh();
}

void DateReckoningState::continueFromResult() {
  if (!_result) return;
  _start = _result->date;
  refresh();
}

QString DateReckoningState::steppedAmount(const QString& text, int step) {
  return QString::number(std::clamp<qint64>(amountValue(text) + step, 0, maxAmount));
}

DateOffsetAmounts DateReckoningState::quantities() const {
  DateOffsetAmounts q;
  const auto of = [this](DateOffsetUnit unit) {
    if (_combined) return amountValue(_amounts[size_t(unit)]);
    return _unit == unit ? amountValue(_amount) : 0;
  };
  q.years = of(DateOffsetUnit::year);
  q.months = of(DateOffsetUnit::month);
  q.weeks = of(DateOffsetUnit::week);
  q.days = of(DateOffsetUnit::day);
  return q;
}

QString DateReckoningState::formula() const {
  const DateOffsetAmounts q = quantities();
  QStringList parts;
  if (q.years) parts.append(QString::number(q.years) + QStringLiteral("年"));
  if (q.months) parts.append(QString::number(q.months) + QStringLiteral("个月"));
  if (q.weeks) parts.append(QString::number(q.weeks) + QStringLiteral("周"));
  if (q.days) parts.append(QString::number(q.days) + (usesWorkdays() ? QStringLiteral("个工作日") : QStringLiteral("天")));
  if (parts.isEmpty()) parts.append(QStringLiteral("0天"));
  return CalcDate::isoDate(_start) + QLatin1Char(' ') + (_backward ? QStringLiteral("往前") : QStringLiteral("往后")) +
         QLatin1Char(' ') + parts.join(QLatin1Char(' '));
}

QString DateReckoningState::notes() const {
  if (!_result) return {};
  QStringList lines;
  if (_result->clamped) lines.append(QStringLiteral("已取月底 ") + CalcDate::isoDate(_result->monthDate));
  if (_result->adjusted)
    lines.append(QStringLiteral("原结果 ") + CalcDate::isoDate(_result->rawDate) + QStringLiteral("，已") +
                 dateRestPolicyLabel(_restPolicy));
  return lines.join(QLatin1Char('\n'));
}

qint64 DateReckoningState::distance() const {
  if (!_result) return 0;
  return std::llabs(CalcDate::dayNumber(_result->date) - CalcDate::dayNumber(_start));
}

QString DateReckoningState::copyText() const {
  if (!_result) return {};
  const DateTime& date = _result->date;
  QStringList lines{formula(), CalcDate::chinese(date) + QLatin1Char(' ') + CalcDate::weekday(date),
                    CalcDate::lunarText(date), QStringLiteral("实际相隔 %1 天（不计起始日）").arg(distance())};
  if (date.isBefore(_start)) lines.append(QStringLiteral("结果在起始日之前"));
  if (_combined) lines.append(QStringLiteral("先合并年与月，再计算周和天；周按7个自然日计算"));
  lines.append(QStringLiteral("遇休息日：") + dateRestPolicyLabel(_restPolicy));
  lines.append(QStringLiteral("工作日规则：") + dateWorkRuleText(*_calendar));
  if (const QString n = notes(); !n.isEmpty()) lines.append(n);
  return lines.join(QLatin1Char('\n'));
}
