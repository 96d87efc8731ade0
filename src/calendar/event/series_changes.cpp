#include "calendar/event/series_changes.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_todo_store.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/recurrence_anchor.h"
#include "calendar/event/todo_item.h"
#include "time/utils_wall_clock.h"
#include "utils/log.h"

std::optional<SeriesScope> seriesScopeFromText(const QString& text) {
  if (text == QLatin1String("single")) return SeriesScope::single;
  if (text == QLatin1String("future")) return SeriesScope::future;
  if (text == QLatin1String("all")) return SeriesScope::all;
  return std::nullopt;
}

QString seriesScopeText(SeriesScope scope) {
  switch (scope) {
    case SeriesScope::single:
      return QStringLiteral("single");
    case SeriesScope::future:
      return QStringLiteral("future");
    case SeriesScope::all:
      break;
  }
  return QStringLiteral("all");
}

namespace SeriesChanges {

namespace {

QString eightDigits(const DateTime& d) {
  return QStringLiteral("%1%2%3")
      .arg(d.year(), 4, 10, QChar(u'0'))
      .arg(d.month(), 2, 10, QChar(u'0'))
      .arg(d.day(), 2, 10, QChar(u'0'));
}

QString isoDate(const DateTime& d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year(), 4, 10, QChar(u'0'))
      .arg(d.month(), 2, 10, QChar(u'0'))
      .arg(d.day(), 2, 10, QChar(u'0'));
}

// An occurrence's RECURRENCE-ID value as its series' start is written: a
// date for an all-day series, a clock time (in UTC when the series runs on
// UTC) otherwise.
QString recurrenceIdText(const CalendarItem& series, const DateTime& occurrence) {
  if (series.allDay) return eightDigits(occurrence);
  const QString clock = eightDigits(occurrence) + QStringLiteral("T%1%2%3")
                                                      .arg(occurrence.hour(), 2, 10, QChar(u'0'))
                                                      .arg(occurrence.minute(), 2, 10, QChar(u'0'))
                                                      .arg(occurrence.second(), 2, 10, QChar(u'0'));
  return series.startTimezone == QLatin1String("UTC") ? clock + u'Z' : clock;
}

// A list of excluded dates as a log shows it: "[a, b]", or "null" for none.
QString exDatesLogText(const std::optional<QList<DateTime>>& dates) {
  if (!dates) return QStringLiteral("null");
  QStringList texts;
  for (const DateTime& d : *dates) texts << d.toIso8601();
  return u'[' + texts.join(QStringLiteral(", ")) + u']';
}

}  // namespace

DateTime midnightOf(const DateTime& d) { return DateTime::local(d.year(), d.month(), d.day()); }

DateTime occurrenceOn(const CalendarItem& master, const DateTime& date) {
  if (master.allDay || !master.start) return midnightOf(date);
  return master.occurrenceStartForDate(midnightOf(date));
}

void excludeDay(CalendarItem& master, const DateTime& date) {
  QList<DateTime> exDates = master.exDates.value_or(QList<DateTime>{});
  for (const DateTime& ex : exDates)
    if (ex.isSameDate(date)) return;
  exDates << master.occurrenceStartForDate(midnightOf(date));
  master.exDates = exDates;
}

SeriesScope decide(SeriesScope asked, bool isOccurrence) {
  return cutsSeries(asked) && !isOccurrence ? SeriesScope::all : asked;
}

void askScope(const ScopeQuestion& question, bool isOccurrence, ScopeAnswer then) {
  if (!question) return then(std::nullopt);
  question([isOccurrence, then = std::move(then)](std::optional<SeriesScope> asked) {
    then(asked ? std::optional<SeriesScope>(decide(*asked, isOccurrence)) : std::nullopt);
  });
}

bool detachesOccurrence(SeriesScope scope) { return scope == SeriesScope::single; }

bool cutsSeries(SeriesScope scope) { return scope == SeriesScope::future; }

bool changesWholeSeries(SeriesScope scope) { return scope == SeriesScope::all; }

bool needsOccurrenceDay(SeriesScope scope) { return !changesWholeSeries(scope); }

EventRecurrence withEnd(const EventRecurrence& rule, std::optional<int> count, std::optional<DateTime> until) {
  EventRecurrence::Options o;
  o.interval = rule.interval();
  o.byWeekdays = rule.byWeekdays();
  o.weekStart = rule.weekStart();
  o.monthlyType = rule.monthlyType();
  o.byMonths = rule.byMonths();
  o.until = until;
  o.count = count;
  o.dateFilter = rule.dateFilter();
  o.skipHolidays = rule.skipHolidays();
  o.skipAdjustedWorkdays = rule.skipAdjustedWorkdays();
  o.icsRuleText = rule.icsRuleText();
  return EventRecurrence(rule.frequency(), o);
}

SeriesSplit splitSeriesBefore(const CalendarItem& master, const DateTime& occurrence, const DateTime& newStart,
                              bool newAllDay, const WorkStateLookup& workState) {
  const EventRecurrence oldRule = *master.recurrence;
  const DateTime cutDay = DateTime::local(occurrence.year(), occurrence.month(), occurrence.day());
  auto following = CalendarItem::shiftExDatesForRecurrenceSplit(master.exDates, oldRule.frequency(),
                                                                oldRule.interval(), newStart, occurrence, cutDay);
  logLine(QStringLiteral("newExDates: ") + exDatesLogText(following));
  if (following) {
    if (!newAllDay)
      for (DateTime& d : *following) d = d.withTime(newStart.hour(), newStart.minute(), newStart.second());
    if (following->isEmpty()) following.reset();
  }
  if (!oldRule.count() || !master.start) {
    // Through the calendar day before the cut (a date-only end), not 24 h
    // before it: next to a clock change those differ by an hour.
    EventRecurrence::Changes endsTheDayBefore;
    endsTheDayBefore.until = cutDay.addDays(-1);
    return {master.withShownListedDates(oldRule.copyWith(endsTheDayBefore), cutDay), std::nullopt, std::move(following)};
  }
  const DateTime s0 = *master.start;
  const QList<DateTime> before = master.generateOccurrencesSafely(occurrence.addMicros(-1), s0, workState);
  int kept = master.matchesRecurrenceDateFilter(s0, true, workState) ? 1 : 0;
  for (const DateTime& o : before)
    if (o.isBefore(occurrence) && !isSameDay(o, occurrence)) ++kept;
  return {master.withShownListedDates(withEnd(oldRule, kept, std::nullopt), cutDay), *oldRule.count() - kept,
          std::move(following)};
}

Cut cutBefore(CalendarItem& master, const DateTime& occurrence, const DateTime& newStart, bool newAllDay,
              const WorkStateLookup& workState) {
  SeriesSplit split = splitSeriesBefore(master, occurrence, newStart, newAllDay, workState);
  master.recurrence = split.before;
  return {split.remainingCount, std::move(split.followingExDates)};
}

EventRecurrence followingRule(const EventRecurrence& seriesRule, const EventRecurrence& rule, const Cut& cut) {
  if (cut.remainingCount && rule.count() == seriesRule.count() && !rule.until())
    return withEnd(rule, cut.remainingCount, std::nullopt);
  return rule;
}

void endBefore(CalendarItem& master, const DateTime& date, const WorkStateLookup& workState) {
  if (!master.recurrence) return;
  // Ends as a split does: a counted series keeps the occurrences before.
  const DateTime occurrence = occurrenceOn(master, date);
  (void)cutBefore(master, occurrence, occurrence, master.allDay, workState);
}

void dropOccurrences(CalendarItem& master, SeriesScope scope, const DateTime& date, const WorkStateLookup& workState) {
  if (!master.recurrence) return;
  if (detachesOccurrence(scope)) return excludeDay(master, date);
  if (cutsSeries(scope)) endBefore(master, date, workState);
}

void shiftWholeSeries(CalendarItem& series, const DateTime& from, const CalendarItem& moved) {
  if (!series.start || !moved.start) return;
  const DateTime oldStart = *series.start;
  const DateTime newStart = Utils::moveByWallClock(oldStart, from, *moved.start);
  // The series' first occurrence as long as the moved one (the same value
  // when the series' first entry itself moved); one moved without an end
  // leaves the series its own length.
  if (moved.end)
    series.end = newStart == *moved.start ? moved.end : moved.endForOccurrence(newStart);
  else if (series.end)
    series.end = Utils::moveByWallClock(*series.end, oldStart, newStart);
  series.start = newStart;
  if (series.exDates && newStart != oldStart)
    for (DateTime& d : *series.exDates) d = Utils::moveByWallClock(d, oldStart, newStart);
  if (moved.allDay != series.allDay) {
    // Dropped on the all-day row (or off it): the series takes the kind and its zones.
    series.allDay = moved.allDay;
    series.startTimezone = moved.startTimezone;
    series.startTimezoneDefinition = moved.startTimezoneDefinition;
    series.endTimezone = moved.endTimezone;
    series.endTimezoneDefinition = moved.endTimezoneDefinition;
  }
  series.specialData = CalendarItem::reanchorLunarSpecialData(series.specialData, series.start, series.end);
  if (series.recurrence)
    series.recurrence = reanchorRecurrenceToStartWithSpecialData(*series.recurrence, newStart, series.specialData);
}

void shiftWholeSeries(TodoItem& series, const DateTime& from, const CalendarItem& moved) {
  const std::optional<DateTime> oldStart = series.start;
  shiftWholeSeries(static_cast<CalendarItem&>(series), from, moved);
  if (oldStart && series.start && series.repeatOffsetDate)
    series.repeatOffsetDate = Utils::moveByWallClock(*series.repeatOffsetDate, *oldStart, *series.start);
}

std::shared_ptr<CalendarEvent> freshEventFrom(const CalendarEvent& o, const DateTime& start,
                                              const std::optional<DateTime>& end) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = newItemId();
  e->categoryId = o.categoryId;
  e->title = o.title;
  e->description = o.description;
  e->location = o.location;
  e->startTimezone = o.startTimezone;
  e->startTimezoneDefinition = o.startTimezoneDefinition;
  e->endTimezone = o.endTimezone;
  e->endTimezoneDefinition = o.endTimezoneDefinition;
  e->allDay = o.allDay;
  e->reminders = o.reminders;
  e->color = o.color;
  e->start = start;
  e->end = end;
  e->specialData = CalendarItem::reanchorLunarSpecialData(o.specialData, start, end);
  return e;
}

TodoItem freshTodoFrom(const TodoItem& o) {
  TodoItem t = o.copyWith({.id = newItemId()});
  t.remoteId.clear();
  t.repeatOffsetDate.reset();
  return t;
}

void applySingle(EventManager& store, const CalendarEvent& master, const DateTime& date,
                 std::shared_ptr<CalendarEvent> replacement, WriteOptions o, Done done) {
  auto m = std::make_shared<CalendarEvent>(master);
  excludeDay(*m, date);
  if (replacement->categoryId == master.categoryId && o.syncNewPart) {
    const DateTime original = occurrenceOn(master, date);
    const QString recurrenceId = recurrenceIdText(master, original);
    if (const std::optional<QString> remoteId = store.seriesExceptionRemoteId(master, recurrenceId)) {
      // The server keeps the occurrence as the series' own exception, inside
      // the series' resource under its UID: the series leaves the day out
      // here, as a pulled series with an exception does, and is not sent for it.
      replacement->remoteId = *remoteId;
      replacement->setIcsUid(master.icsUid());
      replacement->setRecurrenceId(recurrenceId);
      replacement->setRecurrenceIdDate(original);
      replacement->setEtag(master.etag());
      return store.saveEventsTogether({replacement}, {m}, {.syncAdded = true, .syncUpdated = false}, std::move(done));
    }
  }
  if (o.link && store.ensureLocalSeriesIdentity(*m)) {
    // The replacement is the series' exception on that day (found again
    // when the series changes calendar).
    const DateTime excluded = occurrenceOn(*m, date);
    replacement->setIcsUid(m->icsUid() + QStringLiteral("_EXCLUDE_DATE_") + eightDigits(excluded));
    replacement->setRecurrenceId(o.link->isoRecurrenceId ? isoDate(excluded) : eightDigits(excluded));
    replacement->setRecurrenceIdDate(o.link->recurrenceIdDate.value_or(excluded));
  }
  store.saveEventsTogether({replacement}, {m}, {.syncAdded = o.syncNewPart, .syncUpdated = o.syncSeries},
                           std::move(done));
}

void applyFollowing(EventManager& store, const CalendarEvent& master, const DateTime& occurrence,
                    std::shared_ptr<CalendarEvent> next, WriteOptions o, Done done) {
  auto cut = std::make_shared<CalendarEvent>(master);
  const Cut c = cutBefore(*cut, occurrence, next->start.value_or(occurrence), next->allDay, store.workStateLookup());
  const EventManager::TogetherOptions together{.syncAdded = o.syncNewPart, .syncUpdated = o.syncSeries};
  if (c.nothingFollows()) return store.saveEventsTogether({}, {cut}, together, std::move(done));
  if (next->recurrence && master.recurrence) next->recurrence = followingRule(*master.recurrence, *next->recurrence, c);
  next->exDates = c.followingExDates;
  store.saveEventsTogether({next}, {cut}, together, std::move(done));
}

void applyAll(EventManager& store, std::shared_ptr<CalendarEvent> master, Done done) {
  store.saveEventsTogether({}, {std::move(master)}, {}, std::move(done));
}

void deleteOccurrences(EventManager& store, const QString& masterId, SeriesScope scope, const DateTime& date,
                       Done done) {
  if (changesWholeSeries(scope)) return store.deleteEvent(masterId, std::move(done));
  const EventPtr stored = store.storedEvent(masterId);
  if (!stored || !stored->recurrence) {
    if (done) done({});
    return;
  }
  auto m = std::make_shared<CalendarEvent>(*stored);
  dropOccurrences(*m, scope, date, store.workStateLookup());
  store.saveEventsTogether({}, {m}, {}, std::move(done));
}

void applySingle(CalendarTodoStore& todos, const TodoItem& master, const DateTime& date, TodoItem replacement, Done done) {
  TodoItem m = master;
  excludeDay(m, date);
  replacement.recurrence.reset();
  replacement.exDates.reset();
  todos.splitTodoSeries(m, replacement, m.tagIds, std::move(done));
}

void applyFollowing(CalendarTodoStore& todos, const TodoItem& master, const DateTime& occurrence, TodoItem next, Done done) {
  TodoItem cut = master;
  const Cut c = cutBefore(cut, occurrence, next.start.value_or(midnightOf(occurrence)), next.allDay,
                          todos.seriesContext().workState);
  if (c.nothingFollows()) return todos.updateTodo(cut, std::move(done));
  if (next.start) {
    if (next.recurrence && master.recurrence) next.recurrence = followingRule(*master.recurrence, *next.recurrence, c);
    next.exDates = c.followingExDates;
    next.updateCachedFields();
  }
  todos.splitTodoSeries(cut, next, master.tagIds, std::move(done));
}

}  // namespace SeriesChanges
