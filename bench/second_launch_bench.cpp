// A later launch of the built "oruvelia" with a file and a link, while an
// instance listens: from starting the program to its exit after the handover.

#include "platform/single_instance.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void BM_SecondLaunchForwardsAndExits(benchmark::State& state) {
  QTemporaryDir runtime;
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  SingleInstance running(runtime.filePath(QStringLiteral("cn.morvane.tavurion.sock")));
  if (running.claim({}) != SingleInstance::Outcome::primary) {
    state.SkipWithError("cannot listen");
    return;
  }
  int received = 0;
  QObject::connect(&running, &SingleInstance::argumentsReceived, [&](const QStringList&) { ++received; });
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  const QStringList arguments = {QStringLiteral("a.ics"), QStringLiteral("tavurion://open?page=calendar")};
  for (auto _ : state) {
    QProcess later;
    later.setProcessEnvironment(env);
    later.setWorkingDirectory(runtime.path());
    QElapsedTimer timer;
    timer.start();
    later.start(QStringLiteral(ORUVELIA_BINARY), arguments);
    // The running instance answers on this thread's event loop.
    while (later.state() != QProcess::NotRunning && timer.elapsed() < 10'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      later.waitForFinished(1);
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (later.exitStatus() != QProcess::NormalExit || later.exitCode() != 0) {
      state.SkipWithError("the later launch did not end with 0");
      return;
    }
  }
  state.counters["handed_over"] = received;
}
BENCHMARK(BM_SecondLaunchForwardsAndExits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
