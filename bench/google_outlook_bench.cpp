// The Google and Outlook pulls' mapping figures: 2,500 Google event resources
// into events (with their recurrence fingerprints), a 2,000-event Graph
// snapshot in 20 series into events, and Graph's HTML bodies into text.
#include "calendar/google/google_event_mapper.h"
#include "calendar/outlook/outlook_client.h"
#include "calendar/outlook/outlook_event_mapping.h"

#include <benchmark/benchmark.h>

namespace google_outlook_bench {

QList<Json> googleResources(int n) {
  QList<Json> out;
  for (int i = 0; i < n; ++i) {
    const QString day = QStringLiteral("2025-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    Json r{{"id", QStringLiteral("ev%1").arg(i).toStdString()},
           {"etag", QStringLiteral("\"%1\"").arg(i).toStdString()},
           {"summary", QStringLiteral("日程 %1").arg(i).toStdString()},
           {"start", {{"dateTime", day.toStdString() + "T09:00:00+08:00"}, {"timeZone", "Asia/Shanghai"}}},
           {"end", {{"dateTime", day.toStdString() + "T10:00:00+08:00"}, {"timeZone", "Asia/Shanghai"}}},
           {"reminders", {{"useDefault", false}, {"overrides", Json::array({Json{{"method", "popup"}, {"minutes", 10}}})}}}};
    if (i % 10 == 0) r["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;BYDAY=MO", "EXDATE:20250310T010000Z"});
    out << r;
  }
  return out;
}

void BM_GoogleMap2500(benchmark::State& state) {
  const QList<Json> resources = googleResources(2500);
  const QString category = QStringLiteral("g1|google:primary");
  for (auto _ : state) {
    int mapped = 0;
    for (const Json& r : resources)
      if (std::optional<CalendarEvent> e = GoogleEventMapper::fromApi(r, category)) {
        e->setGoogleSyncedRecurrenceFingerprint(GoogleEventMapper::recurrenceFingerprint(*e));
        ++mapped;
      }
    benchmark::DoNotOptimize(mapped);
  }
}
BENCHMARK(BM_GoogleMap2500)->Unit(benchmark::kMillisecond);

QList<Json> graphSnapshot(int n, int series) {
  QList<Json> out;
  for (int s = 0; s < series; ++s)
    out << Json{{"id", QStringLiteral("M%1").arg(s).toStdString()}, {"changeKey", "ck"}, {"type", "seriesMaster"},
                {"subject", "例会"},
                {"start", {{"dateTime", "2025-03-03T01:00:00.0000000"}, {"timeZone", "UTC"}}},
                {"end", {{"dateTime", "2025-03-03T02:00:00.0000000"}, {"timeZone", "UTC"}}},
                {"originalStartTimeZone", "China Standard Time"},
                {"recurrence", {{"pattern", {{"type", "weekly"}, {"daysOfWeek", Json::array({"monday"})}}}}},
                {"cancelledOccurrences", Json::array({QStringLiteral("OID.M%1.2025-03-10").arg(s).toStdString()})}};
  for (int i = series; i < n; ++i)
    out << Json{{"id", QStringLiteral("E%1").arg(i).toStdString()}, {"changeKey", "ck"}, {"type", "singleInstance"},
                {"subject", QStringLiteral("会议 %1").arg(i).toStdString()},
                {"start", {{"dateTime", "2025-04-01T01:30:00.0000000"}, {"timeZone", "UTC"}}},
                {"end", {{"dateTime", "2025-04-01T02:30:00.0000000"}, {"timeZone", "UTC"}}},
                {"originalStartTimeZone", "China Standard Time"},
                {"originalEndTimeZone", "China Standard Time"},
                {"isReminderOn", true},
                {"reminderMinutesBeforeStart", 15}};
  return out;
}

void BM_GraphMap2000(benchmark::State& state) {
  const QList<Json> objects = graphSnapshot(2000, 20);
  CalendarCategory category(QStringLiteral("o1|AQMk"), QStringLiteral("o1"), QStringLiteral("日历"));
  for (auto _ : state) {
    int mapped = 0;
    for (const Json& o : objects) {
      const bool master = o["type"] == "seriesMaster";
      const std::optional<CalendarEvent> e = master ? OutlookEventMapping::mapMaster(o, nullptr, category, {})
                                                    : OutlookEventMapping::mapStandalone(o, std::nullopt, nullptr, category);
      mapped += e ? 1 : 0;
    }
    benchmark::DoNotOptimize(mapped);
  }
}
BENCHMARK(BM_GraphMap2000)->Unit(benchmark::kMillisecond);

void BM_GraphBodyText(benchmark::State& state) {
  QString html;
  for (int i = 0; i < 40; ++i) html += QStringLiteral("<p>第 %1 段&nbsp;内容 <b>加粗</b></p><br/>").arg(i);
  const Json body{{"contentType", "html"}, {"content", html.toStdString()}};
  for (auto _ : state) benchmark::DoNotOptimize(OutlookClient::_normalizeBodyContent(body));
}
BENCHMARK(BM_GraphBodyText)->Unit(benchmark::kMicrosecond);

}  // namespace google_outlook_bench
