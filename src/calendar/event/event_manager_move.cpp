// Dragging an occurrence of a repeating event: this one, this and the
// following ones, or the whole series.

#include "calendar/event/event_manager.h"
#include "calendar/event/optional_zone.h"
#include "calendar/event/recurrence_anchor.h"
#include "utils/log.h"
#include "utils/utils_wall_clock.h"

#include <QUuid>

namespace {


QString eightDigits(const DateTime& d) {
  return QStringLiteral("%1%2%3")
      .arg(d.year(), 4, 10, QChar(u'0'))
      .arg(d.month(), 2, 10, QChar(u'0'))
      .arg(d.day(), 2, 10, QChar(u'0'));
}


}  // namespace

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
  if (!event.icsUid.isEmpty()) return true;
  const bool hasExDates = event.exDates && !event.exDates->isEmpty();
  event.icsUid = hasExDates ? QStringLiteral("ov-unlinked-series-") + event.id : event.id;
  return true;
}

void EventManager::moveLocalSeriesExceptions(const CalendarEvent& event, const QString& newCategoryId) {
  if (event.categoryId == newCategoryId || event.icsUid.isEmpty()) return;
  auto calendars = ports().calendars;
  if (!calendars) return;
  const auto from = calendars->getCategory(event.categoryId);
  const auto to = calendars->getCategory(newCategoryId);
  if (!from || !to || from->accountType != QLatin1String("local") || to->accountType != QLatin1String("local")) return;
  const QString prefix = event.icsUid + QStringLiteral("_EXCLUDE_DATE_");
  for (const EventPtr& other : getEventsByCategoryId(event.categoryId)) {
    if (other->id == event.id) continue;
    if (other->icsUid != event.icsUid && !other->icsUid.startsWith(prefix)) continue;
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
  if (!item || item->anniversaryDays) return finish(false);
  const SeriesInstance series = parseSeriesInstance(*item);
  const EventPtr master = series.master ? _eventsById.value(series.master->id) : nullptr;
  if (!master) return finish(false);
  const std::optional<EventRecurrence> rule = item->recurrence ? item->recurrence : master->recurrence;
  if (!rule || !master->start) return finish(false);

  // The occurrence before the move, as the series' wall clock and as local display time.
  const auto z = master->startTimezone;
  const auto zDef = master->timezoneDefinitionFor(z);
  const auto z2 = isEmptyZone(master->endTimezone) ? z : master->endTimezone;
  const auto z2Def = master->timezoneDefinitionFor(z2);
  DateTime wall = isEmptyZone(z) ? *master->start : Utils::toTimezoneWallClock(*master->start, zoneText(z), zoneText(zDef));
  const std::optional<DateTime> r = series.isInstance ? series.date : std::nullopt;
  if (r) wall = DateTime::local(r->year(), r->month(), r->day(), wall.hour(), wall.minute(), wall.second());
  const DateTime wall2 = master->endForOccurrence(wall).value_or(wall);
  auto toDisplay = [&](const DateTime& v, const std::optional<QString>& zone, const std::optional<QString>& def) {
    if (master->allDay) return Utils::normalizeAllDayDate(v, zoneText(zone));
    return Utils::toLocalWithTimezone(_engine, v, zoneText(zone), zoneText(def));
  };
  const DateTime oldLocal = toDisplay(wall, z, zDef);
  const DateTime oldLocal2 = toDisplay(wall2, z2, z2Def);

  if (!item->allDay && !isEmptyZone(item->startTimezone)) {
    newStart = Utils::localDisplayToTimezoneWallClock(_engine, newStart, zoneText(item->startTimezone),
                                                      zoneText(item->timezoneDefinitionFor(item->startTimezone)));
    const auto endZone = isEmptyZone(item->endTimezone) ? item->startTimezone : item->endTimezone;
    newEnd = Utils::localDisplayToTimezoneWallClock(_engine, newEnd, zoneText(endZone),
                                                    zoneText(item->timezoneDefinitionFor(endZone)));
  }

  QPointer<EventManager> self(this);
  askScope([this, self, item, master, rule, series, r, wall, wall2, oldLocal, oldLocal2, newStart, newEnd,
            finish](std::optional<QString> scope) {
    if (!self) return;
    if (!scope) return finish(false);
    if (*scope == QLatin1String("single")) {
      if (!r) return finish(true);
      const bool local = ensureLocalSeriesIdentity(*master);
      // The excluded date is the series' own wall clock of the occurrence: the
      // clock the range query compares excluded dates with.
      QList<DateTime> exDates = master->exDates.value_or(QList<DateTime>{});
      bool present = false;
      for (const DateTime& ex : exDates) present = present || isSameDay(ex, wall);
      if (!present) exDates << wall;
      master->exDates = exDates;
      auto copy = std::make_shared<CalendarEvent>(*item);
      copy->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      copy->remoteId.clear();
      copy->etag.clear();
      copy->icsUid.clear();
      copy->start = newStart;
      copy->end = newEnd;
      copy->recurrence.reset();
      copy->exDates.reset();
      if (local) {
        copy->icsUid = master->icsUid + QStringLiteral("_EXCLUDE_DATE_") + eightDigits(wall);
        copy->recurrenceId = eightDigits(wall);
        copy->recurrenceIdDate = oldLocal;
      }
      // The moved occurrence and the series' exclusion land together.
      saveEventsTogether({copy}, {master});
      refreshMultipleRanges({DateRange{oldLocal, oldLocal2}, DateRange{newStart, newEnd}});
      return finish(true);
    }
    if (*scope == QLatin1String("future") && series.isInstance) {
      if (!r || !master->recurrence) return finish(true);
      // A series limited by a count keeps its total: the old part keeps the
      // occurrences before the cut, the new part the rest.
      const SeriesSplit split = splitSeriesBefore(*master, wall, newStart, item->allDay);
      const EventRecurrence cutRule = split.before;
      const std::optional<int> newCount = split.remainingCount;
      auto cut = std::make_shared<CalendarEvent>(*master);
      cut->recurrence = cutRule;
      QStringList texts;
      for (const DateTime& d : split.followingExDates.value_or(QList<DateTime>{})) texts << d.toIso8601();
      logLine(QStringLiteral("newExDates: [") + texts.join(QStringLiteral(", ")) + u']');
      EventRecurrence newRule = reanchorRecurrenceToStartWithSpecialData(*rule, newStart, item->specialData);
      if (newCount) newRule = withEnd(newRule, newCount, std::nullopt);
      // An occurrence past the end of a counted series has no following
      // part: the series keeps its count.
      if (newCount && *newCount <= 0) {
        updateEvent(cut);
        refreshAll();
        return finish(true);
      }
      auto next = std::make_shared<CalendarEvent>(*item);
      next->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      next->start = newStart;
      next->end = newEnd;
      next->recurrence = newRule;
      next->specialData = CalendarItem::reanchorLunarSpecialData(item->specialData, newStart, newEnd);
      next->exDates = split.followingExDates;
      next->remoteId.clear();
      next->etag.clear();
      next->icsUid.clear();
      saveEventsTogether({next}, {cut});
      refreshAll();
      return finish(true);
    }
    if (*scope == QLatin1String("all") || *scope == QLatin1String("future")) {
      const DateTime s0 = *master->start;
      DateTime ns = newStart, ne = newEnd;
      if (series.isInstance) {
        // The series moves as the occurrence did, on the clock of its own
        // zone: the device zone's clock changes must not bend the step.
        ns = Utils::moveByWallClock(s0, wall, newStart);
        ne = Utils::moveByWallClock(ns, newStart, newEnd);
      }
      if (master->exDates) {
        QList<DateTime> moved;
        for (const DateTime& d : *master->exDates) moved << Utils::moveByWallClock(d, s0, ns);
        master->exDates = moved;
      }
      master->start = ns;
      master->end = ne;
      master->specialData = CalendarItem::reanchorLunarSpecialData(master->specialData, ns, ne);
      if (master->recurrence)
        master->recurrence = reanchorRecurrenceToStartWithSpecialData(*master->recurrence, ns, master->specialData);
      updateEvent(master);
      refreshAll();
      return finish(true);
    }
    finish(false);
  });
}
