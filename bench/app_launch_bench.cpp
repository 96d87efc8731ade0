// The launch of the built "oruvelia" as a desktop sees it: the real process on
// an X server (Xvfb) with a session bus, from starting the program to the first
// frame of its home page, with a profile of 10 000 events (500 series) and with
// an empty one, beside a bare Qt window launched the same way in the same run.
//
// The program prints "[StartupTrace] ..." lines when ORUVELIA_STARTUP_TRACE is
// set: the splash's first frame, the home page's first frame (under the fading
// splash) with the number of events loaded, and the first frame of the home page
// alone. The time of each is when this process reads the line. Once the program
// has settled (3 s after the last of them: the post-splash services start after
// 1 s and 2 s), its resident memory (VmRSS, VmHWM) and the libraries it has
// mapped (QtWebEngine, a GL driver) are read from /proc.
//
// Every wait sleeps in the event loop, and a launch that never reaches its
// home page fails the benchmark after a limit instead of hanging.

#include "support/startup_events.h"

#include "support/thread_cpu.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kLaunchLimitMs = 30000;
constexpr int kSettleMs = 3000;
const QByteArray kTracePrefix = "[StartupTrace] ";

// An X server and a session bus of this run's own, stopped with it.
class Desktop final {
 public:
  Desktop() {
    _xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")});
    // Xvfb prints its display number once it accepts clients.
    if (!_xvfb.waitForStarted(5000) || !waitForLine(_xvfb)) return;
    _display = QStringLiteral(":") + QString::fromLatin1(_xvfb.readLine().trimmed());
    _bus.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!_bus.waitForStarted(5000) || !waitForLine(_bus)) return;
    _busAddress = QString::fromUtf8(_bus.readLine()).trimmed();
  }
  ~Desktop() {
    for (QProcess* p : {&_bus, &_xvfb}) {
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill();
    }
  }
  [[nodiscard]] bool ok() const { return !_display.isEmpty() && !_busAddress.isEmpty(); }

  // The environment of a program on this desktop with its own profile under `home`.
  [[nodiscard]] QProcessEnvironment environment(const QString& home) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), _display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _busAddress);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("ORUVELIA_STARTUP_TRACE"), QStringLiteral("1"));
    return env;
  }

 private:
  static bool waitForLine(QProcess& p) {
    QElapsedTimer waited;
    waited.start();
    while (!p.canReadLine() && waited.elapsed() < 10000) {
      if (!p.waitForReadyRead(int(10000 - waited.elapsed()))) return false;
    }
    return p.canReadLine();
  }

  QProcess _xvfb;
  QProcess _bus;
  QString _display;
  QString _busAddress;
};

// A profile directory as the program finds it on a desktop: its consent given
// and the first-use prompts seen, with `events` events (0 or the benchmark's 10 000).
// With ORUVELIA_BENCH_KEEP_DIR set, the profile is made under that folder and
// kept, so that a heap profiler can launch the program on it.
std::unique_ptr<QTemporaryDir> makeProfile(int events, QString* error) {
  const QString keep = qEnvironmentVariable("ORUVELIA_BENCH_KEEP_DIR");
  if (!keep.isEmpty()) QDir().mkpath(keep);
  auto home = keep.isEmpty() ? std::make_unique<QTemporaryDir>()
                             : std::make_unique<QTemporaryDir>(keep + QStringLiteral("/launch-%1-XXXXXX").arg(events));
  home->setAutoRemove(keep.isEmpty());
  for (const char* dir : {"/config/cn.morvane.tavurion", "/data/cn.morvane.tavurion", "/cache", "/runtime", "/tmp"})
    QDir().mkpath(home->path() + dir);
  QFile::setPermissions(home->path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile prefs(home->path() + "/config/cn.morvane.tavurion/preferences.json");
  if (!prefs.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("cannot write the preferences");
    return nullptr;
  }
  prefs.write(R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true})");
  prefs.close();
  if (events > 0) {
    if (events != kStartupEvents) {
      *error = QStringLiteral("only the prepared number of events is made");
      return nullptr;
    }
    *error = writeStartupEvents(home->path() + "/data/cn.morvane.tavurion/events.db");
    if (!error->isEmpty()) return nullptr;
  }
  return home;
}

struct Launch {
  QString error;                 // why the launch did not reach its last mark
  QHash<QString, double> marks;  // trace line (without its prefix and details) → ms after the start
  int events = -1;               // the events the home page had when it first showed
  double cpuMsAtHome = 0;        // the program's processor time when the home page first showed
  double rssMiB = 0;             // once settled
  double hwmMiB = 0;
  bool webEngineMapped = false;
  bool glDriverMapped = false;
};

void readMemory(qint64 pid, Launch& launch) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      const QList<QByteArray> parts = line.simplified().split(' ');
      if (parts.size() < 2) continue;
      if (parts[0] == "VmRSS:") launch.rssMiB = parts[1].toDouble() / 1024.0;
      if (parts[0] == "VmHWM:") launch.hwmMiB = parts[1].toDouble() / 1024.0;
    }
  }
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (maps.open(QIODevice::ReadOnly)) {
    const QByteArray all = maps.readAll();
    launch.webEngineMapped = all.contains("libQt6WebEngine");
    // Mesa's drivers: the software rasteriser, its LLVM, the DRI loaders.
    launch.glDriverMapped = all.contains("libgallium") || all.contains("swrast_dri") || all.contains("libLLVM") ||
                            all.contains("_dri.so");
  }
}

// Starts `program` and sleeps in the event loop until it has printed `lastMark`
// and settled, it ended, or the limit passed; then ends it.
Launch launch(const QString& program, const QProcessEnvironment& env, const QString& homeMark,
              const QString& lastMark) {
  Launch result;
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  QEventLoop loop;
  QElapsedTimer clock;
  QTimer limit;
  limit.setSingleShot(true);
  QTimer settle;
  settle.setSingleShot(true);
  QByteArray pending;
  bool settled = false;
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
    result.error = QStringLiteral("no \"%1\" within %2 ms").arg(lastMark).arg(kLaunchLimitMs);
    loop.quit();
  });
  QObject::connect(&settle, &QTimer::timeout, &loop, [&] {
    settled = true;
    readMemory(child.processId(), result);
    loop.quit();
  });
  QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
    const double now = double(clock.nsecsElapsed()) / 1e6;
    pending += child.readAllStandardOutput();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QByteArray line = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      if (!line.startsWith(kTracePrefix)) continue;
      // "home page on screen, events: 10000": the mark, then its details.
      const QByteArray text = line.mid(kTracePrefix.size());
      const qsizetype comma = text.indexOf(',');
      const QString mark = QString::fromUtf8(comma < 0 ? text : text.left(comma));
      if (result.marks.contains(mark)) continue;
      result.marks.insert(mark, now);
      if (mark == homeMark) {
        result.cpuMsAtHome = processCpuMs(child.processId());
        if (const qsizetype at = text.indexOf("events: "); at >= 0) result.events = text.mid(at + 8).toInt();
      }
      if (mark == lastMark) settle.start(kSettleMs);
    }
  });
  QObject::connect(&child, &QProcess::finished, &loop, [&] {
    if (!settled) result.error = QStringLiteral("the program ended before it settled");
    loop.quit();
  });
  clock.start();
  child.start(program);
  limit.start(kLaunchLimitMs);
  loop.exec();
  if (result.error.isEmpty() && !settled) result.error = QStringLiteral("the launch was not followed to its end");
  QObject::disconnect(&child, nullptr, &loop, nullptr);
  child.terminate();
  if (!child.waitForFinished(10000)) child.kill();
  child.waitForFinished(5000);
  return result;
}

// The message is copied: a temporary's text will do.
void skip(benchmark::State& state, const QString& why) { state.SkipWithError(why.toUtf8().constData()); }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One launch first, untimed: it makes the profile's databases and warms the
// page cache, as any launch but a machine's very first finds them.
void runLaunches(benchmark::State& state, const QString& program, const QString& homeMark, const QString& lastMark,
                 int events) {
  Desktop desktop;
  if (!desktop.ok()) {
    state.SkipWithError("no Xvfb or dbus-daemon");
    return;
  }
  QString error;
  const auto home = makeProfile(events, &error);
  if (!home) {
    skip(state, error);
    return;
  }
  const QProcessEnvironment env = desktop.environment(home->path());
  if (Launch warm = launch(program, env, homeMark, lastMark); !warm.error.isEmpty()) {
    skip(state, QStringLiteral("the first launch failed: ") + warm.error);
    return;
  }
  std::vector<double> splash, homeMs, alone, cpu, rss, hwm;
  bool webEngine = false, glDriver = false;
  for (auto _ : state) {
    const Launch l = launch(program, env, homeMark, lastMark);
    if (!l.error.isEmpty()) {
      skip(state, l.error);
      return;
    }
    // A home page that showed fewer events than the profile holds measured something else.
    if (events > 0 && l.events != events) {
      skip(state, QStringLiteral("the home page showed with %1 of %2 events").arg(l.events).arg(events));
      return;
    }
    state.SetIterationTime(l.marks.value(homeMark) / 1000.0);
    splash.push_back(l.marks.value(QStringLiteral("splash on screen")));
    homeMs.push_back(l.marks.value(homeMark));
    alone.push_back(l.marks.value(lastMark));
    cpu.push_back(l.cpuMsAtHome);
    rss.push_back(l.rssMiB);
    hwm.push_back(l.hwmMiB);
    webEngine = webEngine || l.webEngineMapped;
    glDriver = glDriver || l.glDriverMapped;
  }
  if (homeMark != lastMark) {
    state.counters["splash_ms"] = median(splash);
    state.counters["alone_ms"] = median(alone);
  }
  state.counters["home_ms"] = median(homeMs);
  state.counters["cpu_ms"] = median(cpu);
  state.counters["rss_MiB"] = median(rss);
  state.counters["hwm_MiB"] = median(hwm);
  state.counters["webengine"] = webEngine ? 1 : 0;
  state.counters["gl_driver"] = glDriver ? 1 : 0;
}

// The floor: a bare Qt window, its first frame and its settled memory.
void BM_BareQtWindow(benchmark::State& state) {
  const QString mark = QStringLiteral("window on screen");
  runLaunches(state, QStringLiteral(BARE_WINDOW_PROGRAM), mark, mark, 0);
}
BENCHMARK(BM_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The program: launch to the home page's first frame (the time), with `events`.
// ORUVELIA_BENCH_PROGRAM names another build of it, for runs side by side.
void BM_LaunchToHomePage(benchmark::State& state) {
  const QString other = qEnvironmentVariable("ORUVELIA_BENCH_PROGRAM");
  runLaunches(state, other.isEmpty() ? QStringLiteral(ORUVELIA_BINARY) : other, QStringLiteral("home page on screen"),
              QStringLiteral("home page alone on screen"), int(state.range(0)));
}
BENCHMARK(BM_LaunchToHomePage)
    ->ArgName("events")
    ->Arg(kStartupEvents)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
