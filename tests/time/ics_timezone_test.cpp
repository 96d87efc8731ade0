#include "time/ics_timezone.h"
#include "support/text.h"
#include "time/time_zone_database.h"
#include "time/utils_zones.h"

#include <QFile>

#include <cstdlib>
#include <set>

#include <libical/ical.h>

#include <gtest/gtest.h>

namespace {

QString fixture(const char* name) {
  QFile f(QStringLiteral(TEST_DATA_DIR "/ics/") + QString::fromLatin1(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return QString::fromUtf8(f.readAll());
}

QString vtimezone(const QString& tzid, const QString& body) {
  return QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:") + tzid + QStringLiteral("\r\n") + body +
         QStringLiteral("END:VTIMEZONE\r\n");
}

const QString kBerlinRules = q(
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n");

qint64 offsetAt(const TimeZoneRules& rules, const DateTime& utc) {
  return rules.offsetSecondsAtMicros(utc.microsecondsSinceEpoch());
}

// libical's reading of a VTIMEZONE block: the offset at a UTC instant.
class IcalZone {
 public:
  explicit IcalZone(const QString& text) {
    icalcomponent* comp = icalparser_parse_string(text.toUtf8().constData());
    if (!comp || icalcomponent_isa(comp) != ICAL_VTIMEZONE_COMPONENT) {
      if (comp) icalcomponent_free(comp);
      return;
    }
    _zone = icaltimezone_new();
    if (!icaltimezone_set_component(_zone, comp)) {
      icalcomponent_free(comp);
      icaltimezone_free(_zone, 1);
      _zone = nullptr;
    }
  }
  ~IcalZone() {
    if (_zone) icaltimezone_free(_zone, 1);
  }
  [[nodiscard]] bool valid() const { return _zone != nullptr; }
  [[nodiscard]] int offsetAt(const DateTime& utc) const {
    icaltimetype tt = icaltime_from_timet_with_zone(utc.millisecondsSinceEpoch() / 1000, 0, icaltimezone_get_utc_timezone());
    int dst = 0;
    return icaltimezone_get_utc_offset_of_utc_time(_zone, &tt, &dst);
  }
  // The offset libical gives a wall clock of the zone (how a client reads DTSTART;TZID=…).
  [[nodiscard]] int offsetAtWall(const DateTime& wall) const {
    icaltimetype tt = icaltime_null_time();
    tt.year = wall.year();
    tt.month = wall.month();
    tt.day = wall.day();
    tt.hour = wall.hour();
    tt.minute = wall.minute();
    tt.second = wall.second();
    int dst = 0;
    return icaltimezone_get_utc_offset(_zone, &tt, &dst);
  }

 private:
  icaltimezone* _zone = nullptr;
};
}  // namespace

TEST(IcsTimezone, TextHelpers) {
  EXPECT_EQ(IcsTimezone::unfold(q("DESCRIPTION:a\r\n b\n\tc\r\nX:y")), q("DESCRIPTION:abc\r\nX:y"));
  const QString text = q("BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:A\r\nBEGIN:STANDARD\r\nX:1\r\nEND:STANDARD\r\n"
                         "END:VTIMEZONE\r\nbegin:standard\nX:2\nEND:STANDARD\nBEGIN:STANDARD\r\nX:3\r\n");
  const QStringList found = IcsTimezone::components(text, q("STANDARD"));
  ASSERT_EQ(found.size(), 2);  // the open one at the end is dropped
  EXPECT_EQ(found[0], q("BEGIN:STANDARD\r\nX:1\r\nEND:STANDARD\r\n"));
  EXPECT_EQ(found[1], q("begin:standard\r\nX:2\r\nEND:STANDARD\r\n"));
  EXPECT_EQ(IcsTimezone::components(text, q("VTIMEZONE")).size(), 1);

  EXPECT_EQ(IcsTimezone::property(q("A:1\r\ntzid;X=y:  Europe/Berlin \r\n"), q("TZID")), q("Europe/Berlin"));
  EXPECT_EQ(IcsTimezone::property(q("XTZID:1\r\n"), q("TZID")), std::nullopt);
  EXPECT_EQ(IcsTimezone::property(q("A.B:1\r\nAxB:2\r\n"), q("A.B")), q("1"));

  EXPECT_EQ(IcsTimezone::timezoneId(q("DTSTART;TZID=\"Europe/Berlin\":20240101T090000"), q("DTSTART")),
            q("Europe/Berlin"));
  EXPECT_EQ(IcsTimezone::timezoneId(q("DTSTART;TZID=Asia/Tokyo;VALUE=DATE-TIME:20240101T090000"), q("DTSTART")),
            q("Asia/Tokyo"));
  EXPECT_EQ(IcsTimezone::timezoneId(q("DTSTART;TZID=\"My^'Zone^^\":20240101T090000"), q("DTSTART")),
            q("My\"Zone^"));
  EXPECT_EQ(IcsTimezone::timezoneId(q("DTSTART:20240101T090000Z  "), q("DTSTART")), q("UTC"));
  EXPECT_EQ(IcsTimezone::timezoneId(q("DTSTART;VALUE=DATE:20240101"), q("DTSTART")), std::nullopt);
  EXPECT_EQ(IcsTimezone::timezoneId(q("DTEND:20240101T090000Z"), q("DTSTART")), std::nullopt);
}

TEST(IcsTimezone, ClocksAndOffsets) {
  EXPECT_EQ(IcsTimezone::parseClock(q("20241231T235960")), DateTime::utc(2024, 12, 31, 23, 59, 59));
  EXPECT_EQ(IcsTimezone::parseClock(q(" 19700329T020000Z ")), DateTime::utc(1970, 3, 29, 2));
  QString error;
  EXPECT_FALSE(IcsTimezone::parseClock(q("20240230T020000"), &error));
  EXPECT_EQ(error, q("Invalid VTIMEZONE date: 20240230T020000"));
  EXPECT_FALSE(IcsTimezone::parseClock(q("20240101T240000"), &error));
  EXPECT_EQ(error, q("Invalid VTIMEZONE date: 20240101T240000"));
  EXPECT_FALSE(IcsTimezone::parseClock(q("2024-01-01T00:00:00"), &error));
  EXPECT_EQ(error, q("Invalid VTIMEZONE clock: 2024-01-01T00:00:00"));

  EXPECT_EQ(IcsTimezone::parseOffset(q("+0800")), 8 * 3600);
  EXPECT_EQ(IcsTimezone::parseOffset(q("-0330")), -(3 * 3600 + 1800));
  EXPECT_EQ(IcsTimezone::parseOffset(q("+005328")), 53 * 60 + 28);
  EXPECT_FALSE(IcsTimezone::parseOffset(q("+2400"), &error));
  EXPECT_EQ(error, q("Invalid UTC-OFFSET: +2400"));
  EXPECT_FALSE(IcsTimezone::parseOffset(q("0800")));
  EXPECT_FALSE(IcsTimezone::parseOffset(q("+0860")));
  EXPECT_FALSE(IcsTimezone::parseOffset(q("+005360")));
  EXPECT_FALSE(IcsTimezone::parseOffset(q("+08001")));
  EXPECT_FALSE(IcsTimezone::parseOffset(q("+08:00")));
  EXPECT_EQ(IcsTimezone::parseOffset(q("-000001")), -1);
  EXPECT_EQ(IcsTimezone::parseOffset(q("+0800\n")), 8 * 3600);  // the pattern's end allows a final newline

  EXPECT_EQ(IcsTimezone::clock(DateTime::utc(812, 3, 4, 5, 6, 7)), q("08120304T050607"));
  EXPECT_EQ(IcsTimezone::offset(8 * 3600), q("+0800"));
  EXPECT_EQ(IcsTimezone::offset(-(3 * 3600 + 1800)), q("-0330"));
  EXPECT_EQ(IcsTimezone::offset(53 * 60 + 28), q("+005328"));
  EXPECT_EQ(IcsTimezone::offset(0), q("+0000"));
}

TEST(IcsTimezone, ReadsRulesForAYear) {
  const QString def = vtimezone(q("Europe/Berlin"), kBerlinRules);
  const auto rules = IcsTimezone::location(def, 2024);
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->name(), q("Europe/Berlin"));
  const auto& t = rules->transitions();
  EXPECT_EQ(t[1].atMillis, DateTime::utc(1970, 3, 29, 1).millisecondsSinceEpoch());
  EXPECT_EQ(t.back().atMillis, DateTime::utc(2025, 10, 26, 1).millisecondsSinceEpoch());  // through the end of 2025
  EXPECT_EQ(IcsTimezone::wallToUtc(DateTime::local(2025, 3, 30, 2, 30), *rules), DateTime::utc(2025, 3, 30, 1, 30));
  EXPECT_EQ(IcsTimezone::location(def, 2024), rules);  // cached

  // Agrees with the database over the years the rules cover.
  const auto berlin = TimeZoneDatabase::instance().find(q("Europe/Berlin"));
  for (int year = 1997; year <= 2025; ++year)
    for (int month = 1; month <= 12; ++month)
      EXPECT_EQ(offsetAt(*rules, DateTime::utc(year, month, 28, 12)), offsetAt(*berlin, DateTime::utc(year, month, 28, 12)));
}

TEST(IcsTimezone, CacheKeepsTheLatestEntries) {
  const QString def = vtimezone(q("Cache/Test"), kBerlinRules);
  const auto first = IcsTimezone::location(def, 2024);
  EXPECT_EQ(IcsTimezone::location(def, 2024), first);
  const auto other = IcsTimezone::location(def, 2030);
  EXPECT_NE(other, first);
  EXPECT_GT(other->transitions().size(), first->transitions().size());
  // Rules built for a year or two later hold an earlier year's too.
  EXPECT_EQ(IcsTimezone::location(def, 2029), other);
  EXPECT_EQ(IcsTimezone::location(def, 2028), other);
  const auto own = IcsTimezone::location(def, 2027);
  EXPECT_NE(own, other);
  EXPECT_EQ(own->transitions().back().atMillis, DateTime::utc(2028, 10, 29, 1).millisecondsSinceEpoch());
  // A full cache's worth of other entries pushes the first one out.
  for (int i = 0; i < IcsTimezone::cacheSize; ++i)
    ASSERT_TRUE(IcsTimezone::location(vtimezone(q("Fill/") + QString::number(i), kBerlinRules), 2024));
  const auto rebuilt = IcsTimezone::location(def, 2024);
  EXPECT_NE(rebuilt, first);
  EXPECT_EQ(*rebuilt, *first);
}

// The cache holds 256 (definition, year) pairs, oldest stored out first;
// a block that does not build takes no place in it.
TEST(IcsTimezone, CacheHoldsTwoHundredFiftySixBuiltPairs) {
  ASSERT_EQ(IcsTimezone::cacheSize, 256);
  const QString first = vtimezone(q("Bound/First"), kBerlinRules);
  const auto rules = IcsTimezone::location(first, 2024);
  ASSERT_TRUE(rules);
  for (int i = 0; i < 255; ++i)
    ASSERT_TRUE(IcsTimezone::location(vtimezone(q("Bound/") + QString::number(i), kBerlinRules), 2024));
  for (int i = 0; i < 3; ++i) {
    QString error;
    EXPECT_FALSE(IcsTimezone::location(vtimezone(q("Bound/Broken") + QString::number(i), {}), 2024, &error));
    EXPECT_EQ(error, q("VTIMEZONE requires observances"));
  }
  EXPECT_EQ(IcsTimezone::location(first, 2024), rules);  // still the 256th entry
  ASSERT_TRUE(IcsTimezone::location(vtimezone(q("Bound/Last"), kBerlinRules), 2024));
  const auto rebuilt = IcsTimezone::location(first, 2024);  // the 257th pair pushed it out
  EXPECT_NE(rebuilt, rules);
  EXPECT_EQ(*rebuilt, *rules);
}

// Observances may repeat yearly, monthly, weekly or daily: the same changes
// written each way read as the same rules.
TEST(IcsTimezone, ReadsMonthlyWeeklyAndDailyObservances) {
  const auto block = [](const char* standardRule, const char* daylightRule) {
    return vtimezone(q("Ways"), q("BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
                                  "TZOFFSETTO:+0100\r\nRRULE:") + QLatin1String(standardRule) +
                                    q("\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
                                      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRRULE:") +
                                    QLatin1String(daylightRule) + q("\r\nEND:DAYLIGHT\r\n"));
  };
  const auto yearly = IcsTimezone::location(vtimezone(q("Ways"), kBerlinRules), 2024);
  ASSERT_TRUE(yearly);
  struct Case {
    const char* standard;
    const char* daylight;
  } cases[] = {
      {"FREQ=MONTHLY;BYMONTH=10;BYDAY=-1SU", "FREQ=MONTHLY;INTERVAL=12;BYDAY=-1SU"},
      {"FREQ=DAILY;BYMONTH=10;BYDAY=SU;BYMONTHDAY=25,26,27,28,29,30,31",
       "FREQ=DAILY;BYMONTH=3;BYDAY=SU;BYMONTHDAY=25,26,27,28,29,30,31;WKST=MO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standard);
    QString error;
    const auto rules = IcsTimezone::location(block(c.standard, c.daylight), 2024, &error);
    ASSERT_TRUE(rules) << error.toStdString();
    EXPECT_EQ(rules->transitions(), yearly->transitions());
    EXPECT_EQ(IcsTimezone::wallToUtc(DateTime::local(2025, 3, 30, 2, 30), *rules), DateTime::utc(2025, 3, 30, 1, 30));
  }
  // Weekly: the Sundays of March 2024, three of them.
  const auto weekly = IcsTimezone::location(
      vtimezone(q("Weekly"), q("BEGIN:DAYLIGHT\r\nDTSTART:20240303T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                               "RRULE:FREQ=WEEKLY;BYMONTH=3;BYDAY=SU;COUNT=3\r\nEND:DAYLIGHT\r\n")),
      2024);
  ASSERT_TRUE(weekly);
  ASSERT_EQ(weekly->transitions().size(), 4u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(weekly->transitions()[size_t(i) + 1].atMillis, DateTime::utc(2024, 3, 3 + 7 * i, 1).millisecondsSinceEpoch());
  // A weekly rule with another week start depends on it: refused.
  QString error;
  EXPECT_FALSE(IcsTimezone::location(block("FREQ=WEEKLY;BYMONTH=10;BYDAY=SU;WKST=SU", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"),
                                     2024, &error));
  EXPECT_EQ(error, q("Unsupported observance week start"));
}

// A component may start 100,000 times, every rule instance taken; one more
// is too many, however the rule is written.
TEST(IcsTimezone, AComponentStartsAtMostOneHundredThousandTimes) {
  // The rules built for 2024 run to 2026-01-01: a daily rule from this day on has 100,000 starts.
  const DateTime::Civil first = DateTime::civilFromDays(DateTime::daysFromCivil(2026, 1, 1) - 100'000);
  const auto daily = [](const DateTime::Civil& from, const char* rule) {
    return vtimezone(q("Every/Day"),
                     QStringLiteral("BEGIN:STANDARD\r\nDTSTART:%1T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0000\r\n"
                                    "RRULE:%2\r\nEND:STANDARD\r\n")
                         .arg(IcsTimezone::clock(DateTime::utc(int(from.year), from.month, from.day)).left(8),
                              QLatin1String(rule)));
  };
  const DateTime::Civil dayBefore = DateTime::civilFromDays(DateTime::daysFromCivil(first.year, first.month, first.day) - 1);
  for (const char* rule : {"FREQ=DAILY", "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=MO,TU,WE,TH,FR,SA,SU"}) {
    SCOPED_TRACE(rule);
    QString error;
    const auto rules = IcsTimezone::location(daily(first, rule), 2024, &error);
    ASSERT_TRUE(rules) << error.toStdString();
    EXPECT_EQ(rules->transitions().size(), 1u + 100'000u);
    EXPECT_EQ(rules->transitions().back().atMillis, DateTime::utc(2025, 12, 31).millisecondsSinceEpoch());
    EXPECT_FALSE(IcsTimezone::location(daily(dayBefore, rule), 2024, &error));
    EXPECT_EQ(error, q("Excessive VTIMEZONE transitions"));
  }
}

TEST(IcsTimezone, FormatErrors) {
  struct Case {
    QString definition;
    const char* error;
  } cases[] = {
      {q("BEGIN:VTIMEZONE\r\nBEGIN:STANDARD\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"), "VTIMEZONE requires TZID"},
      {q("BEGIN:VTIMEZONE\r\nTZID:\r\nEND:VTIMEZONE\r\n"), "VTIMEZONE requires TZID"},
      {vtimezone(q("X"), {}), "VTIMEZONE requires observances"},
      {vtimezone(q("X"), q("BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                           "RRULE:FREQ=WEEKLY;WKST=SU\r\nEND:DAYLIGHT\r\n")),
       "Unsupported observance week start"},
      {vtimezone(q("X"), q("BEGIN:STANDARD\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\n")),
       "Invalid VTIMEZONE clock: "},
      {vtimezone(q("X"), q("BEGIN:STANDARD\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+2400\r\n"
                           "END:STANDARD\r\n")),
       "Invalid UTC-OFFSET: +2400"},
      {vtimezone(q("X"), q("BEGIN:STANDARD\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                           "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTH=4\r\nEND:STANDARD\r\n")),
       "Unsupported VTIMEZONE rule: MALFORMEDDATA"},
      {vtimezone(q("X"), q("BEGIN:STANDARD\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                           "RDATE:19710101T000000,1972\r\nEND:STANDARD\r\n")),
       "Invalid VTIMEZONE clock: 1972"},
      {vtimezone(q("X"), q("BEGIN:STANDARD\r\nDTSTART:19000101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                           "RRULE:FREQ=HOURLY\r\nEND:STANDARD\r\n")),
       "Unsupported VTIMEZONE rule: observances repeat at most daily"},
      // Finer rules under filters spin inside libical before a match: refused too.
      {vtimezone(q("X"), q("BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                           "RRULE:FREQ=MINUTELY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n")),
       "Unsupported VTIMEZONE rule: observances repeat at most daily"},
  };
  for (const auto& c : cases) {
    // Twice: a definition that did not build is read again and says why again.
    for (int round = 0; round < 2; ++round) {
      QString error;
      EXPECT_FALSE(IcsTimezone::location(c.definition, 2024, &error)) << c.error;
      EXPECT_TRUE(error.startsWith(q(c.error))) << error.toStdString() << " / " << c.error;
    }
  }
}

TEST(IcsTimezone, WeekStartAndUntil) {
  // A yearly rule does not depend on its week start: it is dropped and the rule used.
  const QString yearly = vtimezone(
      q("X"), q("BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;WKST=SU\r\nEND:DAYLIGHT\r\n"));
  const auto rules = IcsTimezone::location(yearly, 2024);
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->transitions().back().atMillis, DateTime::utc(2025, 3, 30, 1).millisecondsSinceEpoch());

  // UNTIL is UTC: 01:00Z is 03:00 in the observance's +02:00, so 2007-10-28 03:00 is the last.
  const QString until = vtimezone(
      q("X"), q("BEGIN:STANDARD\r\nDTSTART:20001029T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20071028T010000Z\r\nEND:STANDARD\r\n"));
  const auto limited = IcsTimezone::location(until, 2024);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->transitions().size(), 1u + 8u);  // 2000 … 2007
  EXPECT_EQ(limited->transitions().back().atMillis, DateTime::utc(2007, 10, 28, 1).millisecondsSinceEpoch());
}

// Blocks as calendar services write them.
TEST(IcsTimezone, ReadsBlocksOfCommonExporters) {
  const auto google = IcsTimezone::location(fixture("google_new_york.ics"), 2024);
  ASSERT_TRUE(google);
  EXPECT_EQ(IcsTimezone::wallToUtc(DateTime::local(2024, 3, 10, 2, 30), *google), DateTime::utc(2024, 3, 10, 7, 30));
  EXPECT_EQ(IcsTimezone::wallToUtc(DateTime::local(2024, 11, 3, 1, 30), *google), DateTime::utc(2024, 11, 3, 5, 30));
  EXPECT_EQ(google->zoneAtMicros(DateTime::utc(2024, 7, 1).microsecondsSinceEpoch()).abbreviation, q("EDT"));

  // Outlook: Windows name as TZID, rules from 1601.
  const QString outlook = fixture("outlook_w_europe.ics");
  const auto windows = IcsTimezone::location(outlook, 2024);
  ASSERT_TRUE(windows);
  EXPECT_EQ(offsetAt(*windows, DateTime::utc(2024, 7, 1)), 7200);
  EXPECT_EQ(offsetAt(*windows, DateTime::utc(2024, 12, 1)), 3600);
  EXPECT_EQ(IcsTimezone::wallToUtc(DateTime::local(2024, 10, 27, 2, 30), *windows), DateTime::utc(2024, 10, 27, 0, 30));
  const auto viaName = Utils::resolveTimezoneLocation(q("W. Europe Standard Time"), outlook, 2024);
  EXPECT_EQ(viaName, windows);

  // Apple: a 30-minute shift, and a zone whose daylight saving ended.
  const auto lordHowe = IcsTimezone::location(fixture("apple_lord_howe.ics"), 2024);
  ASSERT_TRUE(lordHowe);
  EXPECT_EQ(offsetAt(*lordHowe, DateTime::utc(2024, 1, 1)), 11 * 3600);
  EXPECT_EQ(offsetAt(*lordHowe, DateTime::utc(2024, 7, 1)), 10 * 3600 + 1800);
  EXPECT_EQ(IcsTimezone::wallToUtc(DateTime::local(2024, 10, 6, 2, 15), *lordHowe), DateTime::utc(2024, 10, 5, 15, 45));

  const auto saoPaulo = IcsTimezone::location(fixture("apple_sao_paulo.ics"), 2025);
  ASSERT_TRUE(saoPaulo);
  EXPECT_EQ(offsetAt(*saoPaulo, DateTime::utc(2019, 1, 15)), -2 * 3600);
  EXPECT_EQ(offsetAt(*saoPaulo, DateTime::utc(2019, 3, 1)), -3 * 3600);
  EXPECT_EQ(offsetAt(*saoPaulo, DateTime::utc(2025, 1, 15)), -3 * 3600);
  EXPECT_EQ(saoPaulo->recurringThroughYear(), 0);
}

TEST(IcsTimezone, WritesFixedZonesAsOneBlock) {
  const TimeZoneRules fixed = TimeZoneRules::fixed(q("UTC+05:30"), 5 * 3600 + 1800);
  EXPECT_EQ(IcsTimezone::exportLocation(q("UTC+05:30"), fixed, 0),
            q("BEGIN:VTIMEZONE\r\nTZID:UTC+05:30\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
              "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"));
}

TEST(IcsTimezone, WritesARuleOnlyWhileTheZoneFollowsIt) {
  // Last Sunday of March and October through 2030, recurring.
  std::vector<TimeZoneRules::Transition> transitions;
  for (int year = 2020; year <= 2030; ++year) {
    const DateTime march = DateTime::utc(year, 3, 31).addDays(-(DateTime::utc(year, 3, 31).weekday() % 7));
    const DateTime october = DateTime::utc(year, 10, 31).addDays(-(DateTime::utc(year, 10, 31).weekday() % 7));
    transitions.push_back({march.addHours(1).millisecondsSinceEpoch(), 1});
    transitions.push_back({october.addHours(1).millisecondsSinceEpoch(), 0});
  }
  const std::vector<TimeZoneOffset> zones{{3600, false, q("CET")}, {7200, true, q("CEST")}};
  const TimeZoneRules recurring(q("Test/Zone"), transitions, zones, 2030);
  // The rule from its first change, not its dates listed one by one.
  const QString text = IcsTimezone::exportLocation(q("Test/Zone"), recurring, 0);
  EXPECT_TRUE(text.contains(q("BEGIN:DAYLIGHT\r\nDTSTART:20200329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                              "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n")));
  EXPECT_TRUE(text.contains(q("BEGIN:STANDARD\r\nDTSTART:20201025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                              "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n")));
  EXPECT_FALSE(text.contains(q("RDATE")));
  // From a moment on: the rule from the change in force then (and from its
  // last change for a moment after the data).
  const QString since2027 =
      IcsTimezone::exportLocation(q("Test/Zone"), recurring, 0, DateTime::utc(2027, 1, 5).microsecondsSinceEpoch());
  EXPECT_TRUE(since2027.contains(q("DTSTART:20261025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:")));
  EXPECT_TRUE(since2027.contains(q("DTSTART:20270328T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRRULE:")));
  const QString since2040 =
      IcsTimezone::exportLocation(q("Test/Zone"), recurring, 0, DateTime::utc(2040, 6, 1).microsecondsSinceEpoch());
  EXPECT_TRUE(since2040.contains(q("DTSTART:20300331T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRRULE:")));
  EXPECT_TRUE(since2040.contains(q("DTSTART:20301027T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:")));

  // The same history in a zone that stopped after 2030 gets no open-ended rule.
  const TimeZoneRules stopped(q("Test/Zone"), transitions, zones, 0);
  EXPECT_FALSE(IcsTimezone::exportLocation(q("Test/Zone"), stopped, 0).contains(q("RRULE")));
}

TEST(IcsTimezone, ZonesThatEndedDaylightSavingGetNoOpenRule) {
  for (const char* id : {"America/Mexico_City", "Asia/Amman", "America/Sao_Paulo", "Asia/Shanghai"}) {
    const auto rules = TimeZoneDatabase::instance().find(q(id));
    ASSERT_TRUE(rules) << id;
    const QString text = IcsTimezone::exportLocation(q(id), *rules, 0);
    EXPECT_FALSE(text.contains(q("RRULE"))) << id;
    const auto back = IcsTimezone::location(text, 2030);
    ASSERT_TRUE(back) << id;
    for (int month = 1; month <= 12; ++month)
      EXPECT_EQ(offsetAt(*back, DateTime::utc(2030, month, 15)), offsetAt(*rules, DateTime::utc(2030, month, 15))) << id;
  }
  const auto ny = TimeZoneDatabase::instance().find(q("America/New_York"));
  EXPECT_TRUE(IcsTimezone::exportLocation(q("America/New_York"), *ny, 0).contains(q("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU")));
}

// Every zone: what we write reads back, by us and by libical, with the database's offsets.
TEST(IcsTimezone, EveryZoneRoundTripsThroughWriterAndReaders) {
  const auto& db = TimeZoneDatabase::instance();
  int checked = 0;
  for (const QString& id : db.ids()) {
    const auto rules = db.find(id);
    ASSERT_TRUE(rules) << id.toStdString();
    // The whole history, and the block an event of 2015 on is sent with.
    const qint64 since = DateTime::utc(2015, 1, 1).microsecondsSinceEpoch();
    for (const std::optional<qint64> from : {std::optional<qint64>(), std::optional<qint64>(since)}) {
      const QString text = IcsTimezone::exportLocation(id, *rules, 0, from);
      const IcalZone ical(text);
      ASSERT_TRUE(ical.valid()) << id.toStdString();
      for (int year : {2000, 2003, 2007, 2011, 2015, 2019, 2022, 2023, 2026, 2027, 2030, 2034, 2037}) {
        if (from && year < 2015) continue;
        QString error;
        const auto back = IcsTimezone::location(text, year, &error);
        ASSERT_TRUE(back) << id.toStdString() << " " << error.toStdString();
        for (int month : {1, 4, 7, 10}) {
          const DateTime at = DateTime::utc(year, month, 1 + (year % 27), 12);
          const qint64 expected = offsetAt(*rules, at);
          const std::string where = id.toStdString() + " " + at.toIso8601().toStdString() + (from ? " since 2015" : "");
          ASSERT_EQ(offsetAt(*back, at), expected) << where;
          ASSERT_EQ(ical.offsetAt(at), expected) << "libical " << where;
          const DateTime wall = DateTime::fromMicros(at.microsecondsSinceEpoch() + expected * 1'000'000, DateTimeKind::utc);
          ASSERT_EQ(ical.offsetAtWall(wall), expected) << "libical, wall clock " << where;
        }
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 550);
}

namespace {

// Offset changes of a zone reading as (instant in ms, offset after) in [from, to).
using OffsetChanges = std::vector<std::pair<qint64, qint64>>;

OffsetChanges ourChanges(const TimeZoneRules& rules, const DateTime& from, const DateTime& to) {
  OffsetChanges out;
  const auto& transitions = rules.transitions();
  for (size_t i = 1; i < transitions.size(); ++i) {
    const qint64 at = transitions[i].atMillis;
    const qint64 after = rules.zones()[transitions[i].zone].offsetSeconds;
    if (at < from.millisecondsSinceEpoch() || at >= to.millisecondsSinceEpoch()) continue;
    if (rules.zoneAtMillis(at - 1).offsetSeconds != after) out.emplace_back(at, after);
  }
  return out;
}

// libical's: a daily walk, each change narrowed to its second.
OffsetChanges libicalChanges(const IcalZone& zone, const DateTime& from, const DateTime& to) {
  OffsetChanges out;
  const auto at = [](qint64 seconds) { return DateTime::fromMicros(seconds * 1'000'000, DateTimeKind::utc); };
  qint64 previous = from.millisecondsSinceEpoch() / 1000;
  qint64 previousOffset = zone.offsetAt(at(previous));
  for (qint64 t = previous + 86'400; t <= to.millisecondsSinceEpoch() / 1000; t += 86'400) {
    const qint64 offset = zone.offsetAt(at(t));
    if (offset != previousOffset) {
      qint64 low = previous, high = t;  // offset(low) = previousOffset, offset(high) differs
      while (high - low > 1) {
        const qint64 mid = low + (high - low) / 2;
        (zone.offsetAt(at(mid)) == previousOffset ? low : high) = mid;
      }
      out.emplace_back(high * 1000, zone.offsetAt(at(high)));
      previousOffset = offset;
    }
    previous = t;
  }
  return out;
}

}  // namespace

// Zone blocks as Outlook (Windows names, rules from 1601), Google and
// Thunderbird (from 1970), and Apple (an old rule ended by UNTIL beside a
// new one) write them change at the instants libical reads in them.
TEST(IcsTimezone, PeerBlocksChangeWhenLibicalSays) {
  const DateTime from = DateTime::utc(1990, 1, 1), to = DateTime::utc(2036, 1, 1);
  for (const char* name : {"outlook_w_europe.ics", "outlook_eastern.ics", "outlook_aus_eastern.ics",
                           "outlook_pacific_sa.ics", "google_new_york.ics", "thunderbird_berlin.ics",
                           "thunderbird_jerusalem.ics", "apple_los_angeles.ics", "apple_lord_howe.ics",
                           "apple_sao_paulo.ics"}) {
    SCOPED_TRACE(name);
    const QString text = fixture(name);
    const IcalZone ical(text);
    ASSERT_TRUE(ical.valid());
    const auto rules = IcsTimezone::location(text, 2035);
    ASSERT_TRUE(rules);
    const OffsetChanges ours = ourChanges(*rules, from, to);
    EXPECT_GT(ours.size(), 10u);
    EXPECT_EQ(ours, libicalChanges(ical, from, to));
  }
}

// Yearly observance rules give libical's iterator's instances, from their
// start through the rules' last year: a sweep over months and numbered
// weekdays, then the other shapes (days of the month, intervals, counts,
// ends, week starts, and parts libical alone expands).
TEST(IcsTimezone, ObservanceRulesExpandAsLibicalDoes) {
  QStringList rules;
  for (int month = 1; month <= 12; ++month)
    for (const char* day : {"1SU", "2SU", "-1SU", "5SA", "-5FR", "+4TH", "MO", "-2WE,1SA"})
      rules << QStringLiteral("FREQ=YEARLY;BYMONTH=%1;BYDAY=%2").arg(month).arg(QLatin1String(day));
  rules << q("FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU") << q("FREQ=YEARLY;INTERVAL=2;BYMONTH=4;BYDAY=1SU")
        << q("FREQ=YEARLY;BYDAY=FR;BYMONTHDAY=23,24,25,26,27,28,29;BYMONTH=3") << q("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29")
        << q("FREQ=YEARLY;BYMONTH=2,4;BYMONTHDAY=29,30,31") << q("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-29")
        << q("FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=-1,-2,-3,-4,-5,-6,-7;BYDAY=SU") << q("FREQ=YEARLY;BYMONTH=9;BYMONTHDAY=22")
        << q("FREQ=YEARLY;BYMONTH=2;BYDAY=SU;BYMONTHDAY=29") << q("FREQ=YEARLY;BYMONTH=4")
        << q("FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;COUNT=5") << q("FREQ=YEARLY;BYMONTH=2;BYDAY=5SU;COUNT=3")
        << q("FREQ=YEARLY;INTERVAL=3;BYMONTH=11;BYDAY=1SU;COUNT=4") << q("FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=19961027T010000Z")
        << q("FREQ=YEARLY;BYMONTH=3;BYDAY=2SU;UNTIL=20070311T020000Z") << q("FREQ=YEARLY;BYMONTH=3;BYDAY=2SU;WKST=MO")
        << q("FREQ=YEARLY;BYMONTH=10;BYDAY=SU,-1SU") << q("FREQ=YEARLY;BYMONTH=02;BYDAY=+1MO")
        << q("FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14")
        << q("FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=-1") << q("FREQ=YEARLY;BYYEARDAY=100")
        << q("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30") << q("FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;")
        // Monthly, weekly and daily rules, with the same filters and without.
        << q("FREQ=MONTHLY;BYMONTH=3;BYDAY=-1SU") << q("FREQ=MONTHLY;INTERVAL=12;BYDAY=2SU")
        << q("FREQ=MONTHLY;INTERVAL=5;BYDAY=1SU,-1SA;COUNT=40") << q("FREQ=MONTHLY;BYMONTHDAY=31;BYMONTH=1,2,3,4")
        << q("FREQ=MONTHLY;BYMONTHDAY=-1;UNTIL=19900101T000000Z") << q("FREQ=MONTHLY;INTERVAL=7")
        << q("FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=SU") << q("FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30")
        << q("FREQ=MONTHLY;BYDAY=SU;BYSETPOS=-1;INTERVAL=6") << q("FREQ=WEEKLY;INTERVAL=52;BYMONTH=3;BYDAY=SU")
        << q("FREQ=WEEKLY;BYMONTH=10;BYDAY=SU;COUNT=30") << q("FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,FR;BYMONTH=6,7")
        << q("FREQ=WEEKLY;INTERVAL=200;UNTIL=20150101T000000Z") << q("FREQ=WEEKLY;BYDAY=SU,SA;BYMONTH=3;WKST=MO")
        << q("FREQ=DAILY;INTERVAL=365") << q("FREQ=DAILY;INTERVAL=400;BYMONTH=1,2,3,4,5,6")
        << q("FREQ=DAILY;BYMONTH=10;BYMONTHDAY=-1,-2,-3,-4,-5,-6,-7;BYDAY=SU") << q("FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29")
        << q("FREQ=DAILY;BYMONTH=4;BYMONTHDAY=31") << q("FREQ=DAILY;INTERVAL=10;BYDAY=SU;BYMONTH=3;COUNT=25")
        << q("FREQ=DAILY;INTERVAL=3;BYMONTHDAY=1;UNTIL=20000101T000000Z");
  const DateTime limit = DateTime::utc(2037, 1, 1);
  int expanded = 0;
  for (const QString& rule : rules) {
    for (const char* start : {"19700308T020000", "19700329T010000", "19871031T030000", "16010101T020000"}) {
      SCOPED_TRACE(QString(rule + u' ' + QLatin1String(start)).toStdString());
      const QString definition =
          vtimezone(q("Sweep"), q("BEGIN:DAYLIGHT\r\nDTSTART:") + QLatin1String(start) +
                                    q("\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nRRULE:") + rule +
                                    q("\r\nEND:DAYLIGHT\r\n"));
      const auto dtstart = IcsTimezone::parseClock(QLatin1String(start));
      // What libical's iterator gives from the start, beside the start itself.
      std::set<qint64> expected{dtstart->millisecondsSinceEpoch()};
      bool libicalReads = true;
      {
        icalrecurrencetype recur = icalrecurrencetype_from_string(rule.toUtf8().constData());
        icaltimetype t = icaltime_from_string(start);
        t.zone = icaltimezone_get_utc_timezone();
        icalrecur_iterator* it = recur.freq == ICAL_NO_RECURRENCE ? nullptr : icalrecur_iterator_new(recur, t);
        libicalReads = it != nullptr;
        icalerror_clear_errno();
        for (icaltimetype next = it ? icalrecur_iterator_next(it) : icaltime_null_time(); !icaltime_is_null_time(next);
             next = icalrecur_iterator_next(it)) {
          const DateTime value = DateTime::utc(next.year, next.month, next.day, next.hour, next.minute, next.second);
          if (!value.isBefore(limit)) break;
          expected.insert(value.millisecondsSinceEpoch());
        }
        if (it) icalrecur_iterator_free(it);
        std::free(recur.rscale);
      }
      const auto built = IcsTimezone::location(definition, 2035);
      ASSERT_EQ(bool(built), libicalReads);
      if (!built) continue;
      std::set<qint64> got;
      for (size_t i = 1; i < built->transitions().size(); ++i) got.insert(built->transitions()[i].atMillis);
      EXPECT_EQ(got, expected);
      expanded += got.size() > 3;
    }
  }
  EXPECT_GT(expanded, 300);
}

namespace {

// A block of `n` STANDARD components, each with its own yearly rule, as a
// file built to be slow holds them.
QString zoneOfManyObservances(int n) {
  QString body;
  for (int i = 0; i < n; ++i)
    body += QStringLiteral("BEGIN:STANDARD\r\nDTSTART:%1%2T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                           "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n")
                .arg(1970 + i % 50)
                .arg(QStringLiteral("1025"));
  return vtimezone(QStringLiteral("Custom/Many"), body);
}

}  // namespace

// A block holds at most so many observances and changes: past either bound
// it is refused at once, naming its zone; up to them it reads.
TEST(IcsTimezone, ABlockBeyondTheBoundsOfARealZoneIsRefusedNamingIt) {
  const QString weekly = QStringLiteral("FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=SU");
  struct Case {
    QString definition;
    const char* error;  // none: it reads
  } cases[] = {
      {zoneOfManyObservances(IcsTimezone::maxObservances), nullptr},
      {zoneOfManyObservances(IcsTimezone::maxObservances + 1), "VTIMEZONE Custom/Many holds 2001 observances, more than 2000"},
      {zoneOfManyObservances(50'000), "VTIMEZONE Custom/Many holds 50000 observances, more than 2000"},
  };
  // Each rule within the bound of one rule, together past the zone's.
  QString many;
  for (int i = 0; i < 5; ++i)
    many += QStringLiteral("BEGIN:STANDARD\r\nDTSTART:1601%1T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                           "RRULE:%2\r\nEND:STANDARD\r\n")
                .arg(QStringLiteral("01%1").arg(i + 1, 2, 10, QLatin1Char('0')), weekly);
  const QString changesTooOften = vtimezone(QStringLiteral("Custom/Often"), many);
  for (const auto& c : cases) {
    QString error;
    const TimeZoneRulesPtr rules = IcsTimezone::location(c.definition, 2026, &error);
    if (!c.error) {
      EXPECT_TRUE(rules) << error.toStdString();
      continue;
    }
    EXPECT_FALSE(rules);
    EXPECT_EQ(error, q(c.error));
  }
  QString error;
  EXPECT_FALSE(IcsTimezone::location(changesTooOften, 2026, &error));
  EXPECT_EQ(error, QStringLiteral("VTIMEZONE Custom/Often changes more than 100000 times"));
}
