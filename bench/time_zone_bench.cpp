// Loading the system zone database and the conversions every shown item goes through.
#include "time/date_time.h"
#include "time/ics_timezone.h"
#include "time/time_zone_database.h"
#include "time/utils_zones.h"

#include <benchmark/benchmark.h>

namespace {

// The id list (tzdata.zi): what the first use of the database costs.
void BM_LoadZoneIds(benchmark::State& state) {
  for (auto _ : state) {
    TimeZoneDatabase db(TimeZoneDatabase::instance().directory());
    benchmark::DoNotOptimize(db.ids().size());
  }
}
BENCHMARK(BM_LoadZoneIds)->Unit(benchmark::kMillisecond);

// Every zone and link read from its TZif file, recurring rules expanded.
void BM_LoadEveryZone(benchmark::State& state) {
  for (auto _ : state) {
    TimeZoneDatabase db(TimeZoneDatabase::instance().directory());
    size_t transitions = 0;
    for (const QString& id : db.ids()) transitions += db.find(id)->transitions().size();
    benchmark::DoNotOptimize(transitions);
  }
}
BENCHMARK(BM_LoadEveryZone)->Unit(benchmark::kMillisecond);

void BM_FindLoadedZone(benchmark::State& state) {
  const auto& db = TimeZoneDatabase::instance();
  const QString id = QStringLiteral("America/New_York");
  benchmark::DoNotOptimize(db.find(id));
  for (auto _ : state) benchmark::DoNotOptimize(db.find(id));
}
BENCHMARK(BM_FindLoadedZone);

void BM_ResolveWindowsName(benchmark::State& state) {
  const QString zone = QStringLiteral("Pacific Standard Time");
  for (auto _ : state) benchmark::DoNotOptimize(Utils::resolveTimezoneLocation(zone, {}, 2026));
}
BENCHMARK(BM_ResolveWindowsName);

void BM_WallClockToUtc(benchmark::State& state) {
  const auto rules = TimeZoneDatabase::instance().find(QStringLiteral("America/New_York"));
  DateTime wall = DateTime::local(2026, 3, 8, 2, 30);
  for (auto _ : state) {
    benchmark::DoNotOptimize(wall.wallClockToUtc(*rules));
    wall = wall.addMinutes(37);
  }
}
BENCHMARK(BM_WallClockToUtc);

void BM_UtcToWallClock(benchmark::State& state) {
  const auto rules = TimeZoneDatabase::instance().find(QStringLiteral("Europe/Berlin"));
  DateTime utc = DateTime::utc(2026, 3, 29);
  for (auto _ : state) {
    benchmark::DoNotOptimize(utc.toWallClockIn(*rules));
    utc = utc.addMinutes(37);
  }
}
BENCHMARK(BM_UtcToWallClock);

void BM_ExportAndReadVtimezone(benchmark::State& state) {
  const auto rules = TimeZoneDatabase::instance().find(QStringLiteral("Europe/Berlin"));
  int year = 2000;
  for (auto _ : state) {
    const QString text = IcsTimezone::exportLocation(QStringLiteral("Europe/Berlin"), *rules, 0);
    benchmark::DoNotOptimize(IcsTimezone::location(text, year++ % 400 + 1800));  // a new cache entry each time
  }
}
BENCHMARK(BM_ExportAndReadVtimezone)->Unit(benchmark::kMicrosecond);

// A block of `n` observances, each with a yearly rule of its own, without its END line.
QString openZoneOfObservances(int n) {
  QString text = QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:Custom/Many\r\n");
  for (int i = 0; i < n; ++i)
    text += QStringLiteral("BEGIN:STANDARD\r\nDTSTART:%1T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                           "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n")
                .arg(19701025 + 10000 * (i % 50));
  return text;
}

// Reading a block of `state.range(0)` observances: 50,000 is a block built to
// be slow (refused), 2,000 the largest that still reads.
void BM_ReadZoneOfObservances(benchmark::State& state) {
  const QString text = openZoneOfObservances(int(state.range(0)));
  qint64 n = 0;
  for (auto _ : state) {
    // A text of its own each time, so the cache never answers.
    const QString block = text + QStringLiteral("X-RUN:%1\r\nEND:VTIMEZONE\r\n").arg(++n);
    benchmark::DoNotOptimize(IcsTimezone::location(block, 2026));
  }
}
BENCHMARK(BM_ReadZoneOfObservances)->Arg(50'000)->Arg(IcsTimezone::maxObservances)->Unit(benchmark::kMillisecond);

}  // namespace
