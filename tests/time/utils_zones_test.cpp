#include "time/date_time.h"
#include "support/text.h"
#include "time/time_zone_database.h"
#include "time/utils_zones.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
}  // namespace

TEST(UtilsZones, FixedOffsets) {
  struct Case {
    const char* text;
    std::optional<Duration> offset;
  } cases[] = {
      {"+8", 8h},          {"+08", 8h},           {"+0800", 8h},      {"+08:00", 8h},
      {"utc + 8", 8h},     {"GMT-05:30", -330min}, {"(UTC+08:00)", 8h}, {"UTC", 0h},
      {"gmt", 0h},         {"Z", 0h},             {"\"+05:45\"", 345min}, {"UTC\u221208:00", -8h},
      {"+14:00", 14h},     {"-12", -12h},         {"UTC+14:30", {}},  {"+15", {}},
      {"Etc/GMT+8", {}},   {"(UTC+08:00) Beijing", {}}, {"", {}},     {"   ", {}},
      {"+8:5", {}},        {"+08:60", {}},        {"Asia/Shanghai", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::parseFixedTimezoneOffset(q(c.text)), c.offset) << c.text;
}

TEST(UtilsZones, ResolvesIanaIdsWindowsNamesAndPaths) {
  struct Case {
    const char* text;
    std::optional<QString> id;
  } cases[] = {
      {"Asia/Shanghai", q("Asia/Shanghai")},
      {"  \"Asia/Shanghai\" ", q("Asia/Shanghai")},
      {"China Standard Time", q("Asia/Shanghai")},
      {"china standard time", q("Asia/Shanghai")},
      {"W. Europe Standard Time", q("Europe/Berlin")},
      {"India Standard Time", q("Asia/Calcutta")},
      {"Asia\\Tokyo", q("Asia/Tokyo")},
      {"Foo/Asia/Tokyo", q("Asia/Tokyo")},
      {"/calendar-source/20050126_1/America/New_York", q("America/New_York")},
      {"/calendar-source/20050126_1/Europe/Berlin", q("Europe/Berlin")},
      {"Asia/Calcutta", q("Asia/Calcutta")},
      {"UTC", q("UTC")},
      {"Tokyo", std::nullopt},
      {"asia/shanghai", std::nullopt},
      {"", std::nullopt},
      {"Mars/Base", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::resolveIanaTimezone(q(c.text)), c.id) << c.text;
}

TEST(UtilsZones, EveryWindowsNameNamesADatabaseZone) {
  for (const char* name : {"Romance Standard Time", "FLE Standard Time", "US Eastern Standard Time",
                           "SA Eastern Standard Time", "Greenland Standard Time", "Dateline Standard Time",
                           "Myanmar Standard Time", "Nepal Standard Time", "UTC+12", "UTC-02", "UTC-11"}) {
    const auto id = Utils::resolveIanaTimezone(q(name));
    ASSERT_TRUE(id) << name;
    EXPECT_TRUE(Utils::databaseTimezone(*id)) << name;
  }
}

TEST(UtilsZones, CanonicalIds) {
  struct Case {
    const char* text;
    std::optional<QString> id;
  } cases[] = {
      {"   ", std::nullopt},
      {"\"Asia/Shanghai\"", q("Asia/Shanghai")},
      {"UTC\u221208:00", q("UTC-08:00")},
      {"+14:00", q("UTC+14:00")},
      {"+14:30", q("+14:30")},
      {"GMT+8", q("UTC+08:00")},
      {"Z", q("UTC")},
      {"GMT-09:30", q("UTC-09:30")},
      {"China Standard Time", q("Asia/Shanghai")},
      {" Mars/Base ", q("Mars/Base")},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::canonicalizeTimezoneId(q(c.text)), c.id) << c.text;
}

TEST(UtilsZones, IcsParameterValues) {
  EXPECT_EQ(Utils::icsTimezoneParameterValue(q("Asia/Shanghai")), q("Asia/Shanghai"));
  EXPECT_EQ(Utils::icsTimezoneParameterValue(q("GMT+8")), q("\"UTC+08:00\""));  // the colon needs quotes
  EXPECT_EQ(Utils::icsTimezoneParameterValue(q("My Zone")), q("\"My Zone\""));
  EXPECT_EQ(Utils::icsTimezoneParameterValue(q("My\"Zone")), q("\"My^'Zone\""));
  EXPECT_EQ(Utils::icsTimezoneParameterValue(q("a^b")), q("a^^b"));
  EXPECT_EQ(Utils::icsTimezoneParameterValue(q("a\r\nb")), q("\"a^nb\""));
}

TEST(UtilsZones, ResolvesRules) {
  // A non-zero fixed offset wins over the database's reversed-sign Etc zones.
  const auto gmt8 = Utils::resolveTimezoneLocation(q("GMT+8"), {}, 2024);
  ASSERT_TRUE(gmt8);
  EXPECT_EQ(gmt8->name(), q("UTC+08:00"));
  EXPECT_EQ(gmt8->offsetSecondsAtMicros(0), 8 * 3600);
  EXPECT_EQ(Utils::resolveTimezoneLocation(q("+08:00"), {}, 2024), gmt8);  // made once
  const auto etc = Utils::resolveTimezoneLocation(q("Etc/GMT+8"), {}, 2024);
  ASSERT_TRUE(etc);
  EXPECT_EQ(etc->offsetSecondsAtMicros(0), -8 * 3600);

  const auto utc = Utils::resolveTimezoneLocation(q("UTC"), {}, 2024);
  ASSERT_TRUE(utc);
  EXPECT_EQ(utc->offsetSecondsAtMicros(0), 0);
  EXPECT_EQ(Utils::resolveTimezoneLocation(q("Z"), {}, 2024)->offsetSecondsAtMicros(0), 0);

  EXPECT_EQ(Utils::resolveTimezoneLocation(q(""), q("BEGIN:VTIMEZONE\r\nTZID:X\r\nEND:VTIMEZONE"), 2024), nullptr);
  EXPECT_EQ(Utils::resolveTimezoneLocation(q("Mars/Base"), {}, 2024), nullptr);

  // A broken definition gives way to a zone text that names something, else nothing.
  const QString broken = q("BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nEND:VTIMEZONE\r\n");
  const auto tokyo = Utils::resolveTimezoneLocation(q("Asia/Tokyo"), broken, 2024);
  ASSERT_TRUE(tokyo);
  EXPECT_EQ(tokyo, Utils::databaseTimezone(q("Asia/Tokyo")));
  EXPECT_EQ(Utils::resolveTimezoneLocation(q("Mars/Base"), broken, 2024), nullptr);

  // A good definition wins over the name.
  const QString custom = q(
      "BEGIN:VTIMEZONE\r\nTZID:Custom\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");
  const auto rules = Utils::resolveTimezoneLocation(q("Asia/Tokyo"), custom, 2024);
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->offsetSecondsAtMicros(DateTime::utc(2024, 6, 1).microsecondsSinceEpoch()), 3 * 3600);
}

// Wall clock to UTC across gaps and repeats in zones of every kind.
TEST(UtilsZones, WallClockConversionsAgreeWithTheDatabase) {
  struct Case {
    const char* zone;
    DateTime wall;
    DateTime utc;
  } cases[] = {
      // New York: spring gap and autumn repeat.
      {"America/New_York", DateTime::local(2024, 3, 10, 1, 59), DateTime::utc(2024, 3, 10, 6, 59)},
      {"America/New_York", DateTime::local(2024, 3, 10, 2, 0), DateTime::utc(2024, 3, 10, 7, 0)},
      {"America/New_York", DateTime::local(2024, 3, 10, 2, 30), DateTime::utc(2024, 3, 10, 7, 30)},
      {"America/New_York", DateTime::local(2024, 3, 10, 3, 0), DateTime::utc(2024, 3, 10, 7, 0)},
      {"America/New_York", DateTime::local(2024, 11, 3, 0, 59), DateTime::utc(2024, 11, 3, 4, 59)},
      {"America/New_York", DateTime::local(2024, 11, 3, 1, 30), DateTime::utc(2024, 11, 3, 5, 30)},
      {"America/New_York", DateTime::local(2024, 11, 3, 2, 0), DateTime::utc(2024, 11, 3, 7, 0)},
      // London: gap at 01:00, repeat at 01:00.
      {"Europe/London", DateTime::local(2024, 3, 31, 1, 30), DateTime::utc(2024, 3, 31, 1, 30)},
      {"Europe/London", DateTime::local(2024, 10, 27, 1, 30), DateTime::utc(2024, 10, 27, 0, 30)},
      {"Europe/London", DateTime::local(2024, 7, 1, 12), DateTime::utc(2024, 7, 1, 11)},
      // Lord Howe shifts by 30 minutes: +10:30 / +11.
      {"Australia/Lord_Howe", DateTime::local(2024, 10, 6, 2, 15), DateTime::utc(2024, 10, 5, 15, 45)},
      {"Australia/Lord_Howe", DateTime::local(2024, 10, 6, 2, 30), DateTime::utc(2024, 10, 5, 15, 30)},
      {"Australia/Lord_Howe", DateTime::local(2024, 4, 7, 1, 45), DateTime::utc(2024, 4, 6, 14, 45)},
      {"Australia/Lord_Howe", DateTime::local(2024, 4, 7, 2, 0), DateTime::utc(2024, 4, 6, 15, 30)},
      // Shanghai: no daylight saving now, but it had some in 1986-1991.
      {"Asia/Shanghai", DateTime::local(2024, 1, 1, 8), DateTime::utc(2024, 1, 1)},
      {"Asia/Shanghai", DateTime::local(1988, 4, 17, 2, 30), DateTime::utc(1988, 4, 16, 18, 30)},
      {"Asia/Shanghai", DateTime::local(1988, 7, 1, 12), DateTime::utc(1988, 7, 1, 3)},
      // São Paulo abolished daylight saving in 2019 (its last spring gap was at midnight).
      {"America/Sao_Paulo", DateTime::local(2018, 11, 4, 0, 30), DateTime::utc(2018, 11, 4, 3, 30)},
      {"America/Sao_Paulo", DateTime::local(2019, 2, 16, 23, 30), DateTime::utc(2019, 2, 17, 1, 30)},
      {"America/Sao_Paulo", DateTime::local(2024, 11, 3, 0, 30), DateTime::utc(2024, 11, 3, 3, 30)},
      {"America/Sao_Paulo", DateTime::local(2025, 1, 15, 12), DateTime::utc(2025, 1, 15, 15)},
      // Fixed offsets and Windows names.
      {"UTC+05:30", DateTime::local(2024, 3, 10, 2, 30), DateTime::utc(2024, 3, 9, 21)},
      {"GMT-09:30", DateTime::local(2024, 1, 1), DateTime::utc(2024, 1, 1, 9, 30)},
      {"Eastern Standard Time", DateTime::local(2024, 3, 10, 2, 30), DateTime::utc(2024, 3, 10, 7, 30)},
      {"AUS Eastern Standard Time", DateTime::local(2024, 4, 7, 2, 30), DateTime::utc(2024, 4, 6, 15, 30)},
      {"/calendar-source/1/Europe/Berlin", DateTime::local(2024, 3, 31, 2, 30), DateTime::utc(2024, 3, 31, 1, 30)},
  };
  for (const auto& c : cases) {
    const auto rules = Utils::resolveTimezoneLocation(q(c.zone), {}, c.wall.year());
    ASSERT_TRUE(rules) << c.zone;
    EXPECT_EQ(c.wall.wallClockToUtc(*rules), c.utc) << c.zone << " " << c.wall.toIso8601().toStdString();
  }
}

// Every wall minute of a year maps to an instant whose wall clock is the same
// minute, or (in a gap only) the minute moved forward by the gap.
TEST(UtilsZones, MinuteSweepOfTransitionDays) {
  for (const char* id : {"America/New_York", "Europe/London", "Australia/Lord_Howe", "America/Sao_Paulo",
                         "Asia/Shanghai", "Pacific/Chatham", "America/St_Johns"}) {
    const auto rules = Utils::databaseTimezone(q(id));
    ASSERT_TRUE(rules);
    for (size_t i = 1; i < rules->transitions().size(); ++i) {
      const qint64 at = rules->transitions()[i].atMillis;
      if (at < DateTime::utc(2000).millisecondsSinceEpoch() || at > DateTime::utc(2030).millisecondsSinceEpoch())
        continue;
      const DateTime around = DateTime::fromMillis(at, DateTimeKind::utc).toWallClockIn(*rules);
      const qint64 before = rules->zoneAtMillis(at - 1).offsetSeconds, after = rules->zones()[rules->transitions()[i].zone].offsetSeconds;
      for (int minute = -150; minute <= 150; ++minute) {
        // Wall arithmetic, not instant arithmetic: the device zone has gaps of its own.
        const DateTime wall = DateTime::fromWallMicros(around.wallMicros() + minute * 60'000'000LL);
        const auto utc = wall.wallClockToUtc(*rules);
        ASSERT_TRUE(utc);
        const DateTime back = utc->toWallClockIn(*rules);
        if (back != wall) {
          // Only a gap moves a wall clock, and only forward by its size.
          ASSERT_LT(before, after) << id;
          ASSERT_EQ(back.wallMicros(), wall.wallMicros() + (after - before) * 1'000'000LL)
              << id << " " << wall.toIso8601().toStdString();
        }
        // A repeated wall clock takes the earlier instant.
        const qint64 wallMs = wall.wallMicros() / 1000;
        if (before > after && wallMs >= at + after * 1000 && wallMs < at + before * 1000) {
          ASSERT_LT(utc->millisecondsSinceEpoch(), at) << id << " " << wall.toIso8601().toStdString();
        }
      }
    }
  }
}
