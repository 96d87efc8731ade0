// Dragging an occurrence of a repeating event: this one, this and the
// following ones, or the whole series.

#include "calendar/event/event_manager.h"
#include "calendar/event/optional_zone.h"
#include "calendar/event/recurrence_anchor.h"
#include "calendar/event/series_changes.h"
#include "utils/log.h"
#include "time/utils_wall_clock.h"

#include <QDate>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

bool EventManager::shouldHandleRecurrenceEventMove(const CalendarItem& item) {
  return item.recurrence.has_value() || item.isSeriesInstance();
}

namespace {

// The UID of a series of the app's cloud, the same on every device.
QString cloudSeriesKey(const QString& remoteId) { return QStringLiteral("ov-cloud-series-") + remoteId; }

}  // namespace

bool EventManager::ensureLocalSeriesIdentity(CalendarEvent& event) const {
  auto calendars = ports().calendars;
  const auto category = calendars ? calendars->getCategory(event.categoryId) : std::nullopt;
  if (!category || category->accountType != QLatin1String("local")) return false;
  if (!event.icsUid().isEmpty()) return true;
  // Its local id is this device's alone: a series of the app's cloud goes by its row.
  if (!event.remoteId.isEmpty()) {
    event.setIcsUid(cloudSeriesKey(event.remoteId));
    return true;
  }
  const bool hasExDates = event.exDates && !event.exDates->isEmpty();
  event.setIcsUid(hasExDates ? QStringLiteral("ov-unlinked-series-") + event.id : event.id);
  return true;
}

QStringList EventManager::seriesExceptionKeys(const CalendarEvent& series) {
  QStringList keys;
  if (!series.icsUid().isEmpty()) keys << series.icsUid();
  if (!series.remoteId.isEmpty() && !keys.contains(cloudSeriesKey(series.remoteId))) keys << cloudSeriesKey(series.remoteId);
  return keys;
}

std::optional<EventManager::SeriesExceptionMark> EventManager::seriesExceptionMark(const CalendarEvent& event) {
  static const QRegularExpression mark(QStringLiteral("^(.+)_EXCLUDE_DATE_(\\d{4})(\\d{2})(\\d{2})$"));
  if (event.recurrence) return std::nullopt;
  const QString uid = event.icsUid();
  if (!uid.contains(QLatin1String("_EXCLUDE_DATE_"))) return std::nullopt;
  const QRegularExpressionMatch m = mark.match(uid);
  if (!m.hasMatch()) return std::nullopt;
  const int year = m.captured(2).toInt(), month = m.captured(3).toInt(), day = m.captured(4).toInt();
  if (!QDate::isValid(year, month, day)) return std::nullopt;
  return SeriesExceptionMark{m.captured(1), DateTime::local(year, month, day)};
}

EventPtr EventManager::seriesOfException(const CalendarEvent& exception) const {
  const std::optional<SeriesExceptionMark> mark = seriesExceptionMark(exception);
  if (!mark) return nullptr;
  for (const EventPtr& e : getEventsByCategoryId(exception.categoryId))
    if (e->recurrence && e->id != exception.id && seriesExceptionKeys(*e).contains(mark->key)) return e;
  return nullptr;
}

std::optional<CalendarEvent> EventManager::withOwnExceptionDaysLeftOut(const CalendarEvent& series) const {
  if (!series.recurrence) return std::nullopt;
  const QStringList keys = seriesExceptionKeys(series);
  if (keys.isEmpty()) return std::nullopt;
  CalendarEvent out = series;
  bool added = false;
  for (const EventPtr& e : getEventsByCategoryId(series.categoryId)) {
    const std::optional<SeriesExceptionMark> mark = e->id == series.id ? std::nullopt : seriesExceptionMark(*e);
    if (!mark || !keys.contains(mark->key)) continue;
    const QList<DateTime> days = out.exDates.value_or(QList<DateTime>{});
    if (std::any_of(days.cbegin(), days.cend(), [&](const DateTime& d) { return d.isSameDate(mark->day); })) continue;
    SeriesChanges::excludeDay(out, mark->day);
    added = true;
  }
  return added ? std::optional<CalendarEvent>(std::move(out)) : std::nullopt;
}

std::optional<QString> EventManager::seriesExceptionRemoteId(const CalendarEvent& series,
                                                            const QString& recurrenceId) const {
  auto calendars = ports().calendars;
  return calendars ? calendars->seriesExceptionRemoteId(series, recurrenceId) : std::nullopt;
}

void EventManager::moveLocalSeriesExceptions(const CalendarEvent& event, const QString& newCategoryId) {
  const QStringList keys = seriesExceptionKeys(event);
  if (event.categoryId == newCategoryId || keys.isEmpty()) return;
  auto calendars = ports().calendars;
  if (!calendars) return;
  const auto from = calendars->getCategory(event.categoryId);
  const auto to = calendars->getCategory(newCategoryId);
  if (!from || !to || from->accountType != QLatin1String("local") || to->accountType != QLatin1String("local")) return;
  for (const EventPtr& other : getEventsByCategoryId(event.categoryId)) {
    if (other->id == event.id) continue;
    const std::optional<SeriesExceptionMark> mark = seriesExceptionMark(*other);
    const bool sameUid = !event.icsUid().isEmpty() && other->icsUid() == event.icsUid();
    if (!sameUid && !(mark && keys.contains(mark->key))) continue;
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
