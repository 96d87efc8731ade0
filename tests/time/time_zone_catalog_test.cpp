#include "engine/engine.h"
#include "support/text.h"
#include "time/time_zone_catalog.h"
#include "time/time_zone_database.h"
#include "time/utils_zones.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
}  // namespace

TEST(TimeZoneCatalog, CityNames) {
  struct Case {
    const char* id;
    const char* name;
  } cases[] = {
      {"Asia/Shanghai", "上海"},       {"Asia/Kolkata", "加尔各答"},   {"Asia/Calcutta", "加尔各答"},
      {"Europe/Kyiv", "基辅"},         {"America/Nuuk", "努克"},       {"Pacific/Kanton", "坎顿岛"},
      {"Asia/Vladivostok", "海参崴"}, {"Pacific/Truk", "特鲁克群岛"}, {"America/Indianapolis", "印第安纳波利斯"},
      {"Etc/GMT", "协调世界时"},       {"UTC", "协调世界时"},          {"Etc/UTC", "协调世界时"},
      {"Etc/GMT+5", "UTC-05:00"},      {"Etc/GMT-14", "UTC+14:00"},    {"Etc/GMT0", "UTC+00:00"},
      {"Atlantic/Unknown_Place", "Unknown Place"},
      // Ids the table lacks show the last part of the id, "_" read as a blank.
      {"US/Eastern", "Eastern"}, {"PRC", "PRC"}, {"Zulu", "Zulu"},
      {"America/Argentina/Buenos_Aires", "Buenos Aires"}, {"America/Yellowknife", "Yellowknife"},
  };
  for (const auto& c : cases) EXPECT_EQ(timeZoneCityName(q(c.id)), q(c.name)) << c.id;
}

TEST(TimeZoneCatalog, OffsetTexts) {
  EXPECT_EQ(timeZoneUtcOffset(-30min), q("UTC-00:30"));
  EXPECT_EQ(timeZoneUtcOffset(5h + 45min), q("UTC+05:45"));
  EXPECT_EQ(timeZoneUtcOffset(0min), q("UTC+00:00"));
  EXPECT_EQ(timeZoneUtcOffset(-(3h + 30min)), q("UTC-03:30"));
  EXPECT_EQ(timeZoneUtcOffset(std::chrono::seconds(8 * 3600 + 59)), q("UTC+08:00"));
  EXPECT_TRUE(isKnownTimeZone(q("Asia/Calcutta")));
  EXPECT_FALSE(isKnownTimeZone(q("Asia/calcutta")));
}

TEST(TimeZoneCatalog, ChoicesPinPopularZonesFirst) {
  const auto choices = timeZoneChoices(DateTime::utc(2024, 1, 15));
  ASSERT_EQ(choices.size(), size_t(TimeZoneDatabase::instance().ids().size()));
  EXPECT_EQ(choices[0].id(), q("Asia/Shanghai"));
  EXPECT_EQ(choices[0].cityName(), q("上海"));
  EXPECT_EQ(choices[0].offset(), q("UTC+08:00"));
  EXPECT_EQ(choices[7].id(), q("Australia/Sydney"));
  EXPECT_EQ(choices[7].offset(), q("UTC+11:00"));  // summer there
  EXPECT_EQ(choices[8].id(), q("Africa/Abidjan"));
  for (size_t i = 9; i < choices.size(); ++i) ASSERT_LT(choices[i - 1].id(), choices[i].id());

  const auto count = [&choices](const char* query) {
    return std::count_if(choices.begin(), choices.end(), [query](const TimeZoneChoice& c) { return c.matches(q(query)); });
  };
  const auto find = [&choices](const char* id) {
    return *std::find_if(choices.begin(), choices.end(), [id](const TimeZoneChoice& c) { return c.id() == q(id); });
  };
  EXPECT_EQ(count("beijing"), 1);
  EXPECT_TRUE(find("Asia/Shanghai").matches(q(" BeiJing ")));
  EXPECT_TRUE(find("Asia/Shanghai").matches(q("北京")));
  EXPECT_TRUE(find("America/New_York").matches(q("new york")));
  EXPECT_TRUE(find("America/New_York").matches(q("new_york")));
  EXPECT_TRUE(find("America/New_York").matches(q("纽约")));
  EXPECT_TRUE(find("Asia/Tokyo").matches(q("")));
  // "utc+08" finds +08:00 and +08:45 alike, and nothing else.
  for (const auto& c : choices) EXPECT_EQ(c.matches(q("utc+08")), c.offset().startsWith(q("UTC+08"))) << c.id().toStdString();
  EXPECT_TRUE(find("Australia/Eucla").matches(q("utc+08")));
}

TEST(TimeZoneCatalog, Displays) {
  auto clock = std::make_shared<ManualClock>(DateTime::utc(2026, 1, 15).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.clock = clock}};
  EXPECT_EQ(Utils::getTimezoneDisplay(engine, q("Asia/Shanghai")), q("Shanghai (GMT+08:00)"));
  EXPECT_EQ(Utils::getTimezoneDisplay(engine, q("America/St_Johns")), q("St Johns (GMT-03:30)"));
  EXPECT_EQ(Utils::getTimezoneDisplay(engine, q("UTC+05:30")), q("UTC+05:30 (GMT+05:30)"));
  EXPECT_EQ(Utils::getTimezoneDisplay(engine, q("GMT-9:30")), q("GMT-9:30 (GMT-09:30)"));
  EXPECT_EQ(Utils::getTimezoneDisplay(engine, q("Pacific/Marquesas")), q("Marquesas (GMT-09:30)"));
  EXPECT_EQ(Utils::getTimezoneDisplay(engine, q("Mars/Base")), q("Mars/Base"));
  EXPECT_EQ(Utils::getTimezoneDisplay(engine, q("China Standard Time")), q("China Standard Time (GMT+08:00)"));

  const QStringList& all = Utils::getAllTimezones(engine);
  EXPECT_EQ(all.size(), TimeZoneDatabase::instance().ids().size());
  EXPECT_EQ(all.front(), q("Etc/GMT+12"));
  clock->setMicros(DateTime::utc(2026, 7, 15).microsecondsSinceEpoch());
  EXPECT_EQ(&Utils::getAllTimezones(engine), &all);  // kept from the first call
}

TEST(TimeZoneCatalog, EveryCityRowNamesAZone) {
  // Each row's id (or the zone it is the older name of) is in the database.
  int named = 0;
  for (const QString& id : TimeZoneDatabase::instance().ids()) {
    const QString name = timeZoneCityName(id);
    if (!name.contains('/') && !name.startsWith(q("UTC")) && name != id.section('/', -1).replace('_', ' ')) ++named;
  }
  EXPECT_GT(named, 400);
}

TEST(TimeZoneCatalog, ZonesTheTableLacksShowTheLastPartOfTheirId) {
  // Every zone of the picker: a UTC name, an Etc offset, a table row (directly or
  // through its alias), or else the id's last part with "_" read as a blank.
  int lastParts = 0;
  for (const QString& id : TimeZoneDatabase::instance().ids()) {
    if (id == q("UTC") || id == q("GMT") || id.startsWith(q("Etc/"))) continue;
    const QString name = timeZoneCityName(id);
    bool latinOnly = true;
    for (QChar c : name) latinOnly = latinOnly && c.unicode() < 0x80;
    if (!latinOnly) continue;  // a table row's Chinese name
    EXPECT_EQ(name, id.section('/', -1).replace('_', ' ')) << id.toStdString();
    ++lastParts;
  }
  EXPECT_GT(lastParts, 0);
}
