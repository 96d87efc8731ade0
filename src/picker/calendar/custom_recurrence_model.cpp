#include "picker/calendar/custom_recurrence_model.h"

#include <algorithm>

CustomRecurrenceModel::CustomRecurrenceModel(const std::optional<EventRecurrence>& initial, bool allowDateSkip,
                                             bool preferCount, std::optional<DateTime> start,
                                             LegalWorkdayLookup isLegalWorkday)
    : _initial(initial), _allowDateSkip(allowDateSkip), _start(std::move(start)),
      _isLegalWorkday(std::move(isLegalWorkday)) {
  if (initial) {
    _frequency = initial->frequency();
    _interval = initial->interval();
    _skipHolidays = initial->skipHolidays();
    _skipAdjustedWorkdays = initial->skipAdjustedWorkdays();
    _weekdays = initial->byWeekdays().value_or(QList<Weekday>{});
    if (initial->monthlyType()) {
      if (const auto* d = std::get_if<MonthlyDay>(&*initial->monthlyType())) {
        _byDay = true;
        _monthDays = d->days.isEmpty() ? QList<int>{1} : d->days;
      } else {
        const auto& w = std::get<MonthlyWeekday>(*initial->monthlyType());
        _byDay = false;
        _weekNumber = w.weekNumber == -1 ? kMaxWeekNumber : w.weekNumber;
        _nthWeekday = w.weekday;
      }
    }
    if (initial->count()) {
      _endOn = true;
      _endType = EndType::count;
      _count = *initial->count();
      _countMaximum = std::max(999, _count);
    } else if (initial->until()) {
      _endOn = true;
      _endType = EndType::until;
      _endDate = initial->until();
    }
  }
  if (preferCount) {
    _endOn = true;
    _endType = EndType::count;
  }
}

QString CustomRecurrenceModel::unitLabel(FrequencyType f) {
  switch (f) {
    case FrequencyType::daily: return QStringLiteral("天");
    case FrequencyType::weekly: return QStringLiteral("周");
    case FrequencyType::monthly: return QStringLiteral("月");
    case FrequencyType::yearly: return QStringLiteral("年");
  }
  return {};
}

QString CustomRecurrenceModel::summary() const {
  return QStringLiteral("每 ") + QString::number(_interval) + u' ' + unitLabel(_frequency);
}

void CustomRecurrenceModel::setFrequency(FrequencyType f) {
  if (f == _frequency) return;
  _frequency = f;
  _shapeTouched = true;
}

void CustomRecurrenceModel::setInterval(int value) {
  value = std::clamp(value, 1, kMaxInterval);
  if (value == _interval) return;
  _interval = value;
  _shapeTouched = true;
}

namespace customrecurrence {
template <typename T>
bool toggleChip(QList<T>& list, const T& value) {
  if (!list.contains(value)) {
    list.append(value);
    return true;
  }
  if (list.size() <= 1) return false;
  list.removeAll(value);
  return true;
}
}  // namespace customrecurrence

void CustomRecurrenceModel::toggleWeekday(Weekday w) {
  if (customrecurrence::toggleChip(_weekdays, w)) _shapeTouched = true;
}

void CustomRecurrenceModel::toggleMonthDay(int day) {
  if (customrecurrence::toggleChip(_monthDays, day)) _monthlyTouched = true;
}

void CustomRecurrenceModel::setByDay(bool byDay) {
  if (byDay == _byDay) return;
  _byDay = byDay;
  _monthlyTouched = true;
}

void CustomRecurrenceModel::setWeekNumber(int value) {
  // An imported number outside the spinner's range stays until changed; the
  // spinner then moves it into 1..5.
  value = std::clamp(value, 1, kMaxWeekNumber);
  if (value == _weekNumber) return;
  _weekNumber = value;
  _monthlyTouched = true;
}

void CustomRecurrenceModel::setNthWeekday(Weekday w) {
  if (w == _nthWeekday) return;
  _nthWeekday = w;
  _monthlyTouched = true;
}

void CustomRecurrenceModel::setEndOn(bool on) {
  _endOn = on;
  _endType = on ? EndType::count : EndType::never;
}

void CustomRecurrenceModel::setEndType(EndType type) {
  if (!_endOn || type == EndType::never) return;
  _endType = type;
}

void CustomRecurrenceModel::setCount(int value) { _count = std::clamp(value, 1, _countMaximum); }

void CustomRecurrenceModel::setEndDate(const DateTime& day) { _endDate = DateTime::local(day.year(), day.month(), day.day()); }

void CustomRecurrenceModel::setSkipFlags(bool holidays, bool adjusted) {
  _skipHolidays = holidays;
  _skipAdjustedWorkdays = adjusted;
}

RecurrenceSkipSwitch CustomRecurrenceModel::skipSwitch() const {
  return recurrenceSkipSwitch(buildResult(), _start, _allowDateSkip, _isLegalWorkday);
}

EventRecurrence CustomRecurrenceModel::buildResult() const {
  EventRecurrence::Options o;
  o.interval = _interval;
  if (_frequency == FrequencyType::monthly) {
    const bool initialMonthly = _initial && _initial->frequency() == FrequencyType::monthly;
    if (initialMonthly && !_monthlyTouched && _initial->monthlyType()) {
      // Untouched: an imported fifth weekday stays the fifth, not "the last".
      o.monthlyType = _initial->monthlyType();
    } else if (_byDay) {
      o.monthlyType = MonthlyDay::multiple(_monthDays);
    } else {
      o.monthlyType = MonthlyWeekday{_weekNumber == kMaxWeekNumber ? -1 : _weekNumber, _nthWeekday};
    }
  }
  o.skipHolidays = _allowDateSkip && _skipHolidays;
  o.skipAdjustedWorkdays = _allowDateSkip && _skipAdjustedWorkdays;
  if (_frequency == FrequencyType::weekly) o.byWeekdays = _weekdays;
  if (_endOn && _endType == EndType::count) o.count = _count;
  if (_endOn && _endType == EndType::until) o.until = _endDate;
  if (_initial) {
    o.weekStart = _initial->weekStart();
    o.dateFilter = _initial->dateFilter();
    if (_initial->frequency() == _frequency) o.byMonths = _initial->byMonths();
    // The imported text describes the occurrences exactly as long as the
    // repeat itself is unchanged (its end comes from the fields anyway).
    if (!_shapeTouched && !_monthlyTouched) o.icsRuleText = _initial->icsRuleText();
  }
  return *normalizeRecurrenceSkip(EventRecurrence(_frequency, o), _start, _isLegalWorkday);
}

int CustomRecurrenceModel::commitSpinnerText(const QString& text, int maximum) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  if (!ok) return text.trimmed().isEmpty() || !text.trimmed().front().isDigit() ? 1 : maximum;
  return int(std::clamp<qint64>(value, 1, maximum));
}
