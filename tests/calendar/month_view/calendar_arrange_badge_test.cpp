#include "calendar/month_view/calendar_arrange_badge.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

TEST(CalendarArrangeBadge, TextsSizesAndLooks) {
  ColorScheme light;
  struct Case {
    QString name;
    QString horizontal, vertical;
  } cases[] = {{"  早班 ", "早班", "早班"}, {"夜班值守人员", "夜班值守", "夜班"}, {"", "班", "班"}};
  for (const auto& c : cases) {
    const WorkItem kind{1, c.name, false, 0xFF3F51B5u};
    EXPECT_EQ(buildCalendarArrangeBadge(light, kind, false, std::nullopt, false, true).text, c.horizontal);
    EXPECT_EQ(buildCalendarArrangeBadge(light, kind, false, std::nullopt, false, false).text, c.vertical);
  }
  const WorkItem kind{1, "早班", false, 0xFF3F51B5u};
  EXPECT_DOUBLE_EQ(buildCalendarArrangeBadge(light, kind, false, 12, false, true).textSize, 9);
  EXPECT_DOUBLE_EQ(buildCalendarArrangeBadge(light, kind, false, 12, true, true).textSize, 8);
  EXPECT_DOUBLE_EQ(buildCalendarArrangeBadge(light, kind, false, 12, false, false).textSize, 12);
  EXPECT_DOUBLE_EQ(buildCalendarArrangeBadge(light, kind, false, 12, true, false).textSize, 11);
  const auto selected = buildCalendarArrangeBadge(light, kind, true, std::nullopt, false, true);
  EXPECT_EQ(selected.background.alpha(), 255);
  EXPECT_TRUE(selected.border.has_value());
  const auto plain = buildCalendarArrangeBadge(light, kind, false, std::nullopt, false, true, true);
  EXPECT_LT(plain.background.alpha(), 255);
  EXPECT_FALSE(plain.border.has_value());
  EXPECT_DOUBLE_EQ(plain.opacity, 0.42);
}

TEST(CalendarArrangeBadge, NoPlanMeansNoBadgeAndSkipKindsShowNone) {
  Engine engine(Engine::Options{});
  auto& source = engine.get<CalendarArrangeSource>();
  EXPECT_FALSE(source.getWorkForDate(DateTime::local(2025, 10, 8)));
  // A fake two-kind rotation: 早班 on even days, a skipped rest kind on odd days.
  source.provider = [](const DateTime& d) -> std::optional<WorkItem> {
    if (d.day() % 2 == 0) return WorkItem{1, "早班", false, 0xFF3F51B5u};
    return WorkItem{2, "休息", true, 0xFF9E9E9Eu};
  };
  ASSERT_TRUE(source.getWorkForDate(DateTime::local(2025, 10, 8)));
  EXPECT_EQ(source.getWorkForDate(DateTime::local(2025, 10, 8))->name, "早班");
  EXPECT_FALSE(source.getWorkForDate(DateTime::local(2025, 10, 9)));
}
