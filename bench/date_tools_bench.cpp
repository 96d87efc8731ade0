// Date tools figures: the schedule check over 20 000 occurrences and one
// month's run over 5 000 stored events with 300 daily series, a work-day
// count over the whole supported range (73 414 days), one reckoning per
// keystroke, rebuilding 500 recognised text fragments into lines, and preparing
// a 6000 × 4000 photo for the OCR service.

#include "date_tools/schedule_audit_run.h"
#include "date_tools/schedule_audit_service.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "date_tools/date_reckoning_state.h"
#include "date_tools/date_work_calendar.h"
#include "capture/ocr_image_preparation.h"
#include "capture/ocr_text_layout.h"
#include "wiring/calendar_accounts_install.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// 20 000 occurrences over a month: pairs of copied daily series, overlapping
// meetings and free-standing events.
QList<ScheduleAuditOccurrence> auditBenchOccurrences() {
  QList<ScheduleAuditOccurrence> out;
  const DateTime base = DateTime::local(2026, 3, 1, 8);
  for (int i = 0; i < 20'000; ++i) {
    auto event = std::make_shared<CalendarEvent>();
    const int series = i % 600;
    event->id = QStringLiteral("series-%1").arg(i % 2 == 0 && series < 300 ? series : i);
    event->title = QStringLiteral("事项 %1").arg(series / 2);
    event->location = (i % 3 == 0) ? std::optional<QString>(QStringLiteral("会议室")) : std::nullopt;
    ScheduleAuditOccurrence o;
    o.event = event;
    o.seriesId = event->id;
    o.start = base.addDays(i % 31).addMinutes((series % 40) * 15);
    o.end = o.start.addMinutes(30 + (i % 5) * 15);
    out.append(o);
  }
  return out;
}

void BM_AuditAnalyze20000(benchmark::State& state) {
  const auto occurrences = auditBenchOccurrences();
  for (auto _ : state) benchmark::DoNotOptimize(ScheduleAuditService::analyze(occurrences));
}
BENCHMARK(BM_AuditAnalyze20000)->Unit(benchmark::kMillisecond);

// A month's run end to end (the store's events expanded, each occurrence's
// source looked up, then the analysis): 4 700 single events and 300 daily
// series, half of them copies, in two calendars.
void BM_AuditRunMonthOf5000Events(benchmark::State& state) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  installCalendarAccountPorts(engine);
  engine.get<CalendarAccountManager>().setAccounts(
      {CalendarAccount{"default_account", "本地",
                       {CalendarCategory{"work", "default_account", "工作"}, CalendarCategory{"home", "default_account", "家庭"}}}});
  QList<EventPtr> events;
  const DateTime base = DateTime::local(2026, 1, 1, 8);
  for (int i = 0; i < 5000; ++i) {
    auto e = std::make_shared<CalendarEvent>();
    e->id = QStringLiteral("e%1").arg(i);
    e->categoryId = i % 2 ? QStringLiteral("work") : QStringLiteral("home");
    e->title = QStringLiteral("事项 %1").arg(i < 300 ? i / 2 : i);
    e->start = i < 300 ? base.addMinutes((i / 2) * 20) : base.addDays(i % 120).addMinutes((i % 36) * 15);
    e->end = e->start->addMinutes(45);
    if (i < 300) e->recurrence = EventRecurrence(FrequencyType::daily, EventRecurrence::Options{});
    events << e;
  }
  auto& store = engine.get<EventManager>();
  store.loadFromList(events);
  const AuditRange march{DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 31)};
  for (auto _ : state)
    benchmark::DoNotOptimize(ScheduleAuditService::analyze(ScheduleAuditRun::gather(engine, store, march)));
}
BENCHMARK(BM_AuditRunMonthOf5000Events)->Unit(benchmark::kMillisecond);

WorkStateEntries benchWorkStates() {
  WorkStateEntries entries;
  for (int year = 2000; year <= 2030; ++year)
    for (int day = 1; day <= 7; ++day) {
      entries.push_back({QStringLiteral("%1100%2").arg(year).arg(day), QStringLiteral("休")});
      entries.push_back({QStringLiteral("%1020%2").arg(year).arg(day), QStringLiteral("休")});
    }
  return entries;
}

void BM_WorkdayCountWholeRange(benchmark::State& state) {
  const DateWorkCalendar calendar(benchWorkStates(), true);
  for (auto _ : state)
    benchmark::DoNotOptimize(calendar.count(CalcDate::first(), CalcDate::last(), DateCountMode::both));
}
BENCHMARK(BM_WorkdayCountWholeRange)->Unit(benchmark::kMillisecond);

// One keystroke in the combined amounts: a new amount, then the reckoning.
void BM_ReckoningPerKeystroke(benchmark::State& state) {
  auto calendar = std::make_shared<const DateWorkCalendar>(benchWorkStates(), true);
  DateReckoningState reckoning(calendar, DateTime::utc(2024, 1, 31));
  reckoning.setCombined(true);
  reckoning.setWorkdays(true);
  reckoning.setRestPolicy(DateRestPolicy::next);
  int n = 0;
  for (auto _ : state) {
    reckoning.setAmountOf(DateOffsetUnit::day, QString::number(900 + (n++ % 90)));
    benchmark::DoNotOptimize(reckoning.copyText());
  }
}
BENCHMARK(BM_ReckoningPerKeystroke)->Unit(benchmark::kMicrosecond);

void BM_OcrLineRebuild500(benchmark::State& state) {
  Json words = Json::array();
  for (int i = 0; i < 500; ++i) {
    Json location = {{"left", (i * 37) % 900}, {"top", (i / 5) * 24 + (i % 3)}, {"width", 60}, {"height", 18 + i % 4}};
    words.push_back(Json{{"words", "片段" + std::to_string(i)}, {"location", location}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(OcrTextLayout::rebuild(words));
}
BENCHMARK(BM_OcrLineRebuild500)->Unit(benchmark::kMillisecond);

// A 6000 × 4000 camera JPEG scaled to 3200 and re-encoded (on the worker in the app).
void BM_OcrPreparePhoto(benchmark::State& state) {
  QTemporaryDir dir;
  QImage photo(6000, 4000, QImage::Format_RGB32);
  QPainter painter(&photo);
  for (int y = 0; y < 4000; y += 40)
    for (int x = 0; x < 6000; x += 40) painter.fillRect(x, y, 40, 40, QColor((x * 7) % 255, (y * 3) % 255, (x + y) % 255));
  painter.end();
  const QString path = QDir(dir.path()).filePath(QStringLiteral("photo.jpg"));
  QImageWriter writer(path, "jpeg");
  writer.setQuality(90);
  writer.write(photo);
  for (auto _ : state) {
    const PreparedOcrImage image = OcrImagePreparation::prepare(path, dir.path());
    benchmark::DoNotOptimize(image.formImage.size());
    OcrImagePreparation::remove(image);
  }
}
BENCHMARK(BM_OcrPreparePhoto)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
