// The previews' geometry as tables: frame sizes, the month lanes, the week
// board, the timetable, the important-date rows and the double hours.
#include "home_widgets/home_widget_preview_layout.h"

#include "arrange/arrange_widget_day.h"
#include "home_widgets/home_widget_preview_data.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>

namespace hp = home_widget_preview;

namespace {

TEST(HomeWidgetPreviewFrame, LandscapeOnlyForTheFourWideFamilies) {
  for (const char* id : {"info", "monthAgenda", "monthSchedule", "almanac"}) {
    EXPECT_EQ(hp::designSize(QString::fromLatin1(id), HomeWidgetShape::extraLarge), QSizeF(640, 320)) << id;
    EXPECT_EQ(hp::designSize(QString::fromLatin1(id), HomeWidgetShape::large).width(), 320) << id;
  }
  const QSizeF course = hp::designSize(QStringLiteral("course"), HomeWidgetShape::extraLarge);
  EXPECT_EQ(course.width(), 320);
  EXPECT_DOUBLE_EQ(course.height(), 320 / homeWidgetShapeAspectRatio(HomeWidgetShape::extraLarge));
  const QSizeF small = hp::designSize(QStringLiteral("today"), HomeWidgetShape::small);
  EXPECT_EQ(small.width(), 158);
  EXPECT_DOUBLE_EQ(small.height(), 158 / homeWidgetShapeAspectRatio(HomeWidgetShape::small));
}

TEST(HomeWidgetPreviewFrame, ScaleShrinksButNeverEnlarges) {
  EXPECT_DOUBLE_EQ(hp::scaleFor(160, 320), 0.5);
  EXPECT_DOUBLE_EQ(hp::scaleFor(500, 320), 1.0);
  EXPECT_DOUBLE_EQ(hp::scaleFor(std::numeric_limits<double>::infinity(), 320), 1.0);
  EXPECT_DOUBLE_EQ(hp::scaleFor(0, 320), 1.0);
}

TEST(HomeWidgetPreviewFrame, PaddingByFamily) {
  EXPECT_EQ(hp::contentPadding(QStringLiteral("birthday"), HomeWidgetShape::small), QMarginsF(10, 0, 10, 10));
  EXPECT_EQ(hp::contentPadding(QStringLiteral("holiday"), HomeWidgetShape::large), QMarginsF(10, 4, 10, 4));
  EXPECT_EQ(hp::contentPadding(QStringLiteral("info"), HomeWidgetShape::medium), QMarginsF(12, 10, 12, 8));
  EXPECT_EQ(hp::contentPadding(QStringLiteral("calendar"), HomeWidgetShape::large), QMarginsF(10, 10, 10, 10));
  EXPECT_EQ(hp::contentPadding(QStringLiteral("week"), HomeWidgetShape::large), QMarginsF(12, 12, 12, 12));
}

TEST(HomeWidgetPreviewFrame, PaletteFollowsTheThemeAndTheSystem) {
  EXPECT_EQ(hp::palette(WidgetTheme::system, false).background.rgba(), 0xFFFAFAFAu);
  EXPECT_EQ(hp::palette(WidgetTheme::system, true).background.rgba(), 0xFF212837u);
  EXPECT_EQ(hp::palette(WidgetTheme::frost, false).primary.rgba(), 0xFFEEEEEEu);  // always dark
  EXPECT_EQ(hp::palette(WidgetTheme::nightBlue, false).secondary.rgba(), 0xFF7E8CC0u);
  EXPECT_EQ(hp::palette(WidgetTheme::mint, true).background.rgba(), 0xFFDFF5E6u);  // never dark
  EXPECT_NEAR(hp::palette(WidgetTheme::light, false).accent().alphaF(), 0.78, 0.01);
}

TEST(HomeWidgetMonthGrid, ThreeWeeksStayInsideTheMonth) {
  EXPECT_EQ(hp::threeWeeksFirstRow(0, 4), 0);  // first week of a 4-week month: rows 1 to 3
  EXPECT_EQ(hp::threeWeeksFirstRow(3, 4), 1);  // last week: rows 2 to 4
  EXPECT_EQ(hp::threeWeeksFirstRow(2, 6), 1);
  EXPECT_EQ(hp::threeWeeksFirstRow(5, 6), 3);
}

// Today's white detail stays on its mark where the cell holds both lines; the large
// month agenda's low rows (about 21 × 19) leave it off the mark, on the card.
TEST(HomeWidgetMonthGrid, TodaysDetailIsOnItsMarkOnlyWhereTheCellHoldsIt) {
  struct Case {
    QSizeF cell;
    double number, detail;
    bool onMark;
  } cases[] = {
      {{21, 19}, 11 * 1.12, 9, false},  // month agenda, large: compact rows
      {{44, 40}, 16 * 1.12, 12, true},  // calendar, large
      {{30, 30}, 11 * 1.12, 9, true},
      {{40, 24}, 16 * 1.12, 12, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hp::todayDetailOnItsMark(c.cell, c.number, c.detail), c.onMark) << c.cell.width() << "x" << c.cell.height();
}

TEST(HomeWidgetMonthGrid, AgendaPanelShowsThreeToSeven) {
  EXPECT_EQ(hp::agendaEntryCount(60), 3);
  EXPECT_EQ(hp::agendaEntryCount(59 + 29 * 5), 5);
  EXPECT_EQ(hp::agendaEntryCount(1000), 7);
}

QList<QDate> monthWeekFrom(QDate first) {
  QList<QDate> out;
  for (int i = 0; i < 7; ++i) out << first.addDays(i);
  return out;
}

TEST(HomeWidgetMonthGrid, LanesFromRowHeight) {
  EXPECT_EQ(hp::monthLaneCount(40), 1);
  EXPECT_EQ(hp::monthLaneCount(56), 1);
  EXPECT_EQ(hp::monthLaneCount(71), 2);
  EXPECT_EQ(hp::monthLaneCount(200), 3);
}

TEST(HomeWidgetMonthGrid, SpanningChipsMarkTheirCutEnds) {
  const QDate march(2026, 3, 1);
  // Week of Mon 16 March: 版本冲刺 (15–18) began the day before, so it opens with "‹ ".
  const auto week = monthWeekFrom(QDate(2026, 3, 16));
  const auto chips = hp::monthWeekChips(week, march, 3, false);
  ASSERT_FALSE(chips.isEmpty());
  EXPECT_EQ(chips[0], (hp::MonthChip{0, 0, 2, QStringLiteral("‹ 版本冲刺"), QColor::fromRgba(0xFFF0924B), true}));
  // Week of Mon 9 March ends on Sunday 15: 版本冲刺 continues into the next row.
  const auto before = hp::monthWeekChips(monthWeekFrom(QDate(2026, 3, 9)), march, 3, false);
  bool continues = false;
  for (const auto& c : before)
    if (c.spanning && c.text == QStringLiteral("版本冲刺 ›")) continues = c.firstColumn == 6 && c.lastColumn == 6;
  EXPECT_TRUE(continues);
}

TEST(HomeWidgetMonthGrid, OneLaneRowsHoldOneChipPerDay) {
  const QDate march(2026, 3, 1);
  const auto chips = hp::monthWeekChips(monthWeekFrom(QDate(2026, 3, 2)), march, 1, false);
  QList<int> perDay(7, 0);
  for (const auto& c : chips)
    for (int d = c.firstColumn; d <= c.lastColumn; ++d) ++perDay[d];
  for (int d = 0; d < 7; ++d) EXPECT_EQ(perDay[d], 1) << d;
  // 产品设计周 (3–5) takes Tuesday to Thursday; the single days fill the rest.
  EXPECT_EQ(chips[0].text, QStringLiteral("产品设计周"));
  EXPECT_EQ(chips[0].firstColumn, 1);
  EXPECT_EQ(chips[0].lastColumn, 3);
}

TEST(HomeWidgetMonthGrid, OtherMonthDaysGetChipsOnlyWhenShown) {
  const QDate march(2026, 3, 1);
  // Week of Mon 23 Feb: Monday to Saturday belong to February.
  const auto week = monthWeekFrom(QDate(2026, 2, 23));
  auto columns = [](const QList<hp::MonthChip>& chips) {
    QSet<int> cols;
    for (const auto& c : chips)
      if (!c.spanning) cols.insert(c.firstColumn);
    return cols;
  };
  EXPECT_EQ(columns(hp::monthWeekChips(week, march, 3, false)), QSet<int>{6});
  EXPECT_EQ(columns(hp::monthWeekChips(week, march, 3, true)).size(), 7);
  // Day numbers divisible by three get three chips, others two.
  int onSunday = 0;
  for (const auto& c : hp::monthWeekChips(week, march, 3, false)) onSunday += c.firstColumn == 6;
  EXPECT_EQ(onSunday, 2);  // 1 March
}

TEST(HomeWidgetWeekBoard, SlotsPerColumn) {
  auto titles = [](int column) {
    QStringList out;
    for (const auto& s : hp::weekBoardSlots(column)) out << hp::agendaSamples()[s.entry].title + u'@' + s.subtitle;
    return out;
  };
  EXPECT_EQ(titles(0), (QStringList{"设计评审@08:30", "项目讨论@09:30", "整理本周计划@10:45", "客户沟通@12:00",
                                    "阅读计划@14:00", "版本发布@15:30", "周末出行@17:30", "健身训练@20:00"}));
  EXPECT_EQ(titles(4), (QStringList{"整理本周计划@全天", "周末出行@全天", "整理本周计划@全天", "整理本周计划@08:30",
                                    "客户沟通@09:30", "阅读计划@10:45", "版本发布@12:00", "周末出行@14:00"}));
  const auto six = hp::weekBoardSlots(6);
  EXPECT_EQ(six[0].subtitle, QStringLiteral("全天"));
  EXPECT_EQ(six[1].subtitle, QStringLiteral("全天"));
  EXPECT_EQ(six[2].subtitle, QStringLiteral("08:30"));
  EXPECT_EQ(six[2].entry, (2 * 6 + 2) % 9);
}

TEST(HomeWidgetTimelines, EverySampleEndsInsideItsGrid) {
  for (const auto& e : hp::threeDaySamples()) EXPECT_LE(e.start + e.duration, 7 * 60) << e.title.toStdString();
  for (const auto& e : hp::weekTimelineSamples()) EXPECT_LE(e.start + e.duration, 10 * 60) << e.title.toStdString();
  EXPECT_EQ(hp::startTimeText(90), QStringLiteral("09:30"));
  EXPECT_EQ(hp::startTimeText(0), QStringLiteral("08:00"));
}

TEST(HomeWidgetCourseTable, LargeAndExtraLarge) {
  const QList<int> large = hp::coursePeriods(false);
  ASSERT_EQ(large.size(), 4);
  QStringList starts;
  QList<QList<int>> lessons;
  for (int p : large) {
    starts << hp::periodStartTimes()[p];
    QList<int> row;
    for (int c = 0; c < 5; ++c) row << hp::courseLesson(p, c);
    lessons << row;
  }
  EXPECT_EQ(starts, (QStringList{"08:00", "10:35", "13:20", "15:50"}));
  EXPECT_EQ(lessons, (QList<QList<int>>{{0, 1, 2, 3, 4}, {5, 6, 7, 0, 1}, {6, 2, 5, 7, 4}, {0, 1, 3, 6, 7}}));
  EXPECT_EQ(hp::coursePeriods(true).size(), 12);
  EXPECT_EQ(hp::courseLesson(11, 4), 3);
}

TEST(HomeWidgetImportantDates, SampleRowsCountFromToday) {
  const QDate today(2026, 7, 20);
  const auto birthdays = hp::importantDateSamples(QStringLiteral("birthday"), today);
  ASSERT_EQ(birthdays.size(), 6);
  EXPECT_EQ(birthdays[0], (hp::ImportantDateRow{QStringLiteral("小林"), 12, QDate(2026, 8, 1), QStringLiteral("22岁")}));
  EXPECT_EQ(birthdays[5].tag, QStringLiteral("27岁"));
  EXPECT_EQ(birthdays[5].date, QDate(2027, 1, 6));  // 170 days on, across the year end
  EXPECT_EQ(hp::importantDateSamples(QStringLiteral("remember"), today)[0].tag, QStringLiteral("3周年"));
  EXPECT_EQ(hp::importantDateSamples(QStringLiteral("countdown"), today)[3].tag, QStringLiteral("倒数日"));
  EXPECT_TRUE(hp::importantDateSamples(QStringLiteral("holiday"), today).isEmpty());
}

// Fewer entries (a festivals card with three highlights) spread over the card's
// whole height, as four do; none leaves the header alone.
TEST(HomeWidgetInfo, OverviewCardEntriesShareTheHeightWhateverTheirCount) {
  const QRectF area(5, 20, 90, 60);
  for (int count : {1, 3, 4}) {
    const QList<QRectF> rows = hp::overviewCardEntryRows(area, count);
    ASSERT_EQ(rows.size(), count);
    EXPECT_DOUBLE_EQ(rows.first().top(), area.top()) << count;
    EXPECT_DOUBLE_EQ(rows.last().bottom(), area.bottom()) << count;
    for (const QRectF& r : rows) EXPECT_DOUBLE_EQ(r.height(), area.height() / count) << count;
  }
  EXPECT_TRUE(hp::overviewCardEntryRows(area, 0).isEmpty());
}

TEST(HomeWidgetInfo, DoubleHours) {
  const std::pair<int, const char*> cases[] = {{23, "子时"}, {0, "子时"}, {1, "丑时"}, {2, "丑时"},
                                               {11, "午时"}, {12, "午时"}, {21, "亥时"}, {22, "亥时"}};
  for (const auto& [hour, name] : cases) EXPECT_EQ(hp::shiChen(hour), QString::fromUtf8(name)) << hour;
  EXPECT_EQ(hp::weekdayCharacter(QDate(2026, 3, 15)), QStringLiteral("日"));
}

}  // namespace

namespace {

TEST(HomeWidgetShiftPreview, SamplePlanAroundTheFifteenth) {
  const QDate date(2026, 3, 10);
  const ArrangeItem plan = hp::arrangeSamplePlan(date);
  const auto d14 = arrangeWidgetDay(plan, 2026, 3, 14);
  const auto d15 = arrangeWidgetDay(plan, 2026, 3, 15);
  const auto d16 = arrangeWidgetDay(plan, 2026, 3, 16);
  EXPECT_EQ(d14.name, QStringLiteral("夜班"));
  EXPECT_FALSE(d14.adjusted);
  EXPECT_EQ(d15.name, QStringLiteral("白班"));
  EXPECT_TRUE(d15.adjusted);
  EXPECT_EQ(d16.name, QStringLiteral("休息"));
  EXPECT_EQ(d16.state, ArrangeWidgetDay::State::shift);
  EXPECT_EQ(arrangeWidgetDay(plan, 2026, 3, 1).name, QStringLiteral("白班"));
  EXPECT_EQ(arrangeWidgetDay(plan, 2026, 2, 28).state, ArrangeWidgetDay::State::outside);
}

TEST(HomeWidgetShiftPreview, RowCountsAndLeadingBlanks) {
  auto leading = [](const QList<QDate>& cells) {
    int n = 0;
    while (n < cells.size() && !cells[n].isValid()) ++n;
    return n;
  };
  // April 2026 begins on a Wednesday.
  EXPECT_EQ(leading(hp::arrangeCells(QDate(2026, 4, 9), HomeWidgetShape::large, 1)), 2);
  EXPECT_EQ(leading(hp::arrangeCells(QDate(2026, 4, 9), HomeWidgetShape::large, 7)), 3);
  EXPECT_EQ(leading(hp::arrangeCells(QDate(2026, 4, 9), HomeWidgetShape::large, 0)), 3);
  // August 2026: 31 days from a Saturday; February 2027: 28 days from a Monday.
  EXPECT_EQ(hp::arrangeCells(QDate(2026, 8, 1), HomeWidgetShape::large, 1).size(), 42);
  EXPECT_EQ(hp::arrangeCells(QDate(2027, 2, 1), HomeWidgetShape::large, 1).size(), 28);
  // The medium strip from the 28th of a 30-day month runs into the next month.
  const auto strip = hp::arrangeCells(QDate(2026, 4, 28), HomeWidgetShape::medium, 1);
  ASSERT_EQ(strip.size(), 7);
  EXPECT_EQ(strip[3], QDate(2026, 5, 1));
  EXPECT_EQ(strip[6], QDate(2026, 5, 4));
}

}  // namespace
