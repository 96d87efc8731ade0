#include "calendar/solar_term/solar_term_manager.h"
#include "engine/engine.h"
#include "utils/date_time.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

struct Fixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine{[this] {
    Engine::Options o;
    o.clock = clock;
    return o;
  }()};
  SolarTermManager& terms = engine.get<SolarTermManager>();

  void setToday(int y, int m, int d, int hour = 12) {
    clock->setMicros(DateTime::local(y, m, d, hour).microsecondsSinceEpoch());
  }
};

QString ymd(const DateTime& d) { return d.toIso8601().left(10); }

TEST(SolarTermManagerTest, AYearsTermsInTheirFixedOrder) {
  Fixture f;
  const std::vector<SolarTermItem> items = f.terms.getSolarTermsForYear(2025);
  ASSERT_EQ(items.size(), 24u);
  EXPECT_EQ(items[0].name, QStringLiteral("立春"));
  EXPECT_EQ(ymd(items[0].date), QStringLiteral("2025-02-03"));
  EXPECT_EQ(items[20].name, QStringLiteral("大雪"));
  EXPECT_EQ(ymd(items[20].date), QStringLiteral("2025-12-07"));
  EXPECT_EQ(items[21].name, QStringLiteral("冬至"));
  EXPECT_EQ(ymd(items[21].date), QStringLiteral("2025-12-21"));
  EXPECT_EQ(items[22].name, QStringLiteral("小寒"));
  EXPECT_EQ(ymd(items[22].date), QStringLiteral("2025-01-05"));
  EXPECT_EQ(items[23].name, QStringLiteral("大寒"));
  EXPECT_EQ(ymd(items[23].date), QStringLiteral("2025-01-20"));
  for (const SolarTermItem& item : items) {
    EXPECT_EQ(item.year, 2025);
    EXPECT_EQ(item.date.year(), 2025);
    EXPECT_EQ(item.date.hour(), 0);
  }
}

TEST(SolarTermManagerTest, RangesHoldEachTermOnce) {
  Fixture f;
  EXPECT_TRUE(f.terms.getSolarTermsForYearRange(2026, 2025).empty());
  const auto items = f.terms.getSolarTermsForYearRange(2024, 2026);
  ASSERT_EQ(items.size(), 72u);
  QSet<QString> dates;
  for (const SolarTermItem& item : items) dates.insert(ymd(item.date));
  EXPECT_EQ(dates.size(), 72);
}

TEST(SolarTermManagerTest, UpcomingTermsFromToday) {
  Fixture f;
  f.setToday(2025, 2, 3);
  auto upcoming = f.terms.getUpcomingSolarTerms(0);
  ASSERT_FALSE(upcoming.empty());
  EXPECT_EQ(upcoming.front().name, QStringLiteral("立春"));
  EXPECT_EQ(upcoming.front().daysFromNow(*f.clock), 0);
  EXPECT_FALSE(upcoming.front().isPast(*f.clock));
  for (std::size_t i = 1; i < upcoming.size(); ++i) EXPECT_TRUE(upcoming[i - 1].date.isBefore(upcoming[i].date));
  EXPECT_LE(upcoming.back().daysFromNow(*f.clock), 365);
  EXPECT_EQ(upcoming.size(), 24u);
  EXPECT_EQ(f.terms.getUpcomingSolarTerms(-3).size(), upcoming.size());
  EXPECT_EQ(f.terms.getUpcomingSolarTerms(999).size(), upcoming.size());
  EXPECT_EQ(f.terms.getUpcomingSolarTerms(2).size(), 2u);
  f.setToday(2025, 2, 4, 0);
  EXPECT_TRUE(upcoming.front().isPast(*f.clock));
  EXPECT_EQ(f.terms.getUpcomingSolarTerms(1).front().name, QStringLiteral("雨水"));
}

}  // namespace
