// Figures of the sync push's pure work: the fire times of an event's
// reminders in the coming week (a ten-year daily series; a weekly one with
// twenty reminders), one event's flat record, and the list of done days of a
// ten-year daily to-do.
#include "calendar/event/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "engine/engine.h"
#include "sync/push/legacy_records.h"
#include "sync/push/reminder_fire_times.h"
#include "todo/todo_item.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct PushBenchWorld {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  PushBenchWorld() { engine.get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts()); }
};

EventReminder pushBenchBefore(int minutes) {
  return EventReminder(ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::beforeStart),
                       ReminderAction::notification);
}

// A series that began ten years before the clock.
CalendarEvent pushBenchSeries(FrequencyType frequency, int reminders) {
  CalendarEventFields f;
  f.id = QStringLiteral("bench");
  f.title = QStringLiteral("晨会");
  f.categoryId = QStringLiteral("default_category_none");
  f.start = DateTime::local(2016, 3, 1, 9, 0);
  f.end = DateTime::local(2016, 3, 1, 9, 30);
  f.startTimezone = QStringLiteral("Asia/Shanghai");
  f.endTimezone = QStringLiteral("Asia/Shanghai");
  f.recurrence = frequency == FrequencyType::weekly
                     ? EventRecurrence(frequency, {.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::we, Weekday::fr}})
                     : EventRecurrence(frequency);
  QList<EventReminder> list;
  for (int i = 0; i < reminders; ++i) list << pushBenchBefore(5 + 30 * i);
  f.reminders = list;
  f.exDates = QList<DateTime>{DateTime::local(2026, 3, 4, 9, 0)};
  return CalendarEvent(std::move(f));
}

const DateTime kPushBenchClock = DateTime::utc(2026, 3, 1, 0, 0);

void BM_FireTimesOfATenYearDailySeries(benchmark::State& state) {
  PushBenchWorld w;
  const CalendarEvent event = pushBenchSeries(FrequencyType::daily, 1);
  for (auto _ : state) benchmark::DoNotOptimize(buildEventReminderUtcMs(w.engine, event, kPushBenchClock));
}
BENCHMARK(BM_FireTimesOfATenYearDailySeries)->Unit(benchmark::kMicrosecond);

void BM_FireTimesOfAWeeklySeriesWithTwentyReminders(benchmark::State& state) {
  PushBenchWorld w;
  const CalendarEvent event = pushBenchSeries(FrequencyType::weekly, 20);
  for (auto _ : state) benchmark::DoNotOptimize(buildEventReminderUtcMs(w.engine, event, kPushBenchClock));
}
BENCHMARK(BM_FireTimesOfAWeeklySeriesWithTwentyReminders)->Unit(benchmark::kMicrosecond);

void BM_LegacyEventRecord(benchmark::State& state) {
  PushBenchWorld w;
  const CalendarEvent event = pushBenchSeries(FrequencyType::weekly, 3);
  for (auto _ : state) benchmark::DoNotOptimize(convertEventToLegacyFormat(w.engine, event));
}
BENCHMARK(BM_LegacyEventRecord)->Unit(benchmark::kMicrosecond);

void BM_CompletedListOfATenYearDailyTodo(benchmark::State& state) {
  PushBenchWorld w;
  TodoItemFields f;
  f.id = QStringLiteral("bench-todo");
  f.title = QStringLiteral("喝水");
  f.allDay = true;
  f.start = DateTime::local(2016, 3, 1);
  f.recurrence = EventRecurrence(FrequencyType::daily);
  f.repeatOffsetDate = DateTime::local(2026, 2, 28);
  const TodoItem todo(std::move(f));
  for (auto _ : state) benchmark::DoNotOptimize(convertTodoToLegacyFormat(w.engine, todo, nullptr));
}
BENCHMARK(BM_CompletedListOfATenYearDailyTodo)->Unit(benchmark::kMillisecond);

}  // namespace
