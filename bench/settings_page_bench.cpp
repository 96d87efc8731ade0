// Settings figures: the settings opening at each section (made, laid out and
// painted in a 640 × 560 box), a switch between two sections, and a 10 000-event
// ICS file from the import button to the import dialog with its preview listed,
// with the longest pause of the event loop meanwhile (on the clock, and in the
// window thread's own processor time, which a busy machine does not stretch).

#include "app/theme/theme_provider.h"
#include "calendar/add_calendar_action.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
#include "settings/ui/integration_import_page.h"
#include "settings/ui/settings_page.h"
#include "support/run_until.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <time.h>

namespace {

struct SettingsBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  SettingsBenchWorld() {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    installCalendarAccountPorts(*engine);
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<SettingsManager>().loadFromPrefs();
  }
};

// Made, laid out and painted once, as the dialog's first frame, and what was
// let go meanwhile deleted, as the event loop does at the end of the turn
// (processEvents() alone leaves it: a section switched away from would stay).
void settingsBenchPaint(QWidget& w) {
  QPixmap frame(w.size());
  w.render(&frame);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_SettingsDialogOpen(benchmark::State& state) {
  SettingsBenchWorld world;
  const int index = int(state.range(0));
  for (auto _ : state) {
    QWidget host;
    host.resize(640, 560);
    auto* page = new SettingsPage(*world.engine, index, &host);
    page->resize(host.size());
    host.show();
    settingsBenchPaint(host);
  }
  const QStringList names = SettingsPage::sectionNames(world.engine->get<RemoteConfigManager>().aiEnabled());
  state.SetLabel(names.value(index).toStdString());
}
BENCHMARK(BM_SettingsDialogOpen)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

void BM_SettingsSectionSwitch(benchmark::State& state) {
  SettingsBenchWorld world;
  QWidget host;
  host.resize(640, 560);
  auto* page = new SettingsPage(*world.engine, 0, &host);
  page->resize(host.size());
  host.show();
  settingsBenchPaint(host);
  const int count = int(page->sections().size());
  int next = 1;
  for (auto _ : state) {
    page->setCurrentIndex(next);
    settingsBenchPaint(host);
    next = (next + 1) % count;
  }
}
BENCHMARK(BM_SettingsSectionSwitch)->Unit(benchmark::kMillisecond);

QByteArray settingsBenchIcs(int events) {
  QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp//Calendar 1.0//EN\r\n";
  for (int i = 0; i < events; ++i) {
    const int day = 1 + i % 28;
    const int month = 1 + (i / 28) % 12;
    const QByteArray date = QStringLiteral("2026%1%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0')).toLatin1();
    out += "BEGIN:VEVENT\r\nUID:bench-" + QByteArray::number(i) + "@example.org\r\nDTSTAMP:20260101T000000Z\r\n";
    out += "DTSTART:" + date + "T0900" + QByteArray::number(10 + i % 50) + "Z\r\n";
    out += "DTEND:" + date + "T1000" + QByteArray::number(10 + i % 50) + "Z\r\n";
    out += "SUMMARY:会议 " + QByteArray::number(i) + "\r\nLOCATION:三楼会议室\r\nEND:VEVENT\r\n";
  }
  return out + "END:VCALENDAR\r\n";
}

// Processor time the calling thread has used.
qint64 settingsBenchThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void BM_IcsFileToImportDialog(benchmark::State& state) {
  SettingsBenchWorld world;
  const QString path = world.dir.filePath(QStringLiteral("big.ics"));
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(settingsBenchIcs(10000));
  }
  world.engine->get<CalendarAccountScreens>().pickIcsFile =
      [path](QWidget*, std::function<void(std::optional<QString>)> done) { done(path); };
  qint64 longestPause = 0;
  qint64 longestPauseCpu = 0;
  for (auto _ : state) {
    QWidget host;
    host.resize(640, 560);
    auto* page = new IntegrationImportPage(*world.engine, {}, &host);
    page->resize(host.size());
    host.show();
    settingsBenchPaint(host);
    const QSet<QWidget*> before = [] {
      const auto list = QApplication::topLevelWidgets();
      return QSet<QWidget*>(list.begin(), list.end());
    }();
    // The loop's pulse: a 5 ms timer; the widest gap between its ticks is the longest stall.
    // On a busy machine the window's thread also waits for a processor; the processor
    // time it spent between two ticks is the stall its own work made.
    QElapsedTimer pulse;
    pulse.start();
    qint64 last = 0;
    qint64 widest = 0;
    qint64 lastCpu = settingsBenchThreadCpuMicros();
    qint64 widestCpu = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = pulse.elapsed();
      const qint64 cpu = settingsBenchThreadCpuMicros();
      widest = std::max(widest, now - last);
      widestCpu = std::max(widestCpu, cpu - lastCpu);
      last = now;
      lastCpu = cpu;
    });
    ticker.start(5);
    page->_importFromFile();
    QWidget* dialog = nullptr;
    runUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w->isVisible() && w->findChild<QWidget*>(QStringLiteral("event_import_button"))) dialog = w;
      return dialog != nullptr;
    });
    // Until the preview lists its first window of days and has painted it: what the
    // user waits for, and where the loop may still stall after the dialog is up.
    runUntil([&] {
      const auto* list = dialog->findChild<EventListView*>();
      return list && list->controller().windowReady() && list->controller().groups().entryCount() > 0;
    });
    settingsBenchPaint(*dialog);
    ticker.stop();
    longestPause = std::max(longestPause, widest);
    longestPauseCpu = std::max(longestPauseCpu, widestCpu);
    state.PauseTiming();
    dialog->close();
    dialog->deleteLater();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["longest_pause_ms"] = double(longestPause);
  state.counters["longest_pause_cpu_ms"] = double(longestPauseCpu) / 1000.0;
}
BENCHMARK(BM_IcsFileToImportDialog)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
