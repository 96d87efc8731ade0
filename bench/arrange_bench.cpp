// Shift plan figures: each date's shift over 10 000 dates, loading 200 plans
// from arranges.db, and describing a month of days for the shift calendar.

#include "arrange/arrange_database.h"
#include "arrange/arrange_manager.h"
#include "arrange/arrange_widget_day.h"
#include "arrange/ui/arrange_widget_page.h"
#include "app/theme/theme_provider.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

void arrangeRunUntil(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Four cycle kinds, a skip kind, a kind outside the cycle and 60 overrides over 30 years.
ArrangeItem arrangeBenchPlan(qint64 id) {
  ArrangeItem p;
  p.id = id;
  p.name = QStringLiteral("排班 %1").arg(id);
  p.startYear = 2000, p.startMonth = 1, p.startDay = 1;
  p.endYear = 2030, p.endMonth = 12, p.endDay = 31;
  p.workList = {WorkItem(1, "早班", 0xFF3B82F6, 8, 0, 16, 0, 1), WorkItem(2, "白班", 0xFF22C55E, -1, -1, -1, -1, 2),
                WorkItem(3, "夜班", 0xFF8B5CF6, 22, 0, 6, 0, 3), WorkItem(4, "休息", 0xFF10B981, -1, -1, -1, -1, 4),
                WorkItem(5, "跳过", 0xFFE0E0E0, -1, -1, -1, -1, 0, true), WorkItem(6, "加班", 0xFFEF4444)};
  for (int i = 0; i < 60; ++i) {
    const QDate d = QDate(2000, 1, 1).addDays(i * 181);
    p.dateWorkMap.insert(d.toString(QStringLiteral("yyyyMMdd")), 1 + i % 6);
  }
  return p;
}

void BM_WorkForDate10000Dates(benchmark::State& state) {
  const ArrangeItem plan = arrangeBenchPlan(1);
  std::vector<QDate> dates;
  for (int i = 0; i < 10000; ++i) dates.push_back(QDate(2001, 1, 1).addDays(i));
  for (auto _ : state) {
    int shifts = 0;
    for (const QDate& d : dates) shifts += plan.workForDate(d.year(), d.month(), d.day()) != nullptr;
    benchmark::DoNotOptimize(shifts);
  }
}
BENCHMARK(BM_WorkForDate10000Dates)->Unit(benchmark::kMillisecond);

void BM_Load200Plans(benchmark::State& state) {
  QTemporaryDir dir;
  {
    ArrangeDatabase db(dir.path());
    bool open = false;
    db.init([&](bool, const QString&) { open = true; });
    arrangeRunUntil(open);
    int written = 0;
    for (int i = 0; i < 200; ++i) db.create(arrangeBenchPlan(0), [&](qint64, const QString&) { ++written; });
    while (written < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  for (auto _ : state) {
    Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
    bool loaded = false;
    engine.get<ArrangeManager>().init([&](const QString&) { loaded = true; });
    arrangeRunUntil(loaded);
    benchmark::DoNotOptimize(engine.get<ArrangeManager>().getAll().size());
  }
}
BENCHMARK(BM_Load200Plans)->Unit(benchmark::kMillisecond);

// The day descriptions and week rows of one month of the shift calendar.
void BM_ShiftMonthDays(benchmark::State& state) {
  const ArrangeItem plan = arrangeBenchPlan(1);
  for (auto _ : state) {
    int shifts = 0;
    const int rows = arrange_month::weekCount(2026, 3, 1);
    for (int d = 1; d <= 31; ++d) shifts += arrangeWidgetDay(plan, 2026, 3, d).state == ArrangeWidgetDay::State::shift;
    benchmark::DoNotOptimize(shifts + rows);
  }
}
BENCHMARK(BM_ShiftMonthDays)->Unit(benchmark::kMicrosecond);

// Building the shift calendar's month for a plan: the page's rebuild after a
// change, with the month grid painted once.
void BM_ShiftMonthPageBuild(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path()});
  engine.get<ThemeProvider>().setAnimationsEnabled(false);
  auto& manager = engine.get<ArrangeManager>();
  bool ready = false;
  manager.init([&](const QString&) { ready = true; });
  arrangeRunUntil(ready);
  ArrangeItem plan = arrangeBenchPlan(0);
  plan.enable = true;
  bool created = false;
  manager.create(plan, [&](const ArrangeItem&, const QString&) { created = true; });
  arrangeRunUntil(created);
  ArrangePage page(engine);
  page.resize(640, 720);
  int month = 0;
  for (auto _ : state) {
    page.goToMonth(2026, 1 + month++ % 12);
    QPixmap pixmap(page.monthView()->size());
    page.monthView()->render(&pixmap);
    benchmark::DoNotOptimize(pixmap.cacheKey());
  }
}
BENCHMARK(BM_ShiftMonthPageBuild)->Unit(benchmark::kMillisecond);

}  // namespace
