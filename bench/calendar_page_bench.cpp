// Calendar page figures: converting entries back to events, switching the
// page's view over a full store, and the GUI thread during an ICS import.

#include "app/theme/theme_provider.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/month_view/event.h"
#include "calendar/ui/add_calendar_button.h"
#include "calendar/ui/calendar_page.h"
#include "engine/engine.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

namespace {

struct PageBenchCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, 0xFF2196F3u, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

QList<EventPtr> pageBenchEvents(int count) {
  QList<EventPtr> out;
  for (int i = 0; i < count; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("bench-%1").arg(i);
    e->title = QStringLiteral("日程 %1").arg(i);
    e->categoryId = QStringLiteral("default_category_work");
    const DateTime day = DateTime::local(2026, 1, 1).addDays(i % 365);
    e->start = day.withTime(8 + i % 10, 0);
    e->end = e->start->addMinutes(45);
    if (i % 3 == 0) e->startTimezone = QStringLiteral("America/New_York");
    out << e;
  }
  return out;
}

struct PageBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  explicit PageBenchWorld(int events) {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path()});
    engine->get<EventStorePorts>().calendars = std::make_shared<PageBenchCategories>();
    installCalendarAccountPorts(*engine);
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<EventManager>().loadFromList(pageBenchEvents(events));
  }
};

// Entries handed back by the views, converted to their stored events (zones included).
void BM_ToCalendarEvent(benchmark::State& state) {
  PageBenchWorld w(10000);
  auto& events = w.engine->get<EventManager>();
  QList<Event> shown;
  for (const auto& e : events.getAllEvents()) shown << EventConverter::toEvent(*w.engine, *e);
  qint64 n = 0;
  for (auto _ : state) {
    for (const Event& e : shown) benchmark::DoNotOptimize(EventConverter::toCalendarEvent(*w.engine, events, e));
    n += shown.size();
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_ToCalendarEvent)->Unit(benchmark::kMillisecond);

void BM_ToEvent(benchmark::State& state) {
  PageBenchWorld w(10000);
  const auto all = w.engine->get<EventManager>().getAllEvents();
  qint64 n = 0;
  for (auto _ : state) {
    for (const auto& e : all) benchmark::DoNotOptimize(EventConverter::toEvent(*w.engine, *e));
    n += all.size();
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_ToEvent)->Unit(benchmark::kMillisecond);

// From one view to another and its first frame, 10 000 events stored; the
// day cache is cleared between runs so every switch reads the store again.
void BM_SwitchView10000Events(benchmark::State& state) {
  const auto from = CalendarView(state.range(0));
  const auto to = CalendarView(state.range(1));
  PageBenchWorld w(10000);
  QWidget window;
  window.resize(1280, 800);
  CalendarPageOptions o;
  o.initView = from;
  o.initDate = DateTime::local(2026, 3, 18);
  auto* page = new CalendarPage(*w.engine, w.engine->get<EventManager>(), o, &window);
  page->setGeometry(0, 0, 1280, 800);
  window.show();
  QCoreApplication::processEvents();
  QPixmap target(window.size());
  for (auto _ : state) {
    page->selectView(to);
    QCoreApplication::processEvents();
    window.render(&target);
    state.PauseTiming();
    page->selectView(from);
    QCoreApplication::processEvents();
    w.engine->get<EventManager>().clearDayCache();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwitchView10000Events)
    ->ArgNames({"from", "to"})
    ->Args({int(CalendarView::week), int(CalendarView::month)})
    ->Args({int(CalendarView::month), int(CalendarView::week)})
    ->Args({int(CalendarView::month), int(CalendarView::day)})
    ->Args({int(CalendarView::month), int(CalendarView::list)})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// An ICS file of 5 000 events imported from the sidebar: the longest stretch
// the GUI thread did not get back to its event loop, from the pick to the
// import dialog.
void BM_IcsImport5000LongestStall(benchmark::State& state) {
  PageBenchWorld w(0);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.ics"));
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
    for (int i = 0; i < 5000; ++i) {
      const DateTime d = DateTime::local(2026, 1, 1).addDays(i % 365);
      const QString day = QStringLiteral("%1%2%3").arg(d.year(), 4, 10, QLatin1Char('0'))
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.day(), 2, 10, QLatin1Char('0'));
      text += QStringLiteral("BEGIN:VEVENT\r\nUID:bench-%1@example.com\r\nDTSTAMP:20260101T000000Z\r\n"
                             "DTSTART:%2T090000\r\nDTEND:%2T100000\r\nSUMMARY:会议 %1\r\nEND:VEVENT\r\n")
                  .arg(i)
                  .arg(day)
                  .toUtf8();
    }
    text += "END:VCALENDAR\r\n";
    f.write(text);
  }
  QWidget window;
  window.resize(1024, 768);
  window.show();
  w.engine->get<CalendarAccountScreens>().pickIcsFile = [path](QWidget*, std::function<void(std::optional<QString>)> done) {
    done(path);
  };
  for (auto _ : state) {
    bool done = false;
    int count = 0;
    w.engine->get<EventImportPort>().open = [&](QWidget*, const QList<CalendarEvent>& events, std::function<void()> closed) {
      count = int(events.size());
      done = true;
      if (closed) closed();
    };
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      worst = std::max(worst, now - last);
      last = now;
    });
    tick.start();
    last = clock.nsecsElapsed();
    onAddCalendarAction(*w.engine, &window, AddCalendarAction::importFromFile);
    worst = std::max(worst, clock.nsecsElapsed() - last);
    last = clock.nsecsElapsed();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    worst = std::max(worst, clock.nsecsElapsed() - last);
    state.SetIterationTime(double(worst) / 1e9);
    state.counters["events"] = count;
  }
}
BENCHMARK(BM_IcsImport5000LongestStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
