// Desktop-widget data figures: the schedule document of 5,000 items (goal: at
// most 50 ms on the main loop), its stored JSON text built from the items in memory with every day's
// calendar facts converted afresh, once with all 5,000 inside the window (the
// worst case) and once spread over three years as a store of 5,000 events is;
// and the layout alone. Then the whole pipeline over a real store: the main
// loop's share of a full update with every builder over the same 5,000 items
// (goal: 300 ms), the file writes of one cycle (goal: at most 3), and the time
// from the last change of a burst of 500 to its revision on disk (goal: 1.2 s).
// And the almanac document of 120 days, built off the main loop (goal: 500 ms).

#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "home_widgets/almanac_widget_day.h"
#include "home_widgets/schedule_widget_snapshot.h"
#include "home_widgets/widget_kinds.h"
#include "home_widgets/widget_manager.h"
#include "home_widgets/widget_sections.h"
#include "platform/widget_data_store.h"
#include "support/run_until.h"
#include "support/widget_host.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

namespace widget_data_bench {

constexpr int kWindowItems = 5000;

// The documents' bytes must not change with their speed: each figure checks
// its text against the hash (64-bit FNV-1a) of the text as it was first made.
quint64 widgetBenchTextHash(const std::string& text) {
  quint64 h = 0xcbf29ce484222325ULL;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return h;
}

bool widgetBenchSameText(benchmark::State& state, const std::string& text, quint64 expected) {
  const quint64 actual = widgetBenchTextHash(text);
  if (actual == expected) return true;
  const std::string message = "the document's bytes changed: hash " + std::to_string(actual) + ", " +
                              std::to_string(text.size()) + " bytes";
  state.SkipWithError(message.c_str());
  return false;
}

// The document of each spread (days over which the 5,000 items start).
quint64 widgetBenchDocumentHash(int spreadDays) {
  return spreadDays == 103 ? 15762001202242154427ULL : 2818432761497398279ULL;
}
constexpr quint64 kWidgetBenchLayoutHash = 14812243723618910695ULL;

struct WidgetBenchEngine {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 3, 15, 9).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  WidgetBenchEngine() {
    Engine::Options o;
    o.clock = clock;
    o.dataDir = dir.path();
    engine = std::make_unique<Engine>(o);
    engine->get<CalendarManager>().refreshToday();
  }
};

// 5,000 items over `spreadDays` days from the window's first day (25 January
// 2025): mostly timed, some all-day, some crossing midnight, a few over several days.
QList<std::shared_ptr<CalendarItem>> windowItems(int spreadDays = 103) {
  QList<std::shared_ptr<CalendarItem>> out;
  for (int i = 0; i < kWindowItems; ++i) {
    CalendarEventFields f;
    f.id = QStringLiteral("bench-%1").arg(i);
    f.title = QStringLiteral("日程 %1").arg(i);
    const DateTime day = DateTime::local(2025, 1, 25).addDays(i % spreadDays);
    if (i % 10 == 0) {
      f.allDay = true;
      f.start = day;
      f.end = day.addDays(i % 30 == 0 ? 3 : 0);
    } else {
      f.start = day.withTime(6 + i % 17, (i * 7) % 60);
      f.end = f.start->addMinutes(i % 25 == 0 ? 26 * 60 : 30 + (i % 5) * 20);
    }
    out.append(std::make_shared<CalendarEvent>(std::move(f)));
  }
  return out;
}

void BM_ScheduleDocument5000Items(benchmark::State& state) {
  WidgetBenchEngine b;
  QList<std::shared_ptr<CalendarItem>> items;
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(DateTime::local(2025, 3, 15, 9));
  for (const auto& item : windowItems(int(state.range(0))))
    if (item->start->isBefore(window.end)) items.append(item);  // what the range query gives
  const EventConverter::ItemLoader loader = [&items](const DateTime&, const DateTime&) { return items; };
  const DateTime now = DateTime::local(2025, 3, 15, 9);
  // The engine's services (holiday store, lunar tables) load on first use, once per process.
  const size_t events = createScheduleWidgetSnapshot(*b.engine, loader, now, {}, {})["events"].size();
  if (!widgetBenchSameText(state, scheduleWidgetDocumentText(*b.engine, loader, now, {}, {}),
                           widgetBenchDocumentHash(int(state.range(0)))))
    return;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = scheduleWidgetDocumentText(*b.engine, loader, now, {}, {});
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["events"] = double(events);
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ScheduleDocument5000Items)->Arg(103)->Arg(1095)->Unit(benchmark::kMillisecond);

// The floor of the two above: the document's bytes copied once into a new
// string of their size, as writing them at memory speed would take.
void BM_ScheduleDocumentCopyFloor(benchmark::State& state) {
  WidgetBenchEngine b;
  QList<std::shared_ptr<CalendarItem>> items;
  const ScheduleWidgetWindow window = ScheduleWidgetWindow::around(DateTime::local(2025, 3, 15, 9));
  for (const auto& item : windowItems(int(state.range(0))))
    if (item->start->isBefore(window.end)) items.append(item);
  const EventConverter::ItemLoader loader = [&items](const DateTime&, const DateTime&) { return items; };
  const std::string made = scheduleWidgetDocumentText(*b.engine, loader, DateTime::local(2025, 3, 15, 9), {}, {});
  for (auto _ : state) {
    std::string text;
    text.reserve(made.size());
    text.append(made);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = double(made.size());
}
BENCHMARK(BM_ScheduleDocumentCopyFloor)->Arg(103)->Arg(1095)->Unit(benchmark::kMillisecond);

// The layout of the same records, without conversion and calendar facts.
void BM_ScheduleLayout5000Records(benchmark::State& state) {
  WidgetBenchEngine b;
  const DateTime now = DateTime::local(2025, 3, 15, 9);
  QList<ScheduleWidgetEvent> records;
  for (const auto& item : windowItems()) records.append(scheduleWidgetEventOf(EventConverter::toEvent(*item)));
  if (!widgetBenchSameText(state, scheduleWidgetDocumentText({}, records, {}, now, {}, 1), kWidgetBenchLayoutHash))
    return;
  for (auto _ : state) {
    const std::string text = scheduleWidgetDocumentText({}, records, {}, now, {}, 1);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ScheduleLayout5000Records)->Unit(benchmark::kMillisecond);

// The almanac days around today (120 of them, built once a day on a worker;
// goal: 500 ms), with the text the key stores. Each run takes another day, so
// the lunar engine's caches of one day do not carry the next run.
void BM_AlmanacDocument120Days(benchmark::State& state) {
  DateTime day = DateTime::local(2025, 3, 15);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = almanacWidgetSnapshotText(day);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
    day = day.addDays(397);
    if (day.year() > 2090) day = DateTime::local(1950, day.month(), day.day());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_AlmanacDocument120Days)->Unit(benchmark::kMillisecond);

// The host's end of "home_widget" over a real store, as the host serves it.
struct WidgetBenchHost {
  WidgetDataStore store;
  MethodChannel channel{QStringLiteral("home_widget")};
  explicit WidgetBenchHost(Engine& engine, const QString& folder) : store(folder) {
    MethodChannel::link(engine.channel(channel.name()), channel);
    serveWidgetChannel(channel, store);
  }
};

// Turns the event loop until `done`, sleeping between events as the app's loop
// does (the shared runUntil spins, which would count idle waiting for the
// writer thread as main-loop time). A tick wakes it now and then regardless.
void widgetBenchWaitUntil(const std::function<bool()>& done) {
  QTimer tick;
  tick.start(10);
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

qint64 widgetBenchThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

QString widgetBenchRevision(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const auto data = json::parse(f.readAll());
  if (!data || !data->contains("widgetSnapshotRevision")) return {};
  return json::toQ(data->at("widgetSnapshotRevision").get<std::string>());
}

// The main engine's pipeline with every builder, over the 5,000 items.
struct WidgetBenchSetup {
  WidgetBenchEngine b;
  WidgetBenchHost host{*b.engine, b.dir.path() + "/widgets"};
  WidgetManager& widgets = b.engine->get<WidgetManager>();
  QList<std::shared_ptr<CalendarItem>> items = windowItems();
  WidgetBenchSetup() {
    addHomeWidgetSections(*b.engine, widgets);
    widgets.eventsInRangeProvider = [this](const DateTime& from, const DateTime& to) {
      QList<std::shared_ptr<CalendarItem>> out;
      for (const auto& item : items)
        if (item->start && !item->start->isBefore(from) && !item->start->isAfter(to)) out.append(item);
      return out;
    };
    widgets.allEventsProvider = [this] {
      QList<std::shared_ptr<CalendarEvent>> out;
      for (const auto& item : items) out.append(std::static_pointer_cast<CalendarEvent>(item));
      return out;
    };
  }
  void update() {
    bool done = false;
    widgets.updateWidgetNow(std::nullopt, true, [&](const QString&) { done = true; });
    widgetBenchWaitUntil([&] { return done; });
  }
};

void BM_WidgetFullUpdateMainLoopTime(benchmark::State& state) {
  WidgetBenchSetup s;
  s.update();  // the file and the set-up exist
  qint64 writes = 0, cycles = 0;
  for (auto _ : state) {
    const int writesBefore = s.host.store.fileWriteCount();
    const qint64 cpuBefore = widgetBenchThreadCpuNs();
    s.update();
    state.SetIterationTime(double(widgetBenchThreadCpuNs() - cpuBefore) / 1e9);
    writes += s.host.store.fileWriteCount() - writesBefore;
    ++cycles;
  }
  state.counters["fileWritesPerCycle"] = double(writes) / double(std::max<qint64>(cycles, 1));
}
BENCHMARK(BM_WidgetFullUpdateMainLoopTime)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WidgetBurstToRevisionOnDisk(benchmark::State& state) {
  WidgetBenchSetup s;
  s.update();
  const QString path = s.host.store.filePath(WidgetManager::appGroupId);
  const QSet<QString> eventKinds = widgetKindSet(EventManager::eventWidgetKinds());
  int round = 0;
  for (auto _ : state) {
    const QString before = widgetBenchRevision(path);
    // Each change renames one event of the window, as a burst of edits does,
    // and asks for what an event change asks for.
    for (int i = 0; i < 500; ++i) {
      s.items[(round * 500 + i) % s.items.size()]->title = QStringLiteral("改 %1").arg(round * 500 + i);
      s.widgets.updateWidgetNow(eventKinds);
      if (i % 50 == 0) QCoreApplication::processEvents();
    }
    ++round;
    QElapsedTimer sinceLast;
    sinceLast.start();
    widgetBenchWaitUntil([&] { return !s.widgets.updateRunning() && widgetBenchRevision(path) != before; });
    state.SetIterationTime(double(sinceLast.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_WidgetBurstToRevisionOnDisk)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace widget_data_bench
