// Series progress: which occurrences of a repeating to-do are done, which is
// next, and whether a finite series is covered.
#include "calendar/event/todo_item.h"

#include "calendar/event/item_zones.h"

#include <algorithm>

namespace {

DateTime seriesDayOf(const DateTime& v) { return DateTime::local(v.year(), v.month(), v.day()); }

bool ruleHasDateFilter(const EventRecurrence& rule) {
  return rule.dateFilter().has_value() || rule.skipHolidays() || rule.skipAdjustedWorkdays();
}

}  // namespace

bool TodoItem::isExcludedDay(const DateTime& date) const {
  if (!exDates) return false;
  return std::any_of(exDates->begin(), exDates->end(), [&](const DateTime& d) { return d.isSameDate(date); });
}

bool TodoItem::isCompletedInstance(const std::optional<DateTime>& date) const {
  if (!recurrence) return isCompleted;
  if (!repeatOffsetDate) return false;
  const std::optional<DateTime> at = date ? date : start;
  if (!at) return false;
  // Day against day: the clock time of the progress mark plays no part.
  return seriesDayOf(*at).calendarDaysTo(seriesDayOf(*repeatOffsetDate)) >= 0;
}

DateTime TodoItem::_uncompletedOccurrenceSearchEnd(const DateTime& baseIn) const {
  DateTime base = baseIn;
  if (repeatOffsetDate && repeatOffsetDate->isAfter(base)) base = *repeatOffsetDate;
  if (start && start->isAfter(base)) base = *start;
  int days = 400;
  if (recurrence) {
    const int n = std::max(1, recurrence->interval());
    switch (recurrence->frequency()) {
      case FrequencyType::daily: days = std::max(n + 30, 90); break;
      case FrequencyType::weekly: days = std::max(7 * n + 30, 180); break;
      case FrequencyType::monthly: days = 400 * n; break;
      case FrequencyType::yearly: days = 400 * n + 30; break;
    }
  }
  return base.addHours(24LL * days);
}

std::optional<DateTime> TodoItem::nextUncompletedOccurrenceDate(const TodoSeriesContext& context) const {
  if (!recurrence) return start;
  if (start && !isExcludedDay(*start) && matchesRecurrenceDateFilter(*start, true, context.workState) &&
      !isCompletedInstance(*start))
    return start;
  if (!start) return std::nullopt;
  const DateTime end = _uncompletedOccurrenceSearchEnd(context.now);
  // Occurrences on or before the progress day are done, so an endless series
  // is walked from there: a daily series begun decades ago stays within the
  // walk's step limit. A counted series must be walked from its start.
  DateTime from = *start;
  if (!recurrence->count() && repeatOffsetDate && seriesDayOf(*repeatOffsetDate).isAfter(seriesDayOf(from)))
    from = seriesDayOf(*repeatOffsetDate);
  const QList<DateTime> occurrences = generateOccurrencesSafely(end, from, context.workState);
  for (const DateTime& o : occurrences)
    if (!isExcludedDay(o) && !isCompletedInstance(o)) return o;
  return std::nullopt;
}

void TodoItem::updateCachedFields() { updateCachedFields(TodoSeriesContext::current()); }

void TodoItem::updateCachedFields(const TodoSeriesContext& context) {
  if (!start) {
    cachedNextOccurrence.reset();
    cachedDaysFromNow = -1;
    return;
  }
  if (!recurrence) {
    cachedNextOccurrence = start;
    cachedDaysFromNow = _calculateDaysFromNow(*start, context.now);
    return;
  }
  cachedNextOccurrence = nextUncompletedOccurrenceDate(context);
  cachedDaysFromNow = cachedNextOccurrence ? _calculateDaysFromNow(*cachedNextOccurrence, context.now)
                                           : noOpenOccurrenceDays;
}

int TodoItem::_calculateDaysFromNow(const DateTime& date, const DateTime& now) const {
  const DateTime day = usesDateOnlyTime()
                           ? itemzones::allDayDate(date, startTimezone)
                           : itemzones::toUtc(date, startTimezone, timezoneDefinitionFor(startTimezone)).toLocal();
  const DateTime today = now.isUtc() ? now.toLocal() : now;
  return int(seriesDayOf(today).calendarDaysTo(seriesDayOf(day)));
}

DateTime TodoItem::_effectiveTodoRecurrenceUntil(const DateTime& until) {
  if (until.isUtc()) return until;
  if (until.hour() || until.minute() || until.second() || until.millisecond() || until.microsecond()) return until;
  return seriesDayOf(until).addDays(1).addMicros(-1);
}

std::optional<DateTime> TodoItem::_countLimitedSeriesSearchEnd() const {
  if (!recurrence || !start) return std::nullopt;
  const auto count = recurrence->count();
  if (!count || *count <= 0) return std::nullopt;
  const qint64 n = ruleHasDateFilter(*recurrence) ? 7LL * *count + 32 : *count + 1LL;
  const qint64 span = std::max(1, recurrence->interval()) * n;
  const DateTime& s = *start;
  switch (recurrence->frequency()) {
    case FrequencyType::daily: return s.addDays(span);
    case FrequencyType::weekly: return s.addDays(7 * span);
    case FrequencyType::monthly: return DateTime::local(s.year(), s.month(), 1).addMonths(int(span)).addMicros(-1);
    case FrequencyType::yearly: return DateTime::local(int(s.year() + span), 12, 31, 23, 59, 59, 999);
  }
  return std::nullopt;
}

std::optional<QList<DateTime>> TodoItem::_finiteSeriesOccurrenceDates(const WorkStateLookup& workState) const {
  if (!recurrence || !start) return std::nullopt;
  std::optional<DateTime> limit;
  if (recurrence->until()) limit = _effectiveTodoRecurrenceUntil(*recurrence->until());
  if (const auto byCount = _countLimitedSeriesSearchEnd(); byCount && (!limit || byCount->isBefore(*limit)))
    limit = byCount;
  if (!limit) return std::nullopt;
  QList<DateTime> dates{*start};
  dates << generateOccurrencesSafely(*limit, *start, workState);
  QList<DateTime> out;
  for (const DateTime& d : std::as_const(dates))
    if (!d.isAfter(*limit) && matchesRecurrenceDateFilter(d, true, workState)) out << d;
  std::sort(out.begin(), out.end(), [](const DateTime& a, const DateTime& b) { return a.isBefore(b); });
  return out;
}

bool TodoItem::_isSameDayOrAfter(const DateTime& a, const DateTime& b) {
  return a.isSameDate(b) || seriesDayOf(a).isAfter(seriesDayOf(b));
}

bool TodoItem::isSeriesFullyCovered(bool whenAllExcluded, const WorkStateLookup& workState) const {
  if (!recurrence) return isCompleted;
  if (!start) return false;
  const auto dates = _finiteSeriesOccurrenceDates(workState);
  if (!dates || dates->isEmpty()) return false;
  QList<DateTime> open;
  for (const DateTime& d : *dates)
    if (!isExcludedDay(d)) open << d;
  if (open.isEmpty()) return whenAllExcluded;
  if (!repeatOffsetDate) return false;
  return _isSameDayOrAfter(*repeatOffsetDate, open.last());
}

TodoItem buildDisplayTodoForInteraction(const TodoItem& todo, const TodoSeriesContext& context) {
  if (!todo.recurrence) return todo;
  const auto next = todo.nextUncompletedOccurrenceDate(context);
  if (!next || (todo.start && *next == *todo.start)) return todo;
  const auto end = todo.endForOccurrence(*next);
  TodoItem copy = todo.copyWith({.id = todoOccurrenceId(todo.id, *next),
                                 .start = next,
                                 .end = end ? end : next,
                                 .clearRecurrence = true},
                                context);
  copy.specialData = CalendarItem::reanchorLunarSpecialData(todo.specialData, next, end);
  return copy;
}
