// The sync service's flat records read back, and the sign-out's clean-up:
// 10,000 event records through the reader and the restore of their extension
// fields (goal ≤ 0.25 s), beside reading the same events from their own JSON
// rows (the floor: the reader must stay within 1.3× of it); a sign-out's
// clean-up of 10,000 synced events and 5,000 synced to-dos on real stores
// (goal ≤ 1.5 s) beside the same purges called on the two stores directly
// (the floor: within 1.3× of it); and the server reminder rows of 2,000
// events of a cloud calendar as the warm-up collector's start-up scan
// gathers them (goal ≤ 25 ms).
#include "arrange/arrange_manager.h"
#include "bench_wait.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "sync/engine/sync_logout_cleanup.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/legacy/legacy_event_reader.h"
#include "sync/push/reminder_row_source.h"
#include "sync/transport/reminder_warmup_collector.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_database.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "wiring/sync_logout_install.h"
#include "wiring/calendar_accounts_install.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Records as the push side writes them: a weekly rule, two reminder codes, an
// extension with zones and exact reminders; every fifth a lunar birthday.
std::vector<Json> benchLegacyRecords(int n) {
  std::vector<Json> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    Json r = {{"title", "记录 " + std::to_string(i)},
              {"start_year", 2024 + i % 3},
              {"start_month", 1 + i % 12},
              {"start_day", 1 + i % 28},
              {"start_hour", i % 24},
              {"start_min", i % 60},
              {"end_hour", (i + 1) % 24},
              {"repeat_type", 2},
              {"repeat_week_days", "1,0,1,0,1,0,0"},
              {"remind_list", "3,7"},
              {"color", -14575885},
              {"ext_data",
               {{"startTimezone", "Asia/Shanghai"},
                {"icsUid", "uid-" + std::to_string(i)},
                {"reminders", Json::array({Json{{"trigger", {{"type", 0}, {"offset", 300000000}}}, {"action", 0}}})}}}};
    if (i % 5 == 0) {
      r["event_type"] = 2;
      r["is_lunar"] = true;
      r["start_year"] = 1990;
    }
    out.push_back(std::move(r));
  }
  return out;
}

void BM_LegacyEventRecords10k(benchmark::State& state) {
  const std::vector<Json> records = benchLegacyRecords(10000);
  for (auto _ : state) {
    int n = 0;
    for (const Json& r : records) {
      legacy::LegacyEventReading reading = legacy::convertLegacyEvent(r, QStringLiteral("r"), {}, 2026);
      if (reading.event) n += legacy::restorePulledEventFields(*reading.event, r, 2026).isEmpty();
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LegacyEventRecords10k)->Unit(benchmark::kMillisecond);

// The floor: the same events decoded from the rows the event store keeps.
void BM_EventRowsFloor10k(benchmark::State& state) {
  std::vector<Json> rows;
  for (const Json& r : benchLegacyRecords(10000))
    rows.push_back(legacy::convertLegacyEvent(r, QStringLiteral("r"), {}, 2026).event->toJsonFull());
  for (auto _ : state) {
    int n = 0;
    for (const Json& row : rows) n += int(CalendarEvent::fromJson(row).title.size());
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EventRowsFloor10k)->Unit(benchmark::kMillisecond);

// A signed-in main engine whose own cloud has a calendar "work", with 2,000
// timed events in it over the coming week, each with a reminder 10 minutes
// before its start.
struct ReminderRowsBenchWorld {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  QList<CalendarEvent> events;
  ReminderRowsBenchWorld() {
    installCalendarAccountPorts(engine);
    QList<CalendarAccount> accounts = CalendarAccountManager::builtInAccounts();
    for (CalendarAccount& a : accounts)
      if (a.id == QLatin1String("default_account"))
        a.calendars << CalendarCategory(QStringLiteral("work"), a.id, QStringLiteral("工作"));
    engine.get<CalendarAccountManager>().setAccounts(accounts);
    UserInfo info;
    info.id = 7;
    engine.get<UserManager>().currentUser = info;
    engine.get<UserManager>().token = QStringLiteral("token-7");
    engine.get<ReminderWarmupCollector>().setRowSource(std::make_shared<EngineReminderRowSource>(engine));
    // (Ten hours on: the wall clock is read in Shanghai, whatever the zone here.)
    const DateTime first = DateTime::fromMillis(engine.clock().nowMillis()).addHours(10);
    for (int i = 0; i < 2000; ++i) {
      CalendarEventFields f;
      f.id = QStringLiteral("event-%1").arg(i);
      f.title = QStringLiteral("会议 %1").arg(i);
      f.categoryId = QStringLiteral("work");
      f.start = first.addSeconds(qint64(i) * 250);  // spread over six days
      f.end = f.start->addHours(1);
      f.startTimezone = QStringLiteral("Asia/Shanghai");
      f.endTimezone = QStringLiteral("Asia/Shanghai");
      f.remoteId = QString::number(1000 + i);
      f.syncStatus = SyncStatus::synced;
      f.reminders = QList<EventReminder>{EventReminder(
          ReminderTrigger::relative(std::chrono::minutes(10), ReminderTriggerType::beforeStart),
          ReminderAction::notification)};
      events << CalendarEvent(std::move(f));
    }
  }
};

// The start-up scan: each event handed to the collector, which builds its
// rows with the sync push's fire times.
void BM_ReminderRowsOf2000Events(benchmark::State& state) {
  ReminderRowsBenchWorld w;
  auto& collector = w.engine.get<ReminderWarmupCollector>();
  qsizetype rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    collector.reset();
    state.ResumeTiming();
    for (const CalendarEvent& event : std::as_const(w.events)) collector.addEvent(event);
    rows = collector.pendingRows().size();
  }
  state.counters["rows"] = double(rows);
  if (rows != 2000) state.SkipWithError(("not one row per event: " + std::to_string(rows)).c_str());
}
BENCHMARK(BM_ReminderRowsOf2000Events)->Unit(benchmark::kMillisecond);

// A signed-in main engine whose files hold 10,000 events of the app's cloud
// and 5,000 to-dos it synced, with every store the sign-out's clean-up walks
// loaded from them, as at a sign-out.
struct CleanupBenchWorld {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()}};
  CleanupBenchWorld() {
    QList<Json> eventRows;
    for (int i = 0; i < 10000; ++i) {
      CalendarEventFields f;
      f.id = QStringLiteral("event-%1").arg(i);
      f.title = QStringLiteral("会议 %1").arg(i);
      f.categoryId = QStringLiteral("default_category_none");
      f.start = DateTime::local(2026, 1 + i % 12, 1 + i % 28, 9);
      f.end = f.start->addHours(1);
      f.remoteId = QString::number(1000 + i);
      f.syncStatus = SyncStatus::synced;
      eventRows << CalendarEvent(std::move(f)).toJsonFull();
    }
    QList<TodoItem> todoRows;
    for (int i = 0; i < 5000; ++i) {
      TodoItemFields f;
      f.id = QStringLiteral("todo-%1").arg(i);
      f.title = QStringLiteral("事项 %1").arg(i);
      f.remoteId = QString::number(20000 + i);
      f.syncStatus = SyncStatus::synced;
      todoRows << TodoItem(std::move(f));
    }
    benchWaitFor([&](std::function<void()> finished) {
      engine.get<EventDatabase>().insertRows(eventRows, [finished](const QString&) { finished(); });
    });
    benchWaitFor([&](std::function<void()> finished) {
      engine.get<TodoDatabase>().insertTodos(todoRows, [finished](const QString&) { finished(); });
    });
    UserInfo info;
    info.id = 7;
    engine.get<UserManager>().currentUser = info;
    engine.get<UserManager>().token = QStringLiteral("token-7");
    installSyncLogout(engine);
    installCalendarAccountPorts(engine);
    const std::vector<std::function<void(std::function<void(const QString&)>)>> loads = {
        [this](auto done) { engine.get<CalendarAccountManager>().init(done); },
        [this](auto done) { engine.get<EventManager>().loadFromDatabase(false, done); },
        [this](auto done) { engine.get<TodoTagManager>().init(done); },
        [this](auto done) { engine.get<TodoAccountManager>().init(done); },
        [this](auto done) { engine.get<TodoManager>().init(done); },
        [this](auto done) { engine.get<NoteManager>().init(done); },
        [this](auto done) { engine.get<RecordManager>().init(done); },
        [this](auto done) { engine.get<ArrangeManager>().init(done); },
        [this](auto done) { engine.get<CourseManager>().init(done); },
    };
    for (const auto& load : loads)
      benchWaitFor([&](std::function<void()> finished) { load([finished](const QString&) { finished(); }); });
    benchWaitFor([&](std::function<void()> finished) {
      engine.get<SyncQueueManager>().init().then([finished] { finished(); });
    });
  }
  [[nodiscard]] bool emptied() {
    return engine.get<EventManager>().eventCount() == 0 && engine.get<TodoManager>().getAllTodos().isEmpty();
  }
};

// The clean sign-out's whole clean-up (cursors, queue, staged rows, every
// store's purge, the marker).
void BM_SignOutCleanup10000EventsAnd5000Todos(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CleanupBenchWorld>();
    if (w->engine.get<EventManager>().eventCount() != 10000) state.SkipWithError("the events did not load");
    state.ResumeTiming();
    const QString error = benchAwait(w->engine.get<SyncLogoutCleanup>().handleLogoutCleanup(false));
    state.PauseTiming();
    if (!error.isEmpty() || !w->emptied()) state.SkipWithError(("clean-up failed: " + error.toStdString()).c_str());
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SignOutCleanup10000EventsAnd5000Todos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor: the two stores' purges called directly.
void BM_PurgeSyncedEventsAndTodosDirectly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CleanupBenchWorld>();
    state.ResumeTiming();
    benchWaitFor([&](std::function<void()> finished) {
      w->engine.get<EventManager>().deleteSyncedEvents({}, [finished](const QString&) { finished(); });
    });
    benchWaitFor([&](std::function<void()> finished) {
      w->engine.get<TodoManager>().deleteSyncedTodos({}, [finished](const QString&) { finished(); });
    });
    state.PauseTiming();
    if (!w->emptied()) state.SkipWithError("purge failed");
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PurgeSyncedEventsAndTodosDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
