// `tavuri-cli events list` of one month over 10 000 events, end to end: the
// real program started, its request served by the app's automation server
// on this process's event loop, the reply read and printed.

#include "calendar/event/event_manager.h"
#include "automation/local_automation_server.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/month_list_store.h"
#include "support/run_until.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

void BM_CliEventsListMonth(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  bool loaded = false;
  engine.get<EventManager>().loadFromDatabase(false, [&](const QString&) { loaded = true; });
  runUntil(loaded);
  engine.get<EventManager>().loadFromList(monthListStore());
  auto& server = engine.get<LocalAutomationServer>();
  server.options.socketPath = dir.path() + QStringLiteral("/run/calendar_server.sock");
  engine.get<SettingsManager>().set(Setting::enableCliTools, true);
  server.startIpcIsolate();
  runUntil([&] { return server.state() != LocalAutomationServer::State::starting; });
  if (server.state() != LocalAutomationServer::State::running) {
    state.SkipWithError("the server did not start");
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TAVURI_SOCKET"), server.options.socketPath);
  const QStringList arguments = {QStringLiteral("events"), QStringLiteral("list"), QStringLiteral("--start"),
                                 QStringLiteral("2025-06-01"), QStringLiteral("--end"), QStringLiteral("2025-06-30")};
  const qsizetype expected = engine.get<EventManager>()
                                 .getAllItemsInRange(DateTime::local(2025, 6, 1), DateTime::local(2025, 6, 30))
                                 .size();
  // The built program, or another build's to compare with ($TAVURI_CLI).
  const QString program = qEnvironmentVariableIsSet("TAVURI_CLI") ? qEnvironmentVariable("TAVURI_CLI")
                                                                  : QStringLiteral(TAVURI_CLI_BINARY);
  std::vector<double> millis;
  QByteArray output;
  for (auto _ : state) {
    QProcess cli;
    cli.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&cli, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&cli, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    cli.start(program, arguments);
    loop.exec();  // the server answers on this loop meanwhile
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(elapsed / 1e3);
    millis.push_back(elapsed);
    output = cli.readAllStandardOutput();
    if (cli.state() != QProcess::NotRunning || cli.exitCode() != 0) {
      state.SkipWithError("tavuri-cli did not end with 0");
      break;
    }
  }
  server.shutdownIpcIsolate();
  // A run that printed less than the whole month measured something else.
  const QByteArray total = QStringLiteral("共 %1 个日程").arg(expected).toUtf8();
  if (expected < 500 || !output.contains(total)) {
    state.SkipWithError("the reply did not list the whole month");
    return;
  }
  std::sort(millis.begin(), millis.end());
  state.counters["events"] = double(expected);
  state.counters["reply_kB"] = double(output.size()) / 1024;
  state.counters["p50_ms"] = millis[millis.size() / 2];
  state.counters["p90_ms"] = millis[std::min(millis.size() - 1, millis.size() * 9 / 10)];
}
BENCHMARK(BM_CliEventsListMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
