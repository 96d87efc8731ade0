// The popup almanac window beside the main window, with 10,000 (and 20,000)
// events: the main window building a full snapshot (it holds the shared event
// loop; goal ≤ 100 ms at 20,000), the popup's first read of it (goal, with the
// first frame: ≤ 1 s), an unchanged reopen (goal ≤ 150 ms), and an event made
// in the popup until the main window has written it to its events.db (goal
// ≤ 500 ms). The snapshot's events travel a slice per turn: the longest turn
// is reported.

#include "app/main_window_messages.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "desktop/almanac_popup_state.h"
#include "desktop/ui/almanac_popup_app.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "utils/sqlite_database.h"
#include "wiring/install_subsystems.h"
#include "wiring/popup_install.h"
#include "support/thread_cpu.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>


namespace {

void runUntilOrDeadline(const std::function<bool()>& done) {
  QDeadlineTimer deadline(60000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

EventPtr stored(int i) {
  CalendarEventFields f;
  f.id = QStringLiteral("e%1").arg(i);
  f.title = QStringLiteral("日程 %1").arg(i);
  f.start = DateTime::local(2025 + i % 3, 1 + i % 12, 1 + i % 28, 8 + i % 10);
  f.end = f.start->addHours(1);
  return std::make_shared<CalendarEvent>(std::move(f));
}

struct NoSurface final : PopupWindowSurface {
  QPointF at;
  double height = 640;
  void moveWindow(const QPointF& p) override { at = p; }
  QPointF windowPosition() const override { return at; }
  void setWindowHeight(double h) override { height = h; }
  double windowHeight() const override { return height; }
  bool windowVisible() const override { return false; }
  void setAlwaysOnTop(bool) override {}
  void hideWindow() override {}
  void mountContent(std::function<void()> ready) override { ready(); }
  void rebuild() override {}
  void returnToToday() override {}
};

// The popup's screen in a window (offscreen), with the host's end of its
// control channel, as the host makes it.
struct PopupScreen {
  MethodChannel host{QStringLiteral("tavuri/popup_window_control")};
  QWidget window;
  AlmanacPopupApp* app;
  explicit PopupScreen(Engine& popup) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    app = new AlmanacPopupApp(popup);
    layout->addWidget(app);
    window.resize(360, 640);
    MethodChannel::link(popup.channel(host.name()), host);
    host.setMethodCallHandler([this](const QString& method, const Json&, Reply reply) {
      if (method == QLatin1String("showWithoutActivation")) window.show();
      if (method == QLatin1String("hidePopup")) window.hide();
      if (method == QLatin1String("isPopupVisible")) return reply(CallResult::success(window.isVisible()));
      if (method == QLatin1String("getScreenVisibleFrame"))
        return reply(CallResult::success(Json{{"height", 900.0}, {"screenX", 0.0}, {"screenWidth", 1440.0}, {"screenY", 0.0}}));
      reply(CallResult::success());
    });
    runUntilOrDeadline([&] { return app->state().initialized(); });
  }
};

struct Windows {
  QTemporaryDir dir;
  WindowMessenger messenger;
  std::unique_ptr<Engine> main, popup;
  NoSurface surface;
  std::unique_ptr<PopupScreen> screen;
  // `withScreen`: the popup's real screen instead of a surface that draws nothing.
  explicit Windows(int events, bool withScreen = false) {
    auto store = std::make_shared<MemoryPreferencesStore>(Json{{"mainWindowId", "main"}});
    main = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(),
                                                    .preferences = store, .clock = nullptr, .messenger = &messenger,
                                                    .launchArgs = Json::object()});
    main->get<SettingsManager>().loadFromPrefs();
    installSubsystems(*main);
    main->get<MainWindowMessages>().install();
    QList<EventPtr> list;
    for (int i = 0; i < events; ++i) list << stored(i);
    main->get<EventManager>().loadFromList(list);
    popup = std::make_unique<Engine>(Engine::Options{
        .kind = EngineKind::almanacPopup, .windowId = "popup", .dataDir = dir.path(),
        .preferences = std::make_shared<MemoryPreferencesStore>(store->values()), .clock = nullptr,
        .messenger = &messenger, .launchArgs = Json::object()});
    installPopupWindow(*popup);
    if (withScreen)
      screen = std::make_unique<PopupScreen>(*popup);
    else
      popup->get<AlmanacPopupState>().initialize(&surface);
  }
  ~Windows() { screen.reset(); }  // the screen before its engine
  // Shows the popup with its screen, up to its first frame painted.
  void showWithFrame() {
    bool shown = false;
    popup->get<AlmanacPopupState>().showPopupWindow(QPointF(500, 24), [&] { shown = true; });
    runUntilOrDeadline([&] { return shown; });
    screen->window.repaint();
  }
  void hide() {
    popup->get<AlmanacPopupState>().hidePopupWindow();
    runUntilOrDeadline([&] { return !screen->window.isVisible(); });
  }
  void refresh() {
    bool done = false;
    popup->get<AlmanacPopupState>().refreshData([&] { done = true; });
    runUntilOrDeadline([&] { return done; });
  }
};

void BM_MainBuildsAFullSnapshot(benchmark::State& state) {
  Windows w(int(state.range(0)));
  auto& messages = w.main->get<MainWindowMessages>();
  for (auto _ : state) benchmark::DoNotOptimize(messages.getPopupData());
}
BENCHMARK(BM_MainBuildsAFullSnapshot)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);

// The longest the shared loop is held while the popup reads a full snapshot
// of 20,000 events (the main window builds it, the popup reads it): a timer
// that wants to run every millisecond measures the gaps, in the thread's own
// CPU time, so a busy machine's waits for a processor are not counted.
void BM_LongestLoopTurnDuringAFullRead(benchmark::State& state) {
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Windows>(int(state.range(0)));
    (void)w->main->get<MainWindowMessages>().getPopupData();  // one-time warm-ups (zones, caches)
    double last = threadCpuMs();
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      const double now = threadCpuMs();
      longest = std::max(longest, now - last);
      last = now;
    });
    heartbeat.start();
    last = threadCpuMs();
    state.ResumeTiming();
    w->refresh();
    state.PauseTiming();
    heartbeat.stop();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["longest_turn_cpu_ms"] = longest;
}
BENCHMARK(BM_LongestLoopTurnDuringAFullRead)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PopupFirstRead(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Windows>(int(state.range(0)));
    state.ResumeTiming();
    w->refresh();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PopupFirstRead)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first open as the user sees it: the full read, the almanac page built
// and its first frame painted (goal ≤ 1 s).
void BM_PopupFirstShowWithItsFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Windows>(int(state.range(0)), true);
    state.ResumeTiming();
    w->showWithFrame();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PopupFirstShowWithItsFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Hidden and opened again with nothing changed: the read answers "unchanged",
// the page returns to today and paints (goal ≤ 150 ms).
void BM_PopupUnchangedReopenWithItsFrame(benchmark::State& state) {
  Windows w(int(state.range(0)), true);
  w.showWithFrame();
  for (auto _ : state) {
    state.PauseTiming();
    w.hide();
    state.ResumeTiming();
    w.showWithFrame();
  }
}
BENCHMARK(BM_PopupUnchangedReopenWithItsFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PopupUnchangedReread(benchmark::State& state) {
  Windows w(int(state.range(0)));
  w.refresh();
  for (auto _ : state) w.refresh();
}
BENCHMARK(BM_PopupUnchangedReread)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PopupEditStoredByMain(benchmark::State& state) {
  Windows w(int(state.range(0)));
  w.refresh();
  // The main window's events.db, read as another program would: the edit
  // counts as stored once its row is there.
  auto first = stored(100000);
  first->id = QStringLiteral("popup-0");
  bool written = false;
  w.main->get<EventManager>().addEvent(first, [&](const QString&) { written = true; });
  runUntilOrDeadline([&] { return written; });
  auto file = SqliteDatabase::open(w.dir.filePath(QStringLiteral("events.db")));
  if (!file) {
    state.SkipWithError("no events.db");
    return;
  }
  auto inFile = [&](const QString& id) {
    bool found = false;
    (void)file->query(QStringLiteral("SELECT 1 FROM events WHERE id = ?"), {id},
                      [&](const SqliteStatement&) { found = true; });
    return found;
  };
  int i = 0;
  for (auto _ : state) {
    const QString id = QStringLiteral("popup-%1").arg(++i);
    auto e = stored(100000 + i);
    e->id = id;
    w.popup->get<EventManager>().addEvent(e);
    runUntilOrDeadline([&] { return inFile(id); });
  }
}
BENCHMARK(BM_PopupEditStoredByMain)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
