#include "calendar/event/calendar_event.h"
#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"

#include <QFile>

#include <gtest/gtest.h>

// Blank VERSION and PRODID (any case) and blank TRANSP and STATUS (as
// written) get their defaults; everything else stays as it came.
TEST(IcsSanitize, FillsBlankPropertiesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"BEGIN:VCALENDAR\r\nversion: \r\nPRODID:\t\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tavuri//ICS Import//CN\r\nEND:VCALENDAR\r\n"},
      {"BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nTRANSP:\nSTATUS:  \nEND:VCALENDAR\n",
       "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nTRANSP:OPAQUE\nSTATUS:CONFIRMED\nEND:VCALENDAR\n"},
      // Lower-case TRANSP and STATUS, values, and names inside values stay.
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nstatus:\r\ntransp: \r\nSTATUS:CANCELLED\r\nSUMMARY:STATUS:\r\n"
       "END:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nstatus:\r\ntransp: \r\nSTATUS:CANCELLED\r\nSUMMARY:STATUS:\r\n"
       "END:VCALENDAR\r\n"},
      // The last line needs no line end.
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nSTATUS:", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nSTATUS:CONFIRMED"},
      // A CR LF text gets CR LF on every line; a CR that stands before one stays.
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\nSTATUS: \t\r\nTRANSP:\r\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nSTATUS:CONFIRMED\r\nTRANSP:\r\r\nEND:VCALENDAR\r\n"},
      // Missing headers are added after BEGIN:VCALENDAR.
      {"BEGIN:VCALENDAR\nEND:VCALENDAR\n", "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//tavuri//ICS Import//CN\nEND:VCALENDAR\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(IcsParser::sanitize(QString::fromLatin1(c.in)).toStdString(), c.out);
  }
}

// RRULE parts are read by name; a rule that names a part twice is no rule:
// the event does not import, and the user is told.
TEST(IcsParser, ReadsRulePartsOnceEach) {
  const auto calendar = [](const char* rule) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:u1\r\nSUMMARY:s\r\n"
                          "DTSTART:20250106T090000\r\nRRULE:%1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(QString::fromLatin1(rule));
  };
  const QList<CalendarEvent> read = IcsParser::parse(calendar("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,th;COUNT=6;WKST=SU"));
  ASSERT_EQ(read.size(), 1);
  ASSERT_TRUE(read[0].recurrence);
  EXPECT_EQ(read[0].recurrence->frequency(), FrequencyType::weekly);
  EXPECT_EQ(read[0].recurrence->interval(), 2);
  EXPECT_EQ(read[0].recurrence->count(), 6);
  EXPECT_EQ(read[0].recurrence->weekStart(), Weekday::su);
  EXPECT_EQ(read[0].recurrence->byWeekdays(), (QList<Weekday>{Weekday::mo, Weekday::th}));

  // An RRULE that is no rule fails its event, which is skipped with the
  // parser's line; a part the model cannot use only drops that part.
  struct Case {
    const char* rule;
    const char* why;
  };
  const Case rejected[] = {{"FREQ=DAILY;COUNT=3;COUNT=4", "repeated part COUNT"},
                           {"FREQ=WEEKLY;BYDAY=MO;BYDAY=TU", "repeated part BYDAY"},
                           {"FREQ=SOMETIMES", "missing or unknown FREQ"},
                           {"FREQ=DAILY;;COUNT", "malformed part"},
                           {"FREQ=MONTHLY;BYMONTHDAY=x", "bad BYMONTHDAY"}};
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.rule);
    QStringList problems;
    EXPECT_TRUE(IcsParser::parse(calendar(c.rule), std::nullopt, std::nullopt, &problems).isEmpty());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("ICS VEVENT 解析跳过: uid=u1 summary=s error=RRULE:"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(QLatin1String(c.why))) << problems[0].toStdString();
  }
  QStringList problems;
  const QList<CalendarEvent> badCount = IcsParser::parse(calendar("FREQ=DAILY;COUNT=-1"), std::nullopt, std::nullopt, &problems);
  ASSERT_EQ(badCount.size(), 1);
  ASSERT_TRUE(badCount[0].recurrence);
  EXPECT_FALSE(badCount[0].recurrence->count());
  EXPECT_EQ(problems.size(), 1);
}

namespace {

QList<CalendarEvent> parseFixture(const char* name, QStringList* problems = nullptr) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/ics/events/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return IcsParser::parse(ics::decodeBytes(file.readAll()), std::nullopt, std::nullopt, problems);
}

const CalendarEvent* byTitle(const QList<CalendarEvent>& events, const QString& title) {
  for (const CalendarEvent& e : events)
    if (e.title == title) return &e;
  return nullptr;
}

}  // namespace

// A holiday feed writes an empty RRULE line under every event: each event
// still imports, as a single day, and each ignored rule is reported.
TEST(IcsParser, EmptyRuleMeansDoesNotRepeat) {
  QStringList problems;
  const QList<CalendarEvent> events = parseFixture("holiday_feed.ics", &problems);
  ASSERT_EQ(events.size(), 8);
  for (const CalendarEvent& e : events) EXPECT_FALSE(e.recurrence) << e.title.toStdString();
  EXPECT_EQ(problems.size(), 8);
}

// An override that repeats its series' RRULE is one occurrence, not a
// second endless series; the master with the newest SEQUENCE wins.
TEST(IcsParser, OverridesAreSingleAndTheNewestMasterWins) {
  const QList<CalendarEvent> events = parseFixture("apple_calendar_series.ics");
  const CalendarEvent* moved = byTitle(events, QStringLiteral("Piano lesson (moved)"));
  ASSERT_TRUE(moved);
  EXPECT_FALSE(moved->recurrence);
  EXPECT_EQ(moved->recurrenceIdDate(), DateTime::local(2024, 1, 17, 17, 30));
  EXPECT_FALSE(byTitle(events, QStringLiteral("Old plan")));
  const CalendarEvent* run = byTitle(events, QStringLiteral("Morning run"));
  ASSERT_TRUE(run && run->recurrence);
  EXPECT_EQ(run->recurrence->frequency(), FrequencyType::weekly);
}

// Outlook names a moved instance of an all-day series by midnight in a
// Windows zone: the instance is a date, whatever the device zone.
TEST(IcsParser, AllDayRecurrenceIdsAreDates) {
  const QList<CalendarEvent> events = parseFixture("outlook_exchange_series.ics");
  const CalendarEvent* master = byTitle(events, QStringLiteral("值班"));
  ASSERT_TRUE(master && master->exDates);
  EXPECT_EQ(*master->exDates, QList<DateTime>{DateTime::local(2024, 1, 10)});
  const CalendarEvent* moved = byTitle(events, QStringLiteral("值班（调整）"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->recurrenceIdDate(), DateTime::local(2024, 1, 10));
  // UNTIL at UTC midnight ends a Shanghai 09:00 series the day before.
  const CalendarEvent* morning = byTitle(events, QStringLiteral("晨会"));
  ASSERT_TRUE(morning);
  EXPECT_EQ(morning->generateAllOccurrences(DateTime::local(2024, 2, 1), DateTime::local(2024, 1, 1)).last(),
            DateTime::local(2024, 1, 14, 9));
  // An escaped comma in the VTIMEZONE's TZID still names its definition.
  const CalendarEvent* tokyo = byTitle(events, QStringLiteral("東京定例"));
  ASSERT_TRUE(tokyo && tokyo->startTimezoneDefinition);
}

// A VTIMEZONE that covers a few years gives way to the zone database of the
// same name.
TEST(IcsParser, ZonesFromTheDatabaseAndTheCalendar) {
  const QList<CalendarEvent> apple = parseFixture("apple_calendar_series.ics");
  const CalendarEvent* brunch = byTitle(apple, QStringLiteral("Brunch"));
  ASSERT_TRUE(brunch);
  EXPECT_FALSE(brunch->startTimezoneDefinition);
  // Last Sunday through 2 August 2026 03:59:59Z = 1 August 23:59:59 EDT: 26 July.
  EXPECT_EQ(brunch->generateAllOccurrences(DateTime::local(2026, 12, 31), DateTime::local(2026, 1, 1)).last(),
            DateTime::local(2026, 7, 26, 10));
  const QList<CalendarEvent> google = parseFixture("google_calendar.ics");
  // A floating time stays on the device's clock, whatever X-WR-TIMEZONE says.
  const CalendarEvent* yoga = byTitle(google, QStringLiteral("晨练瑜伽"));
  ASSERT_TRUE(yoga);
  EXPECT_FALSE(yoga->startTimezone);
  EXPECT_EQ(*yoga->start, DateTime::local(2024, 1, 5, 7));
}

// A floating time (no "Z", no TZID) keeps its fields and no zone, even in a
// calendar that names one (X-WR-TIMEZONE); a floating end then takes the
// start's empty zone, a UTC end the start's zone.
TEST(IcsParser, FloatingTimesStayOnTheDeviceClock) {
  const QString text = QStringLiteral(
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nX-WR-TIMEZONE:America/New_York\r\n"
      "BEGIN:VEVENT\r\nUID:f1\r\nDTSTART:20250403T090000\r\nDTEND:20250403T100000\r\nSUMMARY:floating\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:z1\r\nDTSTART;TZID=Asia/Tokyo:20250403T090000\r\nDTEND:20250403T020000Z\r\n"
      "SUMMARY:zoned\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n");
  const QList<CalendarEvent> events = IcsParser::parse(text);
  ASSERT_EQ(events.size(), 2);
  EXPECT_FALSE(events[0].startTimezone && !events[0].startTimezone->isEmpty());
  EXPECT_FALSE(events[0].endTimezone && !events[0].endTimezone->isEmpty());
  EXPECT_EQ(*events[0].start, DateTime::local(2025, 4, 3, 9));
  EXPECT_EQ(*events[0].end, DateTime::local(2025, 4, 3, 10));
  ASSERT_TRUE(events[1].startTimezone && events[1].endTimezone);
  EXPECT_EQ(*events[1].startTimezone, QStringLiteral("Asia/Tokyo"));
  EXPECT_EQ(*events[1].endTimezone, QStringLiteral("Asia/Tokyo"));
  EXPECT_EQ(*events[1].end, DateTime::local(2025, 4, 3, 11));
}

// An instance that comes before its series in the text reads with the
// series all the same (a date, as the all-day series names its days), and
// the events keep the text's order.
TEST(IcsParser, AnInstanceBeforeItsSeriesReadsWithIt) {
  const QString text = QStringLiteral(
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
      "BEGIN:VEVENT\r\nUID:s1\r\nRECURRENCE-ID;TZID=America/New_York:20240110T000000\r\n"
      "DTSTART;TZID=Asia/Tokyo:20240110T090000\r\nSUMMARY:moved\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:p1\r\nDTSTART:20240105T090000Z\r\nSUMMARY:plain\r\nRRULE:FREQ=SOMETIMES\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:s1\r\nDTSTART;VALUE=DATE:20240101\r\nRRULE:FREQ=DAILY;COUNT=20\r\n"
      "SUMMARY:series\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n");
  QStringList problems;
  const QList<CalendarEvent> events = IcsParser::parse(text, std::nullopt, std::nullopt, &problems);
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0].title, QStringLiteral("moved"));
  EXPECT_EQ(events[1].title, QStringLiteral("series"));
  EXPECT_EQ(events[0].recurrenceIdDate(), DateTime::local(2024, 1, 10));
  EXPECT_EQ(events[1].exDates, QList<DateTime>{DateTime::local(2024, 1, 10)});
  // The event in between has no rule that reads: it is skipped, and said.
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems.first().startsWith(QStringLiteral("ICS VEVENT 解析跳过: uid=p1"))) << problems.first().toStdString();
}

// A blank line inside a folded value does not end the value or the event;
// a "this and following" override ends its series and carries it on.
TEST(IcsParser, FoldedBlankLinesAndThisAndFollowing) {
  const QList<CalendarEvent> events = parseFixture("thunderbird_series.ics");
  const CalendarEvent* choir = byTitle(events, QStringLiteral("Chor"));
  ASSERT_TRUE(choir);
  EXPECT_TRUE(choir->description->endsWith(QLatin1String("Danke!"))) << choir->description->toStdString();
  const QList<DateTime> before = choir->generateAllOccurrences(DateTime::local(2024, 12, 31), DateTime::local(2024, 1, 1));
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(before.last(), DateTime::local(2024, 3, 26, 19, 30));
  const CalendarEvent* moved = byTitle(events, QStringLiteral("Chor (neuer Raum)"));
  ASSERT_TRUE(moved && moved->recurrence);
  const QList<DateTime> after = moved->generateAllOccurrences(DateTime::local(2024, 4, 30, 23), DateTime::local(2024, 4, 1));
  EXPECT_EQ(after, (QList<DateTime>{DateTime::local(2024, 4, 9, 20), DateTime::local(2024, 4, 16, 20),
                                    DateTime::local(2024, 4, 23, 20), DateTime::local(2024, 4, 30, 20)}));
}

// One malformed line costs its own event only: the rest of a file with many
// zone blocks reads through the per-event path with the same zones.
TEST(IcsParser, MalformedLineCostsItsOwnEvent) {
  QStringList problems;
  const QList<CalendarEvent> events = parseFixture("many_timezones.ics", &problems);
  EXPECT_EQ(events.size(), 11);
  ASSERT_FALSE(problems.isEmpty());
  EXPECT_TRUE(problems.first().startsWith(QStringLiteral("ICS 顶层解析失败")));
  for (const CalendarEvent& e : events) EXPECT_TRUE(e.startTimezone) << e.title.toStdString();
}

// An exported UID that holds a line break or a comma reads back as written.
TEST(IcsParser, EscapedUidSurvivesExport) {
  const QString text = QStringLiteral(
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:abc\\ndef\\,g@x\r\nSUMMARY:s\r\n"
      "DTSTART:20250106T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const QList<CalendarEvent> read = IcsParser::parse(text);
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read[0].icsUid(), QStringLiteral("abc\ndef,g@x"));
  const QList<CalendarEvent> back = IcsParser::parse(read[0].calendarEvent2Ics(std::nullopt, QStringLiteral("-//t//EN"), DateTime::utc(2025, 1, 1)));
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(back[0].icsUid(), read[0].icsUid());
}

namespace {

QList<CalendarEvent> parseSeriesEdits() {
  QFile file(QStringLiteral(TEST_DATA_DIR "/ics/series_edits/nextcloud_edited_series.ics"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return IcsParser::parse(ics::decodeBytes(file.readAll()), std::nullopt, std::nullopt);
}

}  // namespace

// Three edits of one instance: the highest SEQUENCE stands, and of two with
// that SEQUENCE the one stamped last.
TEST(IcsParser, OverridesOfOneInstanceCollapseToTheNewest) {
  const QList<CalendarEvent> events = parseSeriesEdits();
  const CalendarEvent* online = byTitle(events, QStringLiteral("周例会（线上）"));
  ASSERT_TRUE(online);
  EXPECT_EQ(online->start, DateTime::local(2026, 3, 9, 16));
  EXPECT_FALSE(byTitle(events, QStringLiteral("周例会（改到下午）")));
  EXPECT_FALSE(byTitle(events, QStringLiteral("周例会（旧稿）")));
  const CalendarEvent* series = byTitle(events, QStringLiteral("周例会"));
  ASSERT_TRUE(series && series->exDates && series->exDates->size() == 1);
  EXPECT_TRUE(series->exDates->first().isSameDate(DateTime::local(2026, 3, 9)));
}

// A listed date in a zone that only the file defines is read in that zone:
// 20:00 at UTC-5 on 10 March is 09:00 on 11 March in Shanghai.
TEST(IcsParser, AListedDateUsesTheZoneItsLineNames) {
  const QList<CalendarEvent> events = parseSeriesEdits();
  const CalendarEvent* call = byTitle(events, QStringLiteral("多伦多电话会"));
  ASSERT_TRUE(call && call->recurrence);
  EXPECT_EQ(call->generateAllOccurrences(DateTime::local(2026, 3, 31), DateTime::local(2026, 3, 1)),
            (QList<DateTime>{DateTime::local(2026, 3, 9, 9), DateTime::local(2026, 3, 11, 9)}));  // after the start
}

// "This and following" moved an hour later: the end of the series moves
// along, so its last evening is kept.
TEST(IcsParser, ThisAndFollowingMovesTheSeriesEndAlong) {
  const QList<CalendarEvent> events = parseSeriesEdits();
  const CalendarEvent* before = byTitle(events, QStringLiteral("夜跑"));
  const CalendarEvent* after = byTitle(events, QStringLiteral("夜跑（改到八点）"));
  ASSERT_TRUE(before && after && after->recurrence);
  const DateTime from = DateTime::local(2026, 3, 1), to = DateTime::local(2026, 3, 31);
  // The occurrences after each part's own start.
  EXPECT_EQ(before->generateAllOccurrences(to, from), (QList<DateTime>{DateTime::local(2026, 3, 3, 19)}));
  EXPECT_EQ(*after->start, DateTime::local(2026, 3, 4, 20));
  EXPECT_EQ(after->generateAllOccurrences(to, from),
            (QList<DateTime>{DateTime::local(2026, 3, 5, 20), DateTime::local(2026, 3, 6, 20)}));
}

namespace {

QString calendarOfEvents(int count) {
  QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n");
  for (int i = 0; i < count; ++i)
    text += QStringLiteral("BEGIN:VEVENT\r\nUID:u%1\r\nSUMMARY:第%1场\r\nDTSTART:20250106T090000\r\nEND:VEVENT\r\n").arg(i);
  return text + QStringLiteral("END:VCALENDAR\r\n");
}

}  // namespace

// A parse asks between events whether its caller still wants it (a screen
// that closed, an app that quits) and ends when not, before reading the rest.
TEST(IcsParser, AParseNoOneWantsAnyMoreEndsAtItsNextEvent) {
  int asked = 0;
  const auto stopAtTheFifth = [&asked] { return ++asked >= 5; };
  try {
    (void)IcsParser::parse(calendarOfEvents(1000), std::nullopt, std::nullopt, nullptr, stopAtTheFifth);
    ADD_FAILURE() << "read to the end";
  } catch (const IcsParseException& e) {
    EXPECT_EQ(e.message, IcsParser::stoppedMessage);
  }
  EXPECT_EQ(asked, 5);
  // Unasked, or never stopped, it reads every event.
  EXPECT_EQ(IcsParser::parse(calendarOfEvents(20), std::nullopt, std::nullopt, nullptr, [] { return false; }).size(), 20);
}

// The flag of a parse on a worker turns once its context is gone, and a
// parse that ended first leaves nothing behind in the context.
TEST(IcsParser, TheStopOfAParseFollowsItsContext) {
  auto context = std::make_unique<QObject>();
  IcsParseStop gone(context.get());
  IcsParseStop done(context.get());
  const std::function<bool()> goneFlag = gone.flag();
  EXPECT_FALSE(goneFlag());
  done.release();
  EXPECT_TRUE(context->children().size() == 1) << "the ended parse's watch is gone";
  context.reset();
  EXPECT_TRUE(goneFlag());
  gone.release();  // the context went first: nothing left to release
  EXPECT_TRUE(IcsParseStop(nullptr).flag()());
}
