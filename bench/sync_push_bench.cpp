// Figures of the sync push: its pure work (the fire times of an event's
// reminders in the coming week for a ten-year daily series and a weekly one
// with twenty reminders, one event's flat record, the list of done days of a
// ten-year daily to-do) and the drain of 1,000 edited notes to the emulator
// of the sync service.
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "sync/push/legacy_records.h"
#include "sync/push/reminder_fire_times.h"
#include "sync_drain_world.h"
#include "wiring/calendar_accounts_install.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct PushBenchWorld {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  PushBenchWorld() {
    installCalendarAccountPorts(engine);
    engine.get<CalendarAccountManager>().setAccounts(CalendarAccountManager::builtInAccounts());
  }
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

// 1,000 edited notes drained through the sync queue to the emulator of the
// sync service on loopback TLS, one push each, every note then stored as
// synced. The notes reached the server before: each edit updates its row.
std::unique_ptr<SyncDrainWorld> noteDrainWorld() {
  auto w = std::make_unique<SyncDrainWorld>([](Engine& engine, std::function<void()> loaded) {
    engine.get<NoteManager>().init([&engine, loaded](const QString&) {
      engine.get<NoteGroupManager>().init([loaded](const QString&) { loaded(); });
    });
  });
  // The note-group keys of a note push's reply list every note of the
  // account: the reply would grow with each push, which measures the
  // emulator, not the queue.
  w->server.noteGroupProtocol = false;
  return w;
}

void BM_Drain1000NoteEdits(benchmark::State& state) {
  qsizetype requests = 0;
  int unsynced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = noteDrainWorld();
    QList<NoteItem> input;
    for (int i = 0; i < 1000; ++i) {
      const QString title = QStringLiteral("周会纪要 ") + QString::number(i);
      NoteItem n(QStringLiteral("<p>") + title + QStringLiteral("</p>"), title, DateTime::local(2026, 5, 1));
      n.remoteId = QString::number(w->server.upsert(7, Json{{"id", 0}, {"data", "{}"}}, 7));
      input << n;
    }
    QList<NoteItem> made;
    benchWaitFor([&](auto finished) {
      w->engine.get<NoteManager>().createAll(input, [&, finished](QList<NoteItem> stored, const QString&) {
        made = std::move(stored);
        finished();
      });
    });
    state.ResumeTiming();
    for (const NoteItem& n : made) w->sync().addNoteSyncTask(n, SyncOperationType::update);
    w->drain();
    state.PauseTiming();
    requests = w->pushRequests();
    unsynced = 0;
    for (const NoteItem& n : made) {
      const NotePtr stored = w->engine.get<NoteManager>().getNoteById(n.id);
      unsynced += !stored || stored->syncStatus != 1;
    }
    w.reset();
    state.ResumeTiming();
  }
  state.counters["requests"] = double(requests);
  if (unsynced) state.SkipWithError("a note was not stored as synced");
}
BENCHMARK(BM_Drain1000NoteEdits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
