// The pull's costs: a run whose replies are empty (its own overhead beside
// the two requests), the pass that holds back rows of unsent changes over
// 10,000 staged rows beside 5,000 queued changes and 50,000 events, and
// 2,000 calendars plus 2,000 to-do lists pulled end to end on loopback TLS
// beside the same rows handed to the stores directly, with the longest turn
// of the GUI loop meanwhile; 10,000 events and 5,000 to-dos the same two
// ways.
#include "bench_pull_world.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "support/maker_services/sync.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/legacy/legacy_event_reader.h"
#include "sync/legacy/legacy_todo_reader.h"
#include "sync/pull/event_todo_pull_steps.h"
#include "sync/pull/pull_run.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Every step, nothing pulled: the run's own work beside two loopback requests.
void BM_PullEmptyRun(benchmark::State& state) {
  CalendarAndTodoPullWorld w;
  w.pull();  // the first run pulls from 0 and stores the marks
  for (auto _ : state)
    if (!w.pull().succeeded) state.SkipWithError("pull failed");
}
BENCHMARK(BM_PullEmptyRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hold-back pass of one type's staged rows.
void BM_HoldBack10000Beside5000QueuedAnd50000Events(benchmark::State& state) {
  CalendarAndTodoPullWorld w;
  QList<EventPtr> events;
  for (int i = 0; i < 50000; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->title = QStringLiteral("会议");
    e->remoteId = QString::number(100000 + i);
    e->syncStatus = i % 10 == 0 ? SyncStatus::pending : SyncStatus::synced;
    e->start = DateTime::local(2026, 1, 1).addSeconds(i * 600);
    e->end = e->start->addSeconds(1800);
    events << e;
  }
  w.engine.get<EventManager>().loadFromList(events);
  for (int i = 0; i < 5000; ++i) {
    TodoItem todo;
    todo.id = QStringLiteral("t%1").arg(i);
    todo.title = QStringLiteral("事项");
    todo.remoteId = QString::number(200000 + i);
    (void)w.engine.get<SyncQueueManager>().addTodoSyncTask(todo, SyncOperationType::update);
  }
  QList<Json> staged;
  for (int i = 0; i < 10000; ++i)
    staged << Json{{"id", 100000 + i * 3}, {"update_time", i + 1}, {"is_delete", 0}, {"data", "{}"}};
  PullRun run(w.engine, makePullSteps());
  qsizetype kept = 0;
  for (auto _ : state) kept = run.holdBackPending(ServerDataType::event, staged).size();
  if (kept == 0 || kept == staged.size()) state.SkipWithError("nothing or everything held back");
}
BENCHMARK(BM_HoldBack10000Beside5000QueuedAnd50000Events)->Unit(benchmark::kMillisecond);

// 2,000 calendars and 2,000 lists through the pull, and the same rows handed
// to the stores directly (the floor).
void BM_PullCatalogues4000(benchmark::State& state) {
  benchInFreshWorld<CalendarAndTodoPullWorld>(state, [](CalendarAndTodoPullWorld& w) {
    w.server.use([](SyncServiceEmulator& server) {
      for (int i = 0; i < 2000; ++i) {
        server.seedRow(7, 4, json::dump(Json{{"name", "日历" + std::to_string(i)}, {"type", 1}}));
        server.seedRow(7, 9, json::dump(Json{{"id", "L" + std::to_string(i)}, {"name", "清单"}}));
      }
    });
  });
}
BENCHMARK(BM_PullCatalogues4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StoreCatalogues4000Directly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CalendarAndTodoPullWorld>();
    state.ResumeTiming();
    auto& accounts = w->engine.get<CalendarAccountManager>();
    auto& lists = w->engine.get<TodoAccountManager>();
    int stored = 0;
    for (int i = 0; i < 2000; ++i) {
      CalendarCategory c(QStringLiteral("category_%1").arg(i), QStringLiteral("default_account"),
                         QStringLiteral("日历%1").arg(i));
      c.remoteId = QString::number(i + 1);
      benchWaitFor([&](std::function<void()> finished) {
        accounts.upsertCategoryFromServer(c, [&stored, finished](const QString&) {
          ++stored;
          finished();
        });
      });
      TodoListItemFields f;
      f.accountId = QStringLiteral("default_todo_account");
      f.id = QStringLiteral("L%1").arg(i);
      f.name = QStringLiteral("清单");
      TodoListItem list(f);
      list.remoteId = QString::number(5000 + i);
      benchWaitFor([&](std::function<void()> finished) {
        lists.upsertFromServer(list, [&stored, finished](const QString&) {
          ++stored;
          finished();
        });
      });
    }
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreCatalogues4000Directly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 10,000 events pulled end to end, and the same events handed to the store
// directly (the floor).
Json benchPullEventRecord(int i) {
  return Json{{"title", "会议" + std::to_string(i)}, {"start_year", 2026}, {"start_month", 1 + i % 12},
              {"start_day", 1 + i % 28},             {"start_hour", 9},    {"end_hour", 10}};
}

void BM_PullEvents10000(benchmark::State& state) {
  qint64 longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CalendarAndTodoPullWorld>();
    w->server.use([](SyncServiceEmulator& server) {
      for (int i = 0; i < 10000; ++i) server.seedRow(7, 1, json::dump(benchPullEventRecord(i)));
    });
    state.ResumeTiming();
    if (!w->pull(&longest).succeeded || w->engine.get<EventManager>().getAllEvents().size() < 10000)
      state.SkipWithError("pull failed");
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["longest_turn_ms"] = double(longest);
}
BENCHMARK(BM_PullEvents10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StoreEvents10000Directly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CalendarAndTodoPullWorld>();
    const int year = DateTime::now(w->engine.clock()).year();
    state.ResumeTiming();
    auto& events = w->engine.get<EventManager>();
    for (int i = 0; i < 10000; ++i) {
      const Json record = benchPullEventRecord(i);
      auto reading = legacy::convertLegacyEvent(record, QString::number(i + 1), {}, year);
      auto event = std::make_shared<CalendarEvent>(*reading.event);
      (void)legacy::restorePulledEventFields(*event, record, year);
      benchWaitFor([&](std::function<void()> finished) {
        events.upsertFromServer(event, record, [finished](bool, const QString&) { finished(); });
      });
    }
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreEvents10000Directly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 5,000 to-dos the same two ways.
Json benchPullTodoRecord(int i) {
  return Json{{"content", "事项" + std::to_string(i)}, {"priority", i % 4}, {"ext_data", {{"order", i}}}};
}

void BM_PullTodos5000(benchmark::State& state) {
  qint64 longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CalendarAndTodoPullWorld>();
    w->server.use([](SyncServiceEmulator& server) {
      for (int i = 0; i < 5000; ++i) server.seedRow(7, 2, json::dump(benchPullTodoRecord(i)));
    });
    state.ResumeTiming();
    if (!w->pull(&longest).succeeded || w->engine.get<TodoManager>().getAllTodos().size() < 5000)
      state.SkipWithError("pull failed");
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["longest_turn_ms"] = double(longest);
}
BENCHMARK(BM_PullTodos5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StoreTodos5000Directly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CalendarAndTodoPullWorld>();
    state.ResumeTiming();
    auto& todos = w->engine.get<TodoManager>();
    auto& tags = w->engine.get<TodoTagManager>();
    for (int i = 0; i < 5000; ++i) {
      const Json record = benchPullTodoRecord(i);
      std::optional<TodoItem> converted;
      benchWaitFor([&](std::function<void()> finished) {
        legacy::convertLegacyTodo(w->engine, record, QString::number(i + 1), true, &tags,
                                  [&converted, finished](std::optional<TodoItem> todo, const QString&) {
                                    converted = std::move(todo);
                                    finished();
                                  });
      });
      TodoPullStep::applyOverlay(*converted, record.at("ext_data"));
      benchWaitFor([&](std::function<void()> finished) {
        todos.upsertFromServer(*converted, record, [finished](bool, const QString&) { finished(); });
      });
    }
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreTodos5000Directly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
