// The longest turn of the event loop while an import of 20,000 and of 100,000
// events lands in the assembled app (every subsystem installed, the main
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
#include "turn_watch.h"
#include "wiring/install_subsystems.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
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

void BM_LongestTurnOfABulkImport(benchmark::State& state) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("needs a QApplication");
    return;
  }
  const int count = int(state.range(0));
  double worst = 0, totalMs = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    auto prefs = std::make_shared<MemoryPreferencesStore>(Json{{"policiesAccepted", true}});
    Engine engine(Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"), .dataDir = dir.path(),
                                  .preferences = prefs});
    engine.get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(QStringLiteral("bench")));
    engine.get<ThemeProvider>().setAnimationsEnabled(false);
    installSubsystems(engine);
    QMainWindow window;
    window.resize(1280, 800);
    auto* app = new MyApp(engine);
    window.setCentralWidget(app);
    window.show();
    app->start();
    benchWait([&] { return engine.get<RootAppState>().homeReady(); });
    auto& sync = engine.get<SyncQueueManager>();
    const qsizetype before = sync.queueItems().size();
    QList<EventPtr> events = bulkImportEvents(count);
    QElapsedTimer clock;
    clock.start();
    TurnWatch watch;
    QString error;
    benchWaitFor([&](auto finished) {
      engine.get<EventManager>().addEventListAsync(events, QStringLiteral("default_category_none"),
                                                   [&, finished](const QString& e) {
                                                     error = e;
                                                     finished();
                                                   });
    });
    if (!error.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("the import failed: ") + error));
      return;
    }
    benchWait([&] { return sync.queueItems().size() >= before + count && !sync.loopRunning(); });
    totalMs += double(clock.nsecsElapsed()) / 1e6;
    // What the notice set going after the loop stopped (views, reminders) still counts.
    QElapsedTimer settle;
    settle.start();
    benchWait([&] { return settle.elapsed() > 500; });
    worst = std::max(worst, watch.worstMs());
    window.hide();
  }
  state.counters["longestTurnMs"] = worst;
  state.counters["untilQueuedMs"] = totalMs / double(state.iterations());
  state.SetLabel(QStringLiteral("%1 events imported, queued and held back; goal: no turn over 100 ms")
                     .arg(count)
                     .toStdString());
  if (worst > 100) state.SkipWithError(qPrintable(QStringLiteral("a turn of %1 ms").arg(worst)));
}
BENCHMARK(BM_LongestTurnOfABulkImport)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
