// The longest turn of the event loop while an import of 20,000 and of 100,000
// events, and one of 100,000 to-dos from a CSV file, lands in the assembled app (every subsystem installed, the main
// window on screen, signed out, as after a calendar file opened offline): the
// store's write, its one notice, the sync queue taking every new event and its
// loop finding them all held back until a sign-in. Reports the longest turn and
// the time until the queue's loop has stopped, in milliseconds; a turn over
// 100 ms is reported as an error.

#include "app/root_app_state.h"
#include "app/theme/theme_provider.h"
#include "app/ui/my_app.h"
#include "bench_wait.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "platform/system_hotkeys.h"
#include "settings/global_hotkeys.h"
#include "sync/engine/sync_queue_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_csv_transfer.h"
#include "turn_watch.h"
#include "wiring/install_subsystems.h"

#include <benchmark/benchmark.h>

#include <QApplication>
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

void reportTurns(benchmark::State& state, double worst, double totalMs, const QString& label) {
  state.counters["longestTurnMs"] = worst;
  state.counters["untilQueuedMs"] = totalMs / double(state.iterations());
  state.SetLabel(QString(label + QStringLiteral("; goal: no turn over 100 ms")).toStdString());
  if (worst > 100) state.SkipWithError(qPrintable(QStringLiteral("a turn of %1 ms").arg(worst)));
}

void BM_LongestTurnOfABulkImport(benchmark::State& state) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("needs a QApplication");
    return;
  }
  const int count = int(state.range(0));
  double worst = 0, totalMs = 0;
  for (auto _ : state) {
    BulkImportApp app;
    QList<EventPtr> events = bulkImportEvents(count);
    QString error;
    const auto turns = app.measure(count, [&](auto done) {
      app.engine.get<EventManager>().addEventListAsync(events, QStringLiteral("default_category_none"), done);
    }, error);
    if (!turns) {
      state.SkipWithError(qPrintable(QStringLiteral("the import failed: ") + error));
      return;
    }
    worst = std::max(worst, turns->first);
    totalMs += turns->second;
  }
  reportTurns(state, worst, totalMs, QStringLiteral("%1 events imported, queued and held back").arg(count));
}
BENCHMARK(BM_LongestTurnOfABulkImport)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same for the to-do page's CSV import of 100,000 rows (the most one file
// may hold): read and parsed off the loop, then stored in one transaction.
void BM_LongestTurnOfABulkToDoImport(benchmark::State& state) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("needs a QApplication");
    return;
  }
  const int count = int(state.range(0));
  double worst = 0, totalMs = 0;
  for (auto _ : state) {
    BulkImportApp app;
    QString csv = QStringLiteral("待办,截止日期,备注\n");
    for (int i = 0; i < count; ++i) csv += QStringLiteral("导入的待办 %1,2027-03-%2,第 %1 行\n").arg(i).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    const QString path = app.dir.filePath(QStringLiteral("todos.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.toUtf8()) < 0) {
      state.SkipWithError("the file was not written");
      return;
    }
    file.close();
    const TodoCsvTransfer::ReadResult read = TodoCsvTransfer::readFile(
        path, app.engine.get<TodoTagManager>().getAllTags(), app.engine.get<TodoAccountManager>().getAllLists());
    if (read.todos.size() != count) {
      state.SkipWithError(qPrintable(QStringLiteral("the file read as %1 to-dos").arg(read.todos.size())));
      return;
    }
    QString error;
    const auto turns = app.measure(count, [&](auto done) {
      TodoCsvTransfer::addAll(app.engine, read.todos, [done](int, const QString& e) { done(e); });
    }, error);
    if (!turns) {
      state.SkipWithError(qPrintable(QStringLiteral("the import failed: ") + error));
      return;
    }
    worst = std::max(worst, turns->first);
    totalMs += turns->second;
  }
  reportTurns(state, worst, totalMs, QStringLiteral("%1 to-dos imported from a CSV file, queued and held back").arg(count));
}
BENCHMARK(BM_LongestTurnOfABulkToDoImport)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
