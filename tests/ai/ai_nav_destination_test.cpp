// A navigation link's destination and day, as tables: names trimmed and
// compared exactly, the special days for anything else, the dialog sizes, and
// the day from a date text, a text that is no date, or none.

#include "ai/panel/ai_nav_destination.h"

#include <gtest/gtest.h>

TEST(AiNavDestination, DestinationsPagesAndDialogSizes) {
  const DateTime now = DateTime::local(2025, 9, 20, 15, 30);
  const struct {
    Json extra;
    AiNavPage page;
    QSize size;
    int tab;
  } cases[] = {
      {Json{{"destination", " almanac "}}, AiNavPage::almanac, {520, 620}, 0},
      {Json{{"destination", "Almanac"}}, AiNavPage::daysMatter, {520, 620}, 0},  // compared exactly
      {Json{{"destination", "auspicious_day"}, {"activity", "搬家"}}, AiNavPage::auspiciousDetail, {560, 680}, 0},
      {Json{{"destination", "auspicious_day"}, {"activity", "   "}}, AiNavPage::auspiciousCatalogue, {520, 620}, 0},
      {Json{{"destination", "date_calc"}}, AiNavPage::dateCalc, {520, 560}, 0},
      {Json{{"destination", "holiday"}, {"tab", 2}}, AiNavPage::holiday, {520, 620}, 2},
      {Json{{"destination", "holiday"}}, AiNavPage::holiday, {520, 620}, 0},
      {Json{{"destination", "todo"}}, AiNavPage::todo, {520, 640}, 0},
      {Json{{"destination", "schedule"}}, AiNavPage::schedule, {480, 580}, 0},
      {Json{{"destination", "note"}}, AiNavPage::note, {520, 640}, 0},
      {Json{{"destination", "record"}}, AiNavPage::record, {520, 640}, 0},
      {Json{{"tab", 1}}, AiNavPage::daysMatter, {520, 620}, 1},  // no destination: the anniversaries
      {Json{{"destination", "days_matter"}, {"tab", 9}}, AiNavPage::daysMatter, {520, 620}, 2},
      {Json(), AiNavPage::daysMatter, {520, 620}, 0},
  };
  for (const auto& c : cases) {
    const AiNavTarget t = resolveAiNavTarget(c.extra, now);
    EXPECT_EQ(t.page, c.page) << c.extra.dump();
    EXPECT_EQ(t.dialogSize, c.size) << c.extra.dump();
    EXPECT_EQ(t.tab, c.tab) << c.extra.dump();
    EXPECT_FALSE(t.fullPage());
  }
  const AiNavTarget weather = resolveAiNavTarget(Json{{"destination", "weather"}, {"date", "2025-10-02"}}, now);
  EXPECT_EQ(weather.page, AiNavPage::weather);
  EXPECT_TRUE(weather.fullPage()) << "the weather never opens in a dialog";
  EXPECT_EQ(weather.date, DateTime::local(2025, 10, 2));
  EXPECT_EQ(resolveAiNavTarget(Json{{"destination", "auspicious_day"}, {"activity", " 搬家 "}}, now).activity,
            QString::fromUtf8("搬家"));
}

TEST(AiNavDestination, TheDayOfALink) {
  const DateTime now = DateTime::local(2025, 9, 20, 15, 30);
  EXPECT_EQ(resolveAiNavDate("2025-10-01", now), DateTime::local(2025, 10, 1));
  EXPECT_EQ(resolveAiNavDate(" 2025-10-01 08:30 ", now), DateTime::local(2025, 10, 1, 8, 30)) << "with its time";
  EXPECT_EQ(resolveAiNavDate("明天", now), now) << "no date: the current moment";
  EXPECT_EQ(resolveAiNavDate("", now), now);
  EXPECT_EQ(resolveAiNavDate(Json(), now), now.startOfDay()) << "none: today";
  EXPECT_EQ(resolveAiNavDate(20251001, now), now.startOfDay());
}
