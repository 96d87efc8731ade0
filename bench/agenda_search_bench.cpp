// Agenda and search figures: a search over six months of a full store, the
// agenda's first paint and its scroll frames, and the year's holiday
// arrangements.

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/holiday_arrangement.h"
#include "calendar/list_view/event_list_groups.h"
#include "calendar/month_view/event.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "calendar/search/note_search_source.h"
#include "calendar/search/ui/event_search_runner.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>

namespace {

struct AgendaBenchCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, 0xFF2196F3u, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

struct AgendaBenchNotes final : NoteSearchSource {
  QList<NoteSearchRecord> notes;
  void whenLoaded(std::function<void()> ready) override { ready(); }
  QList<NoteSearchRecord> notesSnapshot() const override { return notes; }
  void openNote(qint64, QWidget*, std::function<void()>) override {}
};

const char16_t* const kAgendaBenchWords[] = {u"周会", u"评审", u"午餐", u"健身", u"出差", u"复盘", u"面试", u"培训"};

QString agendaBenchTitle(QRandomGenerator& rng, int i) {
  return QString::fromUtf16(kAgendaBenchWords[rng.bounded(8)]) + QStringLiteral(" %1").arg(i);
}

// 10 000 events over a year around the clock's day, 2 000 to-dos (half
// undated) and 1 000 notes with a few hundred characters of text.
struct AgendaBenchWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2025, 6, 15, 10).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  std::shared_ptr<AgendaBenchNotes> notes = std::make_shared<AgendaBenchNotes>();

  explicit AgendaBenchWorld(int events = 10000, int todos = 2000, int noteCount = 1000) {
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    engine->get<EventStorePorts>().calendars = std::make_shared<AgendaBenchCategories>();
    engine->get<EventSearchPorts>().notes = notes;
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    QRandomGenerator rng{7};
    QList<EventPtr> list;
    for (int i = 0; i < events; ++i) {
      auto e = std::make_shared<CalendarEvent>();
      e->id = QStringLiteral("bench-%1").arg(i);
      e->title = agendaBenchTitle(rng, i);
      e->location = QStringLiteral("会议室 %1").arg(rng.bounded(40));
      e->categoryId = QStringLiteral("default_category_work");
      const DateTime day = DateTime::local(2025, 1, 1).addDays(int(rng.bounded(365)));
      e->start = day.withTime(int(rng.bounded(8, 20)), 15 * int(rng.bounded(4)));
      e->end = e->start->addMinutes(30 + int(rng.bounded(90)));
      list << e;
    }
    engine->get<EventManager>().loadFromList(list);
    QList<TodoItem> todoList;
    for (int i = 0; i < todos; ++i) {
      TodoItem t;
      t.id = QStringLiteral("todo-%1").arg(i);
      t.title = agendaBenchTitle(rng, i);
      t.description = QStringLiteral("准备材料和数据，第 %1 项").arg(i);
      t.categoryId = QStringLiteral("default_category_todo");
      t.updatedAt = DateTime::local(2025, 1, 1).addDays(int(rng.bounded(160)));
      if (i % 2 == 0) {
        t.start = DateTime::local(2025, 1, 1).addDays(int(rng.bounded(365)));
        t.allDay = true;
      }
      todoList << t;
    }
    engine->get<TodoManager>().loadFromList(todoList);
    for (int i = 0; i < noteCount; ++i) {
      NoteSearchRecord n;
      n.id = i + 1;
      n.title = agendaBenchTitle(rng, i);
      n.plainText = QString(QStringLiteral("今天的记录，")).repeated(30) + agendaBenchTitle(rng, i);
      n.updatedAt = DateTime::local(2025, 1, 1).addDays(int(rng.bounded(160)));
      notes->notes << n;
    }
  }
};

void agendaBenchRunUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One search run over the default six months, from the call to the shown results.
void BM_SearchSixMonths(benchmark::State& state) {
  AgendaBenchWorld w;
  EventSearchRunner runner(*w.engine, w.engine->get<EventManager>(), w.engine->get<TodoManager>());
  const auto range = searchRangeForPreset(SearchRangePreset::recent6Months, DateTime::now(*w.clock));
  int results = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    runner.run(QStringLiteral("周会"), range);
    agendaBenchRunUntil([&] { return !runner.state().isSearching; });
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    results = runner.state().totalCount;
  }
  state.counters["matches"] = results;
}
BENCHMARK(BM_SearchSixMonths)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The longest single turn of the event loop during a search: the window never
// waits longer than this for input or paint.
void BM_SearchLongestTurn(benchmark::State& state) {
  AgendaBenchWorld w;
  EventSearchRunner runner(*w.engine, w.engine->get<EventManager>(), w.engine->get<TodoManager>());
  const auto range = searchRangeForPreset(SearchRangePreset::thisYear, DateTime::now(*w.clock));
  double worstMs = 0;
  for (auto _ : state) {
    runner.run(QStringLiteral("评审"), range);
    while (runner.state().isSearching) {
      QElapsedTimer t;
      t.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      worstMs = std::max(worstMs, double(t.nsecsElapsed()) / 1e6);
    }
  }
  state.counters["worst_turn_ms"] = worstMs;
}
BENCHMARK(BM_SearchLongestTurn)->Iterations(5)->Unit(benchmark::kMillisecond);

// A search of a word one title in eight holds, over this year of a store of
// 10 000, 100 000 or 300 000 events: the run's time, and the longest turn of
// the event loop meanwhile (goal: 50 ms at 300 000 events), with the matches.
void BM_SearchCommonWordLongestTurn(benchmark::State& state) {
  const int events = int(state.range(0));
  AgendaBenchWorld w(events);
  EventSearchRunner runner(*w.engine, w.engine->get<EventManager>(), w.engine->get<TodoManager>());
  const auto range = searchRangeForPreset(SearchRangePreset::thisYear, DateTime::now(*w.clock));
  double worstMs = 0;
  for (auto _ : state) {
    QElapsedTimer run;
    run.start();
    runner.run(QStringLiteral("周会"), range);
    while (runner.state().isSearching) {
      QElapsedTimer t;
      t.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      worstMs = std::max(worstMs, double(t.nsecsElapsed()) / 1e6);
    }
    state.SetIterationTime(double(run.nsecsElapsed()) / 1e9);
  }
  state.counters["worst_turn_ms"] = worstMs;
  state.counters["matches"] = runner.state().totalCount;
  state.SetLabel(QStringLiteral("%1 events, this year, one title in eight").arg(events).toStdString());
}
BENCHMARK(BM_SearchCommonWordLongestTurn)
    ->ArgName("events")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The agenda from its creation to its first painted frame.
void BM_AgendaFirstPaint(benchmark::State& state) {
  AgendaBenchWorld w(10000, 0, 0);
  for (auto _ : state) {
    w.engine->get<EventManager>().clearDayCache();
    QElapsedTimer t;
    t.start();
    EventListView view(*w.engine, DateTime::local(2025, 6, 15));
    view.resize(420, 800);
    view.show();
    agendaBenchRunUntil([&] { return view.controller().windowReady(); });
    QPixmap target(view.viewport()->size());
    view.viewport()->render(&target);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_AgendaFirstPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The GUI thread's own CPU time: a frame that took long on the wall clock
// but not here waited for a core (a loaded machine), not for our work.
double agendaBenchThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Scrolling the agenda by 40 px steps through its loaded months and on, the
// windows growing as it goes (a scroll end is let through every 50 steps, as
// a user's pauses would): the slowest frame is the figure, on the wall clock
// and in the GUI thread's CPU time.
void BM_AgendaScroll(benchmark::State& state) {
  AgendaBenchWorld w(10000, 0, 0);
  double worstMs = 0, totalMs = 0, worstCpuMs = 0, totalCpuMs = 0, worstPauseTurnCpuMs = 0;
  int frames = 0, slowFrames = 0, slowCpuFrames = 0;
  for (auto _ : state) {
    EventListView view(*w.engine, DateTime::local(2025, 3, 1));
    view.resize(420, 800);
    view.show();
    agendaBenchRunUntil([&] { return view.controller().windowReady(); });
    // Start 30 000 px before the end of the loaded months, so that the run
    // crosses the window's end several times and the window grows.
    view.verticalScrollBar()->setValue(std::max(0, view.verticalScrollBar()->maximum() - 30000));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The picture stands in for the window's backing store, which exists
    // before any scroll: its first paint is not a scroll frame.
    QPixmap target(view.viewport()->size());
    view.viewport()->render(&target);
    for (int step = 0; step < 2000; ++step) {
      if (step % 50 == 49) {
        // A pause: the scroll ends and the list may grow its window.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 150) {
          const double c0 = agendaBenchThreadCpuMs();
          QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
          worstPauseTurnCpuMs = std::max(worstPauseTurnCpuMs, agendaBenchThreadCpuMs() - c0);
        }
      }
      QElapsedTimer t;
      t.start();
      const double cpu0 = agendaBenchThreadCpuMs();
      view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 40);
      view.viewport()->render(&target);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      const double ms = double(t.nsecsElapsed()) / 1e6;
      const double cpuMs = agendaBenchThreadCpuMs() - cpu0;
      worstMs = std::max(worstMs, ms);
      worstCpuMs = std::max(worstCpuMs, cpuMs);
      totalMs += ms;
      totalCpuMs += cpuMs;
      ++frames;
      if (ms > 16) ++slowFrames;
      if (cpuMs > 16) ++slowCpuFrames;
      if (qEnvironmentVariableIsSet("AGENDA_BENCH_TRACE") && cpuMs > 8)
        fprintf(stderr, "slow frame %d: %.1f ms cpu, %.1f ms wall, offset %d of %d\n", step, cpuMs, ms,
                view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    }
    state.counters["window_months_loaded"] =
        double(view.controller().window()->start.calendarDaysTo(view.controller().window()->end)) / 30.4;
  }
  state.counters["worst_frame_ms"] = worstMs;
  state.counters["mean_frame_ms"] = frames ? totalMs / frames : 0;
  state.counters["frames_over_16ms"] = slowFrames;
  state.counters["worst_frame_cpu_ms"] = worstCpuMs;
  state.counters["mean_frame_cpu_ms"] = frames ? totalCpuMs / frames : 0;
  state.counters["frames_over_16ms_cpu"] = slowCpuFrames;
  state.counters["frames"] = frames;
  // The longest turn while paused: a window extension's load and grouping.
  state.counters["worst_pause_turn_cpu_ms"] = worstPauseTurnCpuMs;
}
BENCHMARK(BM_AgendaScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

// One step of the agenda's window growth: the two months' query, their
// conversion to rows and their grouping, each timed on its own.
void BM_AgendaWindowLoad(benchmark::State& state) {
  AgendaBenchWorld w(10000, 0, 0);
  auto& events = w.engine->get<EventManager>();
  auto calendars = w.engine->get<EventStorePorts>().calendars;
  const auto color = [calendars](const QString& id) -> std::optional<quint32> {
    const auto info = calendars->getCategory(id);
    return info ? info->color : std::nullopt;
  };
  const AgendaWindow range = agendaWindowAfter(DateTime::local(2025, 3, 31));
  double queryMs = 0, convertMs = 0, groupMs = 0;
  int rows = 0;
  for (auto _ : state) {
    events.clearDayCache();
    QElapsedTimer t;
    t.start();
    const ItemList items = events.getDisplayEventsInRange(range.start, range.end);
    queryMs += double(t.nsecsElapsed()) / 1e6;
    t.restart();
    QList<Event> converted;
    for (const ItemPtr& item : items) converted.append(EventConverter::toEvent(*w.engine, *item, color));
    convertMs += double(t.nsecsElapsed()) / 1e6;
    t.restart();
    EventListGroups groups;
    groups.merge(converted);
    (void)groups.contentHeight();
    groupMs += double(t.nsecsElapsed()) / 1e6;
    rows = int(converted.size());
  }
  const double n = double(state.iterations());
  state.counters["query_ms"] = queryMs / n;
  state.counters["convert_ms"] = convertMs / n;
  state.counters["group_ms"] = groupMs / n;
  state.counters["rows"] = rows;
}
BENCHMARK(BM_AgendaWindowLoad)->Iterations(5)->Unit(benchmark::kMillisecond);

// The "节假日" tab's derivation over the live table.
void BM_HolidayArrangements(benchmark::State& state) {
  AgendaBenchWorld w(0, 0, 0);
  auto& calendar = w.engine->get<CalendarManager>();
  for (auto _ : state) {
    (void)calendar.getWorkState(2026, 1, 1);
    benchmark::DoNotOptimize(parseHolidayArrangements(calendar.workStateEntries(), 2026));
  }
}
BENCHMARK(BM_HolidayArrangements)->Unit(benchmark::kMicrosecond);

}  // namespace
