#include "calendar/event/recurrence_anchor.h"

#include "calendar/event/lunar_helper.h"

namespace {

Weekday weekdayOf(const DateTime& d) { return weekdayFromIso(d.weekday()); }
Month monthOf(const DateTime& d) { return Month(d.month() - 1); }

// A copy with some parts replaced (copyWith keeps a part when given none).
EventRecurrence withParts(const EventRecurrence& rule, std::optional<QList<Weekday>> byWeekdays,
                          std::optional<MonthlyType> monthlyType, std::optional<QList<Month>> byMonths) {
  EventRecurrence::Changes c;
  c.byWeekdays = std::move(byWeekdays);
  c.monthlyType = std::move(monthlyType);
  c.byMonths = std::move(byMonths);
  return rule.copyWith(c);
}

const MonthlyDay* singleMonthDay(const EventRecurrence& rule) {
  if (!rule.monthlyType()) return nullptr;
  const auto* day = std::get_if<MonthlyDay>(&*rule.monthlyType());
  return day && day->days.size() == 1 ? day : nullptr;
}

}  // namespace

EventRecurrence normalizeRecurrenceForStart(const EventRecurrence& rule, const DateTime& start) {
  // An imported rule's kept text is its shape: filling the fields would
  // replace it with the nearest plain rule.
  if (rule.expandsIcsRuleText()) return rule;
  EventRecurrence out = rule;
  if (out.frequency() == FrequencyType::weekly && (!out.byWeekdays() || out.byWeekdays()->isEmpty()))
    out = withParts(out, QList<Weekday>{weekdayOf(start)}, std::nullopt, std::nullopt);
  if (out.frequency() == FrequencyType::yearly && (!out.byMonths() || out.byMonths()->isEmpty()))
    out = withParts(out, std::nullopt, std::nullopt, QList<Month>{monthOf(start)});
  return out;
}

int recurrenceWeekNumberInMonth(const DateTime& date) {
  const int length = DateTime::daysInMonth(date.year(), date.month());
  if (length - date.day() > 6) return (date.day() - 1) / 7 + 1;
  return -1;
}

EventRecurrence reanchorRecurrenceToStart(const EventRecurrence& rule, const DateTime& n) {
  const bool yearly = rule.frequency() == FrequencyType::yearly;
  const bool singleMonth = !(yearly && rule.byMonths() && rule.byMonths()->size() != 1);
  EventRecurrence out = rule;
  if (out.frequency() == FrequencyType::weekly && (!out.byWeekdays() || out.byWeekdays()->size() == 1))
    out = withParts(out, QList<Weekday>{weekdayOf(n)}, std::nullopt, std::nullopt);
  if (out.frequency() == FrequencyType::monthly || (yearly && singleMonth)) {
    if (singleMonthDay(out)) {
      out = withParts(out, std::nullopt, MonthlyType(MonthlyDay(n.day())), std::nullopt);
    } else if (out.monthlyType() && std::holds_alternative<MonthlyWeekday>(*out.monthlyType())) {
      out = withParts(out, std::nullopt, MonthlyType(MonthlyWeekday{recurrenceWeekNumberInMonth(n), weekdayOf(n)}),
                      std::nullopt);
    }
  }
  if (yearly && (!out.byMonths() || out.byMonths()->size() == 1))
    out = withParts(out, std::nullopt, std::nullopt, QList<Month>{monthOf(n)});
  return out;
}

EventRecurrence reanchorRecurrenceToLunarStart(const EventRecurrence& rule, const DateTime& n,
                                               const std::function<std::optional<int>(const DateTime&)>& lunarDayOf) {
  const auto lunarDay = lunarDayOf ? lunarDayOf(n) : std::nullopt;
  if (!lunarDay) return rule;
  const bool monthlyOrYearly = rule.frequency() == FrequencyType::monthly || rule.frequency() == FrequencyType::yearly;
  if (monthlyOrYearly && (!rule.monthlyType() || singleMonthDay(rule)))
    return withParts(rule, std::nullopt, MonthlyType(MonthlyDay(*lunarDay)), std::nullopt);
  return rule;
}

EventRecurrence shiftRecurrenceToLocalStart(const EventRecurrence& rule, const DateTime& o, const DateTime& n) {
  std::optional<QList<Weekday>> weekdays;
  std::optional<MonthlyType> monthly;
  std::optional<QList<Month>> months;
  if (rule.byWeekdays() && *rule.byWeekdays() == QList<Weekday>{weekdayOf(o)}) weekdays = QList<Weekday>{weekdayOf(n)};
  if (const MonthlyDay* day = singleMonthDay(rule); day && day->days.first() == o.day()) monthly = MonthlyDay(n.day());
  if (rule.byMonths() && *rule.byMonths() == QList<Month>{monthOf(o)}) months = QList<Month>{monthOf(n)};
  return withParts(rule, weekdays, monthly, months);
}

namespace {

std::optional<int> anchorLunarDayOf(const DateTime& date) {
  const auto lunar = LunarHelper::solarToLunar(date.year(), date.month(), date.day());
  return lunar ? std::optional<int>(lunar->day) : std::nullopt;
}

}  // namespace

EventRecurrence reanchorRecurrenceToStartWithSpecialData(const EventRecurrence& rule, const DateTime& newStart,
                                                         const std::optional<SpecialEventData>& data) {
  if (!data || !data->isLunar) return reanchorRecurrenceToStart(rule, newStart);
  return reanchorRecurrenceToLunarStart(rule, newStart, anchorLunarDayOf);
}

EventRecurrence normalizeRecurrenceForStartWithSpecialData(const EventRecurrence& rule, const DateTime& start,
                                                           const std::optional<SpecialEventData>& data) {
  const EventRecurrence filled = normalizeRecurrenceForStart(rule, start);
  if (!data || !data->isLunar) return filled;
  return reanchorRecurrenceToLunarStart(filled, start, anchorLunarDayOf);
}
