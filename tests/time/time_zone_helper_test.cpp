#include "engine/engine.h"
#include "support/text.h"
#include "support/event_loop.h"
#include "time/date_time.h"
#include "time/time_zone_database.h"
#include "time/time_zone_helper.h"
#include "time/utils_zones.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

class TimeZoneHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TimeZoneDatabase::deviceZoneId() != q("Asia/Shanghai")) GTEST_SKIP() << "needs TZ=Asia/Shanghai";
  }
  bool initAndWait(TimeZoneHelper& helper) {
    bool done = false;
    helper.init([&done] { done = true; });
    return waitUntil([&done] { return done; }, 3000);
  }
  Engine engine{Engine::Options{}};
};
}  // namespace

TEST_F(TimeZoneHelperTest, LearnsTheSystemZone) {
  auto& helper = engine.get<TimeZoneHelper>();
  EXPECT_EQ(helper.getReliableLocalTimezoneForReminder(), QString());
  ASSERT_TRUE(initAndWait(helper));
  EXPECT_EQ(helper.getLocalTimezone(), q("Asia/Shanghai"));
  EXPECT_EQ(helper.getReliableLocalTimezoneForReminder(), q("Asia/Shanghai"));
  EXPECT_EQ(helper.localZone()->name(), q("Asia/Shanghai"));
  const QStringList& ids = helper.availableTimezones();
  EXPECT_TRUE(ids.contains(q("Asia/Shanghai")));
  EXPECT_TRUE(ids.contains(q("Asia/Calcutta")));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  ASSERT_TRUE(initAndWait(helper));  // a second run does nothing more
}

TEST_F(TimeZoneHelperTest, TimedOutQueriesFallBackButAreNotReliable) {
  auto& helper = engine.get<TimeZoneHelper>();
  helper.setSystemQueries({.localTimezone = [](auto) {}, .availableTimezones = [](auto) {}}, 30);
  ASSERT_TRUE(initAndWait(helper));
  EXPECT_EQ(helper.getLocalTimezone(), q("Asia/Shanghai"));  // the local zone's own name
  EXPECT_EQ(helper.getReliableLocalTimezoneForReminder(), QString());
  EXPECT_EQ(helper.availableTimezones(), QStringList{q("Asia/Shanghai")});
}

TEST_F(TimeZoneHelperTest, FailedOrUnknownAnswers) {
  auto& helper = engine.get<TimeZoneHelper>();
  helper.setSystemQueries(
      {.localTimezone = [](auto answer) { answer(q("Mars/Base"), QString()); },
       .availableTimezones = [](auto answer) { answer({}, q("no list")); }});
  ASSERT_TRUE(initAndWait(helper));
  EXPECT_EQ(helper.getLocalTimezone(), q("Asia/Shanghai"));
  EXPECT_EQ(helper.getReliableLocalTimezoneForReminder(), QString());

  // Another engine asks again for itself, and its system names a zone of another country.
  Engine other{Engine::Options{}};
  auto& otherHelper = other.get<TimeZoneHelper>();
  otherHelper.setSystemQueries(
      {.localTimezone = [](auto answer) { answer(q("Europe/Berlin"), QString()); },
       .availableTimezones = [](auto answer) { answer({q("Europe/Berlin"), q("Mars/Base"), q("Asia/Tokyo")}, QString()); }});
  ASSERT_TRUE(initAndWait(otherHelper));
  EXPECT_EQ(otherHelper.getReliableLocalTimezoneForReminder(), q("Europe/Berlin"));
  EXPECT_EQ(otherHelper.localZone()->name(), q("Europe/Berlin"));
  EXPECT_EQ(otherHelper.availableTimezones(), (QStringList{q("Asia/Tokyo"), q("Europe/Berlin")}));
  EXPECT_EQ(helper.localZone()->name(), q("Asia/Shanghai"));
}

TEST_F(TimeZoneHelperTest, AllZonesByOffsetKeptFromFirstUse) {
  auto& helper = engine.get<TimeZoneHelper>();
  const qint64 winter = DateTime::utc(2024, 1, 15).microsecondsSinceEpoch();
  const QStringList ids = helper.allTimezones(winter);
  ASSERT_EQ(ids.size(), TimeZoneDatabase::instance().ids().size());
  EXPECT_EQ(ids.front(), q("Etc/GMT+12"));
  EXPECT_EQ(ids.back(), q("Pacific/Kiritimati"));  // +14, after Etc/GMT-14
  for (qsizetype i = 1; i < ids.size(); ++i) {
    const qint64 a = Utils::databaseTimezone(ids[i - 1])->offsetSecondsAtMicros(winter);
    const qint64 b = Utils::databaseTimezone(ids[i])->offsetSecondsAtMicros(winter);
    ASSERT_TRUE(a < b || (a == b && ids[i - 1] < ids[i])) << ids[i].toStdString();
  }
  EXPECT_EQ(helper.allTimezones(DateTime::utc(2024, 7, 15).microsecondsSinceEpoch()), ids);
}

// The app stays in the tray for days: a laptop that travels changes zone
// while it runs, and every engine's local zone and the local clock follow.
TEST(TimeZoneFollowing, AZoneChangeWhileRunningIsFollowed) {
  const bool hadTz = qEnvironmentVariableIsSet("TZ");
  const QByteArray savedTz = qgetenv("TZ");
  const QString start = TimeZoneDatabase::deviceZoneId();
  const QString other = start == q("America/New_York") ? q("Asia/Shanghai") : q("America/New_York");

  Engine engine{Engine::Options{}};
  Engine pinnedEngine{Engine::Options{}};
  auto& helper = engine.get<TimeZoneHelper>();
  auto& pinned = pinnedEngine.get<TimeZoneHelper>();
  pinned.setLocalZone(Utils::databaseTimezone(q("Europe/Berlin")));
  QSignalSpy changed(&helper, &TimeZoneHelper::localZoneChanged);
  EXPECT_FALSE(helper.checkDeviceZone());  // nothing changed yet

  qputenv("TZ", other.toUtf8());
  EXPECT_TRUE(helper.checkDeviceZone());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(helper.localZone()->name(), other);
  EXPECT_EQ(helper.getLocalTimezone(), other);
  EXPECT_EQ(helper.getReliableLocalTimezoneForReminder(), other);
  EXPECT_EQ(TimeZoneDatabase::deviceZoneId(), other);
  // Local wall clocks now mean the new zone.
  const auto rules = Utils::databaseTimezone(other);
  const DateTime noon = DateTime::local(2025, 1, 15, 12, 0);
  EXPECT_EQ(rules->wallMicrosAt(noon.toUtc().microsecondsSinceEpoch()),
            DateTime::utc(2025, 1, 15, 12, 0).microsecondsSinceEpoch());
  EXPECT_FALSE(helper.checkDeviceZone());
  EXPECT_EQ(changed.count(), 1);
  // A zone the user pinned stays.
  EXPECT_FALSE(pinned.checkDeviceZone());
  EXPECT_EQ(pinned.localZone()->name(), q("Europe/Berlin"));

  if (hadTz)
    qputenv("TZ", savedTz);
  else
    qunsetenv("TZ");
  EXPECT_TRUE(helper.checkDeviceZone());
  EXPECT_EQ(TimeZoneDatabase::deviceZoneId(), start);
}
