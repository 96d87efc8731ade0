#include "calendar/event/series_changes.h"

#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "todo/todo_item.h"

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

Cut cutBefore(const EventManager& store, CalendarItem& master, const DateTime& occurrence, const DateTime& newStart,
              bool newAllDay) {
  EventManager::SeriesSplit split = store.splitSeriesBefore(master, occurrence, newStart, newAllDay);
  master.recurrence = split.before;
  return {split.remainingCount, std::move(split.followingExDates)};
}

EventRecurrence followingRule(const EventRecurrence& seriesRule, const EventRecurrence& rule, const Cut& cut) {
  if (cut.remainingCount && rule.count() == seriesRule.count() && !rule.until())
    return EventManager::withEnd(rule, cut.remainingCount, std::nullopt);
  return rule;
}

void dropOccurrences(const EventManager& store, CalendarItem& master, SeriesScope scope, const DateTime& date) {
  if (!master.recurrence) return;
  if (scope == SeriesScope::single) return excludeDay(master, date);
  if (scope == SeriesScope::future) {
    // Ends as a split does: a counted series keeps the occurrences before.
    const DateTime occurrence = occurrenceOn(master, date);
    (void)cutBefore(store, master, occurrence, occurrence, master.allDay);
  }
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
  const Cut c = cutBefore(store, *cut, occurrence, next->start.value_or(occurrence), next->allDay);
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
  if (scope == SeriesScope::all) return store.deleteEvent(masterId, std::move(done));
  const EventPtr stored = store.storedEvent(masterId);
  if (!stored || !stored->recurrence) {
    if (done) done({});
    return;
  }
  auto m = std::make_shared<CalendarEvent>(*stored);
  dropOccurrences(store, *m, scope, date);
  store.saveEventsTogether({}, {m}, {}, std::move(done));
}

}  // namespace SeriesChanges
