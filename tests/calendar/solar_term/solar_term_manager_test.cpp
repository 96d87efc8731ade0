#include "calendar/event/calendar_event.h"
#include "calendar/solar_term/solar_term_manager.h"
#include "engine/engine.h"
#include "time/date_time.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

struct SolarTermFixture {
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
  SolarTermFixture f;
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
  SolarTermFixture f;
  EXPECT_TRUE(f.terms.getSolarTermsForYearRange(2026, 2025).empty());
  const auto items = f.terms.getSolarTermsForYearRange(2024, 2026);
  ASSERT_EQ(items.size(), 72u);
  QSet<QString> dates;
  for (const SolarTermItem& item : items) dates.insert(ymd(item.date));
  EXPECT_EQ(dates.size(), 72);
}

TEST(SolarTermManagerTest, UpcomingTermsFromToday) {
  SolarTermFixture f;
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

TEST(SolarTermManagerTest, EventsOfTwoYears) {
  SolarTermFixture f;
  const auto events = f.terms.getSolarTermEvents(2026, 2027);
  ASSERT_EQ(events.size(), 48);
  EXPECT_EQ(events.front()->id, QStringLiteral("solar_term_2026_立春"));
  EXPECT_EQ(events[23]->id, QStringLiteral("solar_term_2026_大寒"));
  EXPECT_EQ(events[24]->id, QStringLiteral("solar_term_2027_立春"));
  EXPECT_TRUE(f.terms.getSolarTermEvents(2027, 2026).isEmpty());

  const auto& spring = *events.front();
  EXPECT_EQ(spring.title, QStringLiteral("立春"));
  EXPECT_EQ(spring.description, QStringLiteral("二十四节气：立春"));
  EXPECT_EQ(spring.categoryId, QStringLiteral("default_category_solar_term"));
  EXPECT_EQ(spring.color, 0xFF4CAF50u);
  EXPECT_TRUE(spring.allDay);
  EXPECT_EQ(*spring.start, DateTime::local(2026, 2, 4));
  EXPECT_EQ(*spring.end, DateTime::local(2026, 2, 4));
  EXPECT_FALSE(spring.recurrence);
  EXPECT_FALSE(spring.specialData);
  EXPECT_FALSE(spring.location);
  EXPECT_FALSE(spring.reminders && !spring.reminders->isEmpty());
  EXPECT_FALSE(spring.star);
}

TEST(SolarTermManagerTest, EventDaysOfKnownYears) {
  SolarTermFixture f;
  struct Case {
    int year;
    const char* name;
    int month, day;
  };
  const Case cases[] = {
      {2024, "清明", 4, 4},  {2025, "清明", 4, 4},  {2026, "清明", 4, 5},  {2027, "清明", 4, 5},
      {2024, "冬至", 12, 21}, {2025, "冬至", 12, 21}, {2026, "冬至", 12, 22}, {2027, "冬至", 12, 22},
      {2025, "小寒", 1, 5},  {2026, "大寒", 1, 20}, {2026, "夏至", 6, 21}, {2026, "秋分", 9, 23},
  };
  for (const auto& c : cases) {
    const QString id = QStringLiteral("solar_term_%1_%2").arg(c.year).arg(QString::fromUtf8(c.name));
    const auto events = f.terms.getSolarTermEvents(c.year, c.year);
    auto it = std::find_if(events.begin(), events.end(), [&](const auto& e) { return e->id == id; });
    ASSERT_NE(it, events.end()) << id.toStdString();
    EXPECT_EQ(*(*it)->start, DateTime::local(c.year, c.month, c.day)) << id.toStdString();
  }
}

TEST(SolarTermManagerTest, EventDaysAgreeWithThePublishedTable) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/lunar/hko_1901_2100.tsv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << "reference table missing";
  QHash<QString, QString> published;  // "2026-04-05" → "清明"
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(u'\t');
    if (f.size() >= 5 && f[4] != QStringLiteral("-") && f[0].startsWith(QStringLiteral("202"))) published.insert(f[0], f[4]);
  }
  SolarTermFixture f;
  const auto events = f.terms.getSolarTermEvents(2020, 2029);
  ASSERT_EQ(events.size(), 240);
  for (const auto& e : events)
    EXPECT_EQ(published.value(ymd(*e->start)), e->title) << e->id.toStdString();
}

}  // namespace
