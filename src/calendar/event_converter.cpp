#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/optional_zone.h"
#include "calendar/month_view/event.h"
#include "engine/engine.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace event_converter_detail {

// The zones a view-model's times go back into (steps shared by events and to-dos).
struct BackZones {
  bool hasStartZone = false;
  bool hasEndZone = false;
  QString startZone;
  QString endZone;
};

BackZones backZonesOf(Engine& engine, const CalendarItem* stored) {
  BackZones z;
  z.hasStartZone = stored && !zoneText(stored->startTimezone).isEmpty();
  z.hasEndZone = stored && !zoneText(stored->endTimezone).isEmpty();
  z.startZone = z.hasStartZone ? zoneText(stored->startTimezone) : engine.get<TimeZoneHelper>().getLocalTimezone();
  z.endZone = z.hasEndZone ? zoneText(stored->endTimezone) : z.startZone;
  return z;
}

DateTime backStart(Engine& engine, const CalendarItem* stored, const BackZones& z, const Event& event) {
  if (!z.hasStartZone) return event.start;
  return Utils::localDisplayToTimezoneWallClock(engine, event.start, z.startZone,
                                                zoneText(stored->startTimezoneDefinition));
}

std::optional<DateTime> backEnd(Engine& engine, const CalendarItem* stored, const BackZones& z, const Event& event) {
  if (!event.end) return std::nullopt;
  if (!z.hasStartZone && !z.hasEndZone) return event.end;
  return Utils::localDisplayToTimezoneWallClock(engine, *event.end, z.endZone,
                                                zoneText(stored->timezoneDefinitionFor(z.endZone)));
}

void sortEvents(QList<Event>& events) {
  // Each entry's key is worked out once, and the sort moves positions, not entries.
  std::vector<std::pair<Event::OrderKey, qsizetype>> order;
  order.reserve(size_t(events.size()));
  for (qsizetype i = 0; i < events.size(); ++i) order.emplace_back(std::as_const(events)[i].orderKey(), i);
  const QList<Event>& all = events;
  std::stable_sort(order.begin(), order.end(), [&all](const auto& a, const auto& b) {
    return Event::compare(all[a.second], a.first, all[b.second], b.first) < 0;
  });
  // The entries then move into their places along the permutation's cycles,
  // within the list: a sorted second list would double its megabytes.
  std::vector<bool> placed(order.size(), false);
  for (size_t first = 0; first < order.size(); ++first) {
    if (placed[first]) continue;
    Event held = std::move(events[qsizetype(first)]);
    size_t at = first;
    while (true) {
      placed[at] = true;
      const auto from = size_t(order[at].second);
      if (from == first) break;
      events[qsizetype(at)] = std::move(events[qsizetype(from)]);
      at = from;
    }
    events[qsizetype(at)] = std::move(held);
  }
}

}  // namespace event_converter_detail

using namespace event_converter_detail;

Event EventConverter::toEvent(Engine& engine, const CalendarItem& item, bool convertTz) {
  return toEvent(engine, item, categoryColours(engine), convertTz);
}

Event EventConverter::toEvent(Engine& engine, const CalendarItem& item, const CategoryColor& categoryColor,
                              bool convertTz) {
  Event e;
  e.id = item.id;
  const QString startZone = zoneText(item.startTimezone);
  const QString endZone = zoneText(item.endTimezone).isEmpty() ? startZone : zoneText(item.endTimezone);
  std::optional<DateTime> start = item.start;
  std::optional<DateTime> end = item.end;
  if (!item.allDay) {
    if (convertTz) {
      if (start) start = Utils::toLocalWithTimezone(engine, *start, startZone, zoneText(item.timezoneDefinitionFor(startZone)));
      if (end) end = Utils::toLocalWithTimezone(engine, *end, endZone, zoneText(item.effectiveEndTimezoneDefinition()));
    }
    // A zoneless instant is shown on the local wall clock.
    if (start && start->isUtc()) start = start->toLocal();
    if (end && end->isUtc()) end = end->toLocal();
  } else {
    if (start) start = Utils::normalizeAllDayDate(*start, startZone);
    if (end) end = Utils::normalizeAllDayDate(*end, endZone);
  }
  const auto* event = dynamic_cast<const CalendarEvent*>(&item);
  e.eventType = event ? EventType::event : EventType::todo;
  e.isCompleted = !event && item.isCompletedInstance(item.start);
  const int titleYear = start ? start->year() : DateTime::now(engine.clock()).year();
  e.title = event && event->anniversaryDays() ? item.title : item.getDynamicTitle(titleYear);
  e.desc = item.description;
  e.location = item.location;
  e.fullDay = item.allDay;
  // Range queries return dated items only; an undated one shows at the epoch.
  e.start = start.value_or(DateTime());
  e.end = end;
  const auto catColor = categoryColor ? categoryColor(item.categoryId) : std::nullopt;
  e.color = catColor ? catColor : std::optional<quint32>(item.color);
  e.specialData = item.specialData;
  e.recurrence = item.recurrence;
  if (!item.categoryId.isEmpty()) e.categoryId = item.categoryId;
  return e;
}

std::shared_ptr<CalendarEvent> EventConverter::toCalendarEvent(Engine& engine, EventManager& manager,
                                                               const Event& event) {
  const EventPtr stored = manager.getEvent(event.id);
  const BackZones z = backZonesOf(engine, stored.get());
  const DateTime start = backStart(engine, stored.get(), z, event);
  const std::optional<DateTime> end = backEnd(engine, stored.get(), z, event);
  if (!stored) {
    auto fresh = std::make_shared<CalendarEvent>();
    fresh->id = event.id;
    fresh->title = event.title;
    fresh->start = start;
    fresh->end = end;
    fresh->allDay = event.fullDay;
    fresh->description = event.desc;
    fresh->location = event.location;
    fresh->recurrence = event.recurrence;
    fresh->specialData = event.specialData;
    fresh->color = event.color;
    fresh->categoryId = event.categoryId.value_or(QString());
    return fresh;
  }
  auto copy = std::make_shared<CalendarEvent>(*stored);
  copy->title = event.title;
  copy->allDay = event.fullDay;
  // The view-model carries the calendar's colour; the event keeps the one it
  // was stored with, so a move never saves a colour the user did not choose.
  copy->description = event.desc;
  copy->location = event.location;
  copy->start = start;
  copy->end = end;  // the zones stay the stored ones
  if (event.specialData) copy->specialData = event.specialData;
  if (event.recurrence) copy->recurrence = event.recurrence;
  return copy;
}

EventConverter::StoredTimes EventConverter::storedTimes(Engine& engine, const CalendarItem* stored,
                                                        const Event& event) {
  const BackZones z = backZonesOf(engine, stored);
  return {backStart(engine, stored, z, event), backEnd(engine, stored, z, event)};
}

void EventConverter::makeAllDayDatesPlain(CalendarItem& item, const Event& event) {
  if (!item.allDay) return;
  const QString startZone = zoneText(item.startTimezone);
  item.start = Utils::normalizeAllDayDate(event.start, startZone);
  if (event.end) {
    const QString endZone = zoneText(item.endTimezone).isEmpty() ? startZone : zoneText(item.endTimezone);
    item.end = Utils::normalizeAllDayDate(*event.end, endZone);
  }
}

std::shared_ptr<CalendarEvent> EventConverter::toEditableCalendarEvent(Engine& engine, EventManager& manager,
                                                                       const Event& event) {
  auto result = toCalendarEvent(engine, manager, event);
  makeAllDayDatesPlain(*result, event);
  return result;
}

QList<Event> EventConverter::fetchForDay(Engine& engine, EventManager& manager, const DateTime& day) {
  const DateTime midnight = DateTime::local(day.year(), day.month(), day.day());
  return fetchForRange(engine, manager, midnight, midnight);
}

QList<Event> EventConverter::fetchForRange(Engine& engine, EventManager& manager, const DateTime& from,
                                           const DateTime& to) {
  return fetchForRangeWithCallback(
      engine, [&manager](const DateTime& a, const DateTime& b) { return manager.getDisplayEventsInRange(a, b); }, from,
      to);
}

void EventConverter::sortInDisplayOrder(QList<Event>& events) { sortEvents(events); }

QList<Event> EventConverter::fetchForRangeWithCallback(Engine& engine, const ItemLoader& loader, const DateTime& from,
                                                       const DateTime& to) {
  QList<Event> out;
  if (!loader) return out;
  auto items = loader(from, to);
  out.reserve(items.size());
  // Each item is let go once converted: the occurrences of a window that no
  // cache holds are copies of their own, and their room serves what follows.
  for (auto& item : items) {
    if (item) out.append(toEvent(engine, *item));
    item.reset();
  }
  items = {};
  sortEvents(out);
  return out;
}
