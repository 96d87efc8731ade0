#include "common/data/daily_quotes.h"
#include "common/data/mobile_nav_tabs.h"
#include "common/hour_label.h"
#include "common/material_icon_table.h"
#include "common/single_line_title.h"
#include "common/tag_match_mode.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(HourLabel, EveryHourAndTheBounds) {
  const struct {
    int hour;
    const char* label;
  } cases[] = {{0, "凌晨12点"},  {5, "凌晨5点"},   {6, "上午6点"},   {11, "上午11点"}, {12, "中午12点"},
               {13, "下午1点"},  {17, "下午5点"},  {18, "晚上6点"},  {23, "晚上11点"}};
  for (const auto& c : cases) EXPECT_EQ(formatChineseHourLabel(c.hour), QString::fromUtf8(c.label)) << c.hour;
  for (int bad : {-1, 24, 100}) {
    EXPECT_FALSE(formatChineseHourLabel(bad).has_value());
    EXPECT_FALSE(chineseTimePeriod(bad).has_value());
    EXPECT_FALSE(chineseClockHour(bad).has_value());
  }
  for (int h = 0; h < 24; ++h) {
    const int dial = *chineseClockHour(h);
    EXPECT_GE(dial, 1);
    EXPECT_LE(dial, 12);
  }
}

TEST(SingleLineTitle, NormalizeAndTrim) {
  EXPECT_EQ(SingleLineTitle::normalize("abc  \r\n\tdef"), "abc def");
  EXPECT_EQ(SingleLineTitle::normalize("abc  "), "abc  ");
  EXPECT_EQ(SingleLineTitle::normalize("a \n \n b\u2028c"), "a b c");
  EXPECT_EQ(SingleLineTitle::normalize("a  b"), "a  b");  // blanks away from line breaks stay
  EXPECT_EQ(SingleLineTitle::trim("\n\r\n"), "");
  EXPECT_EQ(SingleLineTitle::trim(QStringLiteral("\u3000 标题\n第二行 ")), QStringLiteral("标题 第二行"));
}

TEST(SingleLineTitle, FormatterKeepsTheCaret) {
  const TextEditingValue old{"ab", 2, 2};
  // Pasting two lines with the caret at the end.
  const TextEditingValue pasted{"ab\nline two", 11, 11, false, false, 3, 11};
  const TextEditingValue formatted = SingleLineTitleInputFormatter::formatEditUpdate(old, pasted);
  EXPECT_EQ(formatted.text, "ab line two");
  EXPECT_EQ(formatted.selectionBase, 11);
  EXPECT_EQ(formatted.selectionExtent, 11);
  EXPECT_EQ(formatted.composingStart, -1);
  EXPECT_EQ(formatted.composingEnd, -1);

  const TextEditingValue collapsed = SingleLineTitleInputFormatter::formatEditUpdate(
      old, {"x \r\n\r\n y", 6, 1, true, true, -1, -1});
  EXPECT_EQ(collapsed.text, "x y");
  EXPECT_EQ(collapsed.selectionBase, 2);   // inside the collapsed run
  EXPECT_EQ(collapsed.selectionExtent, 1);
  EXPECT_TRUE(collapsed.selectionUpstream);
  EXPECT_TRUE(collapsed.selectionDirectional);

  const TextEditingValue none = SingleLineTitleInputFormatter::formatEditUpdate(old, {"a\nb", -1, -1});
  EXPECT_EQ(none.selectionBase, 0);
  EXPECT_EQ(none.selectionExtent, 0);

  const TextEditingValue plain{"no break", 3, 3, false, false, 0, 2};
  EXPECT_EQ(SingleLineTitleInputFormatter::formatEditUpdate(old, plain), plain);  // composing range kept
}

TEST(DailyQuotes, RotationFromNewYear2020) {
  ASSERT_EQ(DailyQuotes::count(), 245);
  EXPECT_EQ(DailyQuotes::at(0).text, QStringLiteral("时间是一切财富中最宝贵的财富。"));
  EXPECT_EQ(DailyQuotes::at(7).text, QStringLiteral("时间乃是最大的革新家。"));
  const QDate start(2020, 1, 1);
  EXPECT_EQ(DailyQuotes::entryForDate(start), DailyQuotes::at(0));
  EXPECT_EQ(DailyQuotes::entryForDate(QDate(2020, 1, 2)), DailyQuotes::at(1));
  EXPECT_EQ(DailyQuotes::entryForDate(QDate(2019, 12, 31)), DailyQuotes::at(244));
  EXPECT_EQ(DailyQuotes::entryForDate(start.addDays(245)), DailyQuotes::at(0));
  EXPECT_EQ(DailyQuotes::entryForDate(start, 3), DailyQuotes::at(3));
  EXPECT_EQ(DailyQuotes::entryForDate(start, -1), DailyQuotes::at(244));
  EXPECT_EQ(DailyQuotes::entryForDate(QDate(1900, 1, 1)), DailyQuotes::at(int(((start.daysTo(QDate(1900, 1, 1)) % 245) + 245) % 245)));

  const DailyQuote first = DailyQuotes::at(0);
  EXPECT_EQ(first.fullText(), first.text + "\n—— " + first.source);
  EXPECT_EQ(DailyQuotes::quoteForDate(start), first.fullText());

  QSet<QString> texts;
  for (int i = 0; i < DailyQuotes::count(); ++i) {
    const DailyQuote q = DailyQuotes::at(i);
    EXPECT_FALSE(q.text.trimmed().isEmpty()) << i;
    EXPECT_FALSE(q.source.trimmed().isEmpty()) << i;
    texts.insert(q.text);
  }
  EXPECT_EQ(texts.size(), 245);  // no row twice
}

TEST(TagMatchMode, AllAnyAndEmpty) {
  const QStringList filter{"a", "b"};
  const QSet<QString> abc{"a", "b", "c"};
  const QSet<QString> onlyA{"a"};
  EXPECT_TRUE(matches(TagMatchMode::all, filter, abc));
  EXPECT_FALSE(matches(TagMatchMode::all, filter, onlyA));
  EXPECT_TRUE(matches(TagMatchMode::any, filter, abc));
  EXPECT_TRUE(matches(TagMatchMode::any, filter, onlyA));
  EXPECT_FALSE(matches(TagMatchMode::any, filter, QSet<QString>{"z"}));
  EXPECT_TRUE(matches(TagMatchMode::all, QStringList{}, QSet<QString>{}));
  EXPECT_TRUE(matches(TagMatchMode::any, QStringList{}, QStringList{}));
}

TEST(MobileNavTabs, Catalogue) {
  const auto& tabs = allMobileNavTabs();
  ASSERT_EQ(tabs.size(), 18);
  EXPECT_EQ(tabs.first().id, "almanac");
  EXPECT_EQ(tabs.last().id, "settings");
  const auto todo = findNavTab("todo");
  ASSERT_TRUE(todo.has_value());
  EXPECT_EQ(todo->label, QStringLiteral("待办"));
  EXPECT_FALSE(todo->color.has_value());
  for (const QString& missing : {QString("Todo"), QString(""), QString("more")}) EXPECT_FALSE(findNavTab(missing));
  EXPECT_EQ(findNavTab("auspicious")->color, QColor::fromRgba(0xFFFF9800));
  // 择吉日 takes the filled month calendar, 日程 the outlined one: two tabs, two icons.
  EXPECT_EQ(findNavTab("auspicious")->icon, QStringLiteral("calendar_month_filled"));
  EXPECT_EQ(findNavTab("calendar")->icon, QStringLiteral("calendar_month_outlined"));
  EXPECT_EQ(findNavTab("weather")->color, QColor::fromRgba(0xFF03A9F4));
  QSet<QString> ids;
  for (const auto& t : tabs) ids.insert(t.id);
  EXPECT_EQ(ids.size(), 18);
}

// The catalogue row by row: each tab's place, label, icon and its drawn style
// (outlined but for 择吉日's filled calendar; 纪念日's heart is an outline
// shape of the filled set), and its accent.
TEST(MobileNavTabs, EveryTabInOrderWithItsIconStyleAndAccent) {
  using S = MaterialIconStyle;
  const struct {
    const char* id;
    const char* label;
    const char* icon;
    S style;
    QRgb accent;  // 0: none
  } rows[] = {
      {"almanac", "月历", "calendar_today_outline", S::outlined, 0},
      {"calendar", "日程", "calendar_month_outlined", S::outlined, 0},
      {"course", "课程", "school_outlined", S::outlined, 0},
      {"todo", "待办", "check_circle_outlined", S::outlined, 0},
      {"note", "便签", "sticky_note_2_outlined", S::outlined, 0},
      {"record", "追踪", "history_outline", S::outlined, 0},
      {"weather", "天气", "wb_sunny_outlined", S::outlined, 0xFF03A9F4},
      {"birthday", "生日", "cake_outlined", S::outlined, 0xFF448AFF},
      {"anniversary", "纪念日", "favorite_border", S::filled, 0xFFFF5722},
      {"countdown", "倒数日", "timer_outlined", S::outlined, 0xFF009688},
      {"festivals", "节日节气", "celebration_outline", S::outlined, 0xFFF44336},
      {"arrange", "排班日历", "work_history_outlined", S::outlined, 0xFF9C27B0},
      {"cycle", "生理周期", "water_drop_outlined", S::outlined, 0},
      {"date_calc", "日期计算", "calculate_outline", S::outlined, 0xFF2196F3},
      {"almanac_detail", "老黄历", "menu_book_outlined", S::outlined, 0xFFAD1457},
      {"auspicious", "择吉日", "calendar_month_filled", S::filled, 0xFFFF9800},
      {"upcoming", "近期事件", "event_note_outlined", S::outlined, 0xFF3F51B5},
      {"settings", "设置", "settings_outlined", S::outlined, 0},
  };
  const auto& tabs = allMobileNavTabs();
  ASSERT_EQ(tabs.size(), qsizetype(std::size(rows)));
  for (qsizetype i = 0; i < tabs.size(); ++i) {
    const auto& row = rows[i];
    const MobileNavTab& tab = tabs[i];
    SCOPED_TRACE(row.id);
    EXPECT_EQ(tab.id, QString::fromUtf8(row.id));
    EXPECT_EQ(tab.label, QString::fromUtf8(row.label));
    EXPECT_EQ(tab.icon, QString::fromUtf8(row.icon));
    const auto icon = findMaterialIcon(tab.icon);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->style, row.style);
    if (row.accent) EXPECT_EQ(tab.color, QColor::fromRgba(row.accent));
    else EXPECT_FALSE(tab.color.has_value());
  }
}

TEST(MobileNavTabs, EveryIconIsInTheIconSet) {
  for (const auto& t : allMobileNavTabs()) EXPECT_TRUE(findMaterialIcon(t.icon).has_value()) << t.icon.toStdString();
}

}  // namespace
