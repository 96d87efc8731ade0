#include "time/date_time.h"
#include "time/time_zone_database.h"
#include "time/tzif_reader.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
const TimeZoneDatabase& db() { return TimeZoneDatabase::instance(); }
}  // namespace

TEST(TimeZoneDatabase, HoldsZonesAndLinks) {
  EXPECT_GT(db().ids().size(), 550);
  for (const char* id : {"Asia/Shanghai", "Asia/Kolkata", "Asia/Calcutta", "America/Godthab", "America/Nuuk",
                         "US/Eastern", "Etc/GMT+8", "UTC", "GMT", "Europe/Kiev", "America/Indiana/Indianapolis"}) {
    EXPECT_TRUE(db().contains(QString::fromLatin1(id))) << id;
  }
  EXPECT_FALSE(db().contains(QStringLiteral("asia/shanghai")));
  EXPECT_FALSE(db().contains(QStringLiteral("Mars/Base")));
  EXPECT_EQ(db().find(QStringLiteral("Mars/Base")), nullptr);
  EXPECT_TRUE(std::is_sorted(db().ids().begin(), db().ids().end()));

  // A link has its own name and its target's history.
  const auto link = db().find(QStringLiteral("Asia/Calcutta"));
  const auto target = db().find(QStringLiteral("Asia/Kolkata"));
  ASSERT_TRUE(link && target);
  EXPECT_EQ(link->name(), QStringLiteral("Asia/Calcutta"));
  EXPECT_EQ(link->transitions(), target->transitions());
  EXPECT_EQ(db().find(QStringLiteral("Asia/Calcutta")), link);  // parsed once
}

TEST(TimeZoneDatabase, AgreesWithTheSystemLibraryOnEveryZone) {
  // Offsets at two instants a year (winter and summer) from 1950 to 2090.
  int checked = 0;
  for (const QString& id : db().ids()) {
    const QTimeZone qt(id.toUtf8());
    if (!qt.isValid()) continue;
    const auto rules = db().find(id);
    ASSERT_TRUE(rules) << id.toStdString();
    for (int year = 1950; year <= 2090; ++year) {
      for (int month : {1, 7}) {
        const DateTime at = DateTime::utc(year, month, 15, 12);
        const int expected = qt.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(at.millisecondsSinceEpoch(), Qt::UTC));
        ASSERT_EQ(rules->offsetSecondsAtMicros(at.microsecondsSinceEpoch()), expected)
            << id.toStdString() << " " << at.toIso8601().toStdString();
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 400);
}

TEST(TimeZoneDatabase, RecurringRulesAreExpandedToTheHorizon) {
  const auto ny = db().find(QStringLiteral("America/New_York"));
  ASSERT_TRUE(ny);
  EXPECT_EQ(ny->recurringThroughYear(), TimeZoneDatabase::horizonYear);
  // 2080: second Sunday of March (10th) and first Sunday of November (3rd).
  EXPECT_EQ(ny->offsetSecondsAtMicros(DateTime::utc(2080, 3, 10, 6, 59).microsecondsSinceEpoch()), -5 * 3600);
  EXPECT_EQ(ny->offsetSecondsAtMicros(DateTime::utc(2080, 3, 10, 7, 0).microsecondsSinceEpoch()), -4 * 3600);
  EXPECT_TRUE(ny->zoneAtMicros(DateTime::utc(2080, 7, 1).microsecondsSinceEpoch()).isDst);
  EXPECT_EQ(ny->zoneAtMicros(DateTime::utc(2080, 7, 1).microsecondsSinceEpoch()).abbreviation, QStringLiteral("EDT"));

  // A zone that gave up daylight saving does not recur.
  const auto mexico = db().find(QStringLiteral("America/Mexico_City"));
  ASSERT_TRUE(mexico);
  EXPECT_EQ(mexico->recurringThroughYear(), 0);
  EXPECT_EQ(mexico->offsetSecondsAtMicros(DateTime::utc(2030, 7, 1).microsecondsSinceEpoch()), -6 * 3600);
}

TEST(TimeZoneDatabase, PosixRules) {
  const auto fixed = rulesFromPosixTz(QStringLiteral("CST-8"), QStringLiteral("CST-8"), 1970, 2037);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->offsetSecondsAtMicros(0), 8 * 3600);
  EXPECT_EQ(fixed->recurringThroughYear(), 0);

  // Southern hemisphere, half-hour shift, times after midnight.
  const auto lordHowe = rulesFromPosixTz(QStringLiteral("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"),
                                         QStringLiteral("LH"), 2020, 2030);
  ASSERT_TRUE(lordHowe);
  EXPECT_EQ(lordHowe->offsetSecondsAtMicros(DateTime::utc(2025, 1, 1).microsecondsSinceEpoch()), 11 * 3600);
  EXPECT_EQ(lordHowe->offsetSecondsAtMicros(DateTime::utc(2025, 6, 1).microsecondsSinceEpoch()), 10 * 3600 + 1800);

  const auto julian = rulesFromPosixTz(QStringLiteral("XXX3YYY,J60/0,J300/0"), QStringLiteral("J"), 2024, 2024);
  ASSERT_TRUE(julian);
  // J60 is 1 March even in a leap year.
  EXPECT_EQ(julian->transitions()[1].atMillis, DateTime::utc(2024, 3, 1, 3).millisecondsSinceEpoch());

  for (const char* bad : {"", "X5", "EST", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0", "<EST5"})
    EXPECT_FALSE(rulesFromPosixTz(QString::fromLatin1(bad), QStringLiteral("x"), 2020, 2021)) << bad;
}

TEST(TimeZoneDatabase, BrokenZoneFilesAreRejected) {
  QFile f(db().directory() + QStringLiteral("/Europe/Berlin"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(readTzif(bytes, QStringLiteral("Europe/Berlin"), 2037));
  EXPECT_FALSE(readTzif(QByteArray(), QStringLiteral("x"), 2037));
  EXPECT_FALSE(readTzif(QByteArray("TZif2"), QStringLiteral("x"), 2037));
  // Every truncation fails cleanly or reads a shorter, consistent history.
  for (qsizetype n = 0; n < bytes.size(); n += 7) {
    const auto rules = readTzif(bytes.left(n), QStringLiteral("x"), 2037);
    if (rules) {
      EXPECT_EQ(rules->transitions().front().atMillis, TimeZoneRules::earliestMillis);
    }
  }
}
