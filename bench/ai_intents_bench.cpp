// The assistant's intents on their hot paths. Goals (Release): conflict groups
// and free slots over 2,000 candidates within 10 ms; 100 planned events checked
// against 2,000 busy slots within 5 ms; fallback slots over 7 days of 2,000
// slots within 2 ms; a 2,000-line query stream in 500 pieces within 10 ms; the
// next occurrences of 500 special days within 5 ms.
#include "ai/panel/ai_intent_answers.h"
#include "ai/panel/ai_plan_check.h"
#include "ai/panel/ai_schedule_conflicts.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// 2,000 timed items over four weeks, in clusters that overlap in chains.
Json intentsBenchCandidates() {
  Json out = Json::array();
  for (int i = 0; i < 2000; ++i) {
    const DateTime start = DateTime::local(2025, 3, 1 + (i / 72), 7 + (i % 72) / 6, (i % 6) * 9);
    out.push_back(Json{{"id", QStringLiteral("e%1").arg(i)},
                       {"title", QStringLiteral("事项%1").arg(i)},
                       {"start", start.toIso8601()},
                       {"end", start.addMinutes(20 + (i % 5) * 10).toIso8601()},
                       {"allDay", false}});
  }
  return out;
}

void BM_AiConflictGroupsAndFreeSlots(benchmark::State& state) {
  const Json candidates = intentsBenchCandidates();
  for (auto _ : state) {
    const Json groups = AIScheduleConflicts::findConflictGroups(candidates);
    const Json slots = AIScheduleConflicts::getConflictGroupsSmartFreeSlots(candidates, groups);
    benchmark::DoNotOptimize(slots.size());
  }
}
BENCHMARK(BM_AiConflictGroupsAndFreeSlots)->Unit(benchmark::kMillisecond);

void BM_AiPlanChecked(benchmark::State& state) {
  const Json candidates = intentsBenchCandidates();
  QList<CalendarEvent> planned;
  for (int i = 0; i < 100; ++i) {
    CalendarEventFields f;
    f.title = QStringLiteral("计划%1").arg(i);
    f.start = DateTime::local(2025, 3, 1 + i % 28, 8 + i % 12, 15);
    f.end = f.start->addMinutes(45);
    planned << CalendarEvent(f);
  }
  const DateTime now = DateTime::local(2025, 3, 1, 7);
  for (auto _ : state) {
    const auto result = AIPlanCheck::validatePlannedEvents(planned, candidates, QString(), now);
    benchmark::DoNotOptimize(result.accepted.size());
  }
}
BENCHMARK(BM_AiPlanChecked)->Unit(benchmark::kMillisecond);

void BM_AiFallbackSlotsOfAWeek(benchmark::State& state) {
  QList<AIPlanCheck::OccupiedTimeSlot> busy;
  for (int i = 0; i < 2000; ++i) {
    const DateTime start = DateTime::local(2025, 3, 10 + i / 286, 8, 0).addSeconds(qint64(i % 286) * 180);
    busy << AIPlanCheck::OccupiedTimeSlot{{}, start, start.addSeconds(170)};
  }
  const DateTime now = DateTime::local(2025, 3, 10, 7);
  for (auto _ : state) {
    const auto slots = AIPlanCheck::findPlanFallbackSlots(busy, {480, 1260, false}, 60, false, now);
    benchmark::DoNotOptimize(slots.size());
  }
}
BENCHMARK(BM_AiFallbackSlotsOfAWeek)->Unit(benchmark::kMillisecond);

void BM_AiQueryStreamOf2000Lines(benchmark::State& state) {
  QString reply;
  for (int i = 0; i < 2000; ++i) reply += QStringLiteral("{\"id\":\"e%1\",\"reason\":\"相关\"}\n").arg(i);
  const qsizetype piece = reply.size() / 500 + 1;
  for (auto _ : state) {
    AIIdLineReader reader;
    qsizetype ids = 0;
    for (qsizetype at = 0; at < reply.size(); at += piece) ids += reader.feed(reply.mid(at, piece)).size();
    ids += reader.finish().size();
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_AiQueryStreamOf2000Lines)->Unit(benchmark::kMillisecond);

void BM_AiNextOccurrencesOf500SpecialDays(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  QList<std::shared_ptr<CalendarEvent>> events;
  for (int i = 0; i < 500; ++i) {
    CalendarEventFields f;
    f.id = QStringLiteral("b%1").arg(i);
    f.title = QStringLiteral("生日%1").arg(i);
    f.start = DateTime::local(1960 + i % 60, 1 + i % 12, 1 + i % 28);
    f.end = f.start;
    f.allDay = true;
    f.recurrence = EventRecurrence(FrequencyType::yearly);
    SpecialEventData data(SpecialEventType::birthday);
    data.originYear = 1960 + i % 60;
    data.isLunar = i % 3 == 0;
    if (data.isLunar) {
      data.lunarMonth = 1 + i % 12;
      data.lunarDay = 1 + i % 28;
    }
    f.specialData = data;
    events << std::make_shared<CalendarEvent>(f);
  }
  const CalendarManager& calendar = engine.get<CalendarManager>();
  for (auto _ : state) {
    const Json items = AIIntentAnswers::specialDayItems(events, QStringLiteral("query_birthday"), calendar, 2025);
    benchmark::DoNotOptimize(items.size());
  }
}
BENCHMARK(BM_AiNextOccurrencesOf500SpecialDays)->Unit(benchmark::kMillisecond);

}  // namespace
