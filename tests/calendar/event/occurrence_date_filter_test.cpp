// The series walks filter dates with OccurrenceDateFilter, which reads the
// rule once per walk; CalendarItem::matchesRecurrenceDateFilter reads it on
// every call. These random series (seeded, so a failure repeats) hold the two
// to the same answers, and each walk to what its floating twin gives.
#include "calendar/event/calendar_event.h"
#include "calendar/event/occurrence_date_filter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// New York's rules under another name, so only the definition can explain them.
const char* const kEasternDefinition =
    "BEGIN:VTIMEZONE\r\nTZID:Custom/Eastern\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

struct Zone {
  const char* text;  // empty: floating
  bool withDefinition = false;
};

// Floating, UTC and fixed offsets, zones with daylight saving in either
// hemisphere, half-hour changes, a zone that dropped a whole day, one that
// abolished daylight saving, a definition, and a name nothing knows (read in
// the device zone).
const Zone kZones[] = {
    {""},
    {"UTC"},
    {"UTC+08:00"},
    {"GMT-5"},
    {"Asia/Shanghai"},
    {"America/New_York"},
    {"Europe/Berlin"},
    {"Europe/London"},
    {"Australia/Lord_Howe"},
    {"Pacific/Apia"},
    {"America/Sao_Paulo"},
    {"Custom/Eastern", true},
    {"Nowhere/Atlantis"},
};

class RandomSeries {
 public:
  explicit RandomSeries(unsigned seed) : _random(seed) {}

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
  bool chance(int percent) { return between(1, 100) <= percent; }

  // A date, often one with a daylight-saving change or a year's turn near it.
  // (One draw a statement where a call takes several: the compiler picks the
  // order of a call's arguments, and the cases must be the same in every build.)
  DateTime day(int fromYear, int toYear) {
    const int year = between(fromYear, toYear);
    switch (between(0, 4)) {
      case 0: return DateTime::local(year, 3, between(6, 31));
      case 1: {
        const int month = between(10, 11);
        return DateTime::local(year, month, between(1, 30));
      }
      case 2: return DateTime::local(year, 12, 31).addDays(between(-2, 2));
      default: {
        const int month = between(1, 12);
        return DateTime::local(year, month, between(1, 28));
      }
    }
  }

  CalendarEvent event() {
    const Zone& zone = kZones[between(0, int(std::size(kZones)) - 1)];
    CalendarEventFields f;
    f.id = QStringLiteral("series");
    f.title = QStringLiteral("t");
    // Clock times in and around the small hours, where the changes fall.
    const int hour = chance(60) ? between(0, 3) : between(0, 23);
    const DateTime date = day(2008, 2026);
    const int minute = 15 * between(0, 3);
    const int second = chance(20) ? between(0, 59) : 0;
    DateTime start = date.withTime(hour, minute, second, chance(10) ? between(0, 999) : 0);
    if (chance(10)) start = start.toUtc();
    f.start = start;
    f.end = start.addHours(1);
    if (*zone.text) f.startTimezone = QString::fromLatin1(zone.text);
    if (zone.withDefinition) f.startTimezoneDefinition = QString::fromLatin1(kEasternDefinition);
    f.allDay = chance(15);
    if (chance(15)) {
      SpecialEventData lunar(SpecialEventType::anniversary);
      lunar.isLunar = true;
      lunar.originYear = start.year();
      lunar.lunarMonth = between(1, 12);
      lunar.lunarDay = between(1, 30);
      f.specialData = lunar;
    }
    f.recurrence = rule();
    return CalendarEvent(f);
  }

 private:
  EventRecurrence rule() {
    EventRecurrence::Options o;
    o.interval = between(1, 3);
    if (chance(20)) o.count = between(2, 40);
    else if (chance(20)) o.until = day(2009, 2028);
    if (chance(15)) o.dateFilter = chance(50) ? RecurrenceDateFilter::legalWorkday : RecurrenceDateFilter::legalHoliday;
    o.skipHolidays = chance(15);
    o.skipAdjustedWorkdays = chance(10);
    const FrequencyType frequency = FrequencyType(between(0, 3));
    if (frequency == FrequencyType::weekly && chance(70)) {
      QList<Weekday> days;
      for (int n = between(1, 3); n > 0; --n) days << Weekday(between(0, 6));
      o.byWeekdays = days;
      o.weekStart = Weekday(between(0, 6));
    }
    if (frequency == FrequencyType::monthly && chance(60)) {
      if (chance(50)) o.monthlyType = MonthlyDay::multiple({between(1, 31), chance(30) ? -1 : between(1, 28)});
      else o.monthlyType = MonthlyWeekday{chance(20) ? -1 : between(1, 4), Weekday(between(0, 6))};
    }
    return EventRecurrence(frequency, o);
  }

  std::mt19937 _random;
};

// Rest days and adjusted working days scattered over the years.
const WorkStateLookup kWorkState = [](int y, int m, int d) {
  const int key = y * 372 + m * 31 + d;
  if (key % 7 == 0) return QStringLiteral("休");
  if (key % 11 == 0) return QStringLiteral("班");
  return QString();
};

}  // namespace

TEST(OccurrenceDateFilter, AgreesWithThePerCallFilter) {
  RandomSeries random(20261216);
  for (int n = 0; n < 400; ++n) {
    const CalendarEvent event = random.event();
    SCOPED_TRACE(event.toJson().dump());
    OccurrenceDateFilter filter(event, kWorkState);
    for (int k = 0; k < 40; ++k) {
      const DateTime day = random.day(2007, 2028);
      const int hour = random.between(0, 23);
      DateTime date = day.withTime(hour, random.between(0, 59));
      if (k == 0) date = *event.start;
      if (random.chance(10)) date = date.toUtc();
      const bool includeSkip = random.chance(50);
      ASSERT_EQ(filter.matches(date, includeSkip), event.matchesRecurrenceDateFilter(date, includeSkip, kWorkState))
          << date.toIso8601().toStdString() << (includeSkip ? " with skips" : "");
    }
  }
}

// A zoned series walks the dates of its floating twin: a clock that the
// zone skips on some night moves forward, it does not take the date away.
TEST(OccurrenceDateFilter, AZonedSeriesWalksTheDatesOfItsFloatingTwin) {
  RandomSeries random(8);
  int checked = 0;
  for (int n = 0; n < 300; ++n) {
    CalendarEvent event = random.event();
    if (!event.start->isLocal()) continue;
    SCOPED_TRACE(event.toJson().dump());
    CalendarEvent floating = event;
    floating.startTimezone.reset();
    floating.startTimezoneDefinition.reset();
    const DateTime from = event.start->addDays(random.between(-30, 400)).startOfDay();
    const DateTime to = from.addDays(random.between(30, 500));
    const QList<DateTime> walked = event.generateOccurrencesSafely(to, from, kWorkState);
    ASSERT_EQ(walked, floating.generateOccurrencesSafely(to, from, kWorkState));
    for (const DateTime& v : walked) ASSERT_TRUE(event.matchesRecurrenceDateFilter(v, true, kWorkState));
    ++checked;
  }
  EXPECT_GT(checked, 100);
}
