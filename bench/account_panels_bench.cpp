// Account panel figures: the sign-in dialog from AuthDialog::show to its first
// frame, beside an empty dialog on the same card in the same run (what the panel
// itself adds); the longest frame while a step change fades and slides over its
// 260 ms; and 100 000 redirect tests of the messenger's QR dialog.

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "user/messenger_login.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/auth_dialog.h"
#include "user/user_manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

struct AccountBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  QWidget window;
  explicit AccountBenchWorld(bool animate = false) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    engine->get<ThemeProvider>().setAnimationsEnabled(animate);
    engine->get<SettingsManager>().loadFromPrefs();
    // No service: the demo identifier moves the panel without a request.
    engine->get<UserManager>().setConfig({QString(), QStringLiteral("bench-demo-1"), QStringLiteral("demo@oruvelia.invalid")});
    window.resize(1024, 768);
    window.show();
    QCoreApplication::processEvents();
  }
};

// The dialog's first frame: laid out and painted once, then closed and let go.
void accountBenchFirstFrame(OvModalDialog* dialog) {
  QPixmap frame(dialog->card()->size());
  dialog->card()->render(&frame);
  dialog->closeWith(std::nullopt);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

OvModalDialog* accountBenchOpenDialog(QWidget& window) {
  OvModalDialog* found = nullptr;
  for (OvModalDialog* d : window.findChildren<OvModalDialog*>())
    if (d->isVisible()) found = d;
  return found;
}

void BM_AuthDialogShowToFirstPaint(benchmark::State& state) {
  AccountBenchWorld world;
  for (auto _ : state) {
    AuthDialog::show(*world.engine, &world.window, {});
    accountBenchFirstFrame(accountBenchOpenDialog(world.window));
  }
}
BENCHMARK(BM_AuthDialogShowToFirstPaint)->Unit(benchmark::kMillisecond);

// The same card and dialog around an empty box of the panel's width.
void BM_EmptyPanelDialogShowToFirstPaint(benchmark::State& state) {
  AccountBenchWorld world;
  for (auto _ : state) {
    auto* empty = new QWidget;
    empty->setFixedSize(360, 420);
    account_ui::openPanelDialog(*world.engine, &world.window, empty, {}, {});
    accountBenchFirstFrame(accountBenchOpenDialog(world.window));
  }
}
BENCHMARK(BM_EmptyPanelDialogShowToFirstPaint)->Unit(benchmark::kMillisecond);

// One step change with the fade and slide running, painted at every 16 ms tick
// as the window would be: the longest time one frame took.
void BM_StageChangeLongestFrame(benchmark::State& state) {
  AccountBenchWorld world(true);
  AuthDialog::show(*world.engine, &world.window, {});
  OvModalDialog* dialog = accountBenchOpenDialog(world.window);
  auto* entry = dialog->findChild<UnifiedEntry*>();
  entry->accountField()->setText(QStringLiteral("demo@oruvelia.invalid"));
  double longest = 0;
  QPixmap frame(dialog->card()->size());
  for (auto _ : state) {
    if (entry->stage() == AuthStage::input) entry->onNext();
    else entry->backToInput(false);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 280) {
      QElapsedTimer one;
      one.start();
      QCoreApplication::processEvents();
      if (frame.size() != dialog->card()->size()) frame = QPixmap(dialog->card()->size());
      dialog->card()->render(&frame);
      longest = std::max(longest, double(one.nsecsElapsed()) / 1e6);
      QTimer wait;
      wait.setSingleShot(true);
      wait.start(16);
      while (wait.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 16);
    }
  }
  state.counters["longest_frame_ms"] = longest;
  dialog->closeWith(std::nullopt);
}
BENCHMARK(BM_StageChangeLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_RedirectTests(benchmark::State& state) {
  const QString redirect = QStringLiteral("https://login.example.test/wx/callback");
  const QString expected = messenger::newState();
  const QSet<QString> handled{QStringLiteral("c-0")};
  const QString addresses[] = {
      redirect + QStringLiteral("?code=c-1&state=") + expected,
      QStringLiteral("https://open.example.test/connect/qrconnect?appid=a&state=") + expected,
      QStringLiteral("https://login.example.test.evil.net/wx/callback?code=c-1&state=") + expected,
      redirect + QStringLiteral("?code=c-1&state=0"),
  };
  const messenger::RedirectMatcher matcher(redirect, expected);  // as one dialog holds it
  int exchanged = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i)
      exchanged += matcher.decide(addresses[i % 4], false, handled).verdict == messenger::RedirectVerdict::exchange;
  }
  benchmark::DoNotOptimize(exchanged);
  state.SetLabel("100000 tests");
}
BENCHMARK(BM_RedirectTests)->Unit(benchmark::kMillisecond);

}  // namespace
