#include "calendar/event/calendar_event.h"
#include "calendar/event/item_zones.h"

#include <libical/ical.h>

#include <gtest/gtest.h>

#include <array>

namespace {

struct Series {
  DateTime start;
  std::optional<QString> zone;
  EventRecurrence rule;
  bool allDay = false;
};

CalendarEvent eventOf(const Series& s) {
  CalendarEventFields f;
  f.id = QStringLiteral("series");
  f.title = QStringLiteral("t");
  f.start = s.start;
  f.end = s.start.addHours(1);
  f.startTimezone = s.zone;
  f.allDay = s.allDay;
  f.recurrence = s.rule;
  return CalendarEvent(f);
}

QStringList days(const QList<DateTime>& list) {
  QStringList out;
  for (const DateTime& d : list) out << d.toIso8601().left(16);
  return out;
}

// The wall clocks libical's RRULE iterator gives, after the first, between
// the range's first day and its end.
QStringList libicalOccurrences(const QString& rrule, const DateTime& start, const QString& zone,
                               const DateTime& rangeStart, const DateTime& rangeEnd) {
  struct icalrecurrencetype recur = icalrecurrencetype_from_string(rrule.toUtf8().constData());
  struct icaltimetype dtstart = icaltime_null_time();
  dtstart.year = start.year();
  dtstart.month = start.month();
  dtstart.day = start.day();
  dtstart.hour = start.hour();
  dtstart.minute = start.minute();
  dtstart.second = start.second();
  if (!zone.isEmpty()) dtstart = icaltime_set_timezone(&dtstart, icaltimezone_get_builtin_timezone(zone.toUtf8().constData()));
  icalrecur_iterator* it = icalrecur_iterator_new(recur, dtstart);
  QStringList out;
  bool first = true;
  for (struct icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
    const DateTime v = DateTime::local(t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (v.isAfter(rangeEnd)) break;
    if (first) {
      first = false;
      if (v == start) continue;
    }
    if (v.startOfDay().isBefore(rangeStart.startOfDay())) continue;
    out << v.toIso8601().left(16);
  }
  icalrecur_iterator_free(it);
  return out;
}

}  // namespace

// The rule shapes the model keeps agree with libical's RRULE iterator across
// daylight-saving changes in two zones.
TEST(OccurrenceExpansion, AgreesWithLibical) {
  struct Case {
    const char* dtstart;
    const char* rrule;
  };
  const Case cases[] = {
      {"2025-01-06T09:30", "FREQ=DAILY"},
      {"2025-01-06T09:30", "FREQ=DAILY;INTERVAL=3"},
      {"2025-01-06T09:30", "FREQ=DAILY;COUNT=40"},
      {"2025-01-06T09:30", "FREQ=DAILY;UNTIL=20250420T093000"},
      {"2025-01-06T08:00", "FREQ=WEEKLY"},
      {"2025-01-06T08:00", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR"},
      {"2025-01-07T08:00", "FREQ=WEEKLY;BYDAY=TU,SA;WKST=SU"},
      {"2025-01-07T08:00", "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,TU;WKST=SU"},
      {"2025-01-06T08:00", "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,TH;COUNT=20"},
      {"2025-01-15T18:45", "FREQ=MONTHLY"},
      {"2025-01-15T18:45", "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=1,15,28"},
      {"2025-01-10T07:00", "FREQ=MONTHLY;BYDAY=2TU"},
      {"2025-01-31T07:00", "FREQ=MONTHLY;BYDAY=-1FR;COUNT=8"},
      {"2025-01-10T07:00", "FREQ=MONTHLY;BYMONTHDAY=-1"},
      {"2024-03-10T12:00", "FREQ=YEARLY"},
      {"2020-11-02T12:00", "FREQ=YEARLY;INTERVAL=2;UNTIL=20300101T000000"},
  };
  const DateTime rangeStart = DateTime::local(2025, 2, 1);
  const DateTime rangeEnd = DateTime::local(2026, 2, 1);
  for (const QString& zone : {QStringLiteral("America/New_York"), QStringLiteral("Europe/Berlin")}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(zone.toStdString() + " " + c.dtstart + " " + c.rrule);
      const DateTime start = *DateTime::parseIso8601(QString::fromLatin1(c.dtstart));
      const auto rule = EventRecurrence::fromIcsString(QString::fromLatin1(c.rrule));
      ASSERT_TRUE(rule);
      const CalendarEvent event = eventOf({start, zone, *rule});
      // Counted rules are walked from the start, so look at the whole span.
      const DateTime from = rule->count() ? start : rangeStart;
      EXPECT_EQ(days(event.generateAllOccurrences(rangeEnd, from)).join(u' ').toStdString(),
                libicalOccurrences(QString::fromLatin1(c.rrule), start, zone, from, rangeEnd).join(u' ').toStdString());
    }
  }
}

// A start clock that the zone skips on some date (02:30 on a spring-forward
// night) keeps that occurrence, read with the offset before the gap (RFC 5545
// 3.3.5: 03:30 daylight time), and the series' days and its end are libical's.
TEST(OccurrenceExpansion, ClockInADaylightSavingGapMovesForward) {
  struct Case {
    const char* what;
    const char* dtstart;
    const char* rrule;
    const char* zone;
    QStringList expected;  // every instant, the start's first
  };
  const Case cases[] = {
      {"daily, counted", "2027-03-12T02:30", "FREQ=DAILY;COUNT=6", "America/New_York",
       {"2027-03-12T07:30", "2027-03-13T07:30", "2027-03-14T07:30", "2027-03-15T06:30", "2027-03-16T06:30",
        "2027-03-17T06:30"}},
      {"daily, to an end", "2027-03-13T02:30", "FREQ=DAILY;UNTIL=20270316T023000", "America/New_York",
       {"2027-03-13T07:30", "2027-03-14T07:30", "2027-03-15T06:30", "2027-03-16T06:30"}},
      {"weekly", "2027-03-07T02:15", "FREQ=WEEKLY;BYDAY=SU;COUNT=3", "America/New_York",
       {"2027-03-07T07:15", "2027-03-14T07:15", "2027-03-21T06:15"}},
      {"monthly", "2027-01-14T02:30", "FREQ=MONTHLY;BYMONTHDAY=14;COUNT=4", "America/New_York",
       {"2027-01-14T07:30", "2027-02-14T07:30", "2027-03-14T07:30", "2027-04-14T06:30"}},
      {"yearly", "2025-03-29T02:30", "FREQ=YEARLY;COUNT=3", "Europe/Berlin",
       {"2025-03-29T01:30", "2026-03-29T01:30", "2027-03-29T00:30"}},
  };
  const DateTime rangeEnd = DateTime::local(2028, 1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DateTime start = *DateTime::parseIso8601(QString::fromLatin1(c.dtstart));
    const QString zone = QString::fromLatin1(c.zone);
    const auto rule = EventRecurrence::fromIcsString(QString::fromLatin1(c.rrule));
    ASSERT_TRUE(rule);
    const CalendarEvent event = eventOf({start, zone, *rule});
    const QList<DateTime> occurrences = event.generateAllOccurrences(rangeEnd, start);
    QStringList instants{itemzones::toUtc(start, zone).toIso8601().left(16)};
    for (const DateTime& v : occurrences) instants << itemzones::toUtc(v, zone).toIso8601().left(16);
    EXPECT_EQ(instants.join(u' ').toStdString(), c.expected.join(u' ').toStdString());
    // libical's iterator moves the clock of the gap's day too (and, unlike
    // RFC 5545, keeps the moved clock a day or two more): its days are the
    // oracle, the instants above the rule.
    const auto dates = [](const QStringList& minutes) {
      QStringList out;
      for (const QString& m : minutes) out << m.left(10);
      return out.join(u' ').toStdString();
    };
    EXPECT_EQ(dates(days(occurrences)),
              dates(libicalOccurrences(QString::fromLatin1(c.rrule), start, zone, start, rangeEnd)));
  }
}

// Where the model deliberately differs from RFC 5545, with its own result.
TEST(OccurrenceExpansion, DeliberateDifferencesFromRfc5545) {
  struct Case {
    const char* what;
    const char* dtstart;
    const char* rrule;
    const char* zone;
    QStringList expected;  // the model's occurrences in [2024-01-01, 2024-06-01]
  };
  const Case cases[] = {
      // A monthly series on the 31st lands on the last day of shorter months.
      {"month end clamps", "2024-01-31T10:00", "FREQ=MONTHLY;COUNT=4", "",
       {"2024-02-29T10:00", "2024-03-31T10:00", "2024-04-30T10:00"}},
      // A yearly series keeps the start's month; BYMONTH only names it.
      {"yearly ignores BYMONTH", "2024-01-15T09:00", "FREQ=YEARLY;BYMONTH=3;COUNT=2", "", {}},
      // A start that does not match the rule still counts as the first of COUNT
      // (as RFC 5545 counts it; libical's iterator does not).
      {"unsynchronised start counts", "2024-01-10T07:00", "FREQ=MONTHLY;BYDAY=-1FR;COUNT=3", "",
       {"2024-01-26T07:00", "2024-02-23T07:00"}},
      // A daily series does not filter by weekday.
      {"daily ignores BYDAY", "2024-05-27T09:00", "FREQ=DAILY;BYDAY=MO;COUNT=3", "",
       {"2024-05-28T09:00", "2024-05-29T09:00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DateTime start = *DateTime::parseIso8601(QString::fromLatin1(c.dtstart));
    const QString zone = QString::fromLatin1(c.zone);
    const auto rule = EventRecurrence::fromIcsString(QString::fromLatin1(c.rrule));
    const CalendarEvent event = eventOf({start, zone.isEmpty() ? std::nullopt : std::optional<QString>(zone), *rule});
    EXPECT_EQ(days(event.generateAllOccurrences(DateTime::local(2024, 6, 1), DateTime::local(2024, 1, 1))), c.expected);
  }
}

// A counted series whose start is not a day of its own rule, read as a
// server sends it: the start is the first of COUNT for every kind of rule,
// those the fields hold and those expanded from the kept rule text alike.
TEST(OccurrenceExpansion, ACountedSeriesStartingOffItsRuleCountsItsStartAsTheFirst) {
  struct Case {
    const char* kind;
    const char* dtstart;
    const char* rrule;
    bool keptText;         // expanded from the rule text rather than the fields
    QStringList expected;  // after the start, COUNT - 1 of them
  };
  const Case cases[] = {
      {"weekly by day", "2025-01-07T09:00", "FREQ=WEEKLY;BYDAY=MO,WE;COUNT=3", false,
       {"2025-01-08T09:00", "2025-01-13T09:00"}},
      {"monthly by month day", "2025-01-10T09:00", "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=3", false,
       {"2025-01-15T09:00", "2025-02-15T09:00"}},
      {"monthly by day", "2025-01-10T09:00", "FREQ=MONTHLY;BYDAY=2TU;COUNT=3", false,
       {"2025-01-14T09:00", "2025-02-11T09:00"}},
      {"monthly by set position, one day", "2025-01-10T09:00", "FREQ=MONTHLY;BYDAY=TU;BYSETPOS=-1;COUNT=3", false,
       {"2025-01-28T09:00", "2025-02-25T09:00"}},
      {"monthly by set position", "2025-01-10T09:00", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3", true,
       {"2025-01-31T09:00", "2025-02-28T09:00"}},
      {"monthly by two days", "2025-01-10T09:00", "FREQ=MONTHLY;BYDAY=1MO,3MO;COUNT=3", true,
       {"2025-01-20T09:00", "2025-02-03T09:00"}},
      {"yearly by month and day", "2025-01-10T09:00", "FREQ=YEARLY;BYMONTH=5;BYDAY=2SU;COUNT=3", true,
       {"2025-05-11T09:00", "2026-05-10T09:00"}},
      {"yearly by month", "2025-01-15T09:00", "FREQ=YEARLY;BYMONTH=3;COUNT=3", true,
       {"2025-03-15T09:00", "2026-03-15T09:00"}},
      // On its rule the start is the first all the same.
      {"monthly by set position, on the rule", "2025-01-31T09:00",
       "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3", true, {"2025-02-28T09:00", "2025-03-31T09:00"}},
  };
  for (const QString& zone : {QStringLiteral("Asia/Shanghai"), QStringLiteral("America/New_York")}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(zone.toStdString() + " " + c.kind);
      const DateTime start = *DateTime::parseIso8601(QString::fromLatin1(c.dtstart));
      const auto reading =
          EventRecurrence::fromIcsRule({.rrule = QString::fromLatin1(c.rrule), .start = start, .zone = zone});
      ASSERT_TRUE(reading.rule) << reading.problem.toStdString();
      EXPECT_EQ(reading.rule->expandsIcsRuleText(), c.keptText);
      const CalendarEvent event = eventOf({start, zone, *reading.rule});
      EXPECT_EQ(days(event.generateAllOccurrences(DateTime::local(2030, 1, 1), start)).join(u' ').toStdString(),
                c.expected.join(u' ').toStdString());
      // A range after the start shows the same ones from its first day.
      QStringList tail = c.expected;
      tail.removeIf([](const QString& day) { return day < QLatin1String("2025-02-20"); });
      EXPECT_EQ(days(event.generateAllOccurrences(DateTime::local(2030, 1, 1), DateTime::local(2025, 2, 20))).join(u' ').toStdString(),
                tail.join(u' ').toStdString());
    }
  }
}

TEST(OccurrenceExpansion, EdgeCases) {
  const DateTime jan1 = DateTime::local(2025, 1, 1, 20, 0);
  const DateTime far = DateTime::local(2026, 12, 31);
  const auto expand = [&](const DateTime& start, const EventRecurrence& rule, const DateTime& from = DateTime::local(2000, 1, 1),
                          const DateTime& to = DateTime::local(2030, 1, 1)) {
    return days(eventOf({start, std::nullopt, rule}).generateAllOccurrences(to, from));
  };
  EXPECT_TRUE(expand(jan1, EventRecurrence(FrequencyType::daily, {.count = 1})).isEmpty());
  EXPECT_TRUE(expand(jan1, EventRecurrence(FrequencyType::daily, {.count = 0})).isEmpty());
  EXPECT_EQ(expand(jan1, EventRecurrence(FrequencyType::daily, {.count = 3})),
            (QStringList{"2025-01-02T20:00", "2025-01-03T20:00"}));
  // An until at local midnight covers that whole day.
  EXPECT_EQ(expand(DateTime::local(2025, 3, 8, 20), EventRecurrence(FrequencyType::daily, {.until = DateTime::local(2025, 3, 10)})),
            (QStringList{"2025-03-09T20:00", "2025-03-10T20:00"}));
  EXPECT_EQ(expand(DateTime::local(2025, 1, 1, 8), EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyDay::multiple({31, -1}), .count = 5})),
            (QStringList{"2025-01-31T08:00", "2025-02-28T08:00", "2025-03-31T08:00", "2025-04-30T08:00"}));
  // A day that one step reaches twice (a weekday listed twice, two days of
  // the month that fall on one) is one occurrence.
  EXPECT_EQ(expand(DateTime::local(2025, 1, 6, 8),
                   EventRecurrence(FrequencyType::weekly,
                                   {.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::we, Weekday::mo}, .count = 4})),
            (QStringList{"2025-01-08T08:00", "2025-01-13T08:00", "2025-01-15T08:00"}));
  EXPECT_EQ(expand(DateTime::local(2025, 4, 1, 8), EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyDay::multiple({-1, 30}), .count = 4})),
            (QStringList{"2025-04-30T08:00", "2025-05-30T08:00", "2025-05-31T08:00"}));
  EXPECT_EQ(expand(DateTime::local(2025, 1, 1, 8), EventRecurrence(FrequencyType::monthly, {.monthlyType = MonthlyWeekday{5, Weekday::mo}}),
                   DateTime::local(2025, 1, 1), DateTime::local(2025, 4, 1)),
            (QStringList{"2025-03-31T08:00"}));
  // Within each week, the week's own order (Sunday first here).
  EXPECT_EQ(expand(DateTime::local(2025, 1, 1, 8),
                   EventRecurrence(FrequencyType::weekly, {.byWeekdays = QList<Weekday>{Weekday::sa, Weekday::su},
                                                           .weekStart = Weekday::su, .count = 4})),
            (QStringList{"2025-01-04T08:00", "2025-01-05T08:00", "2025-01-11T08:00"}));
  // A range that starts at 18:00 keeps an occurrence at 09:00 that day.
  EXPECT_EQ(expand(DateTime::local(2025, 1, 1, 9), EventRecurrence(FrequencyType::daily), DateTime::local(2025, 2, 10, 18),
                   DateTime::local(2025, 2, 11, 23)),
            (QStringList{"2025-02-10T09:00", "2025-02-11T09:00"}));
  // All-day series stay on midnight across daylight-saving changes.
  const CalendarEvent allDay = eventOf({DateTime::local(2025, 3, 1), QStringLiteral("America/New_York"),
                                        EventRecurrence(FrequencyType::daily, {.count = 15}), true});
  for (const DateTime& d : allDay.generateAllOccurrences(far, DateTime::local(2025, 1, 1))) EXPECT_EQ(d.hour(), 0);
}

TEST(OccurrenceExpansion, IterationLimit) {
  const DateTime today = DateTime::local(2025, 6, 1, 9);
  const CalendarEvent event = eventOf({today, std::nullopt, EventRecurrence(FrequencyType::daily, {.count = 20000})});
  EXPECT_THROW((void)event.generateAllOccurrences(DateTime::local(2055, 6, 1), today), RecurrenceLimitError);
  // 2 June to 30 June: 1 July 09:00 starts after the range's end.
  EXPECT_EQ(event.generateAllOccurrences(DateTime::local(2025, 7, 1), today).size(), 29);
  const CalendarEvent old = eventOf({DateTime::local(1995, 6, 1, 9), std::nullopt, EventRecurrence(FrequencyType::daily, {.count = 20000})});
  EXPECT_THROW((void)old.generateAllOccurrences(today, today.addDays(-1)), RecurrenceLimitError);
  // The safe form gives what it found instead of failing the whole query.
  const QList<DateTime> found = old.generateOccurrencesSafely(today, DateTime::local(1995, 6, 1));
  EXPECT_GT(found.size(), 9000);
  EXPECT_EQ(found.first(), DateTime::local(1995, 6, 2, 9));
}

TEST(OccurrenceExpansion, WorkDayFilters) {
  // The 2025 National Day holiday: 1–8 October off, Sunday 28 September and
  // Saturday 11 October are working days.
  const WorkStateLookup table = [](int y, int m, int d) {
    if (y == 2025 && m == 10 && d >= 1 && d <= 8) return QStringLiteral("休");
    if (y == 2025 && ((m == 9 && d == 28) || (m == 10 && d == 11))) return QStringLiteral("班");
    return QString();
  };
  const DateTime start = DateTime::local(2025, 9, 26, 9);
  const auto run = [&](const EventRecurrence& rule, const DateTime& to) {
    return days(eventOf({start, std::nullopt, rule}).generateAllOccurrences(to, start, table));
  };
  const DateTime oct12 = DateTime::local(2025, 10, 12, 23);
  EXPECT_EQ(run(EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday, .skipHolidays = true}), oct12),
            (QStringList{"2025-09-28T09:00", "2025-09-29T09:00", "2025-09-30T09:00", "2025-10-09T09:00",
                         "2025-10-10T09:00", "2025-10-11T09:00"}));
  EXPECT_EQ(run(EventRecurrence(FrequencyType::daily, {.dateFilter = RecurrenceDateFilter::legalHoliday}), DateTime::local(2025, 10, 5, 23)),
            (QStringList{"2025-09-27T09:00", "2025-10-01T09:00", "2025-10-02T09:00", "2025-10-03T09:00",
                         "2025-10-04T09:00", "2025-10-05T09:00"}));
  // Skipped days still use up the count.
  const auto skipped = run(EventRecurrence(FrequencyType::daily, {.count = 10, .skipHolidays = true}), oct12);
  EXPECT_EQ(skipped, (QStringList{"2025-09-28T09:00", "2025-09-29T09:00", "2025-09-30T09:00"}));
  // Both flags: only days whose state differs from the ordinary week go.
  EXPECT_EQ(run(EventRecurrence(FrequencyType::daily, {.skipHolidays = true, .skipAdjustedWorkdays = true}),
                DateTime::local(2025, 10, 2, 23)),
            (QStringList{"2025-09-27T09:00", "2025-09-29T09:00", "2025-09-30T09:00"}));
  EXPECT_EQ(run(EventRecurrence(FrequencyType::daily, {.skipAdjustedWorkdays = true}), DateTime::local(2025, 10, 1, 23)),
            (QStringList{"2025-09-27T09:00", "2025-10-01T09:00"}));
}

TEST(OccurrenceExpansion, ShiftExcludedDatesOnSplit) {
  const auto shifted = CalendarItem::shiftExDatesForRecurrenceSplit(
      QList<DateTime>{DateTime::local(2025, 1, 10), DateTime::local(2025, 5, 10)}, FrequencyType::monthly, 2,
      DateTime::local(2025, 3, 31), DateTime::local(2025, 1, 10), DateTime::local(2025, 3, 1));
  ASSERT_TRUE(shifted);
  EXPECT_EQ(*shifted, (QList<DateTime>{DateTime::local(2025, 7, 31)}));
  EXPECT_EQ(*CalendarItem::shiftExDatesForRecurrenceSplit(QList<DateTime>{DateTime::local(2025, 1, 20)}, FrequencyType::yearly, 1,
                                                          DateTime::local(2025, 1, 1), DateTime::local(2025, 1, 1),
                                                          DateTime::local(2024, 1, 1)),
            QList<DateTime>{});
  EXPECT_EQ(*CalendarItem::shiftExDatesForRecurrenceSplit(QList<DateTime>{DateTime::local(2025, 1, 13)}, FrequencyType::weekly, 1,
                                                          DateTime::local(2025, 1, 8), DateTime::local(2025, 1, 6),
                                                          DateTime::local(2025, 1, 1)),
            QList<DateTime>{DateTime::local(2025, 1, 15)});
}

// An end between local midnight and the series' time of day: the last
// occurrence is the day before, whether the query starts at the series'
// start or later (the fast-forwarded walk), and the month and week views
// ask with different ranges.
TEST(OccurrenceExpansion, DailyUntilBetweenMidnightAndStart) {
  const DateTime start = DateTime::local(2024, 1, 8, 9);
  const auto rule = EventRecurrence(FrequencyType::daily, {.until = DateTime::local(2024, 1, 15, 8)});
  const CalendarEvent event = eventOf({start, QStringLiteral("Asia/Shanghai"), rule});
  const QStringList whole = days(event.generateAllOccurrences(DateTime::local(2024, 2, 1), start));
  EXPECT_EQ(whole.last(), "2024-01-14T09:00");
  EXPECT_EQ(whole.size(), 6);
  for (const DateTime& from : {DateTime::local(2024, 1, 10), DateTime::local(2024, 1, 12, 18), DateTime::local(2024, 1, 14)}) {
    const QStringList part = days(event.generateAllOccurrences(DateTime::local(2024, 1, 21), from));
    ASSERT_FALSE(part.isEmpty());
    EXPECT_EQ(part.last(), "2024-01-14T09:00") << from.toIso8601().toStdString();
  }
}

// A counted daily series asked for a range long after its start: its walk
// steps over the dates before the range by their count. Over zones with
// clock changes, a UTC start, all-day series, intervals, counts that end
// before, inside or after the range, and ranges that start late on a day
// with an occurrence earlier that day, each range answers as the whole walk
// from the start does, less the dates before the range's first day; rules
// that turn dates down (which are walked date by date) too.
TEST(OccurrenceExpansion, CountedDailySeriesAnswerEveryRangeAsTheirWholeWalk) {
  const WorkStateLookup table = [](int y, int m, int d) {
    if (y == 2025 && m == 3 && d >= 8 && d <= 12) return QStringLiteral("休");
    return QString();
  };
  struct Case {
    DateTime start;
    std::optional<QString> zone;
    bool allDay;
  };
  const std::array<Case, 7> cases{{
      {DateTime::local(2025, 2, 27, 9), std::nullopt, false},
      {DateTime::local(2025, 2, 27, 0, 30), QStringLiteral("America/New_York"), false},
      {DateTime::local(2025, 2, 28, 2, 30), QStringLiteral("America/New_York"), false},
      {DateTime::local(2025, 3, 20, 23, 45), QStringLiteral("Europe/Berlin"), false},
      {DateTime::local(2025, 3, 31, 2, 15), QStringLiteral("Australia/Lord_Howe"), false},
      {DateTime::utc(2025, 3, 1, 23, 30), std::nullopt, false},
      {DateTime::local(2025, 3, 2), std::nullopt, true},
  }};
  const std::array<EventRecurrence::Options, 4> rules{{
      {.count = 2},
      {.count = 30},
      {.count = 400},
      {.count = 60, .skipHolidays = true},
  }};
  int compared = 0;
  for (const Case& c : cases) {
    for (EventRecurrence::Options o : rules) {
      for (const int interval : {1, 2, 3}) {
        o.interval = interval;
        const CalendarEvent event = eventOf({c.start, c.zone, EventRecurrence(FrequencyType::daily, o), c.allDay});
        const DateTime far = DateTime::local(2029, 1, 1);
        const QList<DateTime> whole = event.generateOccurrencesSafely(far, c.start, table);
        for (int day = 1; day < 1300; day += 37) {
          for (const int hour : {0, 18}) {
            const DateTime from = c.start.startOfDay().plain().addDays(day).withTime(hour);
            for (const int days : {0, 3, 40}) {
              const DateTime to = from.addDays(days).withTime(23, 59, 59);
              QStringList expected;
              for (const DateTime& d : whole)
                if (d.wallMicros() >= from.startOfDay().wallMicros() && !d.isAfter(to)) expected << d.toIso8601();
              QStringList found;
              for (const DateTime& d : event.generateOccurrencesSafely(to, from, table)) found << d.toIso8601();
              ASSERT_EQ(found.join(u' ').toStdString(), expected.join(u' ').toStdString()) << c.start.toIso8601().toStdString() << " " << c.zone.value_or("-").toStdString()
                                         << " count " << *o.count << " every " << interval << " from "
                                         << from.toIso8601().toStdString() << " to " << to.toIso8601().toStdString();
              compared += expected.isEmpty() ? 0 : 1;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

// A lunar yearly series limited to 3 occurrences stays limited whatever
// range is asked (it used to show again decades later).
TEST(OccurrenceExpansion, LunarCountHoldsForEveryRange) {
  SpecialEventData data(SpecialEventType::birthday);
  data.isLunar = true;
  data.lunarMonth = 8;
  data.lunarDay = 15;
  CalendarEventFields f;
  f.id = QStringLiteral("moon");
  f.title = QStringLiteral("中秋");
  f.start = DateTime::local(1995, 9, 9);  // 八月十五, 1995
  f.end = f.start;
  f.allDay = true;
  f.specialData = data;
  f.recurrence = EventRecurrence(FrequencyType::yearly, {.count = 3});
  const CalendarEvent event(f);
  const QList<DateTime> all = event.generateAllOccurrences(DateTime::local(2040, 1, 1), DateTime::local(1990, 1, 1));
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all.last().year(), 1997);
  for (int y = 1998; y <= 2035; ++y)
    EXPECT_TRUE(event.generateAllOccurrences(DateTime::local(y, 12, 31), DateTime::local(y, 1, 1)).isEmpty()) << y;
  // Each occurrence is found by a query of its own year too.
  for (const DateTime& d : all)
    EXPECT_EQ(event.generateAllOccurrences(DateTime::local(d.year(), 12, 31), DateTime::local(d.year(), 1, 1)).size(), 1);
}

// A rule kept as RRULE text (no field form) expands through libical in
// every query, and year-by-year queries give the same list as one wide one.
TEST(OccurrenceExpansion, KeptRuleTextExpandsTheSameForEveryRange) {
  const auto reading = EventRecurrence::fromIcsRule({.rrule = QStringLiteral("FREQ=MONTHLY;BYDAY=1MO,3MO"),
                                                     .start = DateTime::local(2020, 1, 6, 19),
                                                     .zone = QStringLiteral("America/New_York")});
  ASSERT_TRUE(reading.rule);
  ASSERT_TRUE(reading.rule->expandsIcsRuleText());
  const CalendarEvent event = eventOf({DateTime::local(2020, 1, 6, 19), QStringLiteral("America/New_York"), *reading.rule});
  const QStringList wide = days(event.generateAllOccurrences(DateTime::local(2022, 12, 31, 23), DateTime::local(2020, 1, 1)));
  QStringList yearly;
  for (int y = 2020; y <= 2022; ++y)
    yearly << days(event.generateAllOccurrences(DateTime::local(y, 12, 31, 23), DateTime::local(y, 1, 1)));
  EXPECT_EQ(yearly, wide);
  EXPECT_EQ(wide.size(), 3 * 24 - 1);
  EXPECT_EQ(wide.first(), "2020-01-20T19:00");
}

// How imported rules land: on the fields when they say it exactly, else as
// kept text; unusable ones give no rule and say so.
TEST(OccurrenceExpansion, ImportedRulesMapExactlyOrKeepTheirText) {
  struct Case {
    const char* rrule;
    const char* dtstart;
    bool repeats;
    bool keptText;
    FrequencyType frequency;
    bool problem;
  };
  const Case cases[] = {
      {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "2024-01-02T09:00", true, false, FrequencyType::weekly, false},
      {"FREQ=DAILY;INTERVAL=2;BYDAY=MO", "2024-01-01T09:00", true, true, FrequencyType::daily, false},
      {"FREQ=WEEKLY;BYDAY=MO,WE;WKST=SU", "2024-01-01T09:00", true, false, FrequencyType::weekly, false},
      {"FREQ=MONTHLY;BYDAY=2TU", "2024-01-09T09:00", true, false, FrequencyType::monthly, false},
      {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1", "2024-01-26T09:00", true, false, FrequencyType::monthly, false},
      {"FREQ=MONTHLY;BYDAY=1MO,3MO", "2024-01-01T09:00", true, true, FrequencyType::monthly, false},
      {"FREQ=MONTHLY;BYMONTHDAY=31", "2024-01-31T09:00", true, true, FrequencyType::monthly, false},
      {"FREQ=MONTHLY", "2024-01-31T09:00", true, true, FrequencyType::monthly, false},
      {"FREQ=YEARLY;BYMONTH=5;BYDAY=2SU", "2024-05-12T00:00", true, true, FrequencyType::yearly, false},
      {"FREQ=YEARLY;BYMONTH=3", "2024-03-10T09:00", true, false, FrequencyType::yearly, false},
      {"FREQ=HOURLY;INTERVAL=6", "2024-01-01T09:00", true, true, FrequencyType::daily, false},
      {"", "2024-01-01T09:00", false, false, FrequencyType::daily, true},
      {"FREQ=WEEKLY;BYDAY=MO;BYDAY=TU", "2024-01-01T09:00", false, false, FrequencyType::daily, true},
      {"FREQ=FORTNIGHTLY", "2024-01-01T09:00", false, false, FrequencyType::daily, true},
      {"FREQ=WEEKLY;COUNT=-1;UNTIL=20240301T000000Z", "2024-01-01T09:00", true, false, FrequencyType::weekly, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rrule);
    const auto r = EventRecurrence::fromIcsRule(
        {.rrule = QString::fromLatin1(c.rrule), .start = *DateTime::parseIso8601(QString::fromLatin1(c.dtstart))});
    EXPECT_EQ(r.rule.has_value(), c.repeats);
    EXPECT_EQ(!r.problem.isEmpty(), c.problem) << r.problem.toStdString();
    // What gives no rule and says so is no rule at all: its event does not import.
    EXPECT_EQ(!r.rejection.isEmpty(), !c.repeats && c.problem && *c.rrule) << r.rejection.toStdString();
    if (!r.rule) continue;
    EXPECT_EQ(r.rule->expandsIcsRuleText(), c.keptText);
    EXPECT_EQ(r.rule->frequency(), c.frequency);
    EXPECT_FALSE(r.rule->count().has_value() && *r.rule->count() < 1);
  }
}

// Listed dates alone (RDATE, no RRULE) are a series of exactly those days:
// counted from the start, each range shows its own, dates before the start
// carry nothing, and a lower count or an end cuts the list in order.
TEST(OccurrenceExpansion, ListedDatesAloneAreCountedAndCutInOrder) {
  const QString rdates = QStringLiteral("RDATE;TZID=Europe/Berlin:20240202T180000,20240319T180000,20240402T183000");
  const DateTime start = DateTime::local(2024, 3, 5, 18);
  const auto reading = EventRecurrence::fromIcsRule(
      {.rdateLines = {rdates}, .start = start, .zone = QStringLiteral("Europe/Berlin")});
  ASSERT_TRUE(reading.rule);
  EXPECT_TRUE(reading.problem.isEmpty()) << reading.problem.toStdString();
  const EventRecurrence& rule = *reading.rule;
  EXPECT_TRUE(rule.isDateList());
  EXPECT_EQ(rule.count(), 3);  // the start and two dates; February is before the start
  EXPECT_EQ(rule.keptRdateLines(),
            QStringList{QStringLiteral("RDATE;TZID=Europe/Berlin:20240319T180000,20240402T183000")});

  const CalendarEvent event = eventOf({start, QStringLiteral("Europe/Berlin"), rule});
  const QStringList wide = days(event.generateAllOccurrences(DateTime::local(2030, 1, 1), DateTime::local(2020, 1, 1)));
  EXPECT_EQ(wide, (QStringList{"2024-03-19T18:00", "2024-04-02T18:30"}));
  EXPECT_EQ(days(event.generateAllOccurrences(DateTime::local(2024, 4, 30), DateTime::local(2024, 4, 1))),
            QStringList{"2024-04-02T18:30"});

  struct Case {
    const char* name;
    EventRecurrence::Changes change;
    QStringList occurrences;
    QStringList exported;
  };
  const Case cases[] = {
      {"as imported", {}, wide, rule.keptRdateLines()},
      {"count 2", {.count = 2}, {"2024-03-19T18:00"}, {QStringLiteral("RDATE;TZID=Europe/Berlin:20240319T180000")}},
      {"count 1", {.count = 1}, {}, {}},
      {"until the day before the last", {.until = DateTime::local(2024, 4, 1)}, {"2024-03-19T18:00"},
       {QStringLiteral("RDATE;TZID=Europe/Berlin:20240319T180000")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EventRecurrence changed = rule.copyWith(c.change);
    EXPECT_TRUE(changed.isDateList());
    const CalendarEvent cut = eventOf({start, QStringLiteral("Europe/Berlin"), changed});
    EXPECT_EQ(days(cut.generateAllOccurrences(DateTime::local(2030, 1, 1), DateTime::local(2020, 1, 1))), c.occurrences);
    EXPECT_EQ(cut.currentRdateLines(), c.exported);
  }

  // The rest of the list, from a later start (a split): only its own dates.
  const CalendarEvent rest = eventOf({DateTime::local(2024, 3, 19, 18), QStringLiteral("Europe/Berlin"),
                                      rule.copyWith({.count = 2})});
  EXPECT_EQ(days(rest.generateAllOccurrences(DateTime::local(2030, 1, 1), DateTime::local(2020, 1, 1))),
            QStringList{"2024-04-02T18:30"});

  // Dates that add nothing to the start: a single event.
  EXPECT_FALSE(EventRecurrence::fromIcsRule({.rdateLines = {QStringLiteral("RDATE;TZID=Europe/Berlin:20240305T180000")},
                                             .start = start,
                                             .zone = QStringLiteral("Europe/Berlin")})
                   .rule);
}
