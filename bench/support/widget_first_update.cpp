// The desktop widgets' part of a start in a fresh process, as the app runs it
// once its home page has shown: the store of a data folder loaded, then the
// widget pipeline's first full update of every kind into the data store in
// "<data dir>/widgets". Prints one JSON line: the store's peak resident size
// (after its load), the process's peak once every widget key is on disk, the
// largest gap between two turns of the event loop from the end of the load
// (the home page's first frame) to the last write, and how long that took.
//
//   widget_first_update <data dir> <today as yyyy-MM-dd>
//
// The clock runs from 09:00 local of that day, so that each start has its own
// moment, as two starts of the app do.

#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "home_widgets/widget_manager.h"
#include "home_widgets/widget_sections.h"
#include "home_widgets/widget_sources.h"
#include "platform/heap_release.h"
#include "platform/widget_data_store.h"
#include "support/fresh_process.h"
#include "support/widget_host.h"
#include "todo/todo_manager.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

}  // namespace

int main(int argc, char** argv) {
  limitHeapArenas();  // as the app's own start does
  padHeapTop();
  QCoreApplication app(argc, argv);
  const QDate today = argc == 3 ? QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate) : QDate();
  if (!today.isValid()) {
    std::fprintf(stderr, "usage: %s <data dir> <today as yyyy-MM-dd>\n", argv[0]);
    return 2;
  }
  const QString dataDir = QString::fromLocal8Bit(argv[1]);
  Engine engine(Engine::Options{
      .dataDir = dataDir,
      .clock = std::make_shared<RunningClock>(
          DateTime::local(today.year(), today.month(), today.day(), 9).microsecondsSinceEpoch())});
  auto& events = engine.get<EventManager>();
  engine.get<EventStorePorts>().calendars = std::make_shared<EveryCalendarShown>();
  QEventLoop loop;
  bool loaded = false;
  QString error;
  events.loadFromDatabase(true, [&](const QString& e) {
    error = e;
    loaded = true;
    loop.quit();
  });
  if (!loaded) loop.exec();
  const qint64 storePeak = peakResidentKiB();

  // The home page has shown: the pipeline starts, as the home page starts it.
  WidgetDataStore store(dataDir + QStringLiteral("/widgets"));
  MethodChannel host(QStringLiteral("home_widget"));
  MethodChannel::link(engine.channel(host.name()), host);
  serveWidgetChannel(host, store);
  auto& widgets = engine.get<WidgetManager>();
  addHomeWidgetSections(engine, widgets);
  widgets.setTextStore(&store);
  widgets.eventsInRangeProvider = widgetEventsInRange(engine);
  widgets.allEventsProvider = [&events] { return events.getAllEvents(); };
  widgets.mainTodosProvider = [&engine] { return engine.get<TodoManager>().getAllMainTodos(); };

  // A turn of the loop every millisecond: the longest wait between two is the
  // longest the loop was held.
  QElapsedTimer clock;
  clock.start();
  qint64 lastTurnNs = 0, longestGapNs = 0;
  QTimer turns;
  turns.setTimerType(Qt::PreciseTimer);
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longestGapNs = std::max(longestGapNs, now - lastTurnNs);
    lastTurnNs = now;
  });
  turns.start(1);
  widgets.init();
  bool finished = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (finished || !widgets.initialized() || widgets.updateRunning() || widgets.debouncePending()) return;
    finished = true;
    widgets._flushWidgetWrites([&](const QString&) { loop.quit(); });
  });
  poll.start(20);
  loop.exec();
  const double updateMs = double(clock.nsecsElapsed()) / 1e6;
  const qint64 peak = peakResidentKiB();
  std::printf("{\"storePeakKiB\": %lld, \"peakKiB\": %lld, \"longestGapMs\": %.3f, \"updateMs\": %.3f, "
              "\"events\": %d, \"fileWrites\": %d, \"error\": \"%s\"}\n",
              static_cast<long long>(storePeak), static_cast<long long>(peak), double(longestGapNs) / 1e6, updateMs,
              events.eventCount(), store.fileWriteCount(), error.isEmpty() ? "" : "load failed");
  std::fflush(stdout);
  std::_Exit(error.isEmpty() ? 0 : 1);
}
