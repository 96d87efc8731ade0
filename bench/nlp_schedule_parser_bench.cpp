// The title phrase reader on every edit of a title: the schedule and the
// highlight tokens of a 40-character title (goal: at most 0.3 ms), and the
// first call of the process, which also compiles the pattern tables.
#include "entry_editor/nlp_schedule_parser.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// 40 UTF-16 units: a repeat, a time range and ordinary words.
const QString kTitle = QString::fromUtf8("每周一下午3点到5点在三楼会议室和产品组一起评审下季度的路线图以及预算安排吧好的");
const DateTime kNow = DateTime::local(2025, 11, 12, 10, 0);

// Registered first, so it is the process's first parse; one iteration only.
void BM_FirstCallBuildsTables(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseScheduleWithTokens(kTitle, kNow));
}
BENCHMARK(BM_FirstCallBuildsTables)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParseFortyCharacterTitle(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseScheduleWithTokens(kTitle, kNow));
  state.counters["chars"] = double(kTitle.size());
}
BENCHMARK(BM_ParseFortyCharacterTitle)->Unit(benchmark::kMicrosecond);

// Every prefix of the title, as typing it produces them.
void BM_TypeTheTitle(benchmark::State& state) {
  for (auto _ : state)
    for (int n = 1; n <= kTitle.size(); ++n) benchmark::DoNotOptimize(parseScheduleWithTokens(kTitle.left(n), kNow));
  state.SetItemsProcessed(state.iterations() * kTitle.size());
}
BENCHMARK(BM_TypeTheTitle)->Unit(benchmark::kMillisecond);

void BM_CleanTitle(benchmark::State& state) {
  const auto tokens = parseScheduleWithTokens(kTitle, kNow).tokens;
  for (auto _ : state) benchmark::DoNotOptimize(cleanTitleAfterParsing(kTitle, tokens));
}
BENCHMARK(BM_CleanTitle)->Unit(benchmark::kMicrosecond);

}  // namespace
