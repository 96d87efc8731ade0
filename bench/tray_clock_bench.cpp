// The menu-bar clock: one title with every token (goal ≤ 1 ms; it is made
// every second), the day's countdowns over 20,000 stored events (goal
// ≤ 50 ms; once a day and after each change of the events), and the running
// clock on the wall clock: how late each title reaches the status item after
// its second began (goal ≤ 100 ms) and the processor time the clock takes
// while nothing else happens (goal ≤ 0.5 %), alone and in the whole program
// idling with its clock on a status item.

#include "calendar/event/calendar_event.h"
#include "menutray/tray_manager.h"
#include "calendar/event/event_manager.h"
#include "days_matter/tray_clock_countdowns.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "settings/tray_clock_manager.h"
#include "time/date_time.h"

#include "support/thread_cpu.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kAllTokens = QStringLiteral(
    "yyyy/yy/y MM/M/MMM/MMMM dd/d ddd/dddd ww/w HH:H hh:h mm:m ss:s tt/t\\nNL NZ NY NM NH ND SX JQ NJ JJ GJ "
    "JRDS SRDS JNDS JQDS CS TQ TEM TEM1 TEM2 TEMR AIR daysUntil(10-01) daysUntil(2027-01-01) *protected*");

struct ClockEngine {
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2026, 2, 24, 12, 25, 31).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  ClockEngine() {
    Engine::Options o;
    o.clock = clock;
    engine = std::make_unique<Engine>(o);
  }
};

CalendarEvent storedEvent(int i) {
  CalendarEventFields f;
  f.id = QStringLiteral("e%1").arg(i);
  f.title = QStringLiteral("日程 %1").arg(i);
  f.start = DateTime::local(1960 + i % 60, 1 + i % 12, 1 + i % 28);
  f.end = f.start;
  f.allDay = true;
  // One in ten is a birthday or an anniversary, a third of those lunar.
  if (i % 10 == 0 || i % 10 == 5) {
    SpecialEventData data(i % 10 == 0 ? SpecialEventType::birthday : SpecialEventType::anniversary);
    data.originYear = 1960 + i % 60;
    if (i % 3 == 0) {
      data.isLunar = true;
      data.lunarMonth = 1 + i % 12;
      data.lunarDay = 1 + i % 29;
    }
    f.specialData = data;
    f.recurrence = EventRecurrence(FrequencyType::yearly);
  }
  return CalendarEvent(std::move(f));
}

void BM_TitleWithEveryToken(benchmark::State& state) {
  ClockEngine e;
  auto& clock = e.engine->get<TrayClockManager>();
  clock.titleFormat = kAllTokens;
  const DateTime now = DateTime::now(*e.clock);
  (void)clock.title(now);  // the day's countdowns, once
  for (auto _ : state) benchmark::DoNotOptimize(clock.title(now));
}
BENCHMARK(BM_TitleWithEveryToken)->Unit(benchmark::kMicrosecond);

void BM_CountdownsOver20000Events(benchmark::State& state) {
  ClockEngine e;
  auto& events = e.engine->get<EventManager>();
  QList<EventPtr> list;
  for (int i = 0; i < 20000; ++i) list << std::make_shared<CalendarEvent>(storedEvent(i));
  events.loadFromList(list);
  auto& clock = e.engine->get<TrayClockManager>();
  clock.setCountdownSource(&e.engine->get<CalendarCountdowns>());
  clock.titleFormat = QStringLiteral("JRDS SRDS JNDS");
  const DateTime now = DateTime::now(*e.clock);
  for (auto _ : state) {
    clock.invalidateCountdowns();
    benchmark::DoNotOptimize(clock.title(now));
  }
}
BENCHMARK(BM_CountdownsOver20000Events)->Unit(benchmark::kMillisecond);

// A status item that notes when each title arrives, on the wall clock.
class TimedTrayItem final : public TrayItem {
 public:
  QList<qint64> titleMillis;
  void setIcon(const QImage&) override {}
  void setToolTip(const QString&) override {}
  void setTitle(const QString&) override { titleMillis << QDateTime::currentMSecsSinceEpoch(); }
  void setContextMenu(const TrayMenu&) override {}
  [[nodiscard]] std::optional<QRect> bounds() const override { return std::nullopt; }
  void destroy() override {}
  [[nodiscard]] QString kindName() const override { return QStringLiteral("timed"); }
};

double ownCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The default two-line clock ticking on the system clock for 20 seconds with
// the loop otherwise idle (it sleeps between events, as the app's does): the
// latest and the mean arrival after the second began, and the process's
// processor time over the wall time.
void BM_RunningClockTickLagAndIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Engine engine{Engine::Options{}};
    TimedTrayItem* item = nullptr;
    auto& tray = engine.get<TrayManager>();
    tray.setItemFactory([&item]() -> std::unique_ptr<TrayItem> {
      auto made = std::make_unique<TimedTrayItem>();
      item = made.get();
      return made;
    });
    auto& clock = engine.get<TrayClockManager>();
    clock.startTimer();
    if (!item) {
      state.SkipWithError("no status item");
      return;
    }
    QCoreApplication::processEvents();  // start-up work out of the way
    item->titleMillis.clear();
    const double cpuBefore = ownCpuMs();
    QDeadlineTimer deadline(20000);
    QTimer end;
    end.setSingleShot(true);
    end.start(20000);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double cpu = ownCpuMs() - cpuBefore;
    clock.stopTimer();
    qint64 latest = 0, sum = 0;
    for (qint64 at : item->titleMillis) {
      latest = std::max(latest, at % 1000);
      sum += at % 1000;
    }
    const qsizetype ticks = item->titleMillis.size();
    state.counters["ticks"] = double(ticks);
    state.counters["latest_lag_ms"] = double(latest);
    state.counters["mean_lag_ms"] = ticks ? double(sum) / double(ticks) : 0.0;
    state.counters["idle_cpu_percent"] = cpu / 20000.0 * 100.0;
  }
}
BENCHMARK(BM_RunningClockTickLagAndIdleCpu)->Unit(benchmark::kSecond)->Iterations(1);

// A desktop's status-item host on a private bus: it takes every item.
class BenchTrayWatcher final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

 public:
  QStringList registered;
  int labels = 0;

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) { registered << service; }
  void labelChanged(const QString&, const QString&) { ++labels; }
};

void turnLoopFor(int ms) {
  QDeadlineTimer deadline(ms);
  QTimer wake;
  wake.start(50);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The built program, its consent given, on a private bus with a status-item
// host: once its home page is up and its clock runs on the status item, the
// processor time it takes over 30 seconds of doing nothing else.
void BM_ProgramIdleCpuWithTheClock(benchmark::State& state) {
  for (auto _ : state) {
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address")});
    if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000)) {
      state.SkipWithError("no dbus-daemon");
      return;
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    {
      QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("bench-tray-host"));
      BenchTrayWatcher watcher;
      connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, QDBusConnection::ExportAllSlots);
      connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
      // The clock's label, as a panel hears it change.
      connection.connect(QString(), QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                         QStringLiteral("XAyatanaNewLabel"), &watcher, SLOT(labelChanged(QString, QString)));
      QTemporaryDir home;
      for (const char* dir : {"/config/cn.morvane.tavurion", "/data", "/runtime", "/tmp"}) QDir().mkpath(home.path() + dir);
      QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      QFile prefs(home.path() + "/config/cn.morvane.tavurion/preferences.json");
      if (!prefs.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the preferences");
        return;
      }
      prefs.write(R"({"policiesAccepted": true, "macMenuBarTipShown": true, "macIcsDefaultAppPromptDisabled": true})");
      prefs.close();
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
      env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + "/config");
      env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + "/data");
      env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + "/runtime");
      env.insert(QStringLiteral("TMPDIR"), home.path() + "/tmp");
      QProcess app;
      app.setProcessEnvironment(env);
      app.setProcessChannelMode(QProcess::MergedChannels);
      app.start(QStringLiteral(ORUVELIA_BINARY));
      QByteArray output;
      QDeadlineTimer up(60000);
      while (!up.hasExpired() && (watcher.registered.isEmpty() || !output.contains("HomePage initState"))) {
        turnLoopFor(100);
        output += app.readAll();
      }
      if (watcher.registered.isEmpty() || !output.contains("HomePage initState")) {
        state.SkipWithError("the program did not come up with its status item");
        return;
      }
      turnLoopFor(5000);  // the start-up's later work
      const double before = processCpuMs(app.processId());
      const int labelsBefore = watcher.labels;
      turnLoopFor(30000);
      const double used = processCpuMs(app.processId()) - before;
      state.counters["labels"] = watcher.labels - labelsBefore;
      (void)app.readAll();  // the log stays drained, as a desktop's journal would take it
      state.counters["idle_cpu_percent"] = used / 30000.0 * 100.0;
      app.terminate();
      app.waitForFinished(10000);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("bench-tray-host"));
    bus.terminate();
    bus.waitForFinished(5000);
  }
}
BENCHMARK(BM_ProgramIdleCpuWithTheClock)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

#include "tray_clock_bench.moc"
