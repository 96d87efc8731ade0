#include "picker/calendar/recurrence_picker_model.h"

#include "calendar/event/event_recurrence_description.h"

namespace recurrencepresets {

template <typename T>
bool sameList(const std::optional<QList<T>>& a, const std::optional<QList<T>>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool sameMonthlyType(const std::optional<MonthlyType>& a, const std::optional<MonthlyType>& b) {
  if (!a || !b) return !a && !b;
  if (a->index() != b->index()) return false;
  if (const auto* d = std::get_if<MonthlyDay>(&*a)) return d->days == std::get<MonthlyDay>(*b).days;
  return std::get<MonthlyWeekday>(*a) == std::get<MonthlyWeekday>(*b);
}

EventRecurrence weeklyOn(QList<Weekday> days) {
  EventRecurrence::Options o;
  o.byWeekdays = std::move(days);
  return EventRecurrence(FrequencyType::weekly, o);
}

EventRecurrence dailyFiltered(RecurrenceDateFilter filter) {
  EventRecurrence::Options o;
  o.dateFilter = filter;
  return EventRecurrence(FrequencyType::daily, o);
}

EventRecurrence withoutSkip(const EventRecurrence& rule) {
  EventRecurrence::Changes c;
  c.skipHolidays = false;
  c.skipAdjustedWorkdays = false;
  return rule.copyWith(c);
}

}  // namespace recurrencepresets

const QList<RecurrencePreset>& recurrencePickerList() {
  using namespace recurrencepresets;
  static const QList<RecurrencePreset> list = {
      {QStringLiteral("单次"), std::nullopt},
      {QStringLiteral("每天"), EventRecurrence(FrequencyType::daily)},
      {QStringLiteral("每周"), EventRecurrence(FrequencyType::weekly)},
      {QStringLiteral("每月"), EventRecurrence(FrequencyType::monthly)},
      {QStringLiteral("每年"), EventRecurrence(FrequencyType::yearly)},
      {QStringLiteral("周一到周五"), weeklyOn({Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr})},
      {QStringLiteral("周六到周日"), weeklyOn({Weekday::sa, Weekday::su})},
      {QStringLiteral("法定工作日"), dailyFiltered(RecurrenceDateFilter::legalWorkday)},
      {QStringLiteral("法定节假日"), dailyFiltered(RecurrenceDateFilter::legalHoliday)},
  };
  return list;
}

bool sameRecurrence(const std::optional<EventRecurrence>& a, const std::optional<EventRecurrence>& b) {
  using namespace recurrencepresets;
  if (!a || !b) return !a && !b;
  const auto untilMs = [](const EventRecurrence& r) {
    return r.until() ? std::optional<qint64>(r.until()->millisecondsSinceEpoch()) : std::nullopt;
  };
  return a->frequency() == b->frequency() && a->interval() == b->interval() &&
         sameList(a->byWeekdays(), b->byWeekdays()) && a->weekStart() == b->weekStart() &&
         sameMonthlyType(a->monthlyType(), b->monthlyType()) && sameList(a->byMonths(), b->byMonths()) &&
         untilMs(*a) == untilMs(*b) && a->count() == b->count() && a->dateFilter() == b->dateFilter() &&
         a->skipHolidays() == b->skipHolidays() && a->skipAdjustedWorkdays() == b->skipAdjustedWorkdays() &&
         a->icsRuleText() == b->icsRuleText();  // an imported rule is never taken for the preset it resembles
}

bool isPresetRecurrence(const std::optional<EventRecurrence>& rule) {
  for (const RecurrencePreset& p : recurrencePickerList())
    if (sameRecurrence(p.rule, rule)) return true;
  return false;
}

RecurrencePickerModel::RecurrencePickerModel(const std::optional<EventRecurrence>& initial,
                                             std::optional<DateTime> start, bool allowDateSkip,
                                             LegalWorkdayLookup isLegalWorkday)
    : _start(std::move(start)), _allowDateSkip(allowDateSkip), _isLegalWorkday(std::move(isLegalWorkday)) {
  _current = normalizePresetSelection(initial);
  if (initial && !selectedPresetIndex()) _custom = initial;
}

std::optional<EventRecurrence> RecurrencePickerModel::normalizePresetSelection(const std::optional<EventRecurrence>& rule) {
  if (!rule) return std::nullopt;
  for (const RecurrencePreset& p : recurrencePickerList())
    if (sameRecurrence(p.rule, rule)) return p.rule;
  return rule;
}

std::optional<int> RecurrencePickerModel::selectedPresetIndex() const {
  const std::optional<EventRecurrence> plain =
      _current ? std::optional<EventRecurrence>(recurrencepresets::withoutSkip(*_current)) : std::nullopt;
  const auto& list = recurrencePickerList();
  for (int i = 0; i < list.size(); ++i)
    if (sameRecurrence(list[i].rule, plain)) return i;
  return std::nullopt;
}

bool RecurrencePickerModel::isCustomSelected() const {
  return _custom && !selectedPresetIndex() && sameRecurrence(_current, _custom);
}

QString RecurrencePickerModel::customLabel() const {
  if (!_custom) return QStringLiteral("自定义");
  return QStringLiteral("自定义（") + EventRecurrenceDescription::toDescription(*_custom) + QStringLiteral("）");
}

RecurrenceSkipSwitch RecurrencePickerModel::skipSwitch() const {
  return recurrenceSkipSwitch(_current, _start, _allowDateSkip, _isLegalWorkday);
}

bool RecurrencePickerModel::choosePreset(int index) {
  const auto& list = recurrencePickerList();
  if (index < 0 || index >= list.size() || selectedPresetIndex() == index) return false;
  if (!list[index].rule) {
    _current.reset();
    return true;
  }
  EventRecurrence::Changes keep;
  keep.skipHolidays = _current && _current->skipHolidays();
  keep.skipAdjustedWorkdays = _current && _current->skipAdjustedWorkdays();
  _current = list[index].rule->copyWith(keep);
  return true;
}

bool RecurrencePickerModel::tapCustom() {
  if (!_custom || isCustomSelected()) return true;
  _current = _custom;
  return false;
}

void RecurrencePickerModel::applyCustomResult(const EventRecurrence& rule) {
  _current = normalizePresetSelection(rule);
  if (isPresetRecurrence(rule))
    _custom.reset();
  else
    _custom = rule;
}

void RecurrencePickerModel::setSkip(bool on) {
  if (!_current || !_allowDateSkip) return;
  const bool customMarked = isCustomSelected();
  const EventRecurrence changed = toggleRecurrenceSkip(*_current, on, _start, _isLegalWorkday);
  if (customMarked) _custom = changed;
  _current = changed;
}

std::optional<EventRecurrence> RecurrencePickerModel::result() const {
  return normalizeRecurrenceSkip(_current, _start, _isLegalWorkday);
}
