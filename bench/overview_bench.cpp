// Dashboard figures: the grid of 45 cards, one drop-target scan over 45 cards,
// a snapshot over 5,000 to-dos and 2,000 events of the week, the page's minute
// tick with its rebuild, a large calendar card painted and a clock face painted.

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "overview/overview_board_geometry.h"
#include "overview/overview_snapshot.h"
#include "overview/overview_style.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_page.h"
#include "todo/todo_manager.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

QList<OverviewItem> everyCard() {
  QList<OverviewItem> all;
  for (OverviewKind k : OverviewKinds::all())
    for (OverviewSize s : OverviewKinds::sizes(k)) all.append({k, s});
  return all;
}

// Every category enabled and shown, as a signed-in user's calendars are.
struct OverviewBenchCategories final : CalendarDirectory {
  std::optional<CalendarCategoryInfo> getCategory(const QString& id) const override {
    return CalendarCategoryInfo{id, "default_account", true, 0xFF2196F3u, true, "ov"};
  }
  void setCategoryEnabled(const QString&, bool) override {}
};

struct OverviewBenchEngine {
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2026, 3, 18, 9, 30).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  OverviewBenchEngine() {
    Engine::Options o;
    o.clock = clock;
    engine = std::make_unique<Engine>(o);
    engine->get<EventStorePorts>().calendars = std::make_shared<OverviewBenchCategories>();
    engine->get<CalendarManager>().refreshToday();
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
  }
  void seed(int events, int todos) {
    QList<EventPtr> list;
    for (int i = 0; i < events; ++i) {
      auto e = std::make_shared<CalendarEvent>();
      e->id = QStringLiteral("e%1").arg(i);
      e->title = QStringLiteral("日程 %1").arg(i);
      e->categoryId = QStringLiteral("default_category_work");
      e->start = DateTime::local(2026, 3, 18 + i % 7, 8 + i % 10, i % 60);
      e->end = e->start->addHours(1);
      list << e;
    }
    engine->get<EventManager>().loadFromList(list);
    QList<TodoItem> todoList;
    for (int i = 0; i < todos; ++i) {
      TodoItem t;
      t.id = QStringLiteral("t%1").arg(i);
      t.title = QStringLiteral("待办 %1").arg(i);
      t.categoryId = QStringLiteral("default_category_todo");
      t.priority = TodoPriority(i % 4);
      t.star = i % 17 == 0;
      if (i % 3 == 0) {
        t.start = DateTime::local(2026, 3, 1 + i % 28, 9);
        t.end = t.start;
      }
      todoList << t;
    }
    engine->get<TodoManager>().loadFromList(todoList);
  }
};

void BM_OverviewGrid45(benchmark::State& state) {
  const QList<OverviewItem> all = everyCard();
  for (auto _ : state) benchmark::DoNotOptimize(OverviewGrid(all, 1232).height);
}
BENCHMARK(BM_OverviewGrid45)->Unit(benchmark::kMicrosecond);

void BM_OverviewDropScan45(benchmark::State& state) {
  const QList<OverviewItem> all = everyCard();
  for (auto _ : state) benchmark::DoNotOptimize(OverviewBoardGeometry::dropIndex(all, 20, 1232, QPointF(300, 900)));
}
BENCHMARK(BM_OverviewDropScan45)->Unit(benchmark::kMillisecond);

void BM_OverviewCapture(benchmark::State& state) {
  OverviewBenchEngine b;
  b.seed(2000, 5000);
  auto& events = b.engine->get<EventManager>();
  auto& todos = b.engine->get<TodoManager>();
  const DateTime now = DateTime::now(*b.clock);
  int todoCount = 0, agendaCount = 0;
  for (auto _ : state) {
    events.clearDayCache();  // a capture follows a change: the range is read afresh
    auto captured = OverviewSnapshot::capture(*b.engine, events, todos, now);
    benchmark::DoNotOptimize(captured.snapshot);
    todoCount = captured.snapshot ? captured.snapshot->data().todoCount : -1;
    agendaCount = captured.snapshot ? captured.snapshot->data().agendaCount : -1;
  }
  // What the capture went through: every open to-do and the week's events.
  state.counters["todos"] = todoCount;
  state.counters["agenda"] = agendaCount;
}
BENCHMARK(BM_OverviewCapture)->Unit(benchmark::kMillisecond);

void BM_OverviewMinuteTick(benchmark::State& state) {
  OverviewBenchEngine b;
  b.seed(200, 200);
  OverviewPage page(*b.engine, b.engine->get<EventManager>(), b.engine->get<TodoManager>(), {});
  page.resize(1280, 800);
  page.show();
  page.dashboard().setActive(true);
  for (auto _ : state) {
    b.clock->advanceMillis(60'000);
    page.dashboard().minuteTick();
  }
}
BENCHMARK(BM_OverviewMinuteTick)->Unit(benchmark::kMillisecond);

void BM_OverviewLargeCalendarCard(benchmark::State& state) {
  OverviewBenchEngine b;
  b.seed(2000, 0);
  OverviewCardInputs in{OverviewItem{OverviewKind::calendar, OverviewSize::large}};
  in.snapshot = OverviewSnapshot(DateTime::now(*b.clock));
  auto& events = b.engine->get<EventManager>();
  int revision = 0;
  OverviewWidgetCard card(*b.engine, in);
  card.resize(408, 408);
  QImage image(408, 408, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // A new revision each time: the marks are read again, as after a refresh.
    in.refreshCount = ++revision;
    in.eventsForRange = [&events](const DateTime& s, const DateTime& e) { return events.getEventsInRange(s, e, QString()); };
    card.setInputs(in);
    card.render(&image);
  }
}
BENCHMARK(BM_OverviewLargeCalendarCard)->Unit(benchmark::kMillisecond);

void BM_OverviewClockPaint(benchmark::State& state) {
  OverviewBenchEngine b;
  const ColorScheme& scheme = b.engine->get<ThemeProvider>().scheme();
  QImage image(196, 196, QImage::Format_ARGB32_Premultiplied);
  OverviewClockFace face;
  face.hour = 10;
  face.minute = 10;
  face.second = 30;
  face.dial = 3;
  for (auto _ : state) {
    QPainter p(&image);
    paintOverviewClock(p, QSizeF(196, 196), face, scheme);
  }
}
BENCHMARK(BM_OverviewClockPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
