// Dragging an occurrence of a repeating event: this one, this and the
// following ones, or the whole series.

#include "calendar/event/event_manager.h"
#include "calendar/event/optional_zone.h"
#include "calendar/event/recurrence_anchor.h"
#include "calendar/event/series_changes.h"
#include "utils/log.h"
#include "utils/utils_wall_clock.h"

#include <QUuid>

EventRecurrence EventManager::withEnd(const EventRecurrence& rule, std::optional<int> count,
                                      std::optional<DateTime> until) {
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

EventRecurrence EventManager::normalizeRecurrenceForStartWithSpecialData(
    const EventRecurrence& rule, const DateTime& start, const std::optional<SpecialEventData>& data) const {
  const EventRecurrence filled = normalizeRecurrenceForStart(rule, start);
  if (!data || !data->isLunar) return filled;
  return reanchorRecurrenceToLunarStart(filled, start, lunarDayProvider);
}

EventManager::SeriesSplit EventManager::splitSeriesBefore(const CalendarItem& master, const DateTime& occurrence,
                                                          const DateTime& newStart, bool newAllDay) const {
  const EventRecurrence oldRule = *master.recurrence;
  const DateTime cutDay = DateTime::local(occurrence.year(), occurrence.month(), occurrence.day());
  auto following = CalendarItem::shiftExDatesForRecurrenceSplit(master.exDates, oldRule.frequency(),
                                                                oldRule.interval(), newStart, occurrence, cutDay);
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
  const QList<DateTime> before = master.generateOccurrencesSafely(occurrence.addMicros(-1), s0, workStateLookup());
  int kept = master.matchesRecurrenceDateFilter(s0, true, workStateLookup()) ? 1 : 0;
  for (const DateTime& o : before)
    if (o.isBefore(occurrence) && !isSameDay(o, occurrence)) ++kept;
  return {master.withShownListedDates(withEnd(oldRule, kept, std::nullopt), cutDay), *oldRule.count() - kept,
          std::move(following)};
}

bool EventManager::shouldHandleRecurrenceEventMove(const CalendarItem& item) {
  return item.recurrence.has_value() || item.isSeriesInstance();
}

EventRecurrence EventManager::reanchorRecurrenceToStartWithSpecialData(const EventRecurrence& rule,
                                                                       const DateTime& newStart,
                                                                       const std::optional<SpecialEventData>& data) const {
  if (!data || !data->isLunar) return reanchorRecurrenceToStart(rule, newStart);
  return reanchorRecurrenceToLunarStart(rule, newStart, lunarDayProvider);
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
  askScope([this, self, item, master, rule, series, r, wall, oldLocal, newStart, newEnd, finish](std::optional<SeriesScope> scope) {
    if (!self) return;
    if (!scope) return finish(false);
    if (*scope == SeriesScope::single) {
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
    if (*scope == SeriesScope::future && series.isInstance) {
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
    if (*scope == SeriesScope::all || *scope == SeriesScope::future) {
      auto moved = std::make_shared<CalendarEvent>(*master);
      const DateTime s0 = *moved->start;
      DateTime ns = newStart, ne = newEnd;
      if (series.isInstance) {
        // The series moves as the occurrence did, on the clock of its own
        // zone: the device zone's clock changes must not bend the step.
        ns = Utils::moveByWallClock(s0, wall, newStart);
        ne = Utils::moveByWallClock(ns, newStart, newEnd);
      }
      if (moved->exDates) {
        QList<DateTime> shifted;
        for (const DateTime& d : *moved->exDates) shifted << Utils::moveByWallClock(d, s0, ns);
        moved->exDates = shifted;
      }
      moved->start = ns;
      moved->end = ne;
      moved->specialData = CalendarItem::reanchorLunarSpecialData(moved->specialData, ns, ne);
      if (moved->recurrence)
        moved->recurrence = reanchorRecurrenceToStartWithSpecialData(*moved->recurrence, ns, moved->specialData);
      SeriesChanges::applyAll(*this, moved);
      return finish(true);
    }
    finish(false);
  });
}
