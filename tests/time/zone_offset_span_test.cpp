// ZoneOffsetSpan answers exactly as the zone rules it keeps a span of, in
// any order of values: around every transition of zones with daylight
// saving (gaps and repeated hours, of an hour and of half an hour), a day
// skipped, offsets far apart, and rules made by hand whose spans are shorter
// than their offsets.

#include "time/time_zone_database.h"
#include "time/utils_zones.h"
#include "time/zone_offset_span.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kMinute = 60'000'000;
constexpr qint64 kHour = 60 * kMinute;

// Instants and wall clocks near each transition of the rules from 1970 to
// 2027: every ten minutes for a day and more on either side, and the
// microseconds next to the transition and to the transition read with each
// offset of the zone.
std::vector<qint64> valuesNearTransitions(const TimeZoneRules& rules) {
  const qint64 from = DateTime::utc(1970, 1, 1).microsecondsSinceEpoch();
  const qint64 until = DateTime::utc(2028, 1, 1).microsecondsSinceEpoch();
  std::vector<qint64> values;
  for (const TimeZoneRules::Transition& t : rules.transitions()) {
    if (t.atMillis == TimeZoneRules::earliestMillis) continue;
    const qint64 at = t.atMillis * 1000;
    if (at < from || at >= until) continue;
    for (qint64 v = at - 26 * kHour; v <= at + 26 * kHour; v += 10 * kMinute) values.push_back(v);
    for (const TimeZoneOffset& zone : rules.zones())
      for (const qint64 near : {at, at + zone.offsetSeconds * 1'000'000})
        for (const qint64 step : {-1, 0, 1}) values.push_back(near + step);
  }
  return values;
}

void expectSameAnswers(const TimeZoneRules& rules, std::vector<qint64> values, const char* order) {
  ZoneOffsetSpan span(rules);
  for (const qint64 v : values) {
    ASSERT_EQ(span.wallMicrosAt(v), rules.wallMicrosAt(v)) << rules.name().toStdString() << " " << order << " instant " << v;
    ASSERT_EQ(span.utcMicrosOfWall(v), rules.utcMicrosOfWall(v)) << rules.name().toStdString() << " " << order << " wall " << v;
  }
}

void expectSameAnswersInAnyOrder(const TimeZoneRules& rules) {
  std::vector<qint64> values = valuesNearTransitions(rules);
  ASSERT_GT(values.size(), 100u) << rules.name().toStdString();
  std::sort(values.begin(), values.end());
  expectSameAnswers(rules, values, "ascending");
  std::reverse(values.begin(), values.end());
  expectSameAnswers(rules, values, "descending");
  QRandomGenerator rng(20261231);
  std::shuffle(values.begin(), values.end(), rng);
  expectSameAnswers(rules, values, "shuffled");
}

TEST(ZoneOffsetSpan, AnswersAsTheZoneAroundEveryTransition) {
  for (const char* id : {"America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "Pacific/Apia",
                         "Pacific/Kiritimati", "America/St_Johns", "Europe/Dublin", "Asia/Shanghai", "UTC"}) {
    const TimeZoneRulesPtr rules = Utils::databaseTimezone(QString::fromLatin1(id));
    ASSERT_TRUE(rules) << id;
    if (rules->hasSingleOffset()) {
      // No transition to be near: any instants and wall clocks.
      ZoneOffsetSpan span(*rules);
      for (qint64 v = DateTime::utc(2024, 1, 1).microsecondsSinceEpoch(); v < DateTime::utc(2024, 1, 3).microsecondsSinceEpoch();
           v += 7 * kMinute + 13) {
        ASSERT_EQ(span.wallMicrosAt(v), rules->wallMicrosAt(v)) << id;
        ASSERT_EQ(span.utcMicrosOfWall(v), rules->utcMicrosOfWall(v)) << id;
      }
      continue;
    }
    expectSameAnswersInAnyOrder(*rules);
  }
}

TEST(ZoneOffsetSpan, AnswersAsRulesWhoseSpansAreShorterThanTheirOffsets) {
  const qint64 t = DateTime::utc(2025, 3, 1).millisecondsSinceEpoch();
  constexpr qint64 hourMillis = 3'600'000;
  // Ten hours ahead for two hours, then back; a gap of half a day after
  // ninety minutes; a fall of eleven hours; an offset that holds to the end.
  const TimeZoneRules rules(QStringLiteral("Made/Short"),
                            {{TimeZoneRules::earliestMillis, 0},
                             {t, 1},
                             {t + 2 * hourMillis, 0},
                             {t + 3 * hourMillis + hourMillis / 2, 2},
                             {t + 30 * hourMillis, 3},
                             {t + 31 * hourMillis, 1}},
                            {{0, false, QStringLiteral("A")},
                             {10 * 3600, true, QStringLiteral("B")},
                             {12 * 3600, true, QStringLiteral("C")},
                             {3600, false, QStringLiteral("D")}});
  expectSameAnswersInAnyOrder(rules);
}

}  // namespace
