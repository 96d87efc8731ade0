// Cold start of the main window inside one process: from making the window
// engine to the first painted frame of the home page, with an events.db of
// 10 000 events (500 series). The real program's launch is app_launch_bench.
//
// It sleeps in the event loop while the start-up runs, and fails (instead of
// waiting on) when the home page is not built or never painted.

#include "app/root_app_state.h"
#include "app/ui/first_paint_watch.h"
#include "app/ui/home_page.h"
#include "app/ui/my_app.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "platform/system_hotkeys.h"
#include "settings/global_hotkeys.h"
#include "support/startup_events.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr int kLimitMs = 20000;

// Sleeps in the event loop until `sender` emits `signal`; false when the limit passed first.
template <typename Sender, typename Signal>
bool waitForSignal(Sender* sender, Signal signal, int limitMs) {
  QEventLoop loop;
  bool fired = false;
  QObject::connect(sender, signal, &loop, [&] {
    fired = true;
    loop.quit();
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  loop.exec();
  return fired;
}

void BM_ColdStartToHomePage(benchmark::State& state) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("needs a QApplication");
    return;
  }
  QTemporaryDir dir;
  if (const QString error = writeStartupEvents(dir.filePath(QStringLiteral("events.db"))); !error.isEmpty()) {
    state.SkipWithError(qPrintable(QStringLiteral("events.db not written: ") + error));
    return;
  }
  qint64 events = 0;
  for (auto _ : state) {
    auto prefs = std::make_shared<MemoryPreferencesStore>(Json{{"policiesAccepted", true}});
    auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .preferences = prefs});
    engine->get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(QStringLiteral("tests")));
    auto window = std::make_unique<QMainWindow>();
    auto* app = new MyApp(*engine);
    window->setCentralWidget(app);
    app->start();  // shows the window with the splash
    // The root asks for the home page once the splash hands over; the view builds it at once.
    if (!waitForSignal(&app->state(), &RootAppState::homePageRequested, kLimitMs) || !app->homePage()) {
      state.SkipWithError("the splash never handed over to the home page");
      return;
    }
    FirstPaintWatch paint(app->homePage());
    if (!waitForSignal(&paint, &FirstPaintWatch::painted, kLimitMs)) {
      state.SkipWithError("the home page was never painted");
      return;
    }
    events = engine->get<EventManager>().eventCount();
    state.PauseTiming();
    window.reset();
    engine.reset();
    state.ResumeTiming();
  }
  // A start-up that found no events measured something else.
  if (events != kStartupEvents) state.SkipWithError("the store did not load the 10 000 events");
  state.counters["events"] = double(events);
}
BENCHMARK(BM_ColdStartToHomePage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
