// Cold start of the main window: from making the window engine to the first
// painted home page, with an events.db of 10 000 events (500 series) present.

#include "app/theme/theme_provider.h"
#include "app/ui/home_page.h"
#include "app/ui/my_app.h"
#include "calendar/event/event_database.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "platform/memory_preferences_store.h"
#include "platform/system_hotkeys.h"
#include "settings/settings_manager.h"
#include "support/run_until.h"
#include "settings/global_hotkeys.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// A data directory with the events, made once.
QString dataDirWithEvents() {
  static QTemporaryDir dir;  // lives for the whole run
  static bool made = false;
  if (made) return dir.path();
  made = true;
  EventDatabase db(dir.filePath(QStringLiteral("events.db")));
  QRandomGenerator rng(10000);
  QList<Json> rows;
  for (int i = 0; i < 10000; ++i) {
    CalendarEvent e;
    e.id = QStringLiteral("event-%1").arg(i);
    e.title = QStringLiteral("日程 %1").arg(i);
    e.categoryId = QStringLiteral("default_category_work");
    const DateTime start = DateTime::local(2025 + int(rng.bounded(2)), 1 + int(rng.bounded(12)),
                                           1 + int(rng.bounded(28)), int(rng.bounded(24)), 15 * int(rng.bounded(4)));
    e.start = start;
    e.end = start.addMinutes(30 + int(rng.bounded(180)));
    e.createdAt = start;
    e.updatedAt = start;
    if (i < 500) e.recurrence = EventRecurrence(FrequencyType::weekly);
    rows << e.toJsonFull();
  }
  bool done = false;
  QString error;
  db.insertRows(rows, [&](const QString& e) {
    error = e;
    done = true;
  });
  runUntil([&] { return done; });
  if (!error.isEmpty()) qFatal("events.db not written: %s", qPrintable(error));
  return dir.path();
}

// Counts the home page's paints.
struct FirstPaint final : QObject {
  bool painted = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void BM_ColdStartToHomePage(benchmark::State& state) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("needs a QApplication");
    return;
  }
  const QString dir = dataDirWithEvents();
  qint64 events = 0;
  for (auto _ : state) {
    auto prefs = std::make_shared<MemoryPreferencesStore>(Json{{"policiesAccepted", true}});
    auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir, .preferences = prefs});
    engine->get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(QStringLiteral("tests")));
    auto window = std::make_unique<QMainWindow>();
    auto* app = new MyApp(*engine);
    window->setCentralWidget(app);
    app->start();
    runUntil([&] { return app->homePage() != nullptr; });
    FirstPaint paint;
    app->homePage()->installEventFilter(&paint);
    app->homePage()->update();
    runUntil([&] { return paint.painted; });
    events = engine->get<EventManager>().eventCount();
    state.PauseTiming();
    window.reset();
    engine.reset();
    state.ResumeTiming();
  }
  // A start-up that found no events measured something else.
  if (events != 10000) state.SkipWithError("the store did not load the 10 000 events");
  state.counters["events"] = double(events);
}
BENCHMARK(BM_ColdStartToHomePage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
