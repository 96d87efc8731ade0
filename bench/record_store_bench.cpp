// Record figures: loading both record files, one write among 50,000 records,
// the calendar's month query, the tracker list, a pulled batch, CSV reading,
// the import plan, statistics and the automation server's tracker list.

#include "engine/engine.h"
#include "record/record_automation_methods.h"
#include "record/record_database.h"
#include "record/record_manager.h"
#include "record/utils/record_csv.h"
#include "record/utils/record_stats.h"
#include "support/run_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

const QStringList kUnits = {"kg", "公里", "杯", "", "分钟"};

RecordItem makeRecord(QRandomGenerator& rng, int i, int trackers) {
  RecordItem r;
  r.name = QStringLiteral("追踪项 %1").arg(i % trackers);
  r.value = QString::number(rng.bounded(1000) / 10.0);
  r.unit = kUnits[i % kUnits.size()];
  r.type = i % 3 == 0 ? QStringLiteral("晨起") : QString();
  r.desc = i % 7 == 0 ? QStringLiteral("备注 %1").arg(i) : QString();
  const DateTime day = DateTime::local(2020, 1, 1).addDays(i % 2200);
  r.year = day.year();
  r.month = day.month();
  r.day = day.day();
  r.hour = int(rng.bounded(24));
  r.minute = int(rng.bounded(60));
  r.updatedAt = 1'700'000'000'000 + i;
  return r;
}

// A data directory with 50,000 records of 500 trackers, made once.
QString recordsDir() {
  static QString path;
  static std::unique_ptr<QTemporaryDir> dir;
  if (!path.isEmpty()) return path;
  dir = std::make_unique<QTemporaryDir>();
  path = dir->path();
  Engine engine(Engine::Options{.dataDir = path});
  bool done = false;
  engine.get<RecordManager>().init([&](const QString&) { done = true; });
  runUntil(done);
  QRandomGenerator rng(29);
  QList<RecordItem> records;
  for (int i = 0; i < 50000; ++i) records << makeRecord(rng, i, 500);
  done = false;
  engine.get<RecordManager>().createAll(records, false, [&](QList<RecordItem>, QString) { done = true; });
  runUntil(done);
  return path;
}

std::unique_ptr<Engine> loadedEngine() {
  auto engine = std::make_unique<Engine>(Engine::Options{.dataDir = recordsDir()});
  bool done = false;
  engine->get<RecordManager>().init([&](const QString&) { done = true; });
  runUntil(done);
  return engine;
}

void BM_LoadRecords(benchmark::State& state) {
  recordsDir();
  for (auto _ : state) {
    auto engine = loadedEngine();
    benchmark::DoNotOptimize(engine->get<RecordManager>().allRecords().size());
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond);

void BM_CreateRecordAmong50000(benchmark::State& state) {
  auto engine = loadedEngine();
  auto& records = engine->get<RecordManager>();
  QRandomGenerator rng(3);
  int i = 0;
  for (auto _ : state) {
    bool done = false;
    records.create(makeRecord(rng, i++, 500), [&](std::optional<RecordItem>, QString) { done = true; });
    runUntil(done);
  }
}
BENCHMARK(BM_CreateRecordAmong50000)->Unit(benchmark::kMillisecond);

void BM_MonthInRange(benchmark::State& state) {
  auto engine = loadedEngine();
  auto& records = engine->get<RecordManager>();
  for (auto _ : state)
    benchmark::DoNotOptimize(records.getRecordsInRange(DateTime::local(2023, 5, 1), DateTime::local(2023, 5, 31, 23, 59)).size());
}
BENCHMARK(BM_MonthInRange)->Unit(benchmark::kMicrosecond);

void BM_TrackerList(benchmark::State& state) {
  auto engine = loadedEngine();
  auto& records = engine->get<RecordManager>();
  for (auto _ : state) benchmark::DoNotOptimize(records.getRecordList().size());
}
BENCHMARK(BM_TrackerList)->Unit(benchmark::kMillisecond);

void BM_ListRecordsMethod(benchmark::State& state) {
  auto engine = loadedEngine();
  RecordAutomationMethods methods(*engine);
  // "list_records" answers at once.
  for (auto _ : state) methods.call(QStringLiteral("list_records"), Json::object(), [](Json reply) { benchmark::DoNotOptimize(reply.size()); });
}
BENCHMARK(BM_ListRecordsMethod)->Unit(benchmark::kMillisecond);

void BM_Pull5000(benchmark::State& state) {
  auto engine = loadedEngine();
  auto& records = engine->get<RecordManager>();
  QRandomGenerator rng(5);
  int round = 0;
  for (auto _ : state) {
    QList<RecordServerChange> changes;
    for (int i = 0; i < 5000; ++i) {
      RecordItem r = makeRecord(rng, i, 500);
      r.remoteId = QStringLiteral("srv-%1-%2").arg(round).arg(i);
      changes << RecordServerChange::upsert(r, 1 + round);
    }
    ++round;
    bool done = false;
    records.applyServerChanges(changes, [&](QSet<QString>, QString) { done = true; });
    runUntil(done);
  }
}
// The store's worker writes the batch: its CPU time counts too.
BENCHMARK(BM_Pull5000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

QByteArray csvOfSize(qsizetype bytes) {
  QRandomGenerator rng(11);
  QList<RecordItem> records;
  QString text = QStringLiteral("记录,数值,单位,日期,时间,描述,类型");
  int i = 0;
  while (text.size() * 2 < bytes) {
    QList<RecordItem> chunk;
    for (int k = 0; k < 1000; ++k) chunk << makeRecord(rng, i++, 500);
    text += QStringLiteral("\r\n") + RecordCsv::exportText(chunk).section(QStringLiteral("\r\n"), 1);
  }
  return (QChar(0xFEFF) + text).toUtf8().left(bytes);
}

void BM_ParseCsv10MB(benchmark::State& state) {
  const QByteArray bytes = csvOfSize(10 * 1024 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(RecordCsv::parseBytes(bytes).records.size());
}
BENCHMARK(BM_ParseCsv10MB)->Unit(benchmark::kMillisecond);

void BM_Plan2000Against50000(benchmark::State& state) {
  auto engine = loadedEngine();
  QRandomGenerator rng(13);
  QList<RecordItem> incoming;
  for (int i = 0; i < 2000; ++i) incoming << makeRecord(rng, i, 500);
  for (auto _ : state) benchmark::DoNotOptimize(planRecordCsvImport(engine->get<RecordManager>(), incoming).index());
}
BENCHMARK(BM_Plan2000Against50000)->Unit(benchmark::kMillisecond);

void BM_Stats10000(benchmark::State& state) {
  QRandomGenerator rng(17);
  QList<RecordItem> records;
  for (int i = 0; i < 10000; ++i) records << makeRecord(rng, i, 1);
  const DateTime now = DateTime::local(2025, 1, 15, 12);
  for (auto _ : state) {
    benchmark::DoNotOptimize(calculateRecordStats(records, now).size());
    benchmark::DoNotOptimize(calculateRecordCurrentStreak(records, now));
  }
}
BENCHMARK(BM_Stats10000)->Unit(benchmark::kMillisecond);

}  // namespace
