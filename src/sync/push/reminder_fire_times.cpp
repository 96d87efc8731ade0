#include "sync/push/reminder_fire_times.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "sync/transport/server_sync_client.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"

#include <algorithm>
#include <set>

namespace {

constexpr qint64 kFireDayMicros = 86'400'000'000LL;

// The engine's local zone: a plain value is read as its wall clock.
struct FireLocalZone {
  const TimeZoneRules* rules;
  explicit FireLocalZone(Engine& engine) : rules(engine.get<TimeZoneHelper>().localZone().get()) {}
  [[nodiscard]] qint64 instantMs(const DateTime& value) const {
    if (value.isUtc() || !rules) return value.millisecondsSinceEpoch();
    return value.wallClockToUtc(*rules).value_or(value.toUtc()).millisecondsSinceEpoch();
  }
  [[nodiscard]] int year(qint64 ms) const {
    const DateTime at = DateTime::fromMillis(ms, DateTimeKind::utc);
    return rules ? at.toWallClockIn(*rules).year() : at.toLocal().year();
  }
};

WorkStateLookup fireWorkState(Engine& engine) {
  CalendarManager& calendar = engine.get<CalendarManager>();
  return [&calendar](int y, int m, int d) { return calendar.getWorkState(y, m, d); };
}

// A plain value keeps the wall clock: "09:00 the day before" stays 09:00 on a
// day the clock changes; an instant moves by elapsed time.
DateTime fireShift(const DateTime& value, qint64 micros) {
  if (value.isUtc()) return value.addMicros(micros);
  return DateTime::fromWallMicros(value.wallMicros() + micros);
}

bool fireSameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

QString fireText(const std::optional<QString>& v) { return v.value_or(QString()); }

// The shift of a relative reminder's fire time from its occurrence's start.
std::optional<qint64> fireShiftOf(const EventReminder& reminder, const std::optional<Duration>& duration) {
  const qint64 offset = reminder.trigger.offset.count();
  switch (reminder.trigger.type) {
    case ReminderTriggerType::beforeStart: return -offset;
    case ReminderTriggerType::afterStart: return offset;
    case ReminderTriggerType::beforeEnd:
      if (!duration) return std::nullopt;
      return duration->count() - offset;
    case ReminderTriggerType::absoluteTime: break;
  }
  return std::nullopt;
}

// Steps of the event without its anniversary: one occurrence set, every
// relative reminder of each, the absolute ones once.
QList<qint64> plainEventFireTimes(Engine& engine, const CalendarEvent& event, const DateTime& clock) {
  if (!event.reminders || event.reminders->isEmpty()) return {};
  const ReminderWindow window = ReminderWindow::around(clock);
  const FireLocalZone local(engine);
  const QString zone = fireText(event.startTimezone);
  const QString definition = fireText(event.startTimezoneDefinition);
  std::set<qint64> out;

  struct Span {
    qint64 from, to;  // occurrence starts, microseconds since the epoch
  };
  QList<const EventReminder*> relative;
  QList<Span> spans;
  const std::optional<Duration> duration = event.recurrenceDuration();
  for (const EventReminder& reminder : *event.reminders) {
    if (reminder.trigger.type == ReminderTriggerType::absoluteTime) {
      if (!reminder.trigger.absoluteTime) continue;
      const qint64 at = local.instantMs(*reminder.trigger.absoluteTime);
      if (window.contains(at)) out.insert(at);
      continue;
    }
    const auto shift = fireShiftOf(reminder, duration);
    if (!shift) continue;
    relative << &reminder;
    spans << Span{window.startMs * 1000 - *shift, window.endMs * 1000 - *shift};
  }
  if (relative.isEmpty() || !event.start) return {out.begin(), out.end()};

  const WorkStateLookup workState = fireWorkState(engine);
  const DateTime first = Utils::toTimezoneWallClock(*event.start, zone, definition);
  QList<DateTime> excludedDays;
  if (event.exDates)
    for (const DateTime& ex : *event.exDates) excludedDays << Utils::toTimezoneWallClock(ex, zone, definition);
  // The series walks from the start as the occurrences show it.
  std::optional<CalendarEvent> moved;
  if (first != *event.start) {
    moved = event;
    moved->start = first;
  }
  const CalendarEvent& series = moved ? *moved : event;
  const auto excluded = [&](const DateTime& day) {
    if (!series.matchesRecurrenceDateFilter(day, true, workState)) return true;
    return std::any_of(excludedDays.begin(), excludedDays.end(),
                       [&day](const DateTime& ex) { return fireSameDay(ex, day); });
  };
  QList<DateTime> occurrences;
  if (!excluded(first)) occurrences << first;

  if (event.recurrence) {
    // Only the days that can fire inside the window, each stretch once.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    QList<Span> merged;
    for (const Span& s : std::as_const(spans)) {
      if (!merged.isEmpty() && s.from <= merged.last().to) merged.last().to = std::max(merged.last().to, s.to);
      else merged << s;
    }
    for (const Span& s : std::as_const(merged)) {
      const DateTime from = Utils::localDisplayToTimezoneWallClock(
          engine, DateTime::fromMicros(s.from - kFireDayMicros, DateTimeKind::utc), zone, definition);
      const DateTime to = Utils::localDisplayToTimezoneWallClock(
          engine, DateTime::fromMicros(s.to + kFireDayMicros, DateTimeKind::utc), zone, definition);
      for (const DateTime& occurrence : series.generateAllOccurrences(to, from, workState))
        if (!excluded(occurrence)) occurrences << occurrence;
    }
  }

  const bool zoned = !event.allDay && !event.isLunar();
  for (const DateTime& occurrence : std::as_const(occurrences)) {
    for (const EventReminder* reminder : std::as_const(relative)) {
      const auto fire = eventReminderFireTime(*reminder, occurrence, duration, event);
      if (!fire) continue;
      const DateTime shown = fire->isUtc() || !zoned ? *fire : Utils::toLocalWithTimezone(engine, *fire, zone, definition);
      const qint64 at = local.instantMs(shown);
      if (window.contains(at)) out.insert(at);
    }
  }
  return {out.begin(), out.end()};
}

}  // namespace

std::optional<DateTime> eventReminderFireTime(const EventReminder& reminder, const DateTime& start,
                                              const std::optional<Duration>& duration, const CalendarItem& item) {
  DateTime from = start;
  // Timed items of solar dates fire at an instant of their zone; all-day
  // items and lunar special days at the local clock.
  if (!item.allDay && !item.isLunar())
    from = Utils::toUtcWithTimezone(start, fireText(item.startTimezone), fireText(item.startTimezoneDefinition));
  const qint64 offset = reminder.trigger.offset.count();
  switch (reminder.trigger.type) {
    case ReminderTriggerType::beforeStart: return fireShift(from, -offset);
    case ReminderTriggerType::afterStart: return fireShift(from, offset);
    case ReminderTriggerType::beforeEnd:
      if (!duration) return std::nullopt;
      return fireShift(fireShift(from, duration->count()), -offset);
    case ReminderTriggerType::absoluteTime: return reminder.trigger.absoluteTime;
  }
  return std::nullopt;
}

QList<qint64> buildEventReminderUtcMs(Engine& engine, const CalendarEvent& event, const DateTime& clock) {
  if (const auto category = calendarCategoryInfo(engine, event.categoryId); category && !category->isEnabled)
    return {};
  if (event.hasAnniversaryReminders() || !event.annualAnniversaryEnabled()) {
    // The event and its milestones together, as its rows have them.
    QList<qint64> out;
    for (const Json& row : buildEventReminderItems(engine, event, clock)) out << row["trigger_time"].get<qint64>();
    return out;
  }
  return plainEventFireTimes(engine, event, clock);
}

QList<qint64> buildTodoReminderUtcMs(Engine& engine, const TodoItem& todo, const DateTime& clock) {
  if (todo.isCompleted || !todo.reminders || todo.reminders->isEmpty()) return {};
  const std::optional<DateTime> anchor =
      todo.recurrence ? std::optional<DateTime>(todo.cachedNextOccurrence) : std::optional<DateTime>(todo.start);
  if (!anchor) return {};
  if (!todo.matchesRecurrenceDateFilter(*anchor, true, fireWorkState(engine)) || todo.isExcludedDay(*anchor))
    return {};
  const ReminderWindow window = ReminderWindow::around(clock);
  const FireLocalZone local(engine);
  const bool zoned = !todo.allDay && !todo.isLunar();
  const std::optional<Duration> duration = todo.recurrenceDuration();
  std::set<qint64> out;
  for (const EventReminder& reminder : *todo.reminders) {
    const auto fire = eventReminderFireTime(reminder, *anchor, duration, todo);
    if (!fire) continue;
    // An absolute reminder keeps its stored clock as the local one.
    const bool asLocal = fire->isUtc() || !zoned || reminder.trigger.type == ReminderTriggerType::absoluteTime;
    const DateTime shown = asLocal ? *fire
                                   : Utils::toLocalWithTimezone(engine, *fire, fireText(todo.startTimezone),
                                                                fireText(todo.startTimezoneDefinition));
    const qint64 at = local.instantMs(shown);
    if (window.contains(at)) out.insert(at);
  }
  return {out.begin(), out.end()};
}

QString reminderDisplayTimezone(Engine& engine, const std::optional<QString>& zone) {
  const QString name = zone.value_or(QString()).trimmed();
  if (name.isEmpty()) return engine.get<TimeZoneHelper>().getReliableLocalTimezoneForReminder();
  return Utils::resolveIanaTimezone(name).value_or(name);
}

QString reminderDisplayTimezoneForTodo(Engine& engine, const TodoItem& todo) {
  return reminderDisplayTimezone(engine, todo.startTimezone);
}

QList<Json> buildEventReminderItems(Engine& engine, const CalendarEvent& event, const DateTime& clock) {
  QList<CalendarEvent> items;
  if (event.annualAnniversaryEnabled()) {
    // The event fires as a plain one; its milestones follow on their own.
    CalendarEvent plain = event;
    if (plain.specialData) plain.specialData->anniversary.reset();
    items << plain;
  }
  items << event.anniversaryMilestones(clock);

  const FireLocalZone local(engine);
  const Json source = engine.get<ServerSyncClient>().reminderSourceFields(event.remoteId, ServerDataType::event);
  const std::string desc = json::toStd(event.description.value_or(QString()));
  const std::string location = json::toStd(event.location ? *event.location : QString());
  QList<Json> rows;
  QHash<qint64, qsizetype> rowAt;
  for (const CalendarEvent& item : std::as_const(items)) {
    const bool milestone = item.isAnniversaryMilestone();
    const QString zone = reminderDisplayTimezone(engine, item.startTimezone);
    for (const qint64 at : buildEventReminderUtcMs(engine, item, clock)) {
      const QString title = milestone ? item.title : item.getDynamicTitle(local.year(at));
      if (const auto it = rowAt.constFind(at); it != rowAt.constEnd()) {
        Json& row = rows[*it];
        row["title"] = row["title"].get<std::string>() + " / " + json::toStd(title);
        continue;
      }
      Json row{{"client_id", json::toStd(event.id)}, {"item_type", "event"}};
      for (auto it = source.begin(); it != source.end(); ++it) row[it.key()] = it.value();
      row["title"] = json::toStd(title);
      row["desc"] = desc;
      row["location"] = location;
      row["timezone"] = json::toStd(zone);
      row["trigger_time"] = at;
      rowAt.insert(at, rows.size());
      rows << std::move(row);
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    return a["trigger_time"].get<qint64>() < b["trigger_time"].get<qint64>();
  });
  return rows;
}
