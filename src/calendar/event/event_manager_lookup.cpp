// Turning derived ids back into items, and the category spotlight.

#include "calendar/event/event_manager.h"
#include "utils/utils_wall_clock.h"

namespace {
bool isEmptyZone(const std::optional<QString>& s) { return !s || s->isEmpty(); }
QString zoneText(const std::optional<QString>& v) { return v.value_or(QString()); }
}  // namespace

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
  clearDayCache();
  refreshAll();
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
