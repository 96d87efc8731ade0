// Lunisolar conversions: every day of 200 years solar → lunar → solar, one year of days,
// and the layout (solar terms and months) of a lunar year computed afresh.
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_year.h"
#include "lunar/calendar/solar.h"

#include <benchmark/benchmark.h>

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
