// Special-day figures: the entries of 2,000 special days, one repeating
// countdown's expansion, a 10 MB birthday CSV parsed, an import planned
// against 10,000 stored events, the card built, and 500 rows rebuilt by the
// page after a store change.

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "days_matter/birthday_csv.h"
#include "days_matter/event_list_row.h"
#include "days_matter/special_event_entries.h"
#include "days_matter/ui/create_special_event_widget.h"
#include "days_matter/ui/days_matter_page.h"
#include "engine/clock.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

struct BenchEngine {
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::local(2026, 3, 1, 12).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  explicit BenchEngine(const QString& dir = {}) {
    Engine::Options o;
    o.clock = clock;
    o.dataDir = dir;
    engine = std::make_unique<Engine>(o);
    engine->get<CalendarManager>().refreshToday();
  }
  CalendarManager& cal() { return engine->get<CalendarManager>(); }
};

CalendarEvent special(SpecialEventType type, int i) {
  CalendarEventFields f;
  f.title = QStringLiteral("特别的日子 %1").arg(i);
  f.start = DateTime::local(1950 + i % 70, 1 + i % 12, 1 + i % 28);
  f.end = f.start;
  f.allDay = true;
  SpecialEventData data(type);
  data.originYear = 1950 + i % 70;
  if (i % 3 == 0) {
    data.isLunar = true;
    data.lunarMonth = 1 + i % 12;
    data.lunarDay = 1 + i % 30;
  }
  if (type == SpecialEventType::anniversary && i % 2 == 0) {
    AnniversarySettings s;
    s.enabled = true;
    s.nodes = {{100, QStringLiteral("百天")}, {1000, QStringLiteral("千日")}, {10000, QStringLiteral("万日")}};
    data.anniversary = s.toJson();
  }
  f.specialData = data;
  if (type != SpecialEventType::countdown || i % 4 == 0) f.recurrence = EventRecurrence(FrequencyType::yearly);
  return CalendarEvent(std::move(f));
}

QList<CalendarEvent> mixed(int count) {
  QList<CalendarEvent> out;
  const SpecialEventType types[] = {SpecialEventType::birthday, SpecialEventType::anniversary, SpecialEventType::countdown};
  for (int i = 0; i < count; ++i) out << special(types[i % 3], i);
  return out;
}

void BM_EntriesOf2000SpecialDays(benchmark::State& state) {
  BenchEngine b;
  const auto events = mixed(2000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SpecialEventEntries::getBirthdayEntries(b.cal(), events));
    benchmark::DoNotOptimize(SpecialEventEntries::getAnniversaryEntries(b.cal(), events));
    benchmark::DoNotOptimize(SpecialEventEntries::getCountdownEntries(b.cal(), events));
  }
}
BENCHMARK(BM_EntriesOf2000SpecialDays)->Unit(benchmark::kMillisecond);

void BM_RepeatingCountdownExpansion(benchmark::State& state) {
  BenchEngine b;
  CalendarEventFields f;
  f.title = QStringLiteral("每周例会");
  f.start = DateTime::local(2020, 1, 6);
  f.end = f.start;
  f.allDay = true;
  f.specialData = SpecialEventData(SpecialEventType::countdown);
  f.recurrence = EventRecurrence(FrequencyType::weekly);
  f.exDates = QList<DateTime>{DateTime::local(2026, 3, 2)};
  const CalendarEvent weekly(std::move(f));
  for (auto _ : state) benchmark::DoNotOptimize(SpecialEventEntries::getCountdownEntry(b.cal(), weekly));
}
BENCHMARK(BM_RepeatingCountdownExpansion)->Unit(benchmark::kMicrosecond);

QByteArray tenMegabytes() {
  QByteArray bytes;
  int i = 0;
  while (bytes.size() < BirthdayCsv::maxFileBytes - 64)
    bytes += (QStringLiteral("张三%1,19%2-%3-%4,%5\r\n")
                  .arg(i)
                  .arg(50 + i % 50)
                  .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                  .arg(i % 2 ? QStringLiteral("农历") : QStringLiteral("公历")))
                 .toUtf8(),
        ++i;
  return bytes;
}

void BM_Parse10MegabyteBirthdayCsv(benchmark::State& state) {
  const QByteArray bytes = tenMegabytes();
  for (auto _ : state) benchmark::DoNotOptimize(BirthdayCsv::parseBytes(bytes));
}
BENCHMARK(BM_Parse10MegabyteBirthdayCsv)->Unit(benchmark::kMillisecond);

void BM_PlanAgainst10000Events(benchmark::State& state) {
  QList<CalendarEvent> stored;
  for (int i = 0; i < 10000; ++i) stored << special(SpecialEventType::birthday, i);
  QList<BirthdayCsvRecord> records;
  for (int i = 0; i < 10000; ++i) records << BirthdayCsvRecord{QStringLiteral("新朋友%1").arg(i), 1990, 1 + i % 12, 1 + i % 28, i % 2 == 0};
  for (auto _ : state) benchmark::DoNotOptimize(BirthdayCsv::buildImportPlan(records, stored, 2026));
}
BENCHMARK(BM_PlanAgainst10000Events)->Unit(benchmark::kMillisecond);

// What the page does on every store change: entries of all special days, then rows.
void BM_PageRebuildOf500Rows(benchmark::State& state) {
  QTemporaryDir dir;
  BenchEngine b(dir.path());
  auto& store = b.engine->get<EventManager>();
  QList<EventPtr> events;
  for (const auto& e : mixed(500)) events << std::make_shared<CalendarEvent>(e);
  store.loadFromList(events);
  DaysMatterPage page(*b.engine, 0);
  page.resize(520, 560);
  for (auto _ : state) page.reload();
}
BENCHMARK(BM_PageRebuildOf500Rows)->Unit(benchmark::kMillisecond);

// Opening the editor on a stored anniversary with milestones (built and laid out
// once, as the sheet shows it), against a store of 2,000 special days.
void BM_EditorOpens(benchmark::State& state) {
  QTemporaryDir dir;
  BenchEngine b(dir.path());
  auto& store = b.engine->get<EventManager>();
  QList<EventPtr> events;
  for (const auto& e : mixed(2000)) events << std::make_shared<CalendarEvent>(e);
  store.loadFromList(events);
  const auto edited = events[1];  // an anniversary with three milestones
  for (auto _ : state) {
    CreateSpecialEventWidgetState::Inputs in;
    in.type = SpecialEventType::anniversary;
    in.event = edited;
    CreateSpecialEventWidget form(*b.engine, store, in);
    form.resize(420, 900);
    form.adjustSize();
    benchmark::DoNotOptimize(form.sizeHint());
  }
}
BENCHMARK(BM_EditorOpens)->Unit(benchmark::kMillisecond);

}  // namespace
