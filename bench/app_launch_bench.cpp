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
// 1 s and 2 s), its resident memory (VmRSS, VmHWM), how much of the app
// library's code is resident (app_code_MiB: what the launch ran, laid out
// together by app_launch_functions.txt, and the pages mapped around it) and
// the libraries it has mapped (QtWebEngine, a GL driver) are read from /proc.
//
// Every wait sleeps in the event loop, and a launch that never reaches its
// home page fails the benchmark after a limit instead of hanging.

#include "support/startup_events.h"
#include "support/startup_todos.h"

#include "support/thread_cpu.h"
#include "utils/json.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QDirIterator>
#include <QMap>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
  [[nodiscard]] const QString& display() const { return _display; }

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
// and the first-use prompts seen, with `events` events (0, or as many as
// writeStartupEvents makes) and `todos` to-dos (writeStartupTodos), the
// command-line tools' socket on when `socket`.
// With ORUVELIA_BENCH_KEEP_DIR set, the profile is made under that folder and
// kept, so that a heap profiler can launch the program on it.
std::unique_ptr<QTemporaryDir> makeProfile(int events, QString* error, bool socket = false, int todos = 0) {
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
  prefs.write(socket ? R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true, "enableCliTools": true})"
                     : R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true})");
  prefs.close();
  if (events > 0) {
    *error = writeStartupEvents(home->path() + "/data/cn.morvane.tavurion/events.db", events);
    if (!error->isEmpty()) return nullptr;
  }
  if (todos > 0) {
    *error = writeStartupTodos(home->path() + "/data/cn.morvane.tavurion/todos.db", todos);
    if (!error->isEmpty()) return nullptr;
  }
  return home;
}

// Asks the program's automation socket about a method it does not have, every
// 20 ms, from a thread of its own. The program answers on its GUI loop, so the
// longest round trip is, seen from outside, the longest that loop was held.
class LoopProbe final {
 public:
  static constexpr auto kEvery = std::chrono::milliseconds(20);

  explicit LoopProbe(const QString& socketPath) : _path(socketPath.toStdString()) {
    _thread = std::thread([this] { run(); });
  }
  ~LoopProbe() {
    _stop = true;
    _thread.join();
  }
  // From now on the round trips count (the first frame: the loop's turns before it are the start's own).
  void countFromNow() { _from = Clock::now().time_since_epoch().count(); }
  // Forgets the round trips so far: the longest counts from now.
  void restart() {
    {
      const std::lock_guard<std::mutex> lock(_mutex);
      _longestMs = 0;
      _answers = 0;
    }
    countFromNow();
  }
  [[nodiscard]] double longestMs() const {
    const std::lock_guard<std::mutex> lock(_mutex);
    return _longestMs;
  }
  [[nodiscard]] int answers() const {
    const std::lock_guard<std::mutex> lock(_mutex);
    return _answers;
  }

 private:
  using Clock = std::chrono::steady_clock;

  void run() {
    while (!_stop) {
      const Clock::time_point sent = Clock::now();
      const bool counted = _from.load() != 0 && sent.time_since_epoch().count() >= _from.load();
      if (const double ms = ask(); ms >= 0 && counted) {
        const std::lock_guard<std::mutex> lock(_mutex);
        _longestMs = std::max(_longestMs, ms);
        ++_answers;
        if (_slowMs > 0 && ms >= _slowMs)
          std::fprintf(stderr, "[LoopProbe] %.0f ms after the first frame (at %.6f s): %.1f ms\n",
                       double(std::chrono::duration_cast<std::chrono::milliseconds>(sent.time_since_epoch()).count() -
                              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(_from.load())).count()),
                       double(std::chrono::duration_cast<std::chrono::microseconds>(sent.time_since_epoch()).count()) / 1e6, ms);
      }
      std::this_thread::sleep_until(std::max(Clock::now(), sent + kEvery));
    }
  }
  // The round trip of one request in ms; -1 when there was no answer.
  double ask() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, _path.c_str(), sizeof(address.sun_path) - 1);
    const Clock::time_point start = Clock::now();
    double ms = -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      static constexpr char request[] = R"({"method":"bench.loopProbe"})";
      const timeval wait{0, 200 * 1000};  // so that a stop is seen while the loop is held
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
      if (::send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL) == ssize_t(sizeof(request) - 1) &&
          ::shutdown(fd, SHUT_WR) == 0) {
        char reply[4096];
        bool answered = false;
        while (!_stop) {
          const ssize_t n = ::recv(fd, reply, sizeof(reply), 0);
          if (n > 0) answered = true;
          else if (n == 0) break;
          else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        }
        if (answered) ms = double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()) / 1000.0;
      }
    }
    ::close(fd);
    return ms;
  }

  const std::string _path;
  std::atomic<bool> _stop{false};
  std::atomic<Clock::rep> _from{0};
  mutable std::mutex _mutex;
  double _longestMs = 0;
  int _answers = 0;
  const int _slowMs = qEnvironmentVariableIntValue("ORUVELIA_BENCH_SLOW_MS");
  std::thread _thread;
};

// Each file under a folder as it stands; an atomic write puts another file in
// a path's place (another inode, another time of change).
struct FileStates {
  struct State {
    ino_t inode = 0;
    qint64 changedNs = 0;
    qint64 size = 0;
    bool operator==(const State&) const = default;
  };
  QMap<QString, State> files;

  static FileStates of(const QString& folder) {
    FileStates states;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      struct stat st {};
      if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        states.files.insert(path, {st.st_ino, qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
                                   qint64(st.st_size)});
    }
    return states;
  }
  // The bytes of the files written since `before`.
  [[nodiscard]] qint64 bytesWrittenSince(const FileStates& before) const {
    qint64 bytes = 0;
    for (auto it = files.begin(); it != files.end(); ++it)
      if (before.files.value(it.key()) != it.value()) bytes += it.value().size;
    return bytes;
  }
  [[nodiscard]] qint64 bytes() const {
    qint64 all = 0;
    for (const State& s : files) all += s.size;
    return all;
  }
};

struct Launch {
  QString error;                 // why the launch did not reach its last mark
  double longestTurnMs = 0;      // with a probe: the longest its loop was held from the home page's first frame on
  int probeAnswers = 0;
  QHash<QString, double> marks;  // trace line (without its prefix and details) → ms after the start
  int events = -1;               // the events the home page had when it first showed
  double cpuMsAtHome = 0;        // the program's processor time when the home page first showed
  double rssMiB = 0;             // once settled
  double hwmMiB = 0;
  double appCodeMiB = 0;  // the app library's code resident then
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
  // The app library's executable mapping: what a launch ran of its code, with
  // the pages mapped around each (app_launch_functions.txt lays it out).
  QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
  if (smaps.open(QIODevice::ReadOnly)) {
    bool appCode = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
      const QList<QByteArray> parts = line.simplified().split(' ');
      if (parts.size() >= 5 && parts[0].contains('-') && !parts[0].endsWith(':'))
        appCode = parts[1] == "r-xp" && parts.last().endsWith("/libApp.so");
      else if (appCode && parts.size() >= 2 && parts[0] == "Rss:")
        launch.appCodeMiB += parts[1].toDouble() / 1024.0;
    }
  }
}

// Starts `program` and sleeps in the event loop until it has printed `lastMark`
// and settled (`settleMs` after it), it ended, or the limit passed; then ends
// it. With `probeSocket`, a LoopProbe watches its loop from the home page's
// first frame on.
Launch launch(const QString& program, const QProcessEnvironment& env, const QString& homeMark,
              const QString& lastMark, int settleMs = kSettleMs, const QString& probeSocket = {}) {
  std::unique_ptr<LoopProbe> probe;
  if (!probeSocket.isEmpty()) probe = std::make_unique<LoopProbe>(probeSocket);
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
        if (probe) probe->countFromNow();
        result.cpuMsAtHome = processCpuMs(child.processId());
        if (const qsizetype at = text.indexOf("events: "); at >= 0) result.events = text.mid(at + 8).toInt();
      }
      if (mark == lastMark) settle.start(settleMs);
    }
  });
  QObject::connect(&child, &QProcess::finished, &loop, [&] {
    if (!settled) result.error = QStringLiteral("the program ended before it settled");
    loop.quit();
  });
  clock.start();
  child.start(program);
  limit.start(kLaunchLimitMs + settleMs);
  loop.exec();
  if (probe) {
    result.longestTurnMs = probe->longestMs();
    result.probeAnswers = probe->answers();
    probe.reset();
  }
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
  std::vector<double> splash, homeMs, alone, cpu, rss, hwm, appCode;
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
    appCode.push_back(l.appCodeMiB);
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
  if (program != QStringLiteral(BARE_WINDOW_PROGRAM)) state.counters["app_code_MiB"] = median(appCode);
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

// A large store in the program users start: 100 000 or 300 000 events over
// two years, one in twenty a weekly series (writeStartupEvents), alone or
// beside 50 000 to-dos (writeStartupTodos). A first
// launch on the fresh profile, then a second one on the same, unchanged
// profile, each watched for a minute from the home page's first frame
// (ORUVELIA_BENCH_WATCH_S sets another time). Figures of each launch (first_,
// second_):
//   longest_turn_ms  the longest the GUI loop was held, seen from outside (LoopProbe);
//                    goal: 50 ms at 100 000 events, 100 ms at 300 000;
//   hwm_MiB          the peak resident size (VmHWM) at the end of the watch;
//   widget_bytes     bytes of the widget files that launch wrote (goal of the second: 0);
//   home_ms          from the start to the home page's first frame, the store loaded;
//   app_code_MiB     the app library's code resident at the end of the watch;
// and beside them widget_files_MiB, what the widget files hold after the first
// launch, and store_peak_MiB and store_load_ms, the store's own first load's
// peak and time in a fresh process (event_store_first_load on the same events.db
// and todos.db: the peak of both), bare_hwm_MiB, a bare Qt window's peak
// launched on the same desktop in the same run, and first_/second_hwm_floor_x,
// each launch's peak over the two together (goal: at most 1.5).
//
// With ORUVELIA_BENCH_SLOW_MS set, each round trip of at least that many ms
// is printed to stderr with its time after the first frame and on the
// monotonic clock (as `perf record -k CLOCK_MONOTONIC` stamps its samples),
// to find the turn.
//
// ORUVELIA_BENCH_BEFORE names another build of the program (an earlier one)
// to compare on a busy machine: it runs on a profile of its own with the same
// events, its launches taking turns with this one's (its first, this first,
// its second, this second), and its figures come as before_first_… and
// before_second_…, with each of this one's over its own as …_x.
struct WatchedLaunch {
  double longestTurnMs = 0, hwmMiB = 0, widgetBytes = 0, widgetFilesMiB = 0, homeMs = 0, appCodeMiB = 0;
};

void BM_LaunchLargeStoreWatchedAMinute(benchmark::State& state) {
  const int events = int(state.range(0));
  const int todos = int(state.range(1));
  Desktop desktop;
  if (!desktop.ok()) {
    state.SkipWithError("no Xvfb or dbus-daemon");
    return;
  }
  const QString program = qEnvironmentVariable("ORUVELIA_BENCH_PROGRAM", QStringLiteral(ORUVELIA_BINARY));
  const QString before = qEnvironmentVariable("ORUVELIA_BENCH_BEFORE");
  struct Side {
    QString prefix, program;
    std::unique_ptr<QTemporaryDir> home;
  };
  std::vector<Side> sides;
  if (!before.isEmpty()) sides.push_back({QStringLiteral("before_"), before, nullptr});
  sides.push_back({QString(), program, nullptr});
  QString error;
  for (Side& side : sides) {
    side.home = makeProfile(events, &error, true, todos);
    if (!side.home) {
      skip(state, error);
      return;
    }
  }
  const auto dataDirOf = [](const Side& side) -> QString { return side.home->path() + "/data/cn.morvane.tavurion"; };
  QProcess firstLoad;
  firstLoad.start(QStringLiteral(FIRST_LOAD_PROGRAM), {dataDirOf(sides.back())});
  if (!firstLoad.waitForFinished(300000) || firstLoad.exitCode() != 0) {
    skip(state, QStringLiteral("the store's first load failed"));
    return;
  }
  const auto report = json::parse(firstLoad.readAllStandardOutput().trimmed().split('\n').last());
  if (!report || json::optInt(*report, "events").value_or(0) != events) {
    skip(state, QStringLiteral("the store's first load did not read every event"));
    return;
  }
  if (json::optInt(*report, "todos").value_or(0) != todos) {
    skip(state, QStringLiteral("the store's first load did not read every to-do"));
    return;
  }
  const double storePeakMiB = json::optNumber(*report, "storesPeakRssKiB").value_or(0) / 1024.0;
  // The floor's other half: a bare window on this desktop, now.
  const QString bareMark = QStringLiteral("window on screen");
  const Launch bare = launch(QStringLiteral(BARE_WINDOW_PROGRAM), desktop.environment(sides.back().home->path()),
                             bareMark, bareMark);
  if (!bare.error.isEmpty()) {
    skip(state, QStringLiteral("the bare window: ") + bare.error);
    return;
  }
  const double storeLoadMs = json::optNumber(*report, "ms").value_or(0);
  const int watchMs = 1000 * (qEnvironmentVariableIsSet("ORUVELIA_BENCH_WATCH_S")
                                  ? qEnvironmentVariableIntValue("ORUVELIA_BENCH_WATCH_S")
                                  : 60);
  const QString homeMark = QStringLiteral("home page on screen");
  // One launch of a side's program on its profile, watched; an error as text.
  const auto watch = [&](const Side& side, WatchedLaunch& out) -> QString {
    QProcessEnvironment env = desktop.environment(side.home->path());
    const QString socket = side.home->path() + "/runtime/bench-automation.sock";
    env.insert(QStringLiteral("TAVURI_SOCKET"), socket);
    const QString widgets = dataDirOf(side) + "/widgets";
    const FileStates filesBefore = FileStates::of(widgets);
    const Launch l = launch(side.program, env, homeMark, homeMark, watchMs, socket);
    if (!l.error.isEmpty()) return l.error;
    if (l.events != events) return QStringLiteral("the home page showed with %1 of %2 events").arg(l.events).arg(events);
    if (l.probeAnswers == 0) return QStringLiteral("the automation socket never answered");
    const FileStates after = FileStates::of(widgets);
    out = {l.longestTurnMs, l.hwmMiB, double(after.bytesWrittenSince(filesBefore)),
           double(after.bytes()) / (1024.0 * 1024.0), l.marks.value(homeMark), l.appCodeMiB};
    return {};
  };
  for (auto _ : state) {
    for (const char* which : {"first_", "second_"}) {
      std::vector<WatchedLaunch> watched(sides.size());
      for (size_t i = 0; i < sides.size(); ++i) {
        if (const QString why = watch(sides[i], watched[i]); !why.isEmpty()) {
          skip(state, sides[i].prefix + QString::fromLatin1(which) + QStringLiteral("launch: ") + why);
          return;
        }
      }
      for (size_t i = 0; i < sides.size(); ++i) {
        const WatchedLaunch& w = watched[i];
        const std::string prefix = sides[i].prefix.toStdString() + which;
        state.counters[prefix + "longest_turn_ms"] = w.longestTurnMs;
        state.counters[prefix + "hwm_MiB"] = w.hwmMiB;
        state.counters[prefix + "widget_bytes"] = w.widgetBytes;
        state.counters[prefix + "home_ms"] = w.homeMs;
        state.counters[prefix + "app_code_MiB"] = w.appCodeMiB;
        state.counters[prefix + "hwm_floor_x"] = w.hwmMiB / (storePeakMiB + bare.hwmMiB);
        if (std::string(which) == "first_") state.counters[sides[i].prefix.toStdString() + "widget_files_MiB"] = w.widgetFilesMiB;
      }
      const WatchedLaunch& now = watched.back();
      if (sides.size() > 1) {
        const WatchedLaunch& earlier = watched.front();
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        state.counters[std::string(which) + "longest_turn_x"] = ratio(now.longestTurnMs, earlier.longestTurnMs);
        state.counters[std::string(which) + "hwm_x"] = ratio(now.hwmMiB, earlier.hwmMiB);
      }
      if (std::string(which) == "second_") state.SetIterationTime(now.homeMs / 1000.0);
    }
  }
  state.counters["store_peak_MiB"] = storePeakMiB;
  state.counters["store_load_ms"] = storeLoadMs;
  state.counters["bare_hwm_MiB"] = bare.hwmMiB;
  state.SetLabel(QStringLiteral("%1 events, %2 to-dos, each launch watched %3 s%4")
                     .arg(events)
                     .arg(todos)
                     .arg(watchMs / 1000)
                     .arg(before.isEmpty() ? QString() : QStringLiteral(", beside ") + before)
                     .toStdString());
}
BENCHMARK(BM_LaunchLargeStoreWatchedAMinute)
    ->ArgNames({"events", "todos"})
    ->Args({100000, 0})
    ->Args({300000, 0})
    ->Args({100000, 50000})
    ->Args({300000, 50000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One request on the automation socket, its reply read to the end; empty
// when there was none.
QByteArray askAutomation(const QString& socketPath, const QByteArray& request) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.toLocal8Bit().constData(), sizeof(address.sun_path) - 1);
  QByteArray reply;
  const timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == ssize_t(request.size()) &&
      ::shutdown(fd, SHUT_WR) == 0) {
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) reply.append(buffer, n);
  }
  ::close(fd);
  return reply;
}

// Sleeps in the event loop.
void sleepInLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The program launched on a desktop and left running: its home page shown
// and settled, a LoopProbe on its loop, its window driven by xdotool as a
// user's pointer and keys drive it.
class RunningApp final {
 public:
  RunningApp(const Desktop& desktop, const QString& program, const QString& home)
      : _display(desktop.display()), _socket(home + "/runtime/bench-automation.sock") {
    QProcessEnvironment env = desktop.environment(home);
    env.insert(QStringLiteral("TAVURI_SOCKET"), _socket);
    _child.setProcessEnvironment(env);
    _child.setProcessChannelMode(QProcess::MergedChannels);
    _probe = std::make_unique<LoopProbe>(_socket);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QByteArray seen;
    QObject::connect(&_child, &QProcess::readyReadStandardOutput, &loop, [&] {
      seen += _child.readAllStandardOutput();
      if (seen.contains(QByteArray(kTracePrefix + "home page alone on screen"))) loop.quit();
      seen = seen.right(256);
    });
    QObject::connect(&_child, &QProcess::finished, &loop, &QEventLoop::quit);
    _child.start(program);
    limit.start(kLaunchLimitMs);
    loop.exec();
    QObject::disconnect(&_child, nullptr, &loop, nullptr);
    // The output is read on, so that the program never waits on a full pipe.
    QObject::connect(&_child, &QProcess::readyReadStandardOutput, &_child, [this] { _child.readAllStandardOutput(); });
    if (_child.state() != QProcess::Running || !limit.isActive()) {
      _error = QStringLiteral("no home page within %1 ms").arg(kLaunchLimitMs);
      return;
    }
    sleepInLoop(kSettleMs);
    const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^Oruvelia$")});
    _window = window.split(u'\n', Qt::SkipEmptyParts).value(0);
    if (_window.isEmpty()) _error = QStringLiteral("no window found");
  }
  ~RunningApp() {
    _probe.reset();
    _child.terminate();
    if (!_child.waitForFinished(10000)) _child.kill();
    _child.waitForFinished(5000);
  }
  [[nodiscard]] const QString& error() const { return _error; }
  [[nodiscard]] LoopProbe& probe() { return *_probe; }
  [[nodiscard]] Launch memory() const {
    Launch l;
    readMemory(_child.processId(), l);
    return l;
  }
  // A click at a point of the window (logical pixels from its top left).
  void click(int x, int y) {
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), _window, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
  }
  void key(const QString& name) { xdotool({QStringLiteral("key"), QStringLiteral("--window"), _window, name}); }
  QByteArray ask(const Json& request) { return askAutomation(_socket, QByteArray::fromStdString(request.dump())); }

 private:
  QString xdotool(const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
  }

  QString _display, _socket, _window, _error;
  QProcess _child;
  std::unique_ptr<LoopProbe> _probe;
};

// A page of the program users start, on a large store: 300 000 events (or
// 100 000) beside 50 000 to-dos (writeStartupEvents, writeStartupTodos). The
// program is launched, its home page (the month view) settles, then a user
// opens the page and, ten seconds after, leaves it:
//   agenda      the calendar's agenda (日程), left for the month view;
//   todo_tab    the to-do tab, left for the calendar tab;
//   day_popup   the day popup of the 15th of this month ("+N项" of its cell),
//               closed with Escape (at 300 000 events and at 100 000);
//   week_change the week view, with one new event of this week stored through
//               the automation socket each second for ten seconds, left for
//               the month view.
// Figures: longest_turn_ms, the longest the GUI loop was held from the action
// (for week_change: the first change) on until the page was left (goal:
// 100 ms at 300 000 events, 50 ms at 100 000); leave_longest_turn_ms, the
// longest from leaving the page until ten seconds after (the same goals); rss_before_MiB, rss_shown_MiB and rss_after_MiB (VmRSS before
// the action, five seconds into the page, ten seconds after leaving it),
// kept_MiB (after less before) and hwm_MiB (VmHWM at the end).
// The window is the program's first window on a 1920×1080 screen, 1024×768:
// the clicks are at its controls' places there.
// ORUVELIA_BENCH_BEFORE names another build, run the same way in the same
// run on a profile of its own first: its figures come as before_…, and each
// of this build's over its own as …_x.
enum class Page { agenda, todoTab, dayPopup, weekChange };

struct PageFigures {
  double longestTurnMs = 0, leaveTurnMs = 0, rssBeforeMiB = 0, rssShownMiB = 0, rssAfterMiB = 0, hwmMiB = 0;
};

QString visitPage(const Desktop& desktop, const QString& program, const QString& home, Page page, PageFigures& out) {
  RunningApp app(desktop, program, home);
  if (!app.error().isEmpty()) return app.error();
  // The month view's controls of a 1024×768 window.
  constexpr int kBarY = 32, kMonthX = 658, kWeekX = 622, kAgendaX = 734;
  constexpr int kRailX = 32, kCalendarTabY = 152, kTodoTabY = 199;
  constexpr int kFifteenthMoreX = 720, kFifteenthMoreY = 505;
  out.rssBeforeMiB = app.memory().rssMiB;
  app.probe().restart();
  switch (page) {
    case Page::agenda: app.click(kAgendaX, kBarY); break;
    case Page::todoTab: app.click(kRailX, kTodoTabY); break;
    case Page::dayPopup: app.click(kFifteenthMoreX, kFifteenthMoreY); break;
    case Page::weekChange: {
      // The changes alone count: the week view is opened and settles first.
      app.click(kWeekX, kBarY);
      sleepInLoop(5000);
      app.probe().restart();
      const QDate today = QDate::currentDate();
      for (int i = 0; i < 10; ++i) {
        const QString start = QStringLiteral("%1T10:%2:00").arg(today.toString(Qt::ISODate)).arg(i * 5, 2, 10, QChar(u'0'));
        const QString end = QStringLiteral("%1T11:%2:00").arg(today.toString(Qt::ISODate)).arg(i * 5, 2, 10, QChar(u'0'));
        const QByteArray reply = app.ask(Json{{"method", "create_event"},
                                              {"params", {{"title", json::toStd(QStringLiteral("新日程 %1").arg(i))},
                                                          {"start", json::toStd(start)},
                                                          {"end", json::toStd(end)}}}});
        if (!reply.contains("\"success\":true")) return QStringLiteral("a store change failed: ") + QString::fromUtf8(reply);
        sleepInLoop(1000);
      }
      break;
    }
  }
  sleepInLoop(5000);
  out.longestTurnMs = app.probe().longestMs();
  out.rssShownMiB = app.memory().rssMiB;
  app.probe().restart();
  switch (page) {
    case Page::agenda:
    case Page::weekChange: app.click(kMonthX, kBarY); break;
    case Page::todoTab: app.click(kRailX, kCalendarTabY); break;
    case Page::dayPopup: app.key(QStringLiteral("Escape")); break;
  }
  sleepInLoop(10000);
  out.leaveTurnMs = app.probe().longestMs();
  const Launch after = app.memory();
  out.rssAfterMiB = after.rssMiB;
  out.hwmMiB = after.hwmMiB;
  if (app.probe().answers() == 0) return QStringLiteral("the automation socket never answered");
  return {};
}

void BM_LargeStorePage(benchmark::State& state) {
  const int events = int(state.range(0));
  const int todos = int(state.range(1));
  const Page page = Page(state.range(2));
  Desktop desktop;
  if (!desktop.ok()) {
    state.SkipWithError("no Xvfb or dbus-daemon");
    return;
  }
  const QString program = qEnvironmentVariable("ORUVELIA_BENCH_PROGRAM", QStringLiteral(ORUVELIA_BINARY));
  const QString before = qEnvironmentVariable("ORUVELIA_BENCH_BEFORE");
  struct Side {
    std::string prefix;
    QString program;
    std::unique_ptr<QTemporaryDir> home;
    PageFigures figures;
  };
  std::vector<Side> sides;
  if (!before.isEmpty()) sides.push_back({"before_", before, nullptr, {}});
  sides.push_back({"", program, nullptr, {}});
  QString error;
  for (Side& side : sides) {
    side.home = makeProfile(events, &error, true, todos);
    if (!side.home) {
      skip(state, error);
      return;
    }
  }
  for (auto _ : state) {
    for (Side& side : sides) {
      if (const QString why = visitPage(desktop, side.program, side.home->path(), page, side.figures); !why.isEmpty()) {
        skip(state, QString::fromStdString(side.prefix) + why);
        return;
      }
    }
    state.SetIterationTime(sides.back().figures.longestTurnMs / 1000.0);
  }
  for (const Side& side : sides) {
    const PageFigures& f = side.figures;
    state.counters[side.prefix + "longest_turn_ms"] = f.longestTurnMs;
    state.counters[side.prefix + "leave_longest_turn_ms"] = f.leaveTurnMs;
    state.counters[side.prefix + "rss_before_MiB"] = f.rssBeforeMiB;
    state.counters[side.prefix + "rss_shown_MiB"] = f.rssShownMiB;
    state.counters[side.prefix + "rss_after_MiB"] = f.rssAfterMiB;
    state.counters[side.prefix + "kept_MiB"] = f.rssAfterMiB - f.rssBeforeMiB;
    state.counters[side.prefix + "hwm_MiB"] = f.hwmMiB;
  }
  if (sides.size() > 1) {
    const PageFigures &now = sides.back().figures, &earlier = sides.front().figures;
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["longest_turn_x"] = ratio(now.longestTurnMs, earlier.longestTurnMs);
    state.counters["leave_turn_x"] = ratio(now.leaveTurnMs, earlier.leaveTurnMs);
    state.counters["rss_after_x"] = ratio(now.rssAfterMiB, earlier.rssAfterMiB);
    state.counters["hwm_x"] = ratio(now.hwmMiB, earlier.hwmMiB);
  }
  static const char* const names[] = {"agenda", "todo tab", "day popup", "week view with changes"};
  state.SetLabel(QStringLiteral("%1 events, %2 to-dos, %3%4")
                     .arg(events)
                     .arg(todos)
                     .arg(QString::fromLatin1(names[int(page)]))
                     .arg(before.isEmpty() ? QString() : QStringLiteral(", beside ") + before)
                     .toStdString());
}
BENCHMARK(BM_LargeStorePage)
    ->ArgNames({"events", "todos", "page"})
    ->Args({300000, 50000, int(Page::agenda)})
    ->Args({300000, 50000, int(Page::todoTab)})
    ->Args({300000, 50000, int(Page::dayPopup)})
    ->Args({100000, 50000, int(Page::dayPopup)})
    ->Args({100000, 50000, int(Page::weekChange)})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
