#include "engine/engine.h"
#include "support/text.h"
#include "time/time_zone_database.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"

#include <gtest/gtest.h>

// The test main pins the device zone to Asia/Shanghai (UTC+8, no daylight saving).
namespace {

class UtilsWallClock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TimeZoneDatabase::deviceZoneId() != q("Asia/Shanghai")) GTEST_SKIP() << "needs TZ=Asia/Shanghai";
  }
  Engine engine{Engine::Options{}};
};
}  // namespace

TEST_F(UtilsWallClock, ToUtc) {
  EXPECT_EQ(Utils::toUtcWithTimezone(DateTime::local(2024, 3, 10, 2, 30), q("America/New_York")),
            DateTime::utc(2024, 3, 10, 7, 30));
  EXPECT_EQ(Utils::toUtcWithTimezone(DateTime::local(2024, 11, 3, 1, 30), q("America/New_York")),
            DateTime::utc(2024, 11, 3, 5, 30));
  // A UTC value is an instant already; an unknown zone reads in the device zone.
  EXPECT_EQ(Utils::toUtcWithTimezone(DateTime::utc(2024, 1, 1), q("America/New_York")), DateTime::utc(2024, 1, 1));
  EXPECT_EQ(Utils::toUtcWithTimezone(DateTime::local(2024, 1, 1, 8), q("Mars/Base")), DateTime::utc(2024, 1, 1));
  EXPECT_EQ(Utils::toUtcWithTimezone(DateTime::local(2024, 1, 1, 8), QString()), DateTime::utc(2024, 1, 1));
  const ZonedDateTime zoned(DateTime::utc(2024, 1, 1), Utils::databaseTimezone(q("Asia/Tokyo")));
  EXPECT_EQ(Utils::toUtcWithTimezone(zoned, q("America/New_York")), DateTime::utc(2024, 1, 1));
}

TEST_F(UtilsWallClock, ToWallClock) {
  const DateTime utc = DateTime::utc(2024, 1, 1);
  EXPECT_EQ(Utils::toTimezoneWallClock(utc, QString()), DateTime::local(2024, 1, 1));
  EXPECT_EQ(Utils::toTimezoneWallClock(utc, q("Asia/Shanghai")), DateTime::local(2024, 1, 1, 8));
  EXPECT_EQ(Utils::toTimezoneWallClock(utc, q("Mars/Base")), DateTime::local(2024, 1, 1, 8));  // device reading
  EXPECT_EQ(Utils::toTimezoneWallClock(utc, q("GMT-05:30")), DateTime::local(2023, 12, 31, 18, 30));
  EXPECT_EQ(Utils::toTimezoneWallClock(DateTime::local(2024, 5, 1, 9), q("Asia/Tokyo")), DateTime::local(2024, 5, 1, 9));
  EXPECT_EQ(Utils::toEventTimezoneWallClock(utc, q("Asia/Tokyo")), DateTime::local(2024, 1, 1, 9));
  const ZonedDateTime zoned(utc, Utils::databaseTimezone(q("Asia/Tokyo")));
  EXPECT_EQ(Utils::toTimezoneWallClock(zoned, QString()), DateTime::local(2024, 1, 1, 9));
  EXPECT_EQ(Utils::toTimezoneWallClock(zoned, q("Europe/London")), DateTime::local(2024, 1, 1));
}

TEST_F(UtilsWallClock, LocalZoneConversions) {
  // Engine's local zone: the device zone until init says otherwise.
  EXPECT_EQ(Utils::localDisplayToTimezoneWallClock(engine, DateTime::local(2024, 7, 1, 20), q("Europe/London")),
            DateTime::local(2024, 7, 1, 13));
  EXPECT_EQ(Utils::localDisplayToTimezoneWallClock(engine, DateTime::utc(2024, 7, 1, 12), q("Mars/Base")),
            DateTime::local(2024, 7, 1, 20));
  EXPECT_EQ(Utils::toLocalWithTimezone(engine, DateTime::local(2024, 7, 1, 13), q("Europe/London")),
            DateTime::local(2024, 7, 1, 20));
  EXPECT_EQ(Utils::toLocalWithTimezone(engine, DateTime::local(2024, 7, 1, 13), QString()), DateTime::local(2024, 7, 1, 13));
  EXPECT_EQ(Utils::toLocalWithTimezone(engine, DateTime::utc(2024, 7, 1, 13), q("Mars/Base")),
            DateTime::local(2024, 7, 1, 21));

  engine.get<TimeZoneHelper>().setLocalZone(Utils::databaseTimezone(q("America/New_York")));
  EXPECT_EQ(Utils::toLocalWithTimezone(engine, DateTime::local(2024, 7, 1, 13), q("Europe/London")),
            DateTime::local(2024, 7, 1, 8));
  EXPECT_EQ(Utils::localDisplayToTimezoneWallClock(engine, DateTime::local(2024, 3, 10, 2, 30), q("Asia/Tokyo")),
            DateTime::local(2024, 3, 10, 16, 30));  // 02:30 does not exist in New York: 03:30 EDT
}

TEST_F(UtilsWallClock, AllDayDatesAndStoredValues) {
  EXPECT_EQ(Utils::normalizeAllDayDate(DateTime::utc(2024, 5, 31, 20), q("Asia/Shanghai")), DateTime::local(2024, 6, 1));
  EXPECT_EQ(Utils::normalizeAllDayDate(DateTime::utc(2024, 5, 31, 20), QString()), DateTime::local(2024, 6, 1));
  EXPECT_EQ(Utils::normalizeAllDayDate(DateTime::utc(2024, 5, 31, 20), q("America/New_York")), DateTime::local(2024, 5, 31));
  EXPECT_EQ(Utils::normalizeAllDayDate(DateTime::local(2024, 5, 31, 23, 59), q("Asia/Tokyo")), DateTime::local(2024, 5, 31));

  EXPECT_EQ(Utils::parseStoredDateTime(QString(), q("Asia/Tokyo")), std::nullopt);
  EXPECT_EQ(Utils::parseStoredDateTime(q("garbage"), q("Asia/Tokyo")), std::nullopt);
  EXPECT_EQ(Utils::parseStoredDateTime(q("2024-03-01T09:00:00.000"), q("Asia/Tokyo")), DateTime::local(2024, 3, 1, 9));
  EXPECT_EQ(Utils::parseStoredDateTime(q("2024-03-01T00:00:00.000Z"), q("Asia/Tokyo")), DateTime::local(2024, 3, 1, 9));
  EXPECT_EQ(Utils::parseStoredDateTime(q("2024-03-01T20:00:00Z"), q("Asia/Tokyo"), true), DateTime::local(2024, 3, 2));
  EXPECT_EQ(Utils::parseStoredDateTime(Json(nullptr), q("Asia/Tokyo")), std::nullopt);
  EXPECT_EQ(Utils::parseStoredDateTime(Json("2024-03-01T09:00"), QString()), DateTime::local(2024, 3, 1, 9));
  EXPECT_EQ(Utils::parseStoredDateTime(Json(12), QString()), std::nullopt);
  EXPECT_EQ(Utils::parseStoredDateTime(std::optional<DateTime>(DateTime::utc(2024, 1, 1)), q("Asia/Tokyo")),
            DateTime::local(2024, 1, 1, 9));
}

TEST_F(UtilsWallClock, EndDefinitions) {
  EXPECT_EQ(Utils::resolveEndTimezoneDefinition(q("A"), q("endDef"), q("B"), q("startDef")), q("endDef"));
  EXPECT_TRUE(Utils::resolveEndTimezoneDefinition(q("A"), QString(), q("B"), q("startDef")).isNull());
  EXPECT_EQ(Utils::resolveEndTimezoneDefinition(q("B"), QString(), q("B"), q("startDef")), q("startDef"));
  EXPECT_EQ(Utils::resolveEndTimezoneDefinition(QString(), QString(), q("B"), q("startDef")), q("startDef"));
}

TEST_F(UtilsWallClock, MovingRanges) {
  const DateTime start = DateTime::local(2024, 5, 1, 10), end = DateTime::local(2024, 5, 1, 11, 30);
  EXPECT_EQ(Utils::adjustEventTimes(start, end, {.newEnd = DateTime::local(2024, 5, 1, 9)}),
            (Utils::TimeRange{DateTime::local(2024, 5, 1, 7, 30), DateTime::local(2024, 5, 1, 9)}));
  EXPECT_EQ(Utils::adjustEventTimes(start, end, {.newStart = DateTime::local(2024, 5, 1, 14)}),
            (Utils::TimeRange{DateTime::local(2024, 5, 1, 14), DateTime::local(2024, 5, 1, 15, 30)}));
  EXPECT_EQ(Utils::adjustEventTimes(start, end, {.newEnd = DateTime::local(2024, 5, 1, 12)}),
            (Utils::TimeRange{start, DateTime::local(2024, 5, 1, 12)}));
  // The new start wins over a new end.
  EXPECT_EQ(Utils::adjustEventTimes(start, end, {.newStart = DateTime::local(2024, 5, 1, 14), .newEnd = DateTime::local(2024, 5, 1, 9)}),
            (Utils::TimeRange{DateTime::local(2024, 5, 1, 14), DateTime::local(2024, 5, 1, 15, 30)}));

  // Zoned: a New York event 01:00-02:00 moved to start the night of the spring gap keeps one real hour.
  const auto moved = Utils::adjustEventTimes(DateTime::local(2024, 3, 9, 1), DateTime::local(2024, 3, 9, 2),
                                             {.newStart = DateTime::local(2024, 3, 10, 1, 30),
                                              .startTimezone = q("America/New_York")});
  EXPECT_EQ(moved, (Utils::TimeRange{DateTime::local(2024, 3, 10, 1, 30), DateTime::local(2024, 3, 10, 3, 30)}));
  // Start in Tokyo, end in London: the new end is read in London's zone.
  const auto twoZones = Utils::adjustEventTimes(DateTime::local(2024, 1, 10, 9), DateTime::local(2024, 1, 10, 2),
                                                {.newEnd = DateTime::local(2024, 1, 9, 23), .startTimezone = q("Asia/Tokyo"),
                                                 .endTimezone = q("Europe/London")});
  EXPECT_EQ(twoZones, (Utils::TimeRange{DateTime::local(2024, 1, 10, 6), DateTime::local(2024, 1, 9, 23)}));
}

TEST_F(UtilsWallClock, RepairingLoadedEnds) {
  // No zones: the end's time on the start's date, else 24 hours later.
  EXPECT_EQ(Utils::normalizeLoadedRangeEnd(false, DateTime::local(2024, 3, 9, 1), {}, {}, false,
                                           DateTime::local(2024, 3, 9, 23), {}, {}),
            DateTime::local(2024, 3, 10, 1));
  EXPECT_EQ(Utils::normalizeLoadedRangeEnd(false, DateTime::local(2020, 1, 1, 12), {}, {}, false,
                                           DateTime::local(2024, 3, 9, 10), {}, {}),
            DateTime::local(2024, 3, 9, 12));
  EXPECT_EQ(Utils::normalizeLoadedRangeEnd(false, DateTime::local(2024, 3, 9, 12), {}, {}, false,
                                           DateTime::local(2024, 3, 9, 10), {}, {}),
            DateTime::local(2024, 3, 9, 12));
  EXPECT_EQ(Utils::normalizeLoadedRangeEnd(false, std::nullopt, {}, {}, false, DateTime::local(2024, 3, 9, 10), {}, {}),
            std::nullopt);
  EXPECT_EQ(Utils::normalizeLoadedRangeEnd(false, DateTime::local(2024, 1, 1), {}, {}, false, std::nullopt, {}, {}),
            DateTime::local(2024, 1, 1));

  // Zoned: start 23:00 Tokyo (14:00Z), end stored as 00:30 London on an old date.
  EXPECT_EQ(Utils::normalizeLoadedRangeEnd(false, DateTime::local(2020, 1, 1, 0, 30), q("Europe/London"), {}, false,
                                           DateTime::local(2024, 1, 10, 23), q("Asia/Tokyo"), {}),
            DateTime::local(2024, 1, 11, 0, 30));
  EXPECT_EQ(Utils::normalizeLoadedRangeEnd(false, DateTime::local(2020, 1, 1, 20), q("Europe/London"), {}, false,
                                           DateTime::local(2024, 1, 10, 23), q("Asia/Tokyo"), {}),
            DateTime::local(2024, 1, 10, 20));
  // All-day ranges ignore zones.
  EXPECT_EQ(Utils::normalizeLoadedRangeEnd(true, DateTime::local(2024, 1, 9), q("Europe/London"), {}, false,
                                           DateTime::local(2024, 1, 10), q("Asia/Tokyo"), {}),
            DateTime::local(2024, 1, 10));
}

TEST_F(UtilsWallClock, ShiftingAndComparing) {
  const auto shifted = Utils::shiftRangeToDatePreservingDuration(DateTime::local(2024, 1, 1, 22),
                                                                 DateTime::local(2024, 1, 2, 1, 30),
                                                                 DateTime::local(2024, 6, 30, 8));
  EXPECT_EQ(shifted, (Utils::ShiftedRange{DateTime::local(2024, 6, 30, 22), DateTime::local(2024, 7, 1, 1, 30)}));
  EXPECT_EQ(Utils::shiftRangeToDatePreservingDuration(DateTime::local(2024, 1, 1, 22), std::nullopt,
                                                      DateTime::local(2024, 6, 30)),
            (Utils::ShiftedRange{DateTime::local(2024, 6, 30, 22), std::nullopt}));
  EXPECT_EQ(Utils::copyTimeToDate(DateTime::local(2020, 2, 2, 7, 8, 9), DateTime::utc(2024, 2, 29, 23)),
            DateTime::local(2024, 2, 29, 7, 8, 9));
  EXPECT_TRUE(Utils::isSameDateTime(std::nullopt, std::nullopt));
  EXPECT_FALSE(Utils::isSameDateTime(DateTime::local(2024, 1, 1), std::nullopt));
  EXPECT_TRUE(Utils::isSameDateTime(DateTime::local(2024, 1, 1, 9, 0, 0), DateTime::local(2024, 1, 1, 9, 0, 45)));
  EXPECT_FALSE(Utils::isSameDisplayedMinute(DateTime::local(2024, 1, 1, 9), DateTime::local(2024, 1, 1, 9, 1)));
}
