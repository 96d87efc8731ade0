// Records screens: painting 1,000 trackers, a search key over 50,000 records,
// opening the form, the picker of 500 trackers, a history of 10,000 records,
// ten daily years as a chart series and its paint, and the analysis payload.

#include "engine/engine.h"
#include "record/record_ai_actions.h"
#include "record/record_chart_model.h"
#include "record/record_list_rules.h"
#include "record/record_manager.h"
#include "record/ui/record_chart_page.h"
#include "record/ui/record_detail_page.h"
#include "record/ui/record_dialogs.h"
#include "record/ui/record_form.h"
#include "record/ui/record_tracker_list.h"
#include "record/utils/record_stats.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>

namespace {

void runUntilDone(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

RecordItem benchRecord(QRandomGenerator& rng, int i, int trackers, int days) {
  RecordItem r;
  r.name = QStringLiteral("追踪项 %1").arg(i % trackers);
  r.value = QString::number(rng.bounded(1000) / 10.0);
  r.unit = i % 2 ? QStringLiteral("kg") : QString();
  r.type = i % 3 == 0 ? QStringLiteral("晨起") : QStringLiteral("睡前");
  r.desc = i % 7 == 0 ? QStringLiteral("备注 %1").arg(i) : QString();
  const DateTime day = DateTime::local(2016, 1, 1).addDays(i % days);
  r.year = day.year();
  r.month = day.month();
  r.day = day.day();
  r.hour = int(rng.bounded(24));
  r.minute = int(rng.bounded(60));
  return r;
}

// A loaded store of `count` records over `trackers` trackers, made once per shape.
Engine& storeOf(int count, int trackers) {
  static std::map<std::pair<int, int>, std::pair<std::unique_ptr<QTemporaryDir>, std::unique_ptr<Engine>>> stores;
  auto& slot = stores[{count, trackers}];
  if (slot.second) return *slot.second;
  slot.first = std::make_unique<QTemporaryDir>();
  slot.second = std::make_unique<Engine>(Engine::Options{.dataDir = slot.first->path()});
  auto& records = slot.second->get<RecordManager>();
  bool done = false;
  records.init([&](const QString&) { done = true; });
  runUntilDone(done);
  QRandomGenerator rng(45);
  QList<RecordItem> list;
  for (int i = 0; i < count; ++i) list << benchRecord(rng, i, trackers, 3650);
  done = false;
  records.createAll(list, false, [&](QList<RecordItem>, QString) { done = true; });
  runUntilDone(done);
  return *slot.second;
}

void BM_PaintThousandTrackers(benchmark::State& state) {
  Engine& engine = storeOf(20000, 1000);
  RecordTrackerList list(engine);
  list.resize(420, 800);
  QList<RecordTrackerItem> items;
  const DateTime now = DateTime::now(engine.clock());
  for (const RecordItem& latest : recordListTrackers(engine.get<RecordManager>(), {}, now))
    items << RecordTrackerItem{latest.name, latest, 20, QColor(0xFF26A69A), "show_chart", {}, false, false,
                               formatRecordDaysAgo(recordDaysAgo(latest, now))};
  list.setTrackers(items, state.range(0) == 1, {});
  QPixmap canvas(list.size());
  for (auto _ : state) list.viewport()->render(&canvas);
}
BENCHMARK(BM_PaintThousandTrackers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TrackerListBuild(benchmark::State& state) {
  Engine& engine = storeOf(20000, 1000);
  const DateTime now = DateTime::now(engine.clock());
  for (auto _ : state) benchmark::DoNotOptimize(recordListTrackers(engine.get<RecordManager>(), {}, now).size());
}
BENCHMARK(BM_TrackerListBuild)->Unit(benchmark::kMillisecond);

void BM_SearchOneKey(benchmark::State& state) {
  Engine& engine = storeOf(50000, 500);
  RecordListFilters filters;
  filters.keyword = QStringLiteral("备注 4");
  const DateTime now = DateTime::now(engine.clock());
  for (auto _ : state) benchmark::DoNotOptimize(searchRecordTrackers(engine.get<RecordManager>(), filters, now).matched);
}
BENCHMARK(BM_SearchOneKey)->Unit(benchmark::kMillisecond);

void BM_OpenForm(benchmark::State& state) {
  Engine& engine = storeOf(50000, 500);
  RecordFormPresets presets;
  presets.name = QStringLiteral("追踪项 7");
  for (auto _ : state) {
    CreateRecordWidget form(engine, std::nullopt, presets, true);
    form.resize(360, 600);
    benchmark::DoNotOptimize(form.canSave());
  }
}
BENCHMARK(BM_OpenForm)->Unit(benchmark::kMillisecond);

void BM_PickerOfFiveHundred(benchmark::State& state) {
  Engine& engine = storeOf(50000, 500);
  for (auto _ : state) {
    RecordPicker picker(engine, [](auto) {});
    benchmark::DoNotOptimize(picker.groups().size());
  }
}
BENCHMARK(BM_PickerOfFiveHundred)->Unit(benchmark::kMillisecond);

void BM_DetailOfTenThousand(benchmark::State& state) {
  Engine& engine = storeOf(10000, 1);
  for (auto _ : state) {
    RecordDetailPage page(engine, QStringLiteral("追踪项 0"), true, std::nullopt);
    page.resize(900, 800);
    page.view()->refresh();
    QPixmap canvas(page.view()->viewport()->size());
    page.view()->viewport()->render(&canvas);
  }
}
BENCHMARK(BM_DetailOfTenThousand)->Unit(benchmark::kMillisecond);

QList<RecordItem> tenDailyYears() {
  QList<RecordItem> out;
  QRandomGenerator rng(10);
  for (int i = 3649; i >= 0; --i) {
    RecordItem r = benchRecord(rng, i, 1, 3650);
    r.unit = QStringLiteral("kg");
    out << r;
  }
  return out;
}

void BM_SeriesOfTenDailyYears(benchmark::State& state) {
  RecordChartScope scope;
  scope.setRecords(tenDailyYears());
  scope.chooseGranularity(RecordChartGranularity::day);
  for (auto _ : state) benchmark::DoNotOptimize(scope.series().size());
}
BENCHMARK(BM_SeriesOfTenDailyYears)->Unit(benchmark::kMillisecond);

void BM_ChartPaint(benchmark::State& state) {
  Engine& engine = storeOf(3650, 1);
  RecordChartBody body(engine, QStringLiteral("追踪项 0"), true);
  body.scope.setRecords(engine.get<RecordManager>().getRecordListByName(QStringLiteral("追踪项 0")));
  body.scope.chooseGranularity(RecordChartGranularity::month);
  body.resize(840, 2000);
  body.relayout();
  QPixmap canvas(body.size());
  for (auto _ : state) body.render(&canvas);
}
BENCHMARK(BM_ChartPaint)->Unit(benchmark::kMillisecond);

void BM_PayloadOfTwentyThousand(benchmark::State& state) {
  QList<RecordItem> records;
  QRandomGenerator rng(20);
  for (int i = 0; i < 20000; ++i) records << benchRecord(rng, i, 1, 3650);
  const DateTime now = DateTime::local(2026, 1, 1);
  for (auto _ : state) {
    const Json stats = calculateRecordStats(records, now);
    benchmark::DoNotOptimize(
        buildRecordAiStatsPayload(records, stats, RecordAiActionType::summarize, true, now).size());
  }
}
BENCHMARK(BM_PayloadOfTwentyThousand)->Unit(benchmark::kMillisecond);

}  // namespace
