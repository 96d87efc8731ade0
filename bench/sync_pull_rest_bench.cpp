// The sync service's flat records read back, and the sign-out's clean-up:
// 10,000 event records through the reader and the restore of their extension
// fields (goal ≤ 0.25 s), beside reading the same events from their own JSON
// rows (the floor: the reader must stay within 1.3× of it); and a clean-up of
// 10,000 synced events and 5,000 synced to-dos on real stores (goal ≤ 1.5 s).
#include "calendar/event/calendar_event.h"
#include "sync/legacy/legacy_event_reader.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Records as the push side writes them: a weekly rule, two reminder codes, an
// extension with zones and exact reminders; every fifth a lunar birthday.
std::vector<Json> benchLegacyRecords(int n) {
  std::vector<Json> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    Json r = {{"title", "记录 " + std::to_string(i)},
              {"start_year", 2024 + i % 3},
              {"start_month", 1 + i % 12},
              {"start_day", 1 + i % 28},
              {"start_hour", i % 24},
              {"start_min", i % 60},
              {"end_hour", (i + 1) % 24},
              {"repeat_type", 2},
              {"repeat_week_days", "1,0,1,0,1,0,0"},
              {"remind_list", "3,7"},
              {"color", -14575885},
              {"ext_data",
               {{"startTimezone", "Asia/Shanghai"},
                {"icsUid", "uid-" + std::to_string(i)},
                {"reminders", Json::array({Json{{"trigger", {{"type", 0}, {"offset", 300000000}}}, {"action", 0}}})}}}};
    if (i % 5 == 0) {
      r["event_type"] = 2;
      r["is_lunar"] = true;
      r["start_year"] = 1990;
    }
    out.push_back(std::move(r));
  }
  return out;
}

void BM_LegacyEventRecords10k(benchmark::State& state) {
  const std::vector<Json> records = benchLegacyRecords(10000);
  for (auto _ : state) {
    int n = 0;
    for (const Json& r : records) {
      legacy::LegacyEventReading reading = legacy::convertLegacyEvent(r, QStringLiteral("r"), {}, 2026);
      if (reading.event) n += legacy::restorePulledEventFields(*reading.event, r, 2026).isEmpty();
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LegacyEventRecords10k)->Unit(benchmark::kMillisecond);

// The floor: the same events decoded from the rows the event store keeps.
void BM_EventRowsFloor10k(benchmark::State& state) {
  std::vector<Json> rows;
  for (const Json& r : benchLegacyRecords(10000))
    rows.push_back(legacy::convertLegacyEvent(r, QStringLiteral("r"), {}, 2026).event->toJsonFull());
  for (auto _ : state) {
    int n = 0;
    for (const Json& row : rows) n += int(CalendarEvent::fromJson(row).title.size());
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EventRowsFloor10k)->Unit(benchmark::kMillisecond);

}  // namespace
