// A drain of 1 000 unsent changes (500 new events and 500 new to-dos) through
// the assembled app's own queue to the emulator of the sync service: once with
// the main window on screen, the home page up and the start-up promotion open
// over it, once with the window not on screen. A push changes only what no
// view shows (an item's sync state, its server id), so the two take about the
// same time. Reports both, in milliseconds, and the ratio of the first to the
// second; a ratio above 1.5 is reported as an error.

#include "accounts/calendar_account_manager.h"
#include "app/root_app_state.h"
#include "app/theme/theme_provider.h"
#include "app/ui/my_app.h"
#include "bench_wait.h"
#include "sync_drain_world.h"
#include "calendar/event/event_manager.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "platform/system_hotkeys.h"
#include "remote_config/ui/remote_popup_ad_dialog.h"
#include "settings/global_hotkeys.h"
#include "support/calendar_providers.h"
#include "support/maker_services/sync.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "wiring/install_subsystems.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kEachKind = 500;
const QString kDeviceId = QStringLiteral("bench-device");

// Writes into `dir` the stores and the queue of a device that made 500 events
// and 500 to-dos while no server answered: 1 000 creates wait in its queue.
QString makeUnsentChanges(const QString& dir) {
  auto prefs = std::make_shared<MemoryPreferencesStore>(Json{{"deviceUniqueId", kDeviceId.toStdString()}});
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir, .preferences = prefs});
  registerCalendarProviders(engine);
  installCalendarAccountPorts(engine);
  engine.get<ServerSyncClient>().setConfig({.origin = QStringLiteral("https://127.0.0.1:9")});
  benchSignIn(engine);
  int loaded = 0;
  QString error;
  const auto one = [&](const QString& e) {
    if (error.isEmpty()) error = e;
    ++loaded;
  };
  auto& events = engine.get<EventManager>();
  auto& todos = engine.get<TodoManager>();
  engine.get<CalendarAccountManager>().init(one);
  events.init(nullptr, {}, one);
  engine.get<TodoAccountManager>().init(one);
  engine.get<TodoTagManager>().init(one);
  todos.init(one);
  benchWait([&] { return loaded == 5; });
  bool ready = false;
  auto& sync = engine.get<SyncQueueManager>();
  sync.init().then([&] { ready = true; });
  benchWait([&] { return ready; });
  const auto queued = [&](QCoro::Task<QString>&& task) {
    if (const QString e = benchAwait(std::move(task)); !e.isEmpty() && error.isEmpty()) error = e;
  };
  const DateTime day = DateTime::local(2026, 5, 4, 8);
  for (int i = 0; i < kEachKind; ++i) {
    CalendarEventFields e;
    e.id = QStringLiteral("ev-%1").arg(i);
    e.title = QStringLiteral("日程 %1").arg(i);
    e.categoryId = QStringLiteral("default_category_none");
    e.start = day.addSeconds(qint64(i % 30) * 86400 + (i % 10) * 3600);
    e.end = e.start->addSeconds(1800);
    benchWaitFor([&](auto finished) {
      events.addEvent(std::make_shared<CalendarEvent>(CalendarEvent(e)), EventManager::AddOptions{.syncToServer = false},
                      [&, finished](const QString& err) {
                        if (!err.isEmpty() && error.isEmpty()) error = err;
                        finished();
                      });
    });
    queued(sync.addEventSyncTask(*events.getEvent(e.id), SyncOperationType::create));

    TodoItemFields t;
    t.id = QStringLiteral("todo-%1").arg(i);
    t.title = QStringLiteral("待办 %1").arg(i);
    t.start = day.addSeconds(qint64(i % 30) * 86400);
    benchWaitFor([&](auto finished) {
      todos.addTodo(TodoItem(std::move(t)), TodoManager::AddOptions{.syncToServer = false},
                    [&, finished](const QString& err) {
                      if (!err.isEmpty() && error.isEmpty()) error = err;
                      finished();
                    });
    });
    queued(sync.addTodoSyncTask(*todos.getTodoById(QStringLiteral("todo-%1").arg(i)), SyncOperationType::create));
  }
  if (error.isEmpty() && sync.queueItems().size() != 2 * kEachKind) error = QStringLiteral("the queue is not full");
  // The queue's file is written before the engine goes.
  benchWait([&] { return !sync.loopRunning(); });
  return error;
}

void copyFolder(const QString& from, const QString& to) {
  for (const QString& name : QDir(from).entryList(QDir::Files))
    if (!name.endsWith(QLatin1String("-shm"))) QFile::copy(from + u'/' + name, to + u'/' + name);
}

// One drain in the assembled app over a copy of `made`: the milliseconds from
// signing in to the empty queue, or none (with `error` set).
std::optional<double> drainInTheApp(SyncServiceEmulator& server, const QString& made, bool shown, QString& error) {
  server.rows.clear();
  QTemporaryDir dir;
  copyFolder(made, dir.path());
  auto prefs = std::make_shared<MemoryPreferencesStore>(
      Json{{"policiesAccepted", true}, {"deviceUniqueId", kDeviceId.toStdString()}});
  Engine engine(Engine::Options{.kind = EngineKind::main, .windowId = QStringLiteral("main"), .dataDir = dir.path(),
                                .preferences = prefs});
  engine.get<GlobalHotkeys>().setSystemHotkeys(std::make_unique<NoSystemHotkeys>(QStringLiteral("bench")));
  engine.get<ThemeProvider>().setAnimationsEnabled(false);
  installSubsystems(engine);
  engine.get<ServerSyncClient>().setConfig({.origin = server.baseUrl()});
  QMainWindow window;
  window.resize(1280, 800);
  auto* app = new MyApp(engine);
  window.setCentralWidget(app);
  app->start();
  benchWait([&] { return engine.get<RootAppState>().homeReady(); });
  if (!shown) window.hide();
  auto& sync = engine.get<SyncQueueManager>();
  benchWait([&] { return sync.queueItems().size() == 2 * kEachKind; });
  QPointer<OvModalDialog> promotion;
  if (shown) {
    window.show();
    RemoteBannerAdConfig ad;
    ad.enabled = true;
    ad.title = QStringLiteral("新春特惠");
    ad.text = QStringLiteral("会员年卡限时八折，云同步与多设备共享不限条数。");
    ad.jumpUrl = QStringLiteral("https://example.invalid/vip");
    bool onScreen = false;
    promotion = showRemotePopupAdDialog(
        engine, app, ad, [](const QString&) { return true; }, [&] { onScreen = true; }, [] {});
    benchWait([&] { return onScreen; });
  }
  QElapsedTimer timer;
  timer.start();
  benchSignIn(engine);
  sync.requestWake();
  auto& runner = engine.get<SyncRunner>();
  benchWait([&] { return sync.queueItems().isEmpty() && !sync.loopRunning() && !runner.pulling(); });
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  int rows = 0;
  for (const SyncServiceEmulator::Row& r : server.rowsOf(7)) rows += (r.dataType == 1 || r.dataType == 2) ? 1 : 0;
  if (shown && !promotion) error = QStringLiteral("the promotion closed during the drain");
  if (rows != 2 * kEachKind) error = QStringLiteral("the server holds %1 of the 1000 items").arg(rows);
  if (promotion) promotion->closeWith(std::nullopt);
  return error.isEmpty() ? std::optional<double>(ms) : std::nullopt;
}

void BM_DrainOf1000UnsentChangesWithTheWindowAndPromotionShownAndCovered(benchmark::State& state) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    state.SkipWithError("needs a QApplication");
    return;
  }
  qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());
  SyncServiceEmulator server;
  server.needPullGuard = false;
  QTemporaryDir made;
  if (const QString error = makeUnsentChanges(made.path()); !error.isEmpty()) {
    state.SkipWithError(qPrintable(QStringLiteral("the unsent changes were not made: ") + error));
    return;
  }
  double shownMs = 0;
  double coveredMs = 0;
  for (auto _ : state) {
    QString error;
    const std::optional<double> covered = drainInTheApp(server, made.path(), false, error);
    const std::optional<double> shown = covered ? drainInTheApp(server, made.path(), true, error) : std::nullopt;
    if (!shown) {
      state.SkipWithError(qPrintable(error));
      return;
    }
    coveredMs += *covered;
    shownMs += *shown;
    state.SetIterationTime(*shown / 1000);
  }
  const double n = double(state.iterations());
  state.counters["shown_ms"] = shownMs / n;
  state.counters["covered_ms"] = coveredMs / n;
  state.counters["ratio"] = shownMs / coveredMs;
  state.SetLabel("1000 creates (500 events, 500 to-dos); time: window and promotion shown");
  if (shownMs / coveredMs > 1.5) state.SkipWithError("the drain with the window shown took more than 1.5 times as long");
}
BENCHMARK(BM_DrainOf1000UnsentChangesWithTheWindowAndPromotionShownAndCovered)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
