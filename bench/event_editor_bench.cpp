// The event editor: saving a long series, opening the zone rows, importing a
// large file's events.
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "entry_editor/create_event_widget_state.h"
#include "entry_editor/ui/create_event_widget.h"
#include "picker/calendar/event_import_state.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

namespace {

void editorBenchWait(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// "All occurrences" of a weekly series with 500 excluded dates: the time until
// the save hands control back to the event loop (the rows are written on the
// database's worker).
void BM_SaveSeriesWith500ExcludedDates(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  auto& store = engine.get<EventManager>();
  auto master = std::make_shared<CalendarEvent>();
  master->id = QStringLiteral("long-series");
  master->title = QStringLiteral("晨会");
  master->categoryId = QStringLiteral("default_category_work");
  master->start = DateTime::local(2015, 1, 5, 9);
  master->end = DateTime::local(2015, 1, 5, 10);
  master->recurrence = EventRecurrence(FrequencyType::daily);
  QList<DateTime> exDates;
  for (int i = 0; i < 500; ++i) exDates << DateTime::local(2015, 1, 6, 9).addDays(i * 3);
  master->exDates = exDates;
  store.addEvent(master);
  int round = 0;
  for (auto _ : state) {
    CreateEventWidgetState::Inputs in;
    in.eventManager = &store;
    in.event = store.getEvent(master->getEventInstanceId(DateTime::local(2016, 3, 1)));
    CreateEventWidgetState::Hooks hooks;
    hooks.askScope = [](std::function<void(std::optional<SeriesScope>)> answer) { answer(SeriesScope::all); };
    CreateEventWidgetState form(engine, in, hooks);
    form.setTitleText(QStringLiteral("晨会 %1").arg(++round));
    form._startTime = form._startTime.addMinutes(30);
    form._endTime = form._endTime.addMinutes(30);
    form.onSave(false);
    state.PauseTiming();
    bool flushed = false;
    store.updateEvent(store.storedEvent(master->id), [&](const QString&) { flushed = true; });
    editorBenchWait([&] { return flushed; });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveSeriesWith500ExcludedDates)->Unit(benchmark::kMillisecond);

// The form with its zone rows shown: both zone lists filled.
void BM_ZoneRowsOpen(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  auto& store = engine.get<EventManager>();
  for (auto _ : state) {
    CreateEventWidgetState::Inputs in;
    in.eventManager = &store;
    CreateEventWidget form(engine, in);
    form.state()._dateExpanded = true;
    form.state()._setTimezoneEnabled(true);
    benchmark::DoNotOptimize(form.state()._showTimezonePicker);
  }
}
BENCHMARK(BM_ZoneRowsOpen)->Unit(benchmark::kMillisecond);

// 2 000 events into the store in one batch, until the import reports; the
// longest single turn of the event loop meanwhile is the counter "stallMs".
void BM_Import2000Events(benchmark::State& state) {
  QList<CalendarEvent> events;
  for (int i = 0; i < 2000; ++i) {
    CalendarEvent e;
    e.id = QStringLiteral("import-%1").arg(i);
    e.title = QStringLiteral("导入日程 %1").arg(i);
    e.start = DateTime::local(2025, 1, 1, 9).addDays(i % 365);
    e.end = e.start->addHours(1);
    events << e;
  }
  double worstStall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    Engine engine(Engine::Options{.dataDir = dir.path()});
    auto& store = engine.get<EventManager>();
    bool done = false;
    EventImportState::Hooks hooks;
    hooks.close = [&] { done = true; };
    hooks.error = [&](const QString&) { done = true; };
    EventImportState importer(engine, events, QStringLiteral("default_category_work"), hooks);
    state.ResumeTiming();
    importer.importEvents(store);
    QElapsedTimer turn;
    while (!done) {
      turn.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      worstStall = std::max(worstStall, double(turn.nsecsElapsed()) / 1e6);
    }
  }
  state.counters["stallMs"] = worstStall;
}
BENCHMARK(BM_Import2000Events)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
