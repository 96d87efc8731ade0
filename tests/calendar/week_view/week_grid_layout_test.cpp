#include "calendar/week_view/sync_scroll_controller.h"
#include "calendar/week_view/week_grid_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

DateTime wgAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

EventRef wgEvent(const QString& id, DateTime start, std::optional<DateTime> end, bool fullDay = false) {
  Event e;
  e.id = id;
  e.title = id;
  e.start = start;
  e.end = end;
  e.fullDay = fullDay;
  return std::make_shared<const Event>(e);
}

// A Monday-to-Sunday page: 10 to 16 March 2025.
const DateTime wgMonday = wgAt(2025, 3, 10);

}  // namespace

// --- overlap columns ---------------------------------------------------------------------

struct ColumnCase {
  const char* name;
  std::vector<WeekEventSpan> spans;
  std::vector<WeekEventPlacement> expected;
};

class WeekEventColumnsTable : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(WeekEventColumnsTable, PlacesEachSpan) {
  EXPECT_EQ(layoutWeekEventColumns(GetParam().spans), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeekEventColumnsTable,
    ::testing::Values(
        // 09–10, 09:30–10:30, 10–11: A's column is free again at 10:00.
        ColumnCase{"chain", {{540, 600}, {570, 630}, {600, 660}}, {{0, 2}, {1, 2}, {0, 2}}},
        // Touching spans are two clusters of one column.
        ColumnCase{"touching", {{540, 600}, {600, 660}}, {{0, 1}, {0, 1}}},
        // The 15-minute minimum of 09:00–09:05 overlaps 09:10–09:40.
        ColumnCase{"minimum height", {{540, 555}, {550, 580}}, {{0, 2}, {1, 2}}},
        // Less than half a pixel of overlap does not join a cluster.
        ColumnCase{"sub-pixel", {{0, 100.4}, {100, 200}}, {{0, 1}, {0, 1}}},
        // Equal starts keep input order; three at once need three columns.
        ColumnCase{"three at once", {{60, 120}, {60, 90}, {60, 180}}, {{0, 3}, {1, 3}, {2, 3}}},
        ColumnCase{"unordered input", {{600, 660}, {540, 600}, {570, 630}}, {{0, 2}, {0, 2}, {1, 2}}}));

// --- blocks ---------------------------------------------------------------------------------

TEST(WeekGridBlocks, SingleBlockGeometryOnThirdColumn) {
  const auto blocks = WeekGridMath::buildEventBlocks({wgEvent("a", wgAt(2025, 3, 12, 9), wgAt(2025, 3, 12, 10))},
                                                     wgMonday, 7, 100, 60);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_DOUBLE_EQ(blocks[0].left, 201);
  EXPECT_DOUBLE_EQ(blocks[0].top, 540);
  EXPECT_DOUBLE_EQ(blocks[0].width, 99);
  EXPECT_DOUBLE_EQ(blocks[0].height, 60);
}

TEST(WeekGridBlocks, OverlapsShareTheColumnAndTouchingBlocksAreNarrowed) {
  const auto chain = WeekGridMath::buildEventBlocks(
      {wgEvent("a", wgAt(2025, 3, 11, 9), wgAt(2025, 3, 11, 10)),
       wgEvent("b", wgAt(2025, 3, 11, 9, 30), wgAt(2025, 3, 11, 10, 30)),
       wgEvent("c", wgAt(2025, 3, 11, 10), wgAt(2025, 3, 11, 11))},
      wgMonday, 7, 100, 60);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_DOUBLE_EQ(chain[0].left, 101);
  EXPECT_DOUBLE_EQ(chain[1].left, 151);
  EXPECT_DOUBLE_EQ(chain[2].left, 101);
  for (const auto& b : chain) EXPECT_DOUBLE_EQ(b.width, 48);

  const auto touching = WeekGridMath::buildEventBlocks(
      {wgEvent("a", wgAt(2025, 3, 11, 9), wgAt(2025, 3, 11, 10)),
       wgEvent("b", wgAt(2025, 3, 11, 10), wgAt(2025, 3, 11, 11))},
      wgMonday, 7, 100, 60);
  for (const auto& b : touching) {
    EXPECT_DOUBLE_EQ(b.left, 101);
    EXPECT_DOUBLE_EQ(b.width, 98);
  }
}

struct SegmentCase {
  const char* name;
  DateTime start;
  DateTime end;
  // (day of month, top, height) per block
  std::vector<std::tuple<int, double, double>> expected;
};

class WeekSegmentTable : public ::testing::TestWithParam<SegmentCase> {};

// A crowded day: more overlapping entries than the column holds side by side.
// Up to the column's room each keeps its share of the overlap; past it they
// share lanes of at least the smallest width, every one inside its column.
TEST(WeekGridBlocks, ACrowdedHourKeepsEveryBlockWideEnoughToSeeAndClick) {
  struct Case {
    int entries;
    double cellWidth;
    int lanes;  // the columns the cluster is drawn in
  };
  const Case cases[] = {
      {2, 100, 2},      // as the overlap gives it
      {12, 100, 12},    // 100 / 12 - 2 = 6.3: still its own share
      {13, 100, 12},    // one more than fits
      {1600, 140, 17},  // a 300 000-event store's day
      {1600, 5, 1},     // a column narrower than any block: the whole column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, cell " + std::to_string(c.cellWidth));
    QList<EventRef> events;
    // All overlap: each starts a minute after the one before and lasts two hours.
    for (int i = 0; i < c.entries; ++i)
      events << wgEvent(QString::number(i), wgAt(2025, 3, 12, 8).addMinutes(i % 600), wgAt(2025, 3, 12, 10).addMinutes(i % 600));
    const auto blocks = WeekGridMath::buildEventBlocks(events, wgMonday, 7, c.cellWidth, 60);
    ASSERT_EQ(blocks.size(), size_t(c.entries));
    QSet<long> lefts;
    for (const WeekEventBlock& b : blocks) {
      EXPECT_NEAR(b.width, c.cellWidth / c.lanes - 2, 1e-9);
      if (c.cellWidth >= WeekGridMath::minBlockWidth + 2) EXPECT_GE(b.width, WeekGridMath::minBlockWidth);
      EXPECT_GE(b.left, 2 * c.cellWidth);
      EXPECT_LE(b.left + b.width, 3 * c.cellWidth);
      lefts.insert(std::lround(b.left * 100));
    }
    EXPECT_EQ(lefts.size(), size_t(std::min(c.entries, c.lanes)));
    // A block is left undrawn only where the later blocks of its lane cover
    // it from top to bottom; the uncrowded ones are all drawn.
    int hidden = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (!blocks[i].hidden) continue;
      ++hidden;
      if (hidden > 40) continue;  // a sample of them is checked point by point
      for (double y = blocks[i].top; y <= blocks[i].top + blocks[i].height - 1; y += 0.5) {
        bool under = false;
        for (size_t j = i + 1; j < blocks.size() && !under; ++j)
          under = blocks[j].left == blocks[i].left && blocks[j].top <= y && y <= blocks[j].top + blocks[j].height - 1;
        EXPECT_TRUE(under) << i << " at " << y;
      }
    }
    if (c.entries <= c.lanes) EXPECT_EQ(hidden, 0);
    if (c.entries == 1600) EXPECT_GT(hidden, c.entries / 2);
  }
}

TEST_P(WeekSegmentTable, SplitsAtMidnight) {
  const auto& c = GetParam();
  const auto blocks = WeekGridMath::buildEventBlocks({wgEvent("x", c.start, c.end)}, wgMonday, 7, 100, 60);
  ASSERT_EQ(blocks.size(), c.expected.size()) << c.name;
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].day, std::get<0>(c.expected[i])) << c.name;
    EXPECT_DOUBLE_EQ(blocks[i].top, std::get<1>(c.expected[i])) << c.name;
    EXPECT_DOUBLE_EQ(blocks[i].height, std::get<2>(c.expected[i])) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeekSegmentTable,
    ::testing::Values(
        SegmentCase{"cross midnight", wgAt(2025, 3, 11, 22), wgAt(2025, 3, 12, 1, 30), {{11, 1320, 120}, {12, 0, 90}}},
        SegmentCase{"exact midnight end", wgAt(2025, 3, 11, 22), wgAt(2025, 3, 12), {{11, 1320, 120}}},
        SegmentCase{"short on both sides", wgAt(2025, 3, 11, 23, 50), wgAt(2025, 3, 12, 0, 5),
                    {{11, 1430, 15}, {12, 0, 15}}},
        // The next-day part of an event on the page's last day belongs to the next page.
        SegmentCase{"last day of the page", wgAt(2025, 3, 16, 22), wgAt(2025, 3, 17, 1, 30), {{16, 1320, 120}}},
        SegmentCase{"from the previous page", wgAt(2025, 3, 9, 22), wgAt(2025, 3, 10, 1, 30), {{10, 0, 90}}},
        SegmentCase{"no length", wgAt(2025, 3, 13, 8), wgAt(2025, 3, 13, 8), {{13, 480, 15}}}));

TEST(WeekGridBlocks, ZoomDoublesTopsAndHeightsOnly) {
  const QList<EventRef> events{wgEvent("a", wgAt(2025, 3, 12, 9), wgAt(2025, 3, 12, 10, 30))};
  const auto at60 = WeekGridMath::buildEventBlocks(events, wgMonday, 7, 100, 60);
  const auto at120 = WeekGridMath::buildEventBlocks(events, wgMonday, 7, 100, 120);
  EXPECT_DOUBLE_EQ(at120[0].top, 2 * at60[0].top);
  EXPECT_DOUBLE_EQ(at120[0].height, 2 * at60[0].height);
  EXPECT_DOUBLE_EQ(at120[0].left, at60[0].left);
  EXPECT_DOUBLE_EQ(at120[0].width, at60[0].width);
}

TEST(WeekGridBlocks, BodyOrAllDayRowByTheMonthGridsSpanRule) {
  EXPECT_TRUE(WeekGridMath::isTimedBodyEntry(*wgEvent("a", wgAt(2025, 3, 10, 10), wgAt(2025, 3, 11, 9))));
  EXPECT_FALSE(WeekGridMath::isTimedBodyEntry(*wgEvent("b", wgAt(2025, 3, 10, 10), wgAt(2025, 3, 11, 11))));
  EXPECT_TRUE(WeekGridMath::isTimedBodyEntry(*wgEvent("c", wgAt(2025, 3, 10, 22), wgAt(2025, 3, 11))));
  EXPECT_FALSE(WeekGridMath::isTimedBodyEntry(*wgEvent("d", wgAt(2025, 3, 10), wgAt(2025, 3, 10), true)));
}

// --- creating ---------------------------------------------------------------------------------

TEST(WeekGridCreate, SnapsDragRangesToQuarterHours) {
  // 545 px → 545 min → 09:00; 668 px → 675 min → 11:15.
  EXPECT_EQ(WeekGridMath::dragCreateRange(wgMonday, 2, 545, 668, 60),
            (WeekGridMath::TimeRange{wgAt(2025, 3, 12, 9), wgAt(2025, 3, 12, 11, 15)}));
  // Upwards: the same range.
  EXPECT_EQ(WeekGridMath::dragCreateRange(wgMonday, 2, 668, 545, 60),
            (WeekGridMath::TimeRange{wgAt(2025, 3, 12, 9), wgAt(2025, 3, 12, 11, 15)}));
  // Under a quarter hour dragged: one hour from the snapped start.
  EXPECT_EQ(WeekGridMath::dragCreateRange(wgMonday, 0, 600, 613, 60),
            (WeekGridMath::TimeRange{wgAt(2025, 3, 10, 10), wgAt(2025, 3, 10, 11)}));
  // To the bottom of the grid: 00:00 of the next day.
  EXPECT_EQ(WeekGridMath::dragCreateRange(wgMonday, 6, 1380, 1440, 60),
            (WeekGridMath::TimeRange{wgAt(2025, 3, 16, 23), wgAt(2025, 3, 17)}));
}

TEST(WeekGridCreate, SnapAndClampTables) {
  struct Case {
    double dy, h;
    int minutes;
  };
  for (const Case& c : {Case{0, 60, 0}, Case{7, 60, 0}, Case{8, 60, 15}, Case{22, 60, 15}, Case{23, 60, 30},
                        Case{-40, 60, 0}, Case{1440, 60, 1440}, Case{2000, 60, 1440}, Case{90, 120, 45}})
    EXPECT_EQ(WeekGridMath::snapMinutes(c.dy, c.h), c.minutes) << c.dy << " at " << c.h;
  EXPECT_DOUBLE_EQ(WeekGridMath::clampGridDy(-5, 60), 0);
  EXPECT_DOUBLE_EQ(WeekGridMath::clampGridDy(2000, 60), 1440);
  EXPECT_EQ(WeekGridMath::dayIndexAt(-20, 100, 7), 0);
  EXPECT_EQ(WeekGridMath::dayIndexAt(950, 100, 7), 6);
  EXPECT_EQ(WeekGridMath::dayIndexAt(250, 100, 7), 2);
}

TEST(WeekGridCreate, ClickMakesOneHourAtTheSnappedTime) {
  const auto r = WeekGridMath::clickCreateRange(wgMonday, 7, 100, QPointF(350, 812), 60);
  EXPECT_EQ(r.start, wgAt(2025, 3, 13, 13, 30));
  EXPECT_EQ(r.end, wgAt(2025, 3, 13, 14, 30));
}

// --- resizing -------------------------------------------------------------------------------

TEST(WeekGridResize, BottomHandleSavesTheNearestQuarter) {
  const DateTime day = wgAt(2025, 3, 12);
  // Block 09:00–10:00 (top 540, height 60) dragged down by 37 px.
  const auto h37 = WeekGridMath::dragBottomStep(540, 60, 37, 1440);
  ASSERT_TRUE(h37);
  EXPECT_EQ(WeekGridMath::timeAtOffset(day, 540 + *h37, 60), wgAt(2025, 3, 12, 10, 37));
  EXPECT_EQ(WeekGridMath::resizeEdgeTime(day, 540 + *h37, 60), wgAt(2025, 3, 12, 10, 30));
  const auto h38 = WeekGridMath::dragBottomStep(540, 60, 38, 1440);
  EXPECT_EQ(WeekGridMath::resizeEdgeTime(day, 540 + *h38, 60), wgAt(2025, 3, 12, 10, 45));
  // The bottom edge stops at the end of the grid; 24:00 is the next day's 00:00.
  EXPECT_DOUBLE_EQ(*WeekGridMath::dragBottomStep(1380, 60, 500, 1440), 60);
  EXPECT_EQ(WeekGridMath::resizeEdgeTime(day, 1440, 60), wgAt(2025, 3, 13));
}

TEST(WeekGridResize, TopHandleKeepsFifteenPixelsAndStopsAtMidnight) {
  EXPECT_FALSE(WeekGridMath::dragTopStep(540, 15, 5).has_value());
  const auto up = WeekGridMath::dragTopStep(30, 60, -50);
  ASSERT_TRUE(up);
  EXPECT_DOUBLE_EQ(up->first, 0);
  EXPECT_DOUBLE_EQ(up->second, 90);  // the bottom edge stays at 90
  EXPECT_EQ(WeekGridMath::roundToQuarter(637), 630);
  EXPECT_EQ(WeekGridMath::roundToQuarter(638), 645);
}

// --- drops ------------------------------------------------------------------------------------

TEST(WeekGridDrop, NearestMinuteTable) {
  for (auto [m, q] : std::vector<std::pair<int, int>>{{7, 0}, {8, 15}, {52, 45}, {70, 45}, {-5, 0}, {22, 15}, {23, 30}})
    EXPECT_EQ(WeekGridMath::getNearestMinute(m), q) << m;
}

struct HourDropCase {
  const char* name;
  EventRef event;
  DateTime segmentStart;
  DateTime day;
  int hour;
  double dy;
  std::optional<WeekGridMath::DropResult> expected;
};

class WeekHourDropTable : public ::testing::TestWithParam<HourDropCase> {};

TEST_P(WeekHourDropTable, MovesToTheQuarterUnderTheImage) {
  const auto& c = GetParam();
  EXPECT_EQ(WeekGridMath::hourCellDrop(*c.event, c.segmentStart, c.day, c.hour, c.dy, 60), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeekHourDropTable,
    ::testing::Values(
        HourDropCase{"above the cell", wgEvent("a", wgAt(2025, 3, 11, 14), wgAt(2025, 3, 11, 15)), wgAt(2025, 3, 11, 14),
                     wgAt(2025, 3, 12), 10, -20,
                     WeekGridMath::DropResult{wgAt(2025, 3, 12, 9, 45), wgAt(2025, 3, 12, 10, 45), false}},
        HourDropCase{"latest start is 23:45", wgEvent("b", wgAt(2025, 3, 11, 14), wgAt(2025, 3, 11, 15)),
                     wgAt(2025, 3, 11, 14), wgAt(2025, 3, 12), 23, 50,
                     WeekGridMath::DropResult{wgAt(2025, 3, 12, 23, 45), wgAt(2025, 3, 13, 0, 45), false}},
        HourDropCase{"same place", wgEvent("c", wgAt(2025, 3, 11, 14), wgAt(2025, 3, 11, 15)), wgAt(2025, 3, 11, 14),
                     wgAt(2025, 3, 11), 14, 0, std::nullopt},
        HourDropCase{"one-day all-day", wgEvent("d", wgAt(2025, 3, 11), wgAt(2025, 3, 11), true), wgAt(2025, 3, 11),
                     wgAt(2025, 3, 12), 15, 20,
                     WeekGridMath::DropResult{wgAt(2025, 3, 12, 15, 15), wgAt(2025, 3, 12, 16, 15), false}},
        HourDropCase{"three-day all-day", wgEvent("e", wgAt(2025, 3, 10), wgAt(2025, 3, 12), true), wgAt(2025, 3, 10),
                     wgAt(2025, 3, 12), 15, 20,
                     WeekGridMath::DropResult{wgAt(2025, 3, 12, 15, 15), wgAt(2025, 3, 14, 15, 15), false}},
        // The next-day block of 22:00–01:30 stands for 00:00; dropped one hour
        // later, the whole event moves by one hour (not to start at 01:00).
        HourDropCase{"cross-midnight next-day block", wgEvent("f", wgAt(2025, 3, 11, 22), wgAt(2025, 3, 12, 1, 30)),
                     wgAt(2025, 3, 12), wgAt(2025, 3, 12), 1, 0,
                     WeekGridMath::DropResult{wgAt(2025, 3, 11, 23), wgAt(2025, 3, 12, 2, 30), false}},
        HourDropCase{"cross-midnight next-day block to another day",
                     wgEvent("g", wgAt(2025, 3, 11, 22), wgAt(2025, 3, 12, 1, 30)), wgAt(2025, 3, 12),
                     wgAt(2025, 3, 14), 0, 0,
                     WeekGridMath::DropResult{wgAt(2025, 3, 13, 22), wgAt(2025, 3, 14, 1, 30), false}},
        HourDropCase{"late block dropped past midnight", wgEvent("i", wgAt(2025, 3, 11, 23), wgAt(2025, 3, 12)),
                     wgAt(2025, 3, 11, 23), wgAt(2025, 3, 12), 1, 0,
                     WeekGridMath::DropResult{wgAt(2025, 3, 12, 1), wgAt(2025, 3, 12, 2), false}},
        HourDropCase{"early block dropped before midnight", wgEvent("j", wgAt(2025, 3, 12, 0, 30), wgAt(2025, 3, 12, 1, 30)),
                     wgAt(2025, 3, 12, 0, 30), wgAt(2025, 3, 11), 23, 0,
                     WeekGridMath::DropResult{wgAt(2025, 3, 11, 23), wgAt(2025, 3, 12), false}},
        HourDropCase{"cross-midnight start block", wgEvent("h", wgAt(2025, 3, 11, 22), wgAt(2025, 3, 12, 1, 30)),
                     wgAt(2025, 3, 11, 22), wgAt(2025, 3, 11), 20, 0,
                     WeekGridMath::DropResult{wgAt(2025, 3, 11, 20), wgAt(2025, 3, 11, 23, 30), false}}));

TEST(WeekGridDrop, AllDayRowDropsMoveBarsAndTurnBlocksIntoAllDay) {
  const auto monToWed = wgEvent("a", wgAt(2025, 3, 10), wgAt(2025, 3, 12), true);
  // Image's left edge over Thursday (x = 3 columns of 100).
  EXPECT_EQ(WeekGridMath::allDayDrop(*monToWed, wgMonday, 310, 100),
            (WeekGridMath::DropResult{wgAt(2025, 3, 13), wgAt(2025, 3, 15), true}));
  EXPECT_FALSE(WeekGridMath::allDayDrop(*monToWed, wgMonday, 20, 100).has_value());
  const auto timed = wgEvent("b", wgAt(2025, 3, 10, 10), wgAt(2025, 3, 10, 11));
  EXPECT_EQ(WeekGridMath::allDayDrop(*timed, wgMonday, 205, 100),
            (WeekGridMath::DropResult{wgAt(2025, 3, 12), wgAt(2025, 3, 12), true}));
  const auto late = wgEvent("c", wgAt(2025, 3, 10, 22), wgAt(2025, 3, 11, 1));
  EXPECT_EQ(WeekGridMath::allDayDrop(*late, wgMonday, 190, 100),
            (WeekGridMath::DropResult{wgAt(2025, 3, 12), wgAt(2025, 3, 13), true}));
  // A timed entry dropped on its own day is converted too.
  EXPECT_EQ(WeekGridMath::allDayDrop(*timed, wgMonday, 0, 100),
            (WeekGridMath::DropResult{wgAt(2025, 3, 10), wgAt(2025, 3, 10), true}));
}

// --- zoom, heights, offsets --------------------------------------------------------------------

TEST(WeekGridZoom, WheelStepsAnchorAndLimits) {
  EXPECT_DOUBLE_EQ(WeekGridMath::wheelZoomStep(60, 120), 55.2);
  EXPECT_DOUBLE_EQ(WeekGridMath::wheelZoomStep(60, -120), 64.8);
  EXPECT_DOUBLE_EQ(WeekGridMath::wheelZoomStep(60, 0), 64.8);
  EXPECT_DOUBLE_EQ(WeekGridMath::wheelZoomStep(200, -120), 200);
  EXPECT_DOUBLE_EQ(WeekGridMath::wheelZoomStep(30, 120), 30);
  EXPECT_DOUBLE_EQ(WeekGridMath::zoomAnchorOffset(60, 120, 300, 100), 700);
  EXPECT_DOUBLE_EQ(WeekGridMath::zoomAnchorOffset(120, 30, 50, 100), 0);
  EXPECT_DOUBLE_EQ(WeekGridMath::clampAllDayHeight(254), 180);
  EXPECT_DOUBLE_EQ(WeekGridMath::clampAllDayHeight(10), 42);
  EXPECT_EQ(WeekGridMath::allDaySlotCount(54), 3);
  EXPECT_EQ(WeekGridMath::allDaySlotCount(180), 10);
}

TEST(WeekGridOffsets, NowAndOpeningOffsets) {
  EXPECT_DOUBLE_EQ(WeekGridMath::offsetShowingTime(8, 30, 60), 450);
  EXPECT_DOUBLE_EQ(WeekGridMath::offsetShowingTime(0, 20, 60), 0);
  EXPECT_DOUBLE_EQ(WeekGridMath::offsetShowingTime(0, 30, 60), 0);
  EXPECT_DOUBLE_EQ(WeekGridMath::timeOffset(14, 30, 80), 1160);
  EXPECT_DOUBLE_EQ(WeekGridMath::timeOffset(23, 59, 60), 1439);
}

TEST(WeekGridPages, PageListsAroundADate) {
  // Wednesday 12 March 2025 is column 2 of a Monday week.
  EXPECT_EQ(WeekGridMath::buildPageStarts(wgAt(2025, 3, 12), 7, 2),
            (QList<DateTime>{wgAt(2025, 2, 24), wgAt(2025, 3, 3), wgAt(2025, 3, 10), wgAt(2025, 3, 17), wgAt(2025, 3, 24)}));
  EXPECT_EQ(WeekGridMath::buildPageStarts(wgAt(2025, 3, 10), 3, 0),
            (QList<DateTime>{wgAt(2025, 3, 4), wgAt(2025, 3, 7), wgAt(2025, 3, 10), wgAt(2025, 3, 13), wgAt(2025, 3, 16)}));
  EXPECT_EQ(WeekGridMath::buildPageStarts(wgAt(2025, 3, 10), 1, 0).first(), wgAt(2025, 3, 8));
  // Across the spring clock change of New York the steps stay on whole days.
  const auto dst = WeekGridMath::buildPageStarts(wgAt(2025, 3, 9), 1, 6);
  for (int i = 0; i < dst.size(); ++i) EXPECT_EQ(dst[i].hour(), 0);
}

TEST(WeekGridPages, WidthChangeKeepsTheDayAndSnapsToColumns) {
  EXPECT_DOUBLE_EQ(WeekGridMath::widthChangeOffset(1750, 700, 900, 7, 1e9), 2250);
  EXPECT_DOUBLE_EQ(WeekGridMath::widthChangeOffset(1750, 700, 900, 7, 2000), 2000);
  EXPECT_EQ(WeekGridMath::firstVisibleDayIndex(1750, 700, 7), 18);  // 17.5 rounds away from zero
  EXPECT_EQ(WeekGridMath::firstVisibleDayIndex(1740, 700, 7), 17);
  EXPECT_DOUBLE_EQ(WeekGridMath::autoSnapTarget(340, 700, 7), 300);
  EXPECT_DOUBLE_EQ(WeekGridMath::autoSnapTarget(350, 700, 7), 400);
}

// --- the all-day row ---------------------------------------------------------------------------

namespace {
QList<WeekGridMath::AllDayBar> wgBarsOn(const std::vector<WeekGridMath::AllDayBar>& bars, double x) {
  QList<WeekGridMath::AllDayBar> out;
  for (const auto& b : bars)
    if (b.x <= x && b.x + b.width > x) out << b;
  return out;
}
}  // namespace

TEST(WeekGridAllDay, SlotRowsAndMoreEntries) {
  PosInfoManager allocator;
  const DateTime now = wgAt(2025, 3, 12, 9);
  auto day = [](int n) {
    QList<EventRef> items;
    for (int i = 0; i < n; ++i) items << wgEvent(QString("e%1").arg(i), wgAt(2025, 3, 11), wgAt(2025, 3, 11), true);
    return items;
  };
  // 54 px: three items all show, the third in the more row.
  auto bars = WeekGridMath::buildFullDayEventList(allocator, day(3), wgMonday, 7, 100, 54, now);
  auto onTue = wgBarsOn(bars, 150);
  ASSERT_EQ(onTue.size(), 3);
  EXPECT_FALSE(onTue[2].isMore);
  EXPECT_DOUBLE_EQ(onTue[2].y, 36);
  // Four: two bars and "+2项".
  bars = WeekGridMath::buildFullDayEventList(allocator, day(4), wgMonday, 7, 100, 54, now);
  onTue = wgBarsOn(bars, 150);
  ASSERT_EQ(onTue.size(), 3);
  EXPECT_TRUE(onTue[2].isMore);
  EXPECT_EQ(onTue[2].event->title, QStringLiteral("  +2项"));
  // 42 px: two show, three give one bar and "+2项".
  bars = WeekGridMath::buildFullDayEventList(allocator, day(2), wgMonday, 7, 100, 42, now);
  EXPECT_EQ(wgBarsOn(bars, 150).size(), 2);
  bars = WeekGridMath::buildFullDayEventList(allocator, day(3), wgMonday, 7, 100, 42, now);
  onTue = wgBarsOn(bars, 150);
  ASSERT_EQ(onTue.size(), 2);
  EXPECT_EQ(onTue[1].event->title, QStringLiteral("  +2项"));
}

TEST(WeekGridAllDay, TwoDayItemWithoutSlotCountsAsMore) {
  PosInfoManager allocator;
  // Two Monday–Tuesday items take both bar rows of Tuesday; the Tuesday–Wednesday
  // item finds no slot and is not drawn in the more row, which counts it.
  const QList<EventRef> items{wgEvent("x", wgAt(2025, 3, 10), wgAt(2025, 3, 11), true),
                              wgEvent("y", wgAt(2025, 3, 10), wgAt(2025, 3, 11), true),
                              wgEvent("long", wgAt(2025, 3, 11), wgAt(2025, 3, 12), true)};
  const auto bars = WeekGridMath::buildFullDayEventList(allocator, items, wgMonday, 7, 100, 54, wgAt(2025, 3, 12));
  const auto onTue = wgBarsOn(bars, 150);
  ASSERT_EQ(onTue.size(), 3);
  EXPECT_TRUE(onTue.last().isMore);
  EXPECT_EQ(onTue.last().event->title, QStringLiteral("  +1项"));
  const auto onWed = wgBarsOn(bars, 250);
  ASSERT_EQ(onWed.size(), 1);
  EXPECT_TRUE(onWed.first().isMore);
}

TEST(WeekGridAllDay, BarsSpanTheirColumns) {
  PosInfoManager allocator;
  const auto friToSun = wgEvent("trip", wgAt(2025, 3, 14), wgAt(2025, 3, 16), true);
  auto bars = WeekGridMath::buildFullDayEventList(allocator, {friToSun}, wgMonday, 7, 100, 54, wgMonday);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_DOUBLE_EQ(bars[0].x, 400);
  EXPECT_DOUBLE_EQ(bars[0].width, 300);
  bars = WeekGridMath::buildFullDayEventList(allocator, {friToSun}, wgAt(2025, 3, 15), 3, 100, 54, wgMonday);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_DOUBLE_EQ(bars[0].x, 0);
  EXPECT_DOUBLE_EQ(bars[0].width, 200);
}

// --- scroll synchronisation ----------------------------------------------------------------------

TEST(SyncScrollControllerTest, OneScrollMovesTheOthersAndJumpsClampToEachExtent) {
  SyncScrollController sync;
  struct Pane {
    double offset = 0, extent = 0;
    int jumps = 0;
  } a{0, 1000}, b{0, 1000}, shortPane{0, 200};
  int tag[3];
  auto add = [&](Pane& p, int i) {
    sync.registerPosition(&tag[i], {[&p] { return p.offset; }, [&p] { return p.extent; },
                                    [&p, &sync, &tag, i](double v) {
                                      p.offset = v;
                                      ++p.jumps;
                                      sync.handleScroll(&tag[i]);  // an echo is ignored
                                    },
                                    {}});
  };
  add(a, 0);
  add(b, 1);
  add(shortPane, 2);
  a.offset = 450;
  sync.handleScroll(&tag[0]);
  EXPECT_DOUBLE_EQ(b.offset, 450);
  EXPECT_DOUBLE_EQ(shortPane.offset, 450);
  EXPECT_DOUBLE_EQ(sync.scrollOffset, 450);
  EXPECT_EQ(a.jumps, 0);
  sync.jumpTo(600);
  EXPECT_DOUBLE_EQ(a.offset, 600);
  EXPECT_DOUBLE_EQ(shortPane.offset, 200);
  // Offsets that already agree are not touched.
  const int before = b.jumps;
  sync.jumpTo(600);
  EXPECT_EQ(b.jumps, before);
  sync.unregisterPosition(&tag[1]);
  EXPECT_EQ(sync.size(), 2);
}

// --- a block's text ------------------------------------------------------------------------

// A description's lines stay lines in the block (they were once run together
// with spaces): CR LF, LF and CR each break once.
TEST(WeekGridBlocks, DescriptionLineBreaksStayBreaks) {
  const QString sep(QChar::LineSeparator);
  const struct {
    QString description;
    QString shown;
  } cases[] = {
      {QStringLiteral("带上电脑"), QStringLiteral("带上电脑")},
      {QStringLiteral("带上电脑\r\n会议室 3"), QStringLiteral("带上电脑") + sep + QStringLiteral("会议室 3")},
      {QStringLiteral("a\nb\rc"), QStringLiteral("a") + sep + QStringLiteral("b") + sep + QStringLiteral("c")},
      {QStringLiteral("a\n\nb"), QStringLiteral("a") + sep + sep + QStringLiteral("b")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WeekGridMath::blockDescriptionText(c.description), c.shown) << c.description.toStdString();
}
