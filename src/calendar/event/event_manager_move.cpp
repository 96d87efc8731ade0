// Dragging an occurrence of a repeating event: this one, this and the
// following ones, or the whole series.

#include "calendar/event/event_manager.h"
#include "calendar/event/optional_zone.h"
#include "calendar/event/recurrence_anchor.h"
#include "calendar/event/series_changes.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"

#include <QUuid>

bool EventManager::shouldHandleRecurrenceEventMove(const CalendarItem& item) {
  return item.recurrence.has_value() || item.isSeriesInstance();
}

bool EventManager::ensureLocalSeriesIdentity(CalendarEvent& event) const {
  auto calendars = ports().calendars;
  const auto category = calendars ? calendars->getCategory(event.categoryId) : std::nullopt;
  if (!category || category->accountType != QLatin1String("local")) return false;
  if (!event.icsUid().isEmpty()) return true;
  const bool hasExDates = event.exDates && !event.exDates->isEmpty();
  event.setIcsUid(hasExDates ? QStringLiteral("ov-unlinked-series-") + event.id : event.id);
  return true;
}

std::optional<QString> EventManager::seriesExceptionRemoteId(const CalendarEvent& series,
                                                            const QString& recurrenceId) const {
  auto calendars = ports().calendars;
  return calendars ? calendars->seriesExceptionRemoteId(series, recurrenceId) : std::nullopt;
}

void EventManager::moveLocalSeriesExceptions(const CalendarEvent& event, const QString& newCategoryId) {
  if (event.categoryId == newCategoryId || event.icsUid().isEmpty()) return;
  auto calendars = ports().calendars;
  if (!calendars) return;
  const auto from = calendars->getCategory(event.categoryId);
  const auto to = calendars->getCategory(newCategoryId);
  if (!from || !to || from->accountType != QLatin1String("local") || to->accountType != QLatin1String("local")) return;
  const QString prefix = event.icsUid() + QStringLiteral("_EXCLUDE_DATE_");
  for (const EventPtr& other : getEventsByCategoryId(event.categoryId)) {
    if (other->id == event.id) continue;
    if (other->icsUid() != event.icsUid() && !other->icsUid().startsWith(prefix)) continue;
    auto moved = std::make_shared<CalendarEvent>(*other);
    moved->categoryId = newCategoryId;
    updateEvent(moved);
  }
}

void EventManager::handleRecurrenceEventMove(const EventPtr& item, DateTime newStart, DateTime newEnd,
                                             const ScopeQuestion& askScope, std::function<void(bool)> done) {
  auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  if (!item || item->anniversaryDays()) return finish(false);
  const SeriesInstance series = parseSeriesInstance(*item);
  const EventPtr master = series.master ? _eventsById.value(series.master->id) : nullptr;
  if (!master) return finish(false);
  const std::optional<EventRecurrence> rule = item->recurrence ? item->recurrence : master->recurrence;
  if (!rule || !master->start) return finish(false);

  // The occurrence before the move, as the series' wall clock and as local display time.
  const auto z = master->startTimezone;
  const auto zDef = master->timezoneDefinitionFor(z);
  DateTime wall = isEmptyZone(z) ? *master->start : Utils::toTimezoneWallClock(*master->start, zoneText(z), zoneText(zDef));
  const std::optional<DateTime> r = series.isInstance ? series.date : std::nullopt;
  if (r) wall = DateTime::local(r->year(), r->month(), r->day(), wall.hour(), wall.minute(), wall.second());
  auto toDisplay = [&](const DateTime& v, const std::optional<QString>& zone, const std::optional<QString>& def) {
    if (master->allDay) return Utils::normalizeAllDayDate(v, zoneText(zone));
    return Utils::toLocalWithTimezone(_engine, v, zoneText(zone), zoneText(def));
  };
  const DateTime oldLocal = toDisplay(wall, z, zDef);

  if (!item->allDay && !isEmptyZone(item->startTimezone)) {
    newStart = Utils::localDisplayToTimezoneWallClock(_engine, newStart, zoneText(item->startTimezone),
                                                      zoneText(item->timezoneDefinitionFor(item->startTimezone)));
    const auto endZone = isEmptyZone(item->endTimezone) ? item->startTimezone : item->endTimezone;
    newEnd = Utils::localDisplayToTimezoneWallClock(_engine, newEnd, zoneText(endZone),
                                                    zoneText(item->timezoneDefinitionFor(endZone)));
  }

  QPointer<EventManager> self(this);
  SeriesChanges::askScope(askScope, series.isInstance, [this, self, item, master, rule, r, wall, oldLocal, newStart, newEnd,
                                                        finish](std::optional<SeriesScope> scope) {
    if (!self) return;
    if (!scope) return finish(false);
    if (SeriesChanges::detachesOccurrence(*scope)) {
      if (!r) return finish(true);
      auto copy = std::make_shared<CalendarEvent>(*item);
      copy->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      copy->remoteId.clear();
      copy->setEtag({});
      copy->setIcsUid({});
      copy->start = newStart;
      copy->end = newEnd;
      copy->recurrence.reset();
      copy->exDates.reset();
      SeriesChanges::applySingle(*this, *master, *r, copy,
                                 {.link = SeriesChanges::ExceptionLink{.recurrenceIdDate = oldLocal}});
      return finish(true);
    }
    if (SeriesChanges::cutsSeries(*scope)) {
      if (!r || !master->recurrence) return finish(true);
      auto next = std::make_shared<CalendarEvent>(*item);
      next->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      next->start = newStart;
      next->end = newEnd;
      next->recurrence = reanchorRecurrenceToStartWithSpecialData(*rule, newStart, item->specialData);
      next->specialData = CalendarItem::reanchorLunarSpecialData(item->specialData, newStart, newEnd);
      next->remoteId.clear();
      next->setEtag({});
      next->setIcsUid({});
      SeriesChanges::applyFollowing(*this, *master, wall, next, {});
      return finish(true);
    }
    // The series moves as the occurrence did, on the clock of its own
    // zone: the device zone's clock changes must not bend the step.
    auto moved = std::make_shared<CalendarEvent>(*master);
    CalendarEvent after = *item;
    after.start = newStart;
    after.end = newEnd;
    SeriesChanges::shiftWholeSeries(*moved, wall, after);
    SeriesChanges::applyAll(*this, moved);
    finish(true);
  });
}
