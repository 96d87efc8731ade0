// Lunisolar conversions: every day of 200 years solar → lunar → solar, one year of days,
// and the layout (solar terms and months) of a lunar year computed afresh.
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/solar.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

void convertDays(benchmark::State& state, int firstYear, int lastYear) {
  for (auto _ : state) {
    Solar day = Solar::fromYmd(firstYear, 1, 1);
    const Solar end = Solar::fromYmd(lastYear, 12, 31);
    long long checksum = 0;
    int days = 0;
    while (!day.isAfter(end)) {
      const Lunar lunar = day.getLunar();
      const Lunar back = Lunar::fromYmdHms(lunar.getYear(), lunar.getMonth(), lunar.getDay(), 0);
      checksum += back.getSolar().day + lunar.getDay();
      day = day.nextDay(1);
      days++;
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["days"] = days;
  }
}

void BM_RoundTrip200Years(benchmark::State& state) { convertDays(state, 1901, 2100); }
BENCHMARK(BM_RoundTrip200Years)->Unit(benchmark::kMillisecond);

void BM_RoundTripOneYear(benchmark::State& state) { convertDays(state, 2025, 2025); }
BENCHMARK(BM_RoundTripOneYear)->Unit(benchmark::kMillisecond);

// The same 20,000 days of 1901–2100, converted in date order or in a random order: with
// every year kept once computed, both cost the same per day.
std::vector<Solar> sampleDays(bool shuffled) {
  std::vector<Solar> days;
  std::mt19937 random(20251);
  std::uniform_int_distribution<int> offset(0, 73048);
  const Solar first = Solar::fromYmd(1901, 1, 1);
  for (int i = 0; i < 20000; ++i) days.push_back(first.nextDay(offset(random)));
  std::sort(days.begin(), days.end(), [](const Solar& a, const Solar& b) { return b.isAfter(a); });
  if (shuffled) std::shuffle(days.begin(), days.end(), random);
  return days;
}

void convertSample(benchmark::State& state, bool shuffled) {
  const std::vector<Solar> days = sampleDays(shuffled);
  for (auto _ : state) {
    long long checksum = 0;
    for (const Solar& day : days) checksum += day.getLunar().getDay();
    benchmark::DoNotOptimize(checksum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(days.size()));
}

void BM_ConvertDaysInDateOrder(benchmark::State& state) { convertSample(state, false); }
BENCHMARK(BM_ConvertDaysInDateOrder)->Unit(benchmark::kMillisecond);

void BM_ConvertDaysInRandomOrder(benchmark::State& state) { convertSample(state, true); }
BENCHMARK(BM_ConvertDaysInRandomOrder)->Unit(benchmark::kMillisecond);

void BM_ComputeLunarYear(benchmark::State& state) {
  int year = 1901;
  for (auto _ : state) {
    const LunarYear computed(year);  // uncached: 26 terms' days, 31 exact instants, 16 new moons
    benchmark::DoNotOptimize(computed.getJieQiJulianDays());
    year = year == 2100 ? 1901 : year + 1;
  }
}
BENCHMARK(BM_ComputeLunarYear)->Unit(benchmark::kMicrosecond);

}  // namespace
