// Packing a day's activities into capsule rows, sharing rows between the two
// lists, and the almanac paper's layout budgets.

#include "home_widgets/almanac_activity_layout.h"
#include "home_widgets/almanac_paper_layout.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QStringList aalItems(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QStringLiteral("事%1").arg(i);
  return out;
}

// 40 for an activity, 30 for an overflow capsule; counts each call.
struct AalMeasure {
  int calls = 0;
  QStringList asked;
  AlmanacCapsuleMeasure fn() {
    return [this](const QString& t) {
      ++calls;
      asked << t;
      return isAlmanacOverflowCapsule(t) ? 30.0 : 40.0;
    };
  }
};

QString aalText(const AlmanacPacking& p) {
  QStringList rows;
  for (const QStringList& row : p) rows << row.join(QLatin1Char(' '));
  return rows.join(QStringLiteral(" | "));
}

}  // namespace

TEST(AlmanacActivityLayout, PackTable) {
  struct Case {
    const char* what;
    int items, maxRows;
    double width;
    const char* rows;
  } cases[] = {
      {"three fit side by side", 3, 1, 128, "事0 事1 事2"},
      {"one row of 100: one activity and the rest counted", 8, 1, 100, "事0 +7项"},
      {"a row exactly full fits", 2, 1, 84, "事0 事1"},
      {"within the tolerance fits", 2, 1, 83.995, "事0 事1"},
      {"beyond the tolerance wraps and overflows", 2, 1, 83.98, "事0 +1项"},
      {"two rows", 5, 2, 84, "事0 事1 | 事2 +2项"},
      {"everything in three rows", 5, 3, 84, "事0 事1 | 事2 事3 | 事4"},
      {"nothing to pack", 0, 2, 84, ""},
      {"no rows", 3, 0, 84, ""},
      {"no width", 3, 1, 0, ""},
  };
  for (const auto& c : cases) {
    AalMeasure m;
    EXPECT_EQ(aalText(packAlmanacCapsules(aalItems(c.items), c.maxRows, m.fn(), c.width)), QString::fromUtf8(c.rows))
        << c.what;
  }
}

TEST(AlmanacActivityLayout, MeasuresEachTextOnce) {
  AalMeasure m;
  const QStringList items = aalItems(8) + QStringList{"事0", "事1"};
  EXPECT_EQ(aalText(packAlmanacCapsules(items, 1, m.fn(), 100)), "事0 +9项");
  EXPECT_EQ(m.asked.size(), QSet<QString>(m.asked.begin(), m.asked.end()).size()) << m.asked.join(",").toStdString();
  EXPECT_EQ(m.calls, 8 + 9);  // eight distinct activities, then +1项 … +9项 as the candidates shrink
}

TEST(AlmanacActivityLayout, ActivityWiderThanTheRow) {
  const AlmanacCapsuleMeasure wide = [](const QString& t) { return isAlmanacOverflowCapsule(t) ? 30.0 : 140.0; };
  EXPECT_EQ(aalText(packAlmanacCapsules({"开光点眼"}, 1, wide, 100)), "+1项");
  EXPECT_EQ(aalText(packAlmanacCapsules({"开光点眼"}, 3, wide, 100)), "+1项");
  EXPECT_TRUE(packAlmanacCapsules({"开光点眼"}, 1, wide, 20).isEmpty());  // not even the overflow fits
  // A wide activity may still sit in its own row after others when it fits there.
  const AlmanacCapsuleMeasure byLength = [](const QString& t) { return 20.0 * t.size(); };
  EXPECT_EQ(aalText(packAlmanacCapsules({"祭祀", "开光点眼"}, 2, byLength, 80)), "祭祀 | 开光点眼");
}

TEST(AlmanacActivityLayout, SameArgumentsSameRows) {
  AalMeasure m;
  const auto a = packAlmanacCapsules(aalItems(9), 2, m.fn(), 130);
  const auto b = packAlmanacCapsules(aalItems(9), 2, m.fn(), 130);
  EXPECT_EQ(a, b);
}

TEST(AlmanacActivityLayout, HeightOfAPacking) {
  EXPECT_EQ(almanacActivityHeight({}), 22);
  EXPECT_EQ(almanacActivityHeight({{"a"}}), 22);
  EXPECT_EQ(almanacActivityHeight({{"a"}, {"b"}}), 48);
  EXPECT_EQ(almanacActivityHeight({{"a"}, {"b"}, {"c"}}), 74);
}

TEST(AlmanacActivityLayout, RowsSharedOneByOne) {
  AalMeasure m;
  // Width 100 holds two activities per row (40 + 4 + 40), or one and +N项.
  struct Case {
    const char* what;
    int suitable, avoid, rows;
    int suitableRows, avoidRows;
  } cases[] = {
      {"two rows: one each", 9, 9, 2, 1, 1},
      {"fewer or equal: one each", 9, 9, 1, 1, 1},
      {"a tie goes to the suitable list first", 9, 9, 3, 2, 1},
      {"then the avoid list hides more", 9, 9, 4, 2, 2},
      {"five rows: three extra, one at a time", 9, 9, 5, 3, 2},
      {"the list hiding more wins", 3, 12, 5, 1, 4},
      {"nothing hidden: no more rows", 2, 1, 5, 1, 1},
      {"one list done, the other keeps taking", 2, 7, 5, 1, 4},
  };
  for (const auto& c : cases) {
    const auto out = layoutAlmanacActivities(aalItems(c.suitable), aalItems(c.avoid), m.fn(), c.rows, 100);
    EXPECT_EQ(out.suitable.size(), c.suitableRows) << c.what << " " << aalText(out.suitable).toStdString();
    EXPECT_EQ(out.avoid.size(), c.avoidRows) << c.what << " " << aalText(out.avoid).toStdString();
  }
  // Five rows with 9 and 9: 事0 事1 | 事2 事3 | 事4 +4项 for the suitable list.
  const auto five = layoutAlmanacActivities(aalItems(9), aalItems(9), m.fn(), 5, 100);
  EXPECT_EQ(aalText(five.suitable), "事0 事1 | 事2 事3 | 事4 +4项");
  EXPECT_EQ(aalText(five.avoid), "事0 事1 | 事2 +6项");
}

TEST(AlmanacPaperLayout, FormOfEachShape) {
  using almanac_paper::Form;
  EXPECT_EQ(almanac_paper::formOf(HomeWidgetShape::small), Form::compact);
  EXPECT_EQ(almanac_paper::formOf(HomeWidgetShape::medium), Form::compact);
  EXPECT_EQ(almanac_paper::formOf(HomeWidgetShape::large), Form::large);
  EXPECT_EQ(almanac_paper::formOf(HomeWidgetShape::extraLarge), Form::extraLarge);
  EXPECT_EQ(almanac_paper::formOf(HomeWidgetShape::lockRectangular), Form::extraLarge);
}

TEST(AlmanacPaperLayout, ExtraLargeRowBudgets) {
  struct Case {
    double height;
    bool actions, landscape;
    double content;
    int rows;
  } cases[] = {
      {420, false, false, 318, 2}, {450, false, false, 348, 3}, {700, false, false, 598, 5},
      {300, false, false, 198, 2},  // clamped up
      {502, true, false, 348, 3},   // the title row takes 52
      {420, false, true, 318, 5},   // side by side: always 5
      {200, true, true, 46, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(almanac_paper::extraContent(c.height, c.actions), c.content) << c.height;
    EXPECT_EQ(almanac_paper::extraRowsAllowed(c.height, c.actions, c.landscape), c.rows) << c.height;
  }
  EXPECT_EQ(almanac_paper::extraCapsuleRowWidth(400, false), 374);
  EXPECT_EQ(almanac_paper::extraCapsuleRowWidth(400, true), 166);
}

TEST(AlmanacPaperLayout, BoardHeights) {
  using almanac_paper::BoardBudget;
  // One column: content less both activity blocks, the gap between them and 12.
  EXPECT_EQ(almanac_paper::extraColumnBoard(700, false, 48, 22), (BoardBudget{598 - 76 - 12, true}));
  EXPECT_EQ(almanac_paper::extraColumnBoard(500, false, 22, 22), (BoardBudget{398 - 50 - 12, false}));
  EXPECT_EQ(almanac_paper::extraColumnBoard(350, false, 22, 22), (BoardBudget{200, false}));  // the floor
  EXPECT_EQ(almanac_paper::extraColumnBoard(528, false, 22, 22), (BoardBudget{364, true}));   // tall from 364
  EXPECT_EQ(almanac_paper::extraColumnBoard(527, false, 22, 22), (BoardBudget{363, false}));
  // Large: the header (76) and the activity rows (66, or a gap of 8) come first.
  EXPECT_EQ(almanac_paper::largeBoardHeight(400, true), 400 - 142);
  EXPECT_EQ(almanac_paper::largeBoardHeight(300, true), 180);  // shorter: 180, and the column scrolls
  EXPECT_EQ(almanac_paper::largeBoardHeight(300, false), 216);
  EXPECT_EQ(almanac_paper::largeBoardHeight(200, false), 180);
  EXPECT_EQ(almanac_paper::hoursHeight(260, true), 58);
  EXPECT_EQ(almanac_paper::hoursHeight(259, true), 52);
  EXPECT_EQ(almanac_paper::hoursHeight(400, false), 0);
  EXPECT_EQ(almanac_paper::factRows(false, true, true, true), 2);  // compact: two rows whatever is asked
  EXPECT_EQ(almanac_paper::factRows(true, false, true, true), 5);
  EXPECT_EQ(almanac_paper::factRows(false, false, true, true), 4);
  EXPECT_EQ(almanac_paper::factRows(true, false, false, false), 3);
}

TEST(AlmanacPaperLayout, CurrentPeriod) {
  const DateTime day = DateTime::local(2026, 12, 17, 9, 0);
  EXPECT_EQ(almanac_paper::currentPeriod(day, DateTime::local(2026, 12, 18, 9, 0)), std::nullopt);  // another day
  EXPECT_EQ(almanac_paper::currentPeriod(day, DateTime::local(2026, 12, 17, 23, 30)), 0);  // 子 of the evening
  EXPECT_EQ(almanac_paper::currentPeriod(day, DateTime::local(2026, 12, 17, 0, 30)), 0);
  EXPECT_EQ(almanac_paper::currentPeriod(day, DateTime::local(2026, 12, 17, 1, 0)), 1);
  EXPECT_EQ(almanac_paper::currentPeriod(day, DateTime::local(2026, 12, 17, 22, 59)), 11);
  EXPECT_EQ(almanac_paper::currentPeriod(day, std::nullopt), 5);  // no `now`: the hour of the date, 09:00 is 巳
  for (int minute : {0, 1, 30, 59})
    EXPECT_EQ(almanac_paper::currentPeriod(day, DateTime::local(2026, 12, 17, 23, minute)), 0) << minute;
  EXPECT_EQ(almanac_paper::shiChenName(23), "子时");
  EXPECT_EQ(almanac_paper::shiChenName(0), "子时");
  EXPECT_EQ(almanac_paper::shiChenName(1), "丑时");
  EXPECT_EQ(almanac_paper::shiChenName(12), "午时");
  EXPECT_EQ(almanac_paper::shiChenName(21), "亥时");
}
