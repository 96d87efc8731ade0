// The longest turn of the event loop while each road that writes many items
// at once lands them, one row of a table per road: a calendar file of 20,000
// and of 100,000 events and a CSV file of 20,000 events through the import
// screen's state, the to-do page's CSV file of 100,000 rows, the socket's
// batches of 20,000 events and of 20,000 to-dos, the previous generation's
// files of 20,000 events and 20,000 to-dos, and a pull of 20,000 events and of
// 20,000 to-dos from the sync service's emulator. The app roads run in the
// assembled app (every subsystem installed, the main window on screen, signed
// out, as after a file opened offline) until the sync queue has taken every new
// item and its loop has stopped, and half a second more for what the notice set
// going; the legacy import runs at start, before the stores load, and the pull
// in a signed-in engine with the calendar's and the to-dos' stores. Reports the
// longest turn, its share of the 100 ms goal and the time until done; a turn
// over 100 ms is reported as an error.

#include "app/root_app_state.h"
#include "app/theme/theme_provider.h"
#include "app/ui/my_app.h"
#include "accounts/calendar_account_manager.h"
#include "automation/calendar_server_dispatcher.h"
#include "bench_pull_world.h"
#include "bench_wait.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_csv.h"
#include "calendar/ui/event_import_dialog.h"
#include "calendar/event/event_manager.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "migration/legacy_local_data_importer.h"
#include "picker/calendar/event_import_state.h"
#include "platform/system_hotkeys.h"
#include "settings/global_hotkeys.h"
#include "support/maker_services/sync.h"
#include "sync/engine/sync_queue_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_csv_transfer.h"
#include "todo/todo_manager.h"
#include "turn_watch.h"
#include "utils/sqlite_database.h"
#include "wiring/install_subsystems.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

namespace {

QList<EventPtr> bulkImportEvents(int count) {
  QList<EventPtr> events;
  events.reserve(count);
  const DateTime first = DateTime::local(2027, 1, 4, 8);
  for (int i = 0; i < count; ++i) {
    CalendarEventFields e;
    e.id = QStringLiteral("import-%1").arg(i);
    e.title = QStringLiteral("导入的日程 %1").arg(i);
    e.start = first.addSeconds(qint64(i % 700) * 86400 + (i % 12) * 3600);
    e.end = e.start->addSeconds(3600);
    events << std::make_shared<CalendarEvent>(CalendarEvent(e));
  }
  return events;
}

// The assembled app over a fresh folder, its window on screen and its home page up.
struct BulkImportApp {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"), .dataDir = dir.path(),
                                .preferences = std::make_shared<MemoryPreferencesStore>(Json{{"policiesAccepted", true}})}};
  QMainWindow window;
  std::unique_ptr<EventImportState> importing;  // the import screen's state, while it imports
  std::function<void(QString)> imported;        // told when it has
  BulkImportApp() {
    engine.get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(QStringLiteral("bench")));
    engine.get<ThemeProvider>().setAnimationsEnabled(false);
    installSubsystems(engine);
    window.resize(1280, 800);
    auto* app = new MyApp(engine);
    window.setCentralWidget(app);
    window.show();
    app->start();
    benchWait([&] { return engine.get<RootAppState>().homeReady(); });
  }
  ~BulkImportApp() { window.hide(); }
  // Runs `import` (which calls its argument when the store answered) and waits
  // until the queue holds `count` entries more and its loop has stopped, then
  // half a second more; the longest turn meanwhile and the time until queued.
  std::optional<std::pair<double, double>> measure(qsizetype count, const std::function<void(std::function<void(QString)>)>& import,
                                                   QString& error) {
    auto& sync = engine.get<SyncQueueManager>();
    const qsizetype before = sync.queueItems().size();
    QElapsedTimer clock;
    clock.start();
    TurnWatch watch;
    benchWaitFor([&](auto finished) {
      import([&, finished](const QString& e) {
        error = e;
        finished();
      });
    });
    if (!error.isEmpty()) return std::nullopt;
    const auto queued = [&] { return sync.queueItems().size() >= before + count && !sync.loopRunning(); };
    benchWait([&] { return queued() || clock.elapsed() > 120000; });
    if (!queued()) {
      error = QStringLiteral("the queue took %1 of %2").arg(sync.queueItems().size() - before).arg(count);
      return std::nullopt;
    }
    const double untilQueued = double(clock.nsecsElapsed()) / 1e6;
    // What the notice set going after the loop stopped (views, reminders) still counts.
    QElapsedTimer settle;
    settle.start();
    benchWait([&] { return settle.elapsed() > 500; });
    return std::pair{watch.worstMs(), untilQueued};
  }
};


QString writeBenchFile(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) return QStringLiteral("the file was not written");
  return {};
}

// The import screen open on `events` in `app`, as after a file was parsed.
void openImportScreen(BulkImportApp& app, const QList<CalendarEvent>& events) {
  app.importing = std::make_unique<EventImportState>(
      app.engine, events, QStringLiteral("default_category_none"),
      EventImportState::Hooks{.success = [&app](const QString&) { app.imported({}); },
                              .error = [&app](const QString& e) { app.imported(e.isEmpty() ? QStringLiteral("failed") : e); }});
}

// Its 导入 pressed; `done` with the import's error.
void importThroughScreen(BulkImportApp& app, std::function<void(QString)> done) {
  app.imported = std::move(done);
  app.importing->importEvents(app.engine.get<EventManager>());
}

QList<CalendarEvent> eventValues(const QList<EventPtr>& events) {
  QList<CalendarEvent> out;
  out.reserve(events.size());
  for (const EventPtr& e : events) out << *e;
  return out;
}

// One request through the socket's dispatcher; `done` with its error.
void callSocket(Engine& engine, const char* method, Json params, std::function<void(QString)> done) {
  engine.get<CalendarServerDispatcher>().dispatch(method, params, [done](const Json& reply) {
    done(reply.value("success", false) ? QString() : QString::fromStdString(reply.dump().substr(0, 300)));
  });
}

Json socketBatch(const char* key, int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i)
    list.push_back(Json{{"title", std::string(key[0] == 'e' ? "导入的日程 " : "导入的待办 ") + std::to_string(i)},
                        {"start", "2027-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28) + "T09:00:00"}});
  return Json{{key, list}};
}

struct Turns {
  double longestMs = 0;
  double untilDoneMs = 0;
};

void reportTurns(benchmark::State& state, const Turns& turns, const QString& road) {
  state.counters["longestTurnMs"] = turns.longestMs;
  state.counters["shareOfGoal"] = turns.longestMs / 100;
  state.counters["untilDoneMs"] = turns.untilDoneMs;
  state.SetLabel(QString(road + QStringLiteral("; goal: no turn over 100 ms")).toStdString());
  if (turns.longestMs > 100) state.SkipWithError(qPrintable(QStringLiteral("a turn of %1 ms").arg(turns.longestMs)));
}

// A road of the app: a name, how many items it lands, and what it does in the
// assembled app: `prepare` makes its input (untimed) and answers the run,
// which calls its argument with the error once the store answered.
using RoadRun = std::function<void(std::function<void(QString)> done)>;
struct AppRoad {
  const char* name;
  int count;
  std::function<RoadRun(BulkImportApp&)> prepare;
};

RoadRun throughScreen(BulkImportApp& app, int count) {
  // The import screen open on the parsed file: its 导入 pressed.
  openImportScreen(app, eventValues(bulkImportEvents(count)));
  return [&app](auto done) { importThroughScreen(app, done); };
}

std::vector<AppRoad> appRoads() {
  return {
      {"calendar file, 20,000 events", 20000, [](BulkImportApp& app) { return throughScreen(app, 20000); }},
      {"calendar file, 100,000 events", 100000, [](BulkImportApp& app) { return throughScreen(app, 100000); }},
      {"event CSV file, 20,000 events", 20000,
       [](BulkImportApp& app) -> RoadRun {
         QString csv = QStringLiteral("标题,开始时间,结束时间\n");
         for (int i = 0; i < 20000; ++i)
           csv += QStringLiteral("导入的日程 %1,2027-03-%2 09:00,2027-03-%2 10:00\n").arg(i).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
         const QString path = app.dir.filePath(QStringLiteral("events.csv"));
         (void)writeBenchFile(path, csv);
         // Read and parsed off the loop, as the calendar's import does; the
         // import screen opens on the events and its 导入 is pressed.
         return [&app, path](auto done) {
           runInBackground(
               &app.window, [path] { return CalendarCsv::readFile(path, QStringLiteral("default_category_none")); },
               [&app, done](const CalendarCsv::FileRead& read) {
                 if (!read.error.isEmpty()) return done(read.error);
                 openImportScreen(app, read.events);
                 importThroughScreen(app, done);
               });
         };
       }},
      {"to-do CSV file, 100,000 to-dos", 100000,
       [](BulkImportApp& app) -> RoadRun {
         QString csv = QStringLiteral("待办,截止日期,备注\n");
         for (int i = 0; i < 100000; ++i)
           csv += QStringLiteral("导入的待办 %1,2027-03-%2,第 %1 行\n").arg(i).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
         const QString path = app.dir.filePath(QStringLiteral("todos.csv"));
         (void)writeBenchFile(path, csv);
         // Read and parsed off the loop, as the to-do page does.
         return [&app, path](auto done) {
           Engine* engine = &app.engine;
           runInBackground(
               &app.window,
               [path, tags = engine->get<TodoTagManager>().getAllTags(), lists = engine->get<TodoAccountManager>().getAllLists()] {
                 return TodoCsvTransfer::readFile(path, tags, lists);
               },
               [engine, done](const TodoCsvTransfer::ReadResult& read) {
                 if (read.todos.size() != 100000) return done(QStringLiteral("the file read as %1 to-dos").arg(read.todos.size()));
                 TodoCsvTransfer::addAll(*engine, read.todos, [done](int, const QString& e) { done(e); });
               });
         };
       }},
      {"batch_create_events, 20,000 events", 20000,
       [](BulkImportApp& app) -> RoadRun {
         return [&app, batch = socketBatch("events", 20000)](auto done) { callSocket(app.engine, "batch_create_events", batch, done); };
       }},
      {"batch_create_todos, 20,000 to-dos", 20000,
       [](BulkImportApp& app) -> RoadRun {
         return [&app, batch = socketBatch("todos", 20000)](auto done) { callSocket(app.engine, "batch_create_todos", batch, done); };
       }},
  };
}

void BM_LongestTurnOfABulkRoad(benchmark::State& state) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("needs a QApplication");
    return;
  }
  const AppRoad road = appRoads()[std::size_t(state.range(0))];
  Turns turns;
  for (auto _ : state) {
    BulkImportApp app;
    const RoadRun run = road.prepare(app);
    QString error;
    const auto measured = app.measure(road.count, run, error);
    if (!measured) {
      state.SkipWithError(qPrintable(QStringLiteral("the road failed: ") + error));
      return;
    }
    turns = {std::max(turns.longestMs, measured->first), measured->second};
  }
  reportTurns(state, turns, QString::fromUtf8(road.name));
}
BENCHMARK(BM_LongestTurnOfABulkRoad)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

// The import screen opened on a calendar file of `count` events, as an opened
// or dropped file opens it (the port the calendar installs), until it shows
// its preview and a second more; then closed.
void BM_LongestTurnOpeningTheImportScreen(benchmark::State& state) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("needs a QApplication");
    return;
  }
  const int count = int(state.range(0));
  Turns turns;
  for (auto _ : state) {
    BulkImportApp app;
    const QList<CalendarEvent> events = eventValues(bulkImportEvents(count));
    const auto shownDialog = []() -> QDialog* {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible() && dialog->findChild<EventImportWidget*>())
          return dialog;
      return nullptr;
    };
    QElapsedTimer clock;
    clock.start();
    TurnWatch watch;
    bool closed = false;
    app.engine.get<EventImportPort>().open(&app.window, events, [&closed] { closed = true; });
    benchWait([&] { return shownDialog() || clock.elapsed() > 60000; });
    QDialog* dialog = shownDialog();
    if (!dialog) {
      state.SkipWithError("the import screen did not open");
      return;
    }
    const double untilShown = double(clock.nsecsElapsed()) / 1e6;
    QElapsedTimer settle;
    settle.start();
    benchWait([&] { return settle.elapsed() > 1000; });
    turns = {std::max(turns.longestMs, watch.worstMs()), untilShown};
    dialog->reject();
    benchWait([&] { return closed; });
  }
  reportTurns(state, turns, QStringLiteral("the import screen opened on a calendar file of %1 events").arg(count));
}
BENCHMARK(BM_LongestTurnOpeningTheImportScreen)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The previous generation's files of `count` events and `count` to-dos,
// imported at start before the stores load.
void BM_LongestTurnOfTheLegacyImport(benchmark::State& state) {
  const int count = int(state.range(0));
  Turns turns;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString folder = LegacyLocalDataImporter::legacyFolder(dir.path());
    QDir().mkpath(folder);
    const auto fill = [&](const char* file, const char* table, const QString& insert) {
      auto db = SqliteDatabase::open(QDir(folder).filePath(QString::fromLatin1(file)));
      bool ok = db && db->exec(QString::fromLatin1(table)) && db->exec(QStringLiteral("BEGIN"));
      for (int i = 0; ok && i < count; ++i) ok = db->execute(insert, {QStringLiteral("旧的条目 %1").arg(i), qint64(1 + i % 28)});
      return ok && db->exec(QStringLiteral("COMMIT"));
    };
    const bool made =
        fill("event.db",
             "CREATE TABLE event(id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, \"desc\" TEXT, location TEXT, rss_id INTEGER,"
             " event_type INTEGER, color INTEGER, is_lunar INTEGER, whole_day INTEGER, start_year INTEGER, start_month INTEGER,"
             " start_day INTEGER, start_hour INTEGER, start_min INTEGER, end_year INTEGER, end_month INTEGER, end_day INTEGER,"
             " end_hour INTEGER, end_min INTEGER, repeat_type INTEGER, remind_list TEXT, remind_type INTEGER, exclude_date TEXT,"
             " is_star INTEGER, rss_uid TEXT, ext_data TEXT, is_delete INTEGER, sync_id INTEGER)",
             QStringLiteral("INSERT INTO event(title, rss_id, event_type, whole_day, start_year, start_month, start_day,"
                            " start_hour, start_min, end_year, end_month, end_day, end_hour, end_min, repeat_type, is_delete,"
                            " sync_id) VALUES(?, 0, 0, 0, 2027, 3, ?2, 9, 0, 2027, 3, ?2, 10, 0, 0, 0, 0)")) &&
        fill("todo.db",
             "CREATE TABLE todo(id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, \"desc\" TEXT, priority INTEGER, tag TEXT,"
             " complete INTEGER, complete_time INTEGER, create_time INTEGER, is_remind INTEGER, year INTEGER, month INTEGER,"
             " day INTEGER, hour INTEGER, min INTEGER, whole_day INTEGER, repeat_type INTEGER, ext_data TEXT, is_delete INTEGER,"
             " sync_id INTEGER)",
             QStringLiteral("INSERT INTO todo(content, priority, is_remind, year, month, day, hour, min, is_delete, sync_id)"
                            " VALUES(?, 1, 0, 2027, 3, ?2, 9, 0, 0, 0)"));
    if (!made) {
      state.SkipWithError("the old files were not made");
      return;
    }
    Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    LegacyLocalDataImporter importer(engine);
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    TurnWatch watch;
    const QString error = benchAwait(importer.importIfNeeded());
    if (!error.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("the import failed: ") + error));
      return;
    }
    turns = {std::max(turns.longestMs, watch.worstMs()), double(clock.nsecsElapsed()) / 1e6};
  }
  reportTurns(state, turns, QStringLiteral("the previous generation's %1 events and %1 to-dos").arg(count));
}
BENCHMARK(BM_LongestTurnOfTheLegacyImport)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongestTurnOfABulkPull(benchmark::State& state) {
  const int type = int(state.range(0)), count = int(state.range(1));
  Turns turns;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<CalendarAndTodoPullWorld>();
    world->server.use([&](SyncServiceEmulator& server) {
      for (int i = 0; i < count; ++i)
        server.seedRow(7, type,
                       json::dump(type == 1 ? Json{{"title", "会议" + std::to_string(i)}, {"start_year", 2027},
                                                   {"start_month", 1 + i % 12}, {"start_day", 1 + i % 28}, {"start_hour", 9},
                                                   {"end_hour", 10}}
                                            : Json{{"content", "事项" + std::to_string(i)}, {"priority", i % 4}}));
    });
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    qint64 longest = 0;
    const bool pulled = world->pull(&longest).succeeded;
    const qsizetype held = type == 1 ? world->engine.get<EventManager>().getAllEvents().size()
                                     : world->engine.get<TodoManager>().getAllTodos().size();
    if (!pulled || held < count) {
      state.SkipWithError(qPrintable(QStringLiteral("the pull failed: %1 of %2 held").arg(held).arg(count)));
      return;
    }
    turns = {std::max(turns.longestMs, double(longest)), double(clock.nsecsElapsed()) / 1e6};
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  reportTurns(state, turns, QStringLiteral("a pull of %1 %2").arg(count).arg(type == 1 ? "events" : "to-dos"));
}
BENCHMARK(BM_LongestTurnOfABulkPull)->Args({1, 20000})->Args({2, 20000})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
