#include "calendar/series_entry_parts.h"

#include "calendar/event/calendar_event.h"
#include "todo/todo_item.h"

namespace SeriesEntryParts {

DateTime midnightOf(const DateTime& d) { return DateTime::local(d.year(), d.month(), d.day()); }

void excludeDay(CalendarItem& master, const DateTime& date) {
  QList<DateTime> exDates = master.exDates.value_or(QList<DateTime>{});
  for (const DateTime& ex : exDates)
    if (ex.isSameDate(date)) return;
  exDates << master.occurrenceStartForDate(midnightOf(date));
  master.exDates = exDates;
}

DateTime occurrenceOn(const CalendarItem& master, const DateTime& date) {
  if (master.allDay || !master.start) return midnightOf(date);
  return midnightOf(date).withTime(master.start->hour(), master.start->minute(), master.start->second());
}

std::optional<QList<DateTime>> exDatesForNewPart(const CalendarItem& master, const DateTime& newStart,
                                                 const DateTime& occurrence) {
  auto out = CalendarItem::shiftExDatesForRecurrenceSplit(master.exDates.value_or(QList<DateTime>{}),
                                                          master.recurrence->frequency(), master.recurrence->interval(),
                                                          newStart, occurrence, midnightOf(occurrence));
  if (!out) return std::nullopt;
  for (DateTime& d : *out)
    if (!master.allDay) d = d.withTime(newStart.hour(), newStart.minute(), newStart.second());
  if (out->isEmpty()) return std::nullopt;
  return out;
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

}  // namespace SeriesEntryParts
