// The almanac's per-day work: normalising a day's suitable/avoided lists, the
// auspicious-day search over the first range (93 days) and over ten years, and
// the full almanac facts of one day.
#include "almanac/almanac_detail_data.h"
#include "almanac/almanac_yi_ji.h"
#include "almanac/auspicious_day_search.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The raw lists of a year of days, read once; the benchmark times the normalisation alone.
void BM_YiJiFromRawPerDay(benchmark::State& state) {
  std::vector<std::pair<QStringList, QStringList>> raw;
  for (Solar s = Solar::fromYmd(2025, 1, 1); s.getYear() == 2025; s = s.nextDay(1)) {
    const Lunar l = s.getLunar();
    raw.emplace_back(l.getDayYi(), l.getDayJi());
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& [yi, ji] = raw[i++ % raw.size()];
    benchmark::DoNotOptimize(AlmanacYiJi::fromRaw(yi, ji));
  }
}
BENCHMARK(BM_YiJiFromRawPerDay)->Unit(benchmark::kMicrosecond);

void BM_Search93Days(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(AuspiciousDaySearch::search(QStringLiteral("嫁娶"), {2025, 3, 8}, {2025, 6, 8}, {2025, 3, 8}));
}
BENCHMARK(BM_Search93Days)->Unit(benchmark::kMillisecond);

void BM_SearchTenYears(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(AuspiciousDaySearch::search(QStringLiteral("嫁娶"), {2025, 1, 1}, {2034, 12, 31}, {2025, 1, 1}));
}
BENCHMARK(BM_SearchTenYears)->Unit(benchmark::kMillisecond);

void BM_FullAlmanacOfADay(benchmark::State& state) {
  int day = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AlmanacDetailData::forDate(2025, 3, 1 + day));
    day = (day + 1) % 28;
  }
}
BENCHMARK(BM_FullAlmanacOfADay)->Unit(benchmark::kMicrosecond);

}  // namespace
