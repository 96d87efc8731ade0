#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

HolidayItem rule(HolidayType type, const QString& name, int year, int month, int day, int priority = 0,
                 bool star = false, bool enable = true, const QString& shortName = {}) {
  HolidayItem h;
  h.type = type;
  h.name = name;
  h.shortName = shortName;
  h.year = year;
  h.month = month;
  h.day = day;
  h.priority = priority;
  h.isStar = star;
  h.enable = enable;
  return h;
}

struct HolidayRulesFixture {
  Engine engine{Engine::Options{}};
  HolidayManager& store = engine.get<HolidayManager>();
  // Replaces the list as the popup window's snapshot would; ids follow the order.
  void setList(std::vector<HolidayItem> items) {
    Json list = Json::array();
    int id = 1;
    for (auto& item : items) {
      item.id = id++;
      list.push_back(item.toJson());
    }
    store.applyPopupSnapshot(list);
  }
};

TEST(HolidayRules, DatesOfEveryKindOfRule) {
  HolidayRulesFixture f;
  struct Case {
    HolidayItem item;
    int year;
    std::optional<DateTriple> expected;
    const char* what;
  };
  const std::vector<Case> cases = {
      {rule(HolidayType::solar, "国庆节", 0, 10, 1), 2025, DateTriple{2025, 10, 1}, "solar"},
      {rule(HolidayType::solar, "闰日", 0, 2, 29), 2025, DateTriple{2025, 3, 1}, "solar rolls over"},
      {rule(HolidayType::lunar, "春节", 0, 1, 1), 2025, DateTriple{2025, 1, 29}, "lunar"},
      {rule(HolidayType::lunar, "春节", 0, 1, 1), 2026, DateTriple{2026, 2, 17}, "lunar"},
      {rule(HolidayType::lunar, "腊八节", 0, 12, 8), 2025, DateTriple{2025, 1, 7}, "from the previous lunar year"},
      {rule(HolidayType::lunar, "除夕", 0, 12, 30), 2025, DateTriple{2025, 1, 28}, "30th of a 29-day month"},
      {rule(HolidayType::lunar, "除夕", 0, 12, 30), 2026, DateTriple{2026, 2, 16}, "30th of a 29-day month"},
      {rule(HolidayType::lunar, "冬月十五", 0, 11, 15), 2026, DateTriple{2026, 1, 3}, "twice in 2026: January"},
      {rule(HolidayType::lunar, "无月", 0, 13, 1), 2025, std::nullopt, "no such lunar month"},
      {rule(HolidayType::variation, "母亲节", 5, 2, 0), 2025, DateTriple{2025, 5, 11}, "2nd Sunday of May"},
      {rule(HolidayType::variation, "母亲节", 5, 2, 0), 2026, DateTriple{2026, 5, 10}, "2nd Sunday of May"},
      {rule(HolidayType::variation, "父亲节", 6, 3, 7), 2025, DateTriple{2025, 6, 15}, "Sunday as 7"},
      {rule(HolidayType::variation, "感恩节", 11, -1, 4), 2025, DateTriple{2025, 11, 27}, "last Thursday"},
      {rule(HolidayType::variation, "倒二", 11, -2, 4), 2025, DateTriple{2025, 11, 20}, "second to last"},
      {rule(HolidayType::variation, "第五个周六", 2, 5, 6), 2025, DateTriple{2025, 2, 22}, "only four: the last"},
      {rule(HolidayType::variation, "月份错", 13, 1, 1), 2025, std::nullopt, "no 13th month"},
      {rule(HolidayType::variation, "寒食节", -3, -1, 0), 2025, DateTriple{2025, 4, 3}, "day before 清明"},
      {rule(HolidayType::variation, "寒食节", -3, -1, 0), 2026, DateTriple{2026, 4, 4}, "day before 清明"},
      {rule(HolidayType::variation, "清明节", -3, 0, 0), 2025, DateTriple{2025, 4, 4}, "清明"},
      {rule(HolidayType::variation, "春分后", -1, 1, 0), 2025, DateTriple{2025, 3, 23}, "1st Sunday after 春分"},
      {rule(HolidayType::variation, "春分后", -1, 2, 0), 2025, DateTriple{2025, 3, 30}, "2nd Sunday after 春分"},
      {rule(HolidayType::variation, "锚点错", -4, 0, 0), 2025, std::nullopt, "unknown anchor"},
      {rule(HolidayType::variation, "复活节", 0, 0, 0), 2025, DateTriple{2025, 4, 20}, "Easter"},
      {rule(HolidayType::variation, "复活节", -2, 0, 0), 2024, DateTriple{2024, 3, 31}, "Easter by name"},
      {rule(HolidayType::variation, "复活节", 0, 0, 0), 2100, std::nullopt, "no Easter in 2100"},
      {rule(HolidayType::remember, "纪念日", 2020, 5, 20), 2025, std::nullopt, "personal dates have no rule"},
  };
  for (int weekStart : {1, 7, 3}) {
    f.engine.get<SettingsManager>().set(Setting::weekStart, weekStart);
    for (const auto& c : cases) {
      SCOPED_TRACE(QString("%1 %2 (weekStart %3)").arg(c.what).arg(c.year).arg(weekStart).toStdString());
      const auto got = f.store.calculateHolidayDate(c.item, c.year);
      ASSERT_EQ(got.has_value(), c.expected.has_value());
      if (got) {
        EXPECT_EQ(*got, DateTime::local(c.expected->year, c.expected->month, c.expected->day));
      }
    }
  }
}

TEST(HolidayRules, RulesInWords) {
  HolidayRulesFixture f;
  struct Case {
    HolidayItem item;
    const char* text;
  };
  const Case cases[] = {
      {rule(HolidayType::solar, "国庆节", 0, 10, 1), "每年10月1日"},
      {rule(HolidayType::lunar, "春节", 0, 1, 1), "每年正月初一"},
      {rule(HolidayType::lunar, "腊八节", 0, 12, 8), "每年腊月初八"},
      {rule(HolidayType::lunar, "坏", 0, 13, 31), "每年"},
      {rule(HolidayType::variation, "母亲节", 5, 2, 0), "每年5月第二个星期日"},
      {rule(HolidayType::variation, "感恩节", 11, -1, 4), "每年11月最后一个星期四"},
      {rule(HolidayType::variation, "倒二", 11, -2, 7), "每年11月倒数第二个星期日"},
      {rule(HolidayType::variation, "第十", 1, 10, 1), "每年1月第十个星期一"},
      {rule(HolidayType::variation, "十一", 1, 11, 6), "每年1月第个星期六"},
      {rule(HolidayType::variation, "寒食节", -3, -1, 0), "每年清明节气前一天"},
      {rule(HolidayType::variation, "清明节", -3, 0, 0), "每年清明节气"},
      {rule(HolidayType::variation, "春分后", -1, 1, 0), "每年春分节气后第一个星期日"},
      {rule(HolidayType::variation, "秋分后", -2, 3, 5), "每年秋分节气后第三个星期五"},
      {rule(HolidayType::variation, "秋分后", -2, 12, 5), "每年秋分节气后第个星期五"},
      {rule(HolidayType::variation, "复活节", 0, 0, 0), "每年春分月圆之后第一个星期日"},
      {rule(HolidayType::variation, "复活节", -1, 0, 0), "每年春分月圆之后第一个星期日"},
      {rule(HolidayType::remember, "纪念日", 2020, 5, 20), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(f.store.getHolidayDateDesc(c.item), QString::fromUtf8(c.text)) << c.text;
}

TEST(HolidayRules, DayLabelsPickOneHolidayPerDay) {
  HolidayRulesFixture f;
  f.setList({
      rule(HolidayType::solar, "国庆节", 0, 10, 1, 10, false, true, "国庆"),
      rule(HolidayType::solar, "低优先", 0, 10, 1, 3),
      rule(HolidayType::solar, "星标", 0, 10, 2, 0, true),
      rule(HolidayType::solar, "高优先", 0, 10, 2, 9),
      rule(HolidayType::solar, "同级甲", 0, 10, 3, 5),
      rule(HolidayType::solar, "同级乙", 0, 10, 3, 5),
      rule(HolidayType::solar, "关闭", 0, 10, 4, 10, true, false),
      rule(HolidayType::solar, "负优先", 0, 10, 5, -1),
      rule(HolidayType::lunar, "中秋节", 0, 8, 15, 10, false, true, "中秋"),
  });
  auto& store = f.store;
  EXPECT_EQ(store.getHolidayNameForDate(2025, 10, 1), QString("国庆"));
  EXPECT_EQ(store.getHolidayNameForDate(2025, 10, 2), QString("星标"));  // starred beats priority
  // Ties keep the earlier item of the list (the list sorts by id among equals).
  EXPECT_EQ(store.getHolidayNameForDate(2025, 10, 3), QString("同级甲"));
  EXPECT_FALSE(store.getHolidayNameForDate(2025, 10, 4));  // disabled
  EXPECT_FALSE(store.getHolidayNameForDate(2025, 10, 5));  // no choice beats priority -1
  EXPECT_EQ(store.getHolidayNameForDate(2025, 10, 6), QString("中秋"));
  EXPECT_TRUE(store.isHolidayDate(2025, 10, 6));
  EXPECT_FALSE(store.isHolidayDate(2025, 10, 7));
  EXPECT_FALSE(store.getHolidayNameForDate(2025, 2, 30));
  EXPECT_FALSE(store.getHolidayNameForDate(2025, 2, 31));

  // A change of the list clears the derived labels.
  HolidayItem moved = *store.getHoliday(1);
  moved.day = 7;
  ASSERT_TRUE(store.update(moved).ok);
  EXPECT_EQ(store.getHolidayNameForDate(2025, 10, 1), QString("低优先"));
  EXPECT_EQ(store.getHolidayNameForDate(2025, 10, 7), QString("国庆"));
}

TEST(HolidayRules, EnabledHolidaysInDisplayOrder) {
  HolidayRulesFixture f;
  auto near = rule(HolidayType::solar, "近", 0, 1, 1);
  near.nextDays = 3;
  auto far = rule(HolidayType::solar, "远", 0, 1, 2);
  far.nextDays = 30;
  auto starred = rule(HolidayType::solar, "星标远", 0, 1, 3, 0, true);
  starred.nextDays = 300;
  f.setList({far, near, starred, rule(HolidayType::remember, "纪念", 2020, 1, 1),
             rule(HolidayType::solar, "关闭", 0, 1, 4, 0, false, false)});
  const auto enabled = f.store.getAllEnable();
  ASSERT_EQ(enabled.size(), 3u);
  EXPECT_EQ(enabled[0].name, "星标远");
  EXPECT_EQ(enabled[1].name, "近");
  EXPECT_EQ(enabled[2].name, "远");
  EXPECT_LT(HolidayManager::holidayItemCompareNextDays(near, far), 0);
  EXPECT_EQ(HolidayManager::holidayItemCompareNextDays(near, near), 0);
}

TEST(HolidayRules, DefaultHolidaysFallOnTheirKnownDays) {
  QTemporaryDir dir;
  Engine::Options o;
  o.dataDir = dir.path();
  Engine engine(o);
  auto& store = engine.get<HolidayManager>();
  ASSERT_TRUE(store.init());
  struct Case {
    int y, m, d;
    const char* label;
  };
  const Case cases[] = {
      {2025, 1, 1, "元旦"},    {2025, 1, 29, "春节"},   {2025, 1, 28, "除夕"},   {2025, 2, 12, "元宵节"},
      {2025, 4, 4, "清明节"},  {2025, 4, 3, "寒食节"},  {2025, 4, 20, "复活节"}, {2025, 5, 1, "劳动节"},
      {2025, 5, 11, "母亲节"}, {2025, 5, 31, "端午节"}, {2025, 8, 29, "七夕"},   {2025, 10, 6, "中秋节"},
      {2025, 10, 1, "国庆节"}, {2025, 11, 27, "感恩节"}, {2026, 2, 16, "除夕"},  {2026, 2, 17, "春节"},
      {2026, 4, 5, "清明节"},  {2026, 6, 19, "端午节"}, {2026, 9, 25, "中秋节"}, {2027, 2, 6, "春节"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(store.getHolidayNameForDate(c.y, c.m, c.d), QString::fromUtf8(c.label)) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_FALSE(store.getHolidayNameForDate(2025, 3, 3));
}

TEST(HolidayRules, UpcomingHolidaysOfTheComingYear) {
  auto clock = std::make_shared<ManualClock>(DateTime::local(2025, 12, 25, 20).microsecondsSinceEpoch());
  Engine::Options o;
  o.clock = clock;
  Engine engine(o);
  auto& store = engine.get<HolidayManager>();
  Json list = Json::array();
  int id = 1;
  for (auto item : {rule(HolidayType::lunar, "冬月初六", 0, 11, 6), rule(HolidayType::solar, "节礼日", 0, 12, 26),
                    rule(HolidayType::solar, "元旦", 0, 1, 4, 0, false, true, "元"),  // known by its short name only
                    rule(HolidayType::solar, "关闭", 0, 1, 5, 0, false, false),
                    rule(HolidayType::lunar, "冬月十五", 0, 11, 15), rule(HolidayType::solar, "除夕前", 0, 1, 4)}) {
    item.id = id++;
    list.push_back(item.toJson());
  }
  store.applyPopupSnapshot(list);
  const auto upcoming = store.getUpcomingHolidays();
  std::vector<std::tuple<QString, DateTime, int>> got;
  for (const auto& u : upcoming) got.emplace_back(u.holiday.name, u.date, u.days);
  const std::vector<std::tuple<QString, DateTime, int>> expected = {
      {"冬月初六", DateTime::local(2025, 12, 25), 0},
      {"节礼日", DateTime::local(2025, 12, 26), 1},
      // A lunar date yields one day per Gregorian year (the first found): 冬月十五 of
      // lunar 2026 (2026-12-23) gives way to that of lunar 2025 (2026-01-03).
      {"冬月十五", DateTime::local(2026, 1, 3), 9},
      {"冬月初六", DateTime::local(2026, 12, 14), 354},  // a lunar holiday can come twice
  };
  EXPECT_EQ(got, expected);

  store.applyPopupSnapshot(Json::array());
  EXPECT_TRUE(store.getUpcomingHolidays().empty());
}

}  // namespace
