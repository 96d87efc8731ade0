// One calendar's export: the range of "全部", the presets, series flattened into
// occurrences with their own ids and UIDs, range edges, excluded days, the file
// name and the ICS text.

#include "accounts/calendar_export.h"
#include "calendar/event/event_recurrence.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

namespace calendar_export_test {

namespace ce = CalendarExport;

const DateTime kNow = DateTime::local(2026, 3, 18, 9, 30);

std::shared_ptr<CalendarEvent> exportEvent(const QString& id, DateTime start, std::optional<DateTime> end) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->categoryId = QStringLiteral("c");
  e->title = id;
  e->start = start;
  e->end = end;
  return e;
}

std::shared_ptr<CalendarEvent> weekly(const QString& id, DateTime start) {
  auto e = exportEvent(id, start, start.addHours(1));
  e->recurrence = EventRecurrence(FrequencyType::weekly);
  e->setIcsUid(id + QStringLiteral("@example.org"));
  return e;
}

TEST(CalendarExport, RangeOfAllReachesFiveYearsForAnEndlessSeries) {
  Engine engine(Engine::Options{});
  EXPECT_EQ(ce::buildCategoryRange(engine, {}, kNow), (ce::Range{DateTime::local(2026, 3, 18), DateTime::local(2026, 3, 18)}));
  const auto series = weekly("w", DateTime::local(2026, 1, 5, 19));
  const ce::Range all = ce::buildCategoryRange(engine, {series}, kNow);
  EXPECT_EQ(all.start, DateTime::local(2026, 1, 5));
  EXPECT_EQ(all.end, ce::startOfDay(kNow.addSeconds(157680000)));
  // A rule with an until date reaches that day.
  auto bounded = weekly("b", DateTime::local(2026, 2, 2, 8));
  EventRecurrence::Options options;
  options.until = DateTime::local(2026, 4, 27, 23, 59);
  bounded->recurrence = EventRecurrence(FrequencyType::weekly, options);
  EXPECT_EQ(ce::buildCategoryRange(engine, {bounded}, kNow).end, DateTime::local(2026, 4, 27));
}

// 30 days of 86 400 s back from 18 March's midnight: where the clocks went
// forward in between (New York, 8 March) that lands an hour before 16 February
// began, on the 15th.
DateTime thirtyDaysBeforeMarch18() {
  const DateTime back = DateTime::local(2026, 3, 18).addSeconds(-30 * 86400);
  return back == DateTime::local(2026, 2, 16) ? back : DateTime::local(2026, 2, 15);
}

TEST(CalendarExport, PresetsGoBackWholeDaysFromToday) {
  const ce::Range bounds{DateTime::local(2020, 1, 1), DateTime::local(2030, 1, 1)};
  const DateTime today = DateTime::local(2026, 3, 18);
  EXPECT_EQ(ce::presetRange(ce::RangePreset::month1, bounds, kNow), (ce::Range{thirtyDaysBeforeMarch18(), today}));
  EXPECT_EQ(ce::presetRange(ce::RangePreset::year1, bounds, kNow).start, DateTime::local(2025, 3, 18));
  EXPECT_EQ(ce::presetRange(ce::RangePreset::all, bounds, kNow), bounds);
  EXPECT_EQ(ce::presetRange(ce::RangePreset::custom, bounds, kNow), ce::presetRange(ce::RangePreset::month1, bounds, kNow));
  EXPECT_EQ(ce::normalizeRange(today, DateTime::local(2026, 3, 1, 12)), (ce::Range{DateTime::local(2026, 3, 1), today}));
}

TEST(CalendarExport, SeriesBecomeOccurrencesWithTheirOwnIdsAndUids) {
  Engine engine(Engine::Options{});
  const auto series = weekly("w", DateTime::local(2026, 3, 2, 19));
  const auto items = ce::collectEvents(engine, {series}, DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 31));
  ASSERT_EQ(items.size(), 5);  // 2, 9, 16, 23 and 30 March
  EXPECT_EQ(items[0].id, "w");
  EXPECT_EQ(items[1].id, "w__2026-03-09");
  QSet<QString> uids;
  for (const CalendarEvent& e : items) {
    EXPECT_FALSE(e.recurrence) << e.id.toStdString();
    uids.insert(e.icsUid());
  }
  EXPECT_EQ(uids.size(), 5) << "occurrences would collapse under one UID";
  EXPECT_EQ(items[4].start, DateTime::local(2026, 3, 30, 19));
  EXPECT_EQ(items[4].end, DateTime::local(2026, 3, 30, 20));
  const QString ics = ce::icsText(items);
  EXPECT_TRUE(ics.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavuri//EN\r\nCALSCALE:GREGORIAN\r\n"));
  EXPECT_TRUE(ics.endsWith("END:VCALENDAR\r\n"));
  EXPECT_EQ(ics.count("BEGIN:VEVENT"), 5);
  EXPECT_EQ(ics.count("RRULE"), 0);
  EXPECT_EQ(ics.count("BEGIN:VTIMEZONE"), 0);
}

TEST(CalendarExport, RangeEdgesAndExcludedDays) {
  Engine engine(Engine::Options{});
  const auto endsAtStart = exportEvent("edge-in", DateTime::local(2026, 2, 28, 22), DateTime::local(2026, 3, 1));
  const auto dayAfter = exportEvent("edge-out", DateTime::local(2026, 4, 1), DateTime::local(2026, 4, 1, 1));
  auto series = weekly("w", DateTime::local(2026, 3, 2, 19));
  series->exDates = QList<DateTime>{DateTime::local(2026, 3, 2, 19), DateTime::local(2026, 3, 16, 19)};
  const auto items =
      ce::collectEvents(engine, {dayAfter, series, endsAtStart}, DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 31));
  QStringList ids;
  for (const CalendarEvent& e : items) ids << e.id;
  EXPECT_EQ(ids, (QStringList{"edge-in", "w__2026-03-09", "w__2026-03-23", "w__2026-03-30"}))
      << "sorted by start; the excluded days, the first included, are left out";
}

TEST(CalendarExport, FileNameKeepsOnlySafeCharacters) {
  EXPECT_EQ(ce::baseFileName(QStringLiteral("工作/会议:周报"), kNow), QStringLiteral("tavuri_工作_会议_周报_20260318"));
  EXPECT_EQ(ce::baseFileName(QStringLiteral("a\\b*c?d\"e<f>g|h"), kNow), QStringLiteral("tavuri_a_b_c_d_e_f_g_h_20260318"));
  EXPECT_TRUE(ce::csvText({}).startsWith(QChar(0xFEFF)));
}

}  // namespace calendar_export_test
