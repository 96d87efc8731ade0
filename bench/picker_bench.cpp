// The pickers' lists: building and filtering the zone list, filtering a large tag list.
#include "picker/tag_picker_model.h"
#include "picker/time_zone_picker_model.h"
#include "time/date_time.h"

#include <benchmark/benchmark.h>

namespace {

const DateTime kInstant = DateTime::fromMillis(1752580800000LL, DateTimeKind::utc);

// Every zone with its city name and present offset, as the panel builds it once.
void BM_TimeZoneListBuild(benchmark::State& state) {
  for (auto _ : state) {
    TimeZonePickerModel model = TimeZonePickerModel::atInstant(kInstant);
    benchmark::DoNotOptimize(model.filtered().size());
  }
}
BENCHMARK(BM_TimeZoneListBuild)->Unit(benchmark::kMillisecond);

// One keystroke each: the typed text grows, every zone is tested again.
void BM_TimeZoneFilterKeystroke(benchmark::State& state) {
  TimeZonePickerModel model = TimeZonePickerModel::atInstant(kInstant);
  const QStringList typed = {QStringLiteral("a"), QStringLiteral("am"), QStringLiteral("ame"), QStringLiteral("amer"),
                             QStringLiteral("u"), QStringLiteral("ut"), QStringLiteral("utc+0"), QStringLiteral("utc+09")};
  qsizetype i = 0;
  for (auto _ : state) {
    model.setQuery(typed[i++ % typed.size()]);
    benchmark::DoNotOptimize(model.filtered().size());
  }
}
BENCHMARK(BM_TimeZoneFilterKeystroke)->Unit(benchmark::kMicrosecond);

// 500 tags filtered by a changing search text.
void BM_TagFilter500(benchmark::State& state) {
  std::vector<TagItemPtr> items;
  for (int i = 0; i < 500; ++i)
    items.push_back(makeTagItem(QStringLiteral("标签 %1 project-%2").arg(i).arg(i * 7 % 113), {.id = QString::number(i)}));
  TagPickerModel model(items, {.multiSelect = true, .initSelectIds = QStringList{QStringLiteral("3")}}, {});
  const QStringList typed = {QStringLiteral("p"), QStringLiteral("pro"), QStringLiteral("project-1"), QStringLiteral("标签 4"), {}};
  qsizetype i = 0;
  for (auto _ : state) {
    model.setSearchText(typed[i++ % typed.size()]);
    benchmark::DoNotOptimize(model.filteredData().size());
  }
}
BENCHMARK(BM_TagFilter500)->Unit(benchmark::kMicrosecond);

}  // namespace
