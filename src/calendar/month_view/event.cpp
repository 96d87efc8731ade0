#include "calendar/month_view/event.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_item.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/optional_zone.h"
#include "engine/engine.h"
#include "time/utils_wall_clock.h"

namespace {

// The fields' day as plain arithmetic on the wall clock (no date fields read):
// every sort of a range's items asks it of each item.
DateTime monthEventDayOf(const DateTime& t) { return t.plain().startOfDay(); }

qint64 monthEventDaysBetween(const DateTime& a, const DateTime& b) { return a.calendarDaysTo(b); }

bool monthEventIsVirtualCategory(const std::optional<QString>& id) {
  return id && (*id == QLatin1String("default_category_holiday") || *id == QLatin1String("default_category_solar_term") ||
                *id == QLatin1String("default_category_note") || *id == QLatin1String("default_category_record"));
}

}  // namespace

QString eventTypeText(EventType type) {
  return type == EventType::todo ? QStringLiteral("EventType.todo") : QStringLiteral("EventType.event");
}

Event Event::more(int hiddenCount, const DateTime& now) {
  Event e;
  e.title = QStringLiteral("  +") + QString::number(hiddenCount) + QStringLiteral("项");
  e.start = now;
  e.color = 0x00000000u;
  return e;
}

Event::OrderKey Event::orderKey() const {
  const DateTime day = monthEventDayOf(start);
  return OrderKey{day, end && end->isAfter(day.addDays(1))};
}

int Event::compare(const Event& a, const OrderKey& ka, const Event& b, const OrderKey& kb) {
  if (int c = ka.day.compare(kb.day); c != 0) return c;
  if (ka.reachesPastDay != kb.reachesPastDay) return ka.reachesPastDay ? -1 : 1;
  if (a.fullDay != b.fullDay) return a.fullDay ? -1 : 1;
  if (int c = a.start.compare(b.start); c != 0) return c;
  if (a.eventType != b.eventType) return int(a.eventType) < int(b.eventType) ? -1 : 1;
  return a.id.compare(b.id) < 0 ? -1 : (a.id == b.id ? 0 : 1);
}

int Event::compareTo(const Event& other) const { return compare(*this, orderKey(), other, other.orderKey()); }

int Event::getDurationInDays() const { return end ? int(monthEventDaysBetween(start, *end)) : 0; }

DateTime Event::getMonthViewVisibleEndDate() const { return getVisibleEndDateForMonthView(start, end, fullDay); }

int Event::getMonthViewDurationInDays() const { return getVisualDurationInDaysForMonthView(start, end, fullDay); }

bool Event::isDraggable(const std::function<bool(const QString&)>& categoryWritable) const {
  if (id.startsWith(QLatin1String("private_cycle:"))) return false;
  if (id.startsWith(QLatin1String("course_occurrence:"))) return false;
  if (monthEventIsVirtualCategory(categoryId)) return false;
  if (eventType == EventType::event && categoryWritable && !categoryWritable(categoryId.value_or(QString())))
    return false;
  return true;
}

bool hasExclusiveMidnightEnd(const DateTime& start, const std::optional<DateTime>& end, bool fullDay) {
  if (fullDay || !end) return false;
  if (end->hour() != 0 || end->minute() != 0 || end->second() != 0 || end->millisecond() != 0 || end->microsecond() != 0)
    return false;
  return monthEventDaysBetween(start, *end) > 0;
}

DateTime getVisibleEndDateForMonthView(const DateTime& start, const std::optional<DateTime>& end, bool fullDay) {
  const DateTime startDay = monthEventDayOf(start);
  if (!end) return startDay;
  if (hasExclusiveMidnightEnd(start, end, fullDay)) return monthEventDayOf(*end).addDays(-1);
  const qint64 days = monthEventDaysBetween(start, *end);
  if (!fullDay && days > 0 && end->isBefore(start.addHours(24))) return startDay;
  if (days < 0) return startDay;
  return monthEventDayOf(*end);
}

int getVisualDurationInDaysForMonthView(const DateTime& start, const std::optional<DateTime>& end, bool fullDay) {
  return int(monthEventDaysBetween(start, getVisibleEndDateForMonthView(start, end, fullDay)));
}

Event EventConverter::toEvent(const CalendarItem& item, const CategoryColor& categoryColor) {
  Event e;
  e.id = item.id;
  const DateTime start = item.start ? (item.start->isUtc() ? item.start->toLocal() : *item.start) : DateTime();
  e.title = item.getDynamicTitle(start.year());
  e.desc = item.description;
  e.location = item.location;
  e.fullDay = item.allDay;
  e.start = item.allDay ? monthEventDayOf(start) : start;
  if (item.end) e.end = item.end->isUtc() ? item.end->toLocal() : *item.end;
  std::optional<quint32> catColor;
  if (categoryColor && !item.categoryId.isEmpty()) catColor = categoryColor(item.categoryId);
  e.color = catColor ? catColor : std::optional<quint32>(item.color);
  e.eventType = dynamic_cast<const CalendarEvent*>(&item) ? EventType::event : EventType::todo;
  e.isCompleted = e.eventType == EventType::todo && item.isCompletedInstance(item.start);
  e.specialData = item.specialData;
  e.recurrence = item.recurrence;
  if (!item.categoryId.isEmpty()) e.categoryId = item.categoryId;
  return e;
}

namespace {

// A shown time in the stored value's form: its zone's wall clock, or the kind it had.
DateTime eventStoredTime(Engine& engine, const DateTime& shown, const std::optional<DateTime>& stored,
                         const std::optional<QString>& zone, const std::optional<QString>& definition) {
  if (isEmptyZone(zone)) return stored && stored->isUtc() ? shown.toUtc() : shown;
  return Utils::localDisplayToTimezoneWallClock(engine, shown, zoneText(zone), zoneText(definition));
}

}  // namespace

void EventConverter::applyDisplayTimes(Engine& engine, CalendarItemValues& stored, const Event& shown) {
  if (shown.fullDay) {
    stored.allDay = true;
    stored.start = monthEventDayOf(shown.start);
    stored.end = monthEventDayOf(shown.end.value_or(shown.start));
    stored.startTimezone.reset();
    stored.startTimezoneDefinition.reset();
    stored.endTimezone.reset();
    stored.endTimezoneDefinition.reset();
    return;
  }
  const bool wasAllDay = stored.allDay;
  stored.allDay = false;
  if (wasAllDay) {
    // A date has no zone to go back to: the times float in the device zone.
    stored.start = shown.start;
    stored.end = shown.end;
    return;
  }
  const auto startZone = stored.startTimezone;
  const auto startDefinition = stored.startTimezoneDefinition;
  const auto endZone = isEmptyZone(stored.endTimezone) ? stored.startTimezone : stored.endTimezone;
  const auto endDefinition = isEmptyZone(stored.endTimezone) ? stored.startTimezoneDefinition
                                                             : stored.endTimezoneDefinition;
  const auto oldStart = stored.start;
  const auto oldEnd = stored.end;
  stored.start = eventStoredTime(engine, shown.start, oldStart, startZone, startDefinition);
  if (shown.end) stored.end = eventStoredTime(engine, *shown.end, oldEnd ? oldEnd : oldStart, endZone, endDefinition);
  else stored.end.reset();
}

bool EventConverter::categoryWritable(Engine& engine, const QString& categoryId) {
  const auto category = calendarRegistry(engine).getCategory(categoryId);
  return !category || category->isWritable;
}

EventConverter::CategoryColor EventConverter::categoryColours(Engine& engine) {
  auto calendars = engine.get<EventStorePorts>().calendars;
  return [calendars](const QString& id) -> std::optional<quint32> {
    if (!calendars || id.isEmpty()) return std::nullopt;
    auto info = calendars->getCategory(id);
    return info ? info->color : std::nullopt;
  };
}
