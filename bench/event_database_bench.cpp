// events.db figures: reading every row, and one batch insert.

#include "calendar/event/event_database.h"
#include "support/run_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

Json rowFor(int i) {
  Json row = Json::object();
  row["id"] = QStringLiteral("event-%1").arg(i).toStdString();
  row["categoryId"] = "default_category_work";
  row["remoteId"] = "";
  row["title"] = QStringLiteral("日程 %1").arg(i).toStdString();
  row["description"] = "说明";
  row["start"] = "2025-05-05T09:00:00.000";
  row["end"] = "2025-05-05T10:00:00.000";
  row["allDay"] = 0;
  row["recurrence"] = i % 20 == 0 ? Json(R"({"frequency":1,"interval":1})") : Json(nullptr);
  row["reminders"] = R"([{"trigger":{"type":0,"offset":-600000000},"action":0}])";
  row["syncStatus"] = 0;
  row["syncRetryCount"] = 0;
  row["createdAt"] = "2025-05-01T08:00:00.000Z";
  row["updatedAt"] = "2025-05-01T08:00:00.000Z";
  return row;
}

void BM_ReadAllRows(benchmark::State& state) {
  QTemporaryDir dir;
  EventDatabase db(dir.filePath("events.db"));
  QList<Json> rows;
  for (int i = 0; i < state.range(0); ++i) rows << rowFor(i);
  bool written = false;
  db.insertRows(rows, [&](const QString&) { written = true; });
  runUntil(written);
  for (auto _ : state) {
    bool done = false;
    qsizetype count = 0;
    db.selectAll([&](QList<Json> read, const QString&) {
      count = read.size();
      done = true;
    });
    runUntil(done);
    if (count != state.range(0)) {
      state.SkipWithError("the read did not return every row");
      return;
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ReadAllRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InsertRows(benchmark::State& state) {
  QList<Json> rows;
  for (int i = 0; i < state.range(0); ++i) rows << rowFor(i);
  for (auto _ : state) {
    QTemporaryDir dir;
    EventDatabase db(dir.filePath("events.db"));
    bool done = false;
    db.insertRows(rows, [&](const QString&) { done = true; });
    runUntil(done);
  }
}
BENCHMARK(BM_InsertRows)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
