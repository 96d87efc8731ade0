// Turning derived ids back into items, and the category spotlight.

#include "calendar/event/event_manager.h"
#include "calendar/event/optional_zone.h"

#include "calendar/built_in_calendar_sources.h"
#include "calendar/holiday/holiday_event_source.h"
#include "calendar/solar_term/solar_term_event_source.h"
#include "engine/engine.h"
#include "time/utils_wall_clock.h"

#include <QRegularExpression>

namespace {
}  // namespace

EventPtr EventManager::storedEvent(const QString& id) const { return _eventsById.value(id); }

QList<EventPtr> EventManager::getAllEvents() const { return _eventsById.values(); }

EventPtr EventManager::getEvent(const QString& id) const {
  if (EventPtr stored = _eventsById.value(id)) return stored;
  const QStringList parts = id.split(QStringLiteral("__"));
  if (parts.size() == 3 && parts[2].startsWith(QLatin1String("milestone_"))) {
    const EventPtr source = _eventsById.value(parts[0]);
    if (!source || !milestoneProvider) return nullptr;
    for (const ItemPtr& item : milestoneProvider(*source)) {
      if (item->id != id) continue;
      if (auto milestone = std::dynamic_pointer_cast<CalendarEvent>(item)) return milestone;
    }
    return nullptr;
  }
  if (parts.size() != 2) return nullptr;
  const auto date = DateTime::parseIso8601(parts[1]);
  const EventPtr master = _eventsById.value(parts[0]);
  if (!date || !master || !master->start) return nullptr;
  const DateTime wall = isEmptyZone(master->startTimezone)
                            ? *master->start
                            : Utils::toTimezoneWallClock(*master->start, zoneText(master->startTimezone),
                                                         zoneText(master->timezoneDefinitionFor(master->startTimezone)));
  const DateTime start = DateTime::local(date->year(), date->month(), date->day(), wall.hour(), wall.minute(),
                                         wall.second(), wall.millisecond(), wall.microsecond());
  const DateTime end = master->endForOccurrence(start).value_or(start);
  OccurrenceChanges changes;
  changes.id = id;
  changes.start = start;
  changes.end = end;
  changes.startTimezone = master->startTimezone;
  changes.endTimezone = master->endTimezone;
  auto copy = std::dynamic_pointer_cast<CalendarEvent>(master->copyItemWith(changes));
  if (!copy) return nullptr;
  copy->specialData = CalendarItem::reanchorLunarSpecialData(master->specialData, start, end);
  copy->recurrence.reset();
  return copy;
}

EventManager::SeriesInstance EventManager::parseSeriesInstance(const CalendarItem& item) const {
  SeriesInstance out;
  const int cut = item.id.indexOf(QLatin1String("__"));
  out.masterId = cut < 0 ? item.id : item.id.left(cut);
  out.isInstance = item.isSeriesInstance();
  if (out.isInstance) {
    out.date = DateTime::parseIso8601(item.id.mid(cut + 2));
  } else if (item.start) {
    if (item.allDay)
      out.date = Utils::normalizeAllDayDate(*item.start, zoneText(item.startTimezone));
    else if (!isEmptyZone(item.startTimezone))
      out.date = Utils::toTimezoneWallClock(*item.start, zoneText(item.startTimezone),
                                            zoneText(item.timezoneDefinitionFor(item.startTimezone)));
    else
      out.date = *item.start;
  }
  out.master = getEvent(out.masterId);
  return out;
}

// --- spotlight ---

void EventManager::setSpotlight(QSet<QString> ids) {
  _spotlightCategoryIds = std::move(ids);
  Q_EMIT spotlightChanged();
  queryInputsChanged();
}

void EventManager::ensureSpotlightCategoryVisible(const QString& id) {
  auto calendars = ports().calendars;
  const auto category = calendars ? calendars->getCategory(id) : std::nullopt;
  if (!category || category->isEnabled) return;
  if (!_spotlightEnabledCategoryIds.contains(id)) _spotlightEnabledCategoryIds << id;
  calendars->setCategoryEnabled(id, true);
}

void EventManager::restoreSpotlightCategoryIfNeeded(const QString& id) {
  if (!_spotlightEnabledCategoryIds.contains(id)) return;
  auto calendars = ports().calendars;
  const auto category = calendars ? calendars->getCategory(id) : std::nullopt;
  if (category && category->isEnabled) calendars->setCategoryEnabled(id, false);
  _spotlightEnabledCategoryIds.removeAll(id);
}

void EventManager::restoreTemporarilyEnabledSpotlightCategories() {
  auto calendars = ports().calendars;
  for (const QString& id : std::as_const(_spotlightEnabledCategoryIds)) {
    const auto category = calendars ? calendars->getCategory(id) : std::nullopt;
    if (category && category->isEnabled) calendars->setCategoryEnabled(id, false);
  }
  _spotlightEnabledCategoryIds.clear();
}

void EventManager::showOnlyCategory(const QString& categoryId) {
  restoreTemporarilyEnabledSpotlightCategories();
  ensureSpotlightCategoryVisible(categoryId);
  setSpotlight({categoryId});
}

void EventManager::addSpotlightCategory(const QString& categoryId) {
  if (_spotlightCategoryIds.isEmpty()) return showOnlyCategory(categoryId);
  ensureSpotlightCategoryVisible(categoryId);
  QSet<QString> ids = _spotlightCategoryIds;
  ids.insert(categoryId);
  setSpotlight(std::move(ids));
}

void EventManager::removeSpotlightCategory(const QString& categoryId) {
  if (!_spotlightCategoryIds.contains(categoryId)) return;
  restoreSpotlightCategoryIfNeeded(categoryId);
  QSet<QString> ids = _spotlightCategoryIds;
  ids.remove(categoryId);
  if (ids.isEmpty()) return clearSpotlight();
  setSpotlight(std::move(ids));
}

void EventManager::clearSpotlight() {
  if (_spotlightCategoryIds.isEmpty() && _spotlightEnabledCategoryIds.isEmpty()) return;
  restoreTemporarilyEnabledSpotlightCategories();
  setSpotlight({});
}

ItemPtr EventManager::withBuiltInReminders(const ItemPtr& item) const {
  if (!item->id.startsWith(QLatin1String("holiday_")) && !item->id.startsWith(QLatin1String("solar_term_")))
    return item;
  const auto reminders = ports().builtInReminders;
  const auto* event = dynamic_cast<const CalendarEvent*>(item.get());
  if (!reminders || !event) return item;
  const BuiltInEventReminderTarget target{item->categoryId, item->id, item->title};
  if (!reminders->isSupportedTarget(target)) return item;
  QList<EventReminder> list = reminders->remindersForTarget(target);
  if (list == item->reminders.value_or(QList<EventReminder>{})) return item;
  auto copy = std::make_shared<CalendarEvent>(*event);
  copy->reminders = std::move(list);
  return copy;
}

QList<EventPtr> EventManager::builtInEventsInRange(const DateTime& start, const DateTime& end) {
  QList<EventPtr> out;
  auto* sources = _engine.find<BuiltInCalendarSources>();
  if (!sources) return out;
  auto take = [&](const QList<ItemPtr>& items) {
    for (const ItemPtr& item : items)
      if (auto event = std::dynamic_pointer_cast<CalendarEvent>(withBuiltInReminders(item))) out << event;
  };
  take(sources->holidays().itemsInRange(start, end));
  take(sources->solarTerms().getSolarTermEventsInRange(start, end, false));
  return out;
}

EventPtr EventManager::getBuiltInEventById(const QString& id) {
  static const QRegularExpression holidayId(QStringLiteral("^holiday_\\d+_(\\d{4})$"));
  static const QRegularExpression solarTermId(QStringLiteral("^solar_term_(\\d{4})_.+$"));
  auto match = holidayId.match(id);
  if (!match.hasMatch()) match = solarTermId.match(id);
  if (!match.hasMatch()) return nullptr;
  const int year = match.captured(1).toInt();
  for (const EventPtr& event : builtInEventsInRange(DateTime::local(year, 1, 1), DateTime::local(year, 12, 31, 23, 59, 59)))
    if (event->id == id) return event;
  return nullptr;
}

QList<EventPtr> EventManager::getBuiltInReminderEventsInRange(const DateTime& start, const DateTime& end) {
  QList<EventPtr> out;
  for (const EventPtr& event : builtInEventsInRange(start, end))
    if (event->reminders && !event->reminders->isEmpty()) out << event;
  return out;
}
