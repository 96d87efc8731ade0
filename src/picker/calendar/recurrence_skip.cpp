#include "picker/calendar/recurrence_skip.h"

#include "calendar/calendar_manager.h"
#include "engine/engine.h"

LegalWorkdayLookup legalWorkdayLookup(Engine& engine) {
  return [&calendar = engine.get<CalendarManager>()](int y, int m, int d) { return calendar.isLegalWorkday(y, m, d); };
}

bool recurrenceSkipsRestDays(const EventRecurrence& rule, const std::optional<DateTime>& start,
                             const LegalWorkdayLookup& isLegalWorkday) {
  if (rule.dateFilter()) return *rule.dateFilter() == RecurrenceDateFilter::legalWorkday;
  if (rule.frequency() == FrequencyType::weekly) {
    bool workdays = false, weekend = false;
    for (Weekday w : rule.byWeekdays().value_or(QList<Weekday>{})) {
      if (w == Weekday::sa || w == Weekday::su)
        weekend = true;
      else
        workdays = true;
    }
    if (workdays && !weekend) return true;
    if (weekend && !workdays) return false;
  }
  if (!start) return rule.skipAdjustedWorkdays() ? rule.skipHolidays() : true;
  const DateTime day = start->isUtc() ? start->toLocal() : *start;
  if (!isLegalWorkday) {
    return day.weekday() <= 5;
  }
  return isLegalWorkday(day.year(), day.month(), day.day());
}

namespace {
EventRecurrence withSkipFlags(const EventRecurrence& rule, bool holidays, bool adjusted) {
  EventRecurrence::Changes c;
  c.skipHolidays = holidays;
  c.skipAdjustedWorkdays = adjusted;
  return rule.copyWith(c);
}
}  // namespace

std::optional<EventRecurrence> normalizeRecurrenceSkip(const std::optional<EventRecurrence>& rule,
                                                       const std::optional<DateTime>& start,
                                                       const LegalWorkdayLookup& isLegalWorkday) {
  if (!rule) return std::nullopt;
  if (rule->dateFilter()) {
    if (!rule->skipHolidays() && !rule->skipAdjustedWorkdays()) return rule;
    return withSkipFlags(*rule, false, false);
  }
  if (!rule->skipHolidays() && !rule->skipAdjustedWorkdays()) return rule;
  const bool w = recurrenceSkipsRestDays(*rule, start, isLegalWorkday);
  if (rule->skipHolidays() == w && rule->skipAdjustedWorkdays() == !w) return rule;
  return withSkipFlags(*rule, w, !w);
}

RecurrenceSkipSwitch recurrenceSkipSwitch(const std::optional<EventRecurrence>& rule,
                                          const std::optional<DateTime>& start, bool allowDateSkip,
                                          const LegalWorkdayLookup& isLegalWorkday) {
  RecurrenceSkipSwitch out;
  if (!rule || rule->dateFilter()) return out;
  out.visible = true;
  out.title = recurrenceSkipsRestDays(*rule, start, isLegalWorkday) ? QStringLiteral("智能跳过休息日")
                                                                    : QStringLiteral("智能跳过工作日");
  out.on = allowDateSkip && (rule->skipHolidays() || rule->skipAdjustedWorkdays());
  return out;
}

EventRecurrence toggleRecurrenceSkip(const EventRecurrence& rule, bool on, const std::optional<DateTime>& start,
                                     const LegalWorkdayLookup& isLegalWorkday) {
  if (!on) return withSkipFlags(rule, false, false);
  const bool w = recurrenceSkipsRestDays(rule, start, isLegalWorkday);
  return withSkipFlags(rule, w, !w);
}
