#include "todo/todo_schedule_presentation.h"

#include "calendar/event/item_zones.h"
#include "engine/engine.h"

#include <algorithm>

namespace {

std::optional<DateTime> rawTodoScheduleDate(const TodoItem& todo) {
  if (todo.isCompleted && todo.repeatOffsetDate) return todo.repeatOffsetDate;
  return todo.recurrence ? todo.cachedNextOccurrence : todo.start;
}

DateTime todoLocalDate(Engine& engine, const TodoItem& todo, const DateTime& raw, const std::optional<QString>& zone) {
  if (todo.allDay) return Utils::normalizeAllDayDate(raw, itemzones::text(zone));
  return Utils::toLocalWithTimezone(engine, raw, itemzones::text(zone), itemzones::text(todo.timezoneDefinitionFor(zone)));
}

int todoSign(qint64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int todoDayNumber(const DateTime& v) { return v.year() * 10000 + v.month() * 100 + v.day(); }

DateTime todoLocalToday(const DateTime& now) { return (now.isUtc() ? now.toLocal() : now).startOfDay(); }

qint64 todoSeconds(const std::optional<DateTime>& v) { return v ? v->millisecondsSinceEpoch() / 1000 : 0; }

int compareTodoKeySchedules(const TodoSortKey& a, const TodoSortKey& b) {
  if (!a.schedule && !b.schedule) return 0;
  if (!a.schedule) return 1;
  if (!b.schedule) return -1;
  if (const int c = todoSign(qint64(a.scheduleDay) - b.scheduleDay)) return c;
  const bool ax = a.todo->allDay, ay = b.todo->allDay;
  if (ax && ay) return 0;
  if (ax != ay) return ax ? -1 : 1;
  return todoSign(a.scheduleMinute - b.scheduleMinute);
}

void setKeySchedule(TodoSortKey& k, std::optional<DateTime> schedule) {
  k.schedule = std::move(schedule);
  if (!k.schedule) return;
  k.scheduleDay = todoDayNumber(*k.schedule);
  k.scheduleMinute = k.schedule->hour() * 60 + k.schedule->minute();
}

int compareTodoCreated(const TodoSortKey& a, const TodoSortKey& b, bool compareId) {
  if (a.createdAtSeconds != b.createdAtSeconds) return a.createdAtSeconds > b.createdAtSeconds ? -1 : 1;
  if (a.remoteNumber != b.remoteNumber) return a.remoteNumber > b.remoteNumber ? -1 : 1;
  if (!compareId) return 0;
  return -todoSign(a.todo->id.compare(b.todo->id));
}

// A decision, or nullopt when both are open.
std::optional<int> compareTodoCompletion(const TodoSortKey& a, const TodoSortKey& b) {
  const bool ca = a.todo->isCompleted, cb = b.todo->isCompleted;
  if (ca != cb) return ca ? 1 : -1;
  if (!ca) return std::nullopt;
  if (a.completedAtSeconds != b.completedAtSeconds) return a.completedAtSeconds > b.completedAtSeconds ? -1 : 1;
  if (a.offsetDay != b.offsetDay) return a.offsetDay > b.offsetDay ? -1 : 1;
  if (const int c = compareTodoCreated(a, b, false)) return c;
  return todoSign(a.todo->id.compare(b.todo->id));
}

int compareTodoSteps(const TodoSortKey& a, const TodoSortKey& b, bool customSort, bool byPriority) {
  if (const auto c = compareTodoCompletion(a, b)) return *c;
  if (customSort && a.todo->order != b.todo->order) return a.todo->order < b.todo->order ? -1 : 1;
  const auto priority = [&] { return todoSign(int(b.todo->priority) - int(a.todo->priority)); };
  if (byPriority)
    if (const int c = priority()) return c;
  if (a.bucket != b.bucket) return a.bucket < b.bucket ? -1 : 1;
  if (a.hasRawSchedule && b.hasRawSchedule)
    if (const int c = compareTodoKeySchedules(a, b)) return c;
  if (a.todo->star != b.todo->star) return a.todo->star ? -1 : 1;
  if (!byPriority)
    if (const int c = priority()) return c;
  return compareTodoCreated(a, b, true);
}

}  // namespace

std::optional<DateTime> localTodoScheduleDate(Engine& engine, const TodoItem& todo,
                                              const std::optional<DateTime>& occurrence) {
  const auto raw = occurrence ? occurrence : rawTodoScheduleDate(todo);
  if (!raw) return std::nullopt;
  return todoLocalDate(engine, todo, *raw, todo.startTimezone);
}

TodoSortKey todoSortKey(Engine& engine, const TodoItem& todo) {
  TodoSortKey k;
  k.todo = &todo;
  const auto raw = rawTodoScheduleDate(todo);
  k.hasRawSchedule = raw.has_value();
  setKeySchedule(k, raw ? std::optional(todoLocalDate(engine, todo, *raw, todo.startTimezone)) : std::nullopt);
  if (!(todo.isCompleted && todo.repeatOffsetDate) && !raw) k.bucket = 1;
  else k.bucket = todo.cachedDaysFromNow > 30 ? 2 : 0;
  k.completedAtSeconds = todoSeconds(todo.completedAt);
  k.createdAtSeconds = todoSeconds(todo.createdAt);
  if (todo.repeatOffsetDate) k.offsetDay = todoDayNumber(*localTodoScheduleDate(engine, todo, todo.repeatOffsetDate));
  bool ok = false;
  const qint64 n = todo.remoteId.view().toLongLong(&ok);
  k.remoteNumber = ok && n >= 1 ? n : 0;
  return k;
}

int compareTodoSortKeysForDateGroup(const TodoSortKey& a, const TodoSortKey& b, bool customSortEnabled) {
  return compareTodoSteps(a, b, customSortEnabled, false);
}

int compareTodoSortKeysForPriorityGroup(const TodoSortKey& a, const TodoSortKey& b, bool customSortEnabled) {
  return compareTodoSteps(a, b, customSortEnabled, true);
}

qsizetype todoSortedPosition(Engine& engine, const QList<std::shared_ptr<TodoItem>>& sorted, const TodoItem& todo,
                             bool byPriority, bool customSortEnabled) {
  const TodoSortKey key = todoSortKey(engine, todo);
  const auto at = std::partition_point(sorted.begin(), sorted.end(), [&](const std::shared_ptr<TodoItem>& t) {
    return compareTodoSteps(todoSortKey(engine, *t), key, customSortEnabled, byPriority) < 0;
  });
  return at - sorted.begin();
}

int compareTodoSchedules(Engine& engine, const TodoItem& a, const TodoItem& b) {
  return compareTodoSchedules(a, localTodoScheduleDate(engine, a), b, localTodoScheduleDate(engine, b));
}

int compareTodoSchedules(const TodoItem& a, const std::optional<DateTime>& aSchedule, const TodoItem& b,
                         const std::optional<DateTime>& bSchedule) {
  TodoSortKey ka, kb;
  ka.todo = &a;
  kb.todo = &b;
  setKeySchedule(ka, aSchedule);
  setKeySchedule(kb, bSchedule);
  return compareTodoKeySchedules(ka, kb);
}

int compareTodosForDateGroup(Engine& engine, const TodoItem& a, const TodoItem& b, bool customSortEnabled) {
  return compareTodoSortKeysForDateGroup(todoSortKey(engine, a), todoSortKey(engine, b), customSortEnabled);
}

int compareTodosForPriorityGroup(Engine& engine, const TodoItem& a, const TodoItem& b, bool customSortEnabled) {
  return compareTodoSortKeysForPriorityGroup(todoSortKey(engine, a), todoSortKey(engine, b), customSortEnabled);
}

QString formatTodoScheduleLabel(Engine& engine, const TodoItem& todo, const DateTime& now,
                                const std::optional<DateTime>& occurrence, bool todayTimeOnly) {
  const auto date = localTodoScheduleDate(engine, todo, occurrence);
  if (!date) return {};
  const DateTime today = todoLocalToday(now);
  const qint64 d = today.calendarDaysTo(*date);
  QString day;
  switch (d) {
    case 0: day = QStringLiteral("今天"); break;
    case 1: day = QStringLiteral("明天"); break;
    case 2: day = QStringLiteral("后天"); break;
    case -1: day = QStringLiteral("昨天"); break;
    case -2: day = QStringLiteral("前天"); break;
    default:
      day = QString::number(date->month()) + QStringLiteral("月") + QString::number(date->day()) + QStringLiteral("日");
      if (date->year() != today.year()) day = QString::number(date->year()) + QStringLiteral("年") + day;
  }
  if (todo.allDay) return day;
  const QString time = QString::number(date->hour()).rightJustified(2, u'0') + u':' +
                       QString::number(date->minute()).rightJustified(2, u'0');
  if (todayTimeOnly && d == 0) return time;
  return day + u' ' + time;
}

TodoItem moveTodoToDateGroup(Engine& engine, const TodoItem& todo, const QString& groupTitle, const DateTime& now) {
  const TodoSeriesContext context{now, {}};
  if (groupTitle == QStringLiteral("未计划")) return todo.copyWith({.clearSchedule = true}, context);
  const int offset = groupTitle == QStringLiteral("过期") ? -1 : groupTitle == QStringLiteral("计划") ? 1 : 0;
  const auto schedule = localTodoScheduleDate(engine, todo);
  const DateTime day = todoLocalToday(now).addDays(offset);
  const DateTime newStart = day.withTime(schedule ? schedule->hour() : 0, schedule ? schedule->minute() : 0);
  std::optional<DateTime> newEnd;
  if (todo.end) {
    const std::optional<DateTime> localStart =
        todo.start ? std::optional(todoLocalDate(engine, todo, *todo.start, todo.startTimezone)) : schedule;
    if (localStart) {
      const DateTime localEnd = todoLocalDate(engine, todo, *todo.end, todo.effectiveEndTimezone());
      newEnd = newStart.addMicros(localEnd.wallMicros() - localStart->wallMicros());
    } else {
      newEnd = newStart;
    }
  }
  TodoItem moved = todo.copyWith({.start = newStart, .startTimezone = QString(), .endTimezone = QString()}, context);
  if (newEnd) moved.end = newEnd;
  return moved;
}
