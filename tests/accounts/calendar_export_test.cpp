// One calendar's export: the range of "全部", the presets, series flattened into
// occurrences with their own ids and UIDs, range edges, excluded days, the file
// name and the ICS text.

#include "accounts/calendar_export.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_recurrence.h"
#include "engine/engine.h"
#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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
  const QByteArray ics = ce::icsText(items);
  EXPECT_TRUE(ics.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavuri//EN\r\nCALSCALE:GREGORIAN\r\n"));
  EXPECT_TRUE(ics.endsWith("END:VCALENDAR\r\n"));
  EXPECT_EQ(ics.count("BEGIN:VEVENT"), 5);
  EXPECT_EQ(ics.count("RRULE"), 0);
  EXPECT_EQ(ics.count("BEGIN:VTIMEZONE"), 0);
}

// What a reader of the file gets back of each written item.
std::string readBackOf(const CalendarEvent& e) {
  const auto time = [](const std::optional<DateTime>& v) { return v ? v->toIso8601() : QStringLiteral("-"); };
  return QStringList{e.title, e.description.value_or(QString()), e.location.value_or(QString()),
                     e.allDay ? QStringLiteral("all-day") : QStringLiteral("timed"), time(e.start), time(e.end),
                     e.endTimezone.value_or(QString()), QString::number(e.reminders ? e.reminders->size() : 0),
                     e.recurrence ? QStringLiteral("repeats") : QStringLiteral("once")}
      .join(u'|')
      .toStdString();
}

TEST(CalendarExport, AMixedCalendarReadsBackAsTheSameEventsWithEachZoneBlockOnce) {
  Engine engine(Engine::Options{});
  auto plain = exportEvent("plain", DateTime::local(2026, 3, 3, 9), DateTime::local(2026, 3, 3, 10));
  plain->description = QStringLiteral("议程：一, 二; 三\n第二行 C:\\temp");
  plain->location = QStringLiteral("三楼会议室");
  plain->reminders = QList<EventReminder>{
      EventReminder(ReminderTrigger::relative(std::chrono::minutes(15), ReminderTriggerType::beforeStart), ReminderAction::notification)};
  auto allDay = exportEvent("all-day", DateTime::local(2026, 3, 5), DateTime::local(2026, 3, 6));
  allDay->allDay = true;
  auto zoned = exportEvent("zoned", DateTime::local(2026, 3, 7, 20), DateTime::local(2026, 3, 7, 21));
  zoned->startTimezone = QStringLiteral("Asia/Tokyo");
  zoned->endTimezone = QStringLiteral("Asia/Tokyo");
  // Floating starts whose ends keep a zone: that zone's block, once.
  auto endZoned = exportEvent("end-zoned", DateTime::local(2026, 3, 9, 8), DateTime::local(2026, 3, 9, 17));
  endZoned->endTimezone = QStringLiteral("Europe/Berlin");
  auto endZoned2 = exportEvent("end-zoned-2", DateTime::local(2026, 3, 10, 8), DateTime::local(2026, 3, 10, 18));
  endZoned2->endTimezone = QStringLiteral("Europe/Berlin");
  auto series = weekly("w", DateTime::local(2026, 3, 2, 19));
  series->exDates = QList<DateTime>{DateTime::local(2026, 3, 16, 19)};
  const auto items = ce::collectEvents(engine, {plain, allDay, zoned, endZoned, endZoned2, series},
                                       DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 31));
  ASSERT_EQ(items.size(), 9);

  const QByteArray ics = ce::icsText(items);
  EXPECT_EQ(ics.count("BEGIN:VCALENDAR"), 1);
  EXPECT_EQ(ics.count("BEGIN:VTIMEZONE"), 1);
  EXPECT_EQ(ics.count("TZID:Europe/Berlin\r\n"), 1);
  EXPECT_LT(ics.indexOf("BEGIN:VTIMEZONE"), ics.indexOf("TZID=Europe/Berlin")) << "a zone is defined before it is named";
  const QList<CalendarEvent> read = IcsParser::parse(QString::fromUtf8(ics), QStringLiteral("c"));
  ASSERT_EQ(read.size(), items.size());
  QHash<QString, std::string> byUid;
  for (const CalendarEvent& e : read) byUid.insert(e.icsUid(), readBackOf(e));
  for (const CalendarEvent& e : items) {
    const QString uid = e.icsUid().isEmpty() ? e.id : e.icsUid();
    ASSERT_TRUE(byUid.contains(uid)) << uid.toStdString();
    EXPECT_EQ(byUid.value(uid), readBackOf(e)) << uid.toStdString();
  }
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

// A series of statutory work days (or rest days) is written on the days the
// calendar shows it: the work-day table moves a Wednesday off and a Saturday on.
TEST(CalendarExport, WorkDayAndRestDaySeriesFollowTheWorkDayTable) {
  Engine engine(Engine::Options{});
  ASSERT_TRUE(engine.get<CalendarManager>().applyWorkStateSnapshot(
      Json{{"version", "99999999999"},
           {"data", Json::array({Json{{"date", "20260304"}, {"state", "休"}}, Json{{"date", "20260307"}, {"state", "班"}}})}}));
  struct Case {
    RecurrenceDateFilter filter;
    QStringList ids;
  };
  const Case cases[] = {
      {RecurrenceDateFilter::legalWorkday,
       {"s", "s__2026-03-03", "s__2026-03-05", "s__2026-03-06", "s__2026-03-07"}},
      {RecurrenceDateFilter::legalHoliday, {"s__2026-03-04", "s__2026-03-08"}},
  };
  for (const Case& c : cases) {
    auto series = exportEvent("s", DateTime::local(2026, 3, 2, 9), DateTime::local(2026, 3, 2, 10));
    series->recurrence = EventRecurrence(FrequencyType::daily, {.dateFilter = c.filter});
    QStringList ids;
    for (const CalendarEvent& e : ce::collectEvents(engine, {series}, DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 8)))
      ids << e.id;
    EXPECT_EQ(ids, c.ids) << int(c.filter);
  }
}

TEST(CalendarExport, FileNameKeepsOnlySafeCharacters) {
  EXPECT_EQ(ce::baseFileName(QStringLiteral("工作/会议:周报"), kNow), QStringLiteral("tavuri_工作_会议_周报_20260318"));
  EXPECT_EQ(ce::baseFileName(QStringLiteral("a\\b*c?d\"e<f>g|h"), kNow), QStringLiteral("tavuri_a_b_c_d_e_f_g_h_20260318"));
  EXPECT_TRUE(ce::csvText({}).startsWith(QChar(0xFEFF)));
}

// Real programs' calendars exported, byte for byte as the text kept
// beside each (tests/data/ics/export/<file>): series flattened, zoned times
// as the wall clocks of the engine's zone (pinned, so the device zone does
// not move them), reminders, escaped texts and folded lines. The stamp is the
// time of writing and is left out. A mismatch writes what was made under
// build/export_mismatch/ to look at.
class CalendarExportOfAFile : public testing::TestWithParam<const char*> {};

TEST_P(CalendarExportOfAFile, IsTheTextKeptForIt) {
  Engine engine(Engine::Options{});
  engine.get<TimeZoneHelper>().setLocalZone(Utils::databaseTimezone(QStringLiteral("Asia/Shanghai")));
  const QString name = QString::fromLatin1(GetParam());
  QFile source(QStringLiteral(TEST_DATA_DIR "/ics/events/") + name);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name.toStdString();
  QList<std::shared_ptr<CalendarEvent>> events;
  for (CalendarEvent& e : IcsParser::parse(ics::decodeBytes(source.readAll()), QStringLiteral("c")))
    events << std::make_shared<CalendarEvent>(std::move(e));
  ASSERT_FALSE(events.isEmpty());
  // The calendar's first 120 days: its series' endless runs would make texts of megabytes.
  const ce::Range all = ce::buildCategoryRange(engine, events, kNow);
  const DateTime last = std::min(all.end, all.start.addDays(120));
  const auto withoutStamps = [](const QByteArray& text) {
    return QString::fromUtf8(text).remove(QRegularExpression(QStringLiteral("DTSTAMP:[0-9TZ]+\r\n"))).toUtf8();
  };
  const QByteArray made = withoutStamps(ce::icsText(ce::collectEvents(engine, events, all.start, last)));
  QFile kept(QStringLiteral(TEST_DATA_DIR "/ics/export/") + name);
  const QByteArray expected = kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
  if (made != expected) {
    QDir().mkpath(QStringLiteral("export_mismatch"));
    QFile out(QStringLiteral("export_mismatch/") + name);
    if (out.open(QIODevice::WriteOnly)) out.write(made);
  }
  EXPECT_TRUE(made == expected) << name.toStdString() << ": " << made.size() << " bytes made, " << expected.size()
                                << " kept";
}

INSTANTIATE_TEST_SUITE_P(RealCalendars, CalendarExportOfAFile,
                         testing::Values("google_recurring.ics", "google_overrides_exdates.ics",
                                         "outlook_exchange_series.ics", "outlook_windows_zones_setpos.ics",
                                         "apple_calendar_series.ics", "apple_this_and_following.ics",
                                         "thunderbird_series.ics", "many_timezones.ics",
                                         "nextcloud_alarms_x_props.ics", "holiday_feed.ics"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return QString::fromLatin1(info.param).section(u'.', 0, 0).toStdString();
                         });

}  // namespace calendar_export_test
