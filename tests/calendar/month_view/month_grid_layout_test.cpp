#include "calendar/month_view/month_grid_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace {

DateTime mgAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

EventRef mgTimed(const QString& id, const DateTime& start, const DateTime& end) {
  Event e;
  e.id = id;
  e.title = id;
  e.start = start;
  e.end = end;
  e.color = 0xFF2196F3u;
  return std::make_shared<const Event>(e);
}

EventRef mgAllDay(const QString& id, const DateTime& first, int days) {
  Event e;
  e.id = id;
  e.title = id;
  e.fullDay = true;
  e.start = first;
  e.end = first.addDays(days - 1);
  return std::make_shared<const Event>(e);
}

QList<EventRef> mgSorted(QList<EventRef> events) {
  sortLayoutEvents(events);
  return events;
}

// A laid-out month: 7 columns of cellWidth, rows of cellHeight.
struct MgGrid {
  PosInfoManager positions;
  MonthGridGeometry geometry;
  MgGrid(int year, int month, int firstColumn, double cellWidth, double cellHeight, MonthGridOptions o = {}) {
    o.year = year;
    o.month = month;
    const int rows = monthGridRowCount(firstColumn, DateTime::daysInMonth(year, month), o.showOtherMonthDates);
    geometry = computeMonthGrid(o, firstColumn, cellWidth * 7, cellHeight * rows, 42, positions);
  }
  MonthBarLayout place(const QList<EventRef>& events, const EventRef& preview = nullptr) {
    return layoutMonthBars(positions, geometry, 2025, 10, mgSorted(events), preview, mgAt(2025, 10, 1, 8),
                           [](const QString&, double, double) { return false; });
  }
  // The bars drawn on a day, as "title@slot".
  QStringList barsOn(const MonthBarLayout& l, int day) const {
    QStringList out;
    const PosInfo* p = const_cast<PosInfoManager&>(positions).getPosInfo(2025, 10, day);
    for (const auto& b : l.bars)
      if (b.day == day) out << b.event->title.trimmed() + "@" + QString::number((b.y - p->y) / 18);
    return out;
  }
};

}  // namespace

TEST(MonthGridGeometry, RowsFollowTheMonthUnlessOtherMonthDaysShow) {
  struct Case {
    int year, month, column;
    bool other;
    int rows;
  } cases[] = {
      {2026, 2, 0, false, 4},  // 28 days from column 0
      {2025, 3, 6, false, 6},  // 31 days from column 6
      {2025, 3, 6, true, 6},
      {2026, 2, 0, true, 6},
      {2025, 10, 2, false, 5},
  };
  for (const auto& c : cases) {
    PosInfoManager p;
    MonthGridOptions o;
    o.year = c.year;
    o.month = c.month;
    o.showOtherMonthDates = c.other;
    EXPECT_EQ(computeMonthGrid(o, c.column, 700, 600, 42, p).rows, c.rows) << c.year << "-" << c.month;
  }
}

TEST(MonthGridGeometry, PreviewRowsReachThePreviewEndAndRollIntoTheMonthAfter) {
  PosInfoManager p;
  MonthGridOptions o;
  o.year = 2025;
  o.month = 1;
  o.isPreview = true;
  o.showOtherMonthDates = true;
  o.previewEndDate = mgAt(2025, 1, 1).addDays(50);
  EXPECT_EQ(computeMonthGrid(o, 3, 700, 800, 42, p).rows, 8);  // floor((50 + 3 + 7) / 7)
  o.previewEndDate = mgAt(2025, 1, 1).addDays(80);
  const auto g = computeMonthGrid(o, 3, 700, 800, 42, p);
  EXPECT_EQ(g.rows, 12);
  const GridCell& last = g.cells.back();
  EXPECT_EQ(last.month, 3);  // past February's end into March
  EXPECT_EQ(last.day, 84 - 3 - 31 - 28);
}

TEST(MonthGridGeometry, CompactBelowHundredPixelsAndSlotsFromCellHeight) {
  struct Case {
    double cellWidth, cellHeight;
    bool compact;
    double dayText;
    int slots;
    bool dots;
  } cases[] = {
      {99.9, 100, true, 42, 3, false},
      {100, 100, false, 28, 4, false},
      {120, 45, false, 28, 0, true},   // 17 px of event area: dots
      {120, 64, false, 28, 2, false},  // one bar row and the more row
  };
  for (const auto& c : cases) {
    PosInfoManager p;
    MonthGridOptions o;
    o.year = 2025;
    o.month = 10;
    const auto g = computeMonthGrid(o, 2, c.cellWidth * 7, c.cellHeight * 5, 42, p);
    EXPECT_EQ(g.compactLayout, c.compact) << c.cellWidth;
    EXPECT_DOUBLE_EQ(g.dayTextHeight, c.dayText);
    EXPECT_EQ(g.slots, c.slots) << c.cellHeight;
    EXPECT_EQ(g.useDots, c.dots);
  }
}

TEST(MonthGridGeometry, LeadingCellsEmptyWithoutPreviousMonthTrailingCellsCount) {
  PosInfoManager p;
  MonthGridOptions o;
  o.year = 2025;
  o.month = 10;
  o.showOtherMonthDates = true;
  o.showPreviousMonth = false;
  const auto g = computeMonthGrid(o, 2, 700, 600, 42, p);
  EXPECT_EQ(g.cells[0].kind, GridCellKind::empty);
  EXPECT_EQ(g.cells[1].kind, GridCellKind::empty);
  EXPECT_EQ(g.cells[2].day, 1);
  EXPECT_EQ(g.cells[2 + 31].month, 11);
  EXPECT_EQ(g.cells[2 + 31].day, 1);
  EXPECT_EQ(g.cells[2 + 32].day, 2);
  EXPECT_TRUE(g.cells[2 + 31].isOtherMonth);
  // Only the shown month's days hold bar positions.
  EXPECT_EQ(p.days().size(), 31u);
}

TEST(MonthBarLayout, TwoSlotsThreeItemsShowFirstAndMoreWithCount) {
  MgGrid g(2025, 10, 2, 120, 64);
  ASSERT_EQ(g.geometry.slots, 2);
  auto l = g.place({mgTimed("a", mgAt(2025, 10, 8, 9), mgAt(2025, 10, 8, 10)),
                    mgTimed("b", mgAt(2025, 10, 8, 11), mgAt(2025, 10, 8, 12)),
                    mgTimed("c", mgAt(2025, 10, 8, 13), mgAt(2025, 10, 8, 14))});
  EXPECT_EQ(g.barsOn(l, 8), (QStringList{"a@0", "+2项@1"}));
}

TEST(MonthBarLayout, SecondSingleDayItemTakesTheMoreRow) {
  MgGrid g(2025, 10, 2, 120, 64);
  auto l = g.place({mgTimed("a", mgAt(2025, 10, 8, 9), mgAt(2025, 10, 8, 10)),
                    mgTimed("b", mgAt(2025, 10, 8, 11), mgAt(2025, 10, 8, 12))});
  EXPECT_EQ(g.barsOn(l, 8), (QStringList{"a@0", "b@1"}));
}

TEST(MonthBarLayout, SecondItemSpanningTwoDaysGivesMoreWithOne) {
  MgGrid g(2025, 10, 2, 120, 64);
  // "a" began the day before; "b" starts on the 8th and lasts two days.
  auto l = g.place({mgAllDay("a", mgAt(2025, 10, 7), 2), mgAllDay("b", mgAt(2025, 10, 8), 2)});
  EXPECT_EQ(g.barsOn(l, 8), (QStringList{"+1项@1"}));
  EXPECT_EQ(g.barsOn(l, 7), (QStringList{"a@0"}));
}

TEST(MonthBarLayout, WeekCrossingItemGetsOneBarPerRowInItsOwnSlots) {
  MgGrid g(2025, 10, 2, 120, 120);  // Monday first: the 6th opens a row
  auto l = g.place({mgAllDay("x", mgAt(2025, 10, 11), 1), mgAllDay("long", mgAt(2025, 10, 10), 4)});
  QStringList bars;
  for (const auto& b : l.bars)
    if (b.event->id == "long") bars << QString("%1+%2").arg(b.day).arg(qRound(b.width / 120));
  EXPECT_EQ(bars, (QStringList{"10+3", "13+1"}));
  EXPECT_EQ(g.barsOn(l, 11), (QStringList{"x@1"}));  // "long" took slot 0 on the 10th to 12th
}

TEST(MonthBarLayout, ItemsReachingIntoOtherMonthsAreClippedToTheMonth) {
  MgGrid g(2025, 10, 2, 120, 120);
  auto l = g.place({mgAllDay("in", mgAt(2025, 9, 30), 3), mgAllDay("out", mgAt(2025, 10, 31), 3)});
  ASSERT_EQ(l.bars.size(), 2u);
  EXPECT_EQ(l.bars[0].day, 1);
  EXPECT_DOUBLE_EQ(l.bars[0].width, 240);
  EXPECT_EQ(l.bars[1].day, 31);
  EXPECT_DOUBLE_EQ(l.bars[1].width, 120);
}

TEST(MonthBarLayout, PreviewTakesTheTopSlotAndPushesBarsDown) {
  MgGrid g(2025, 10, 2, 120, 120);
  Event preview;
  preview.id = Event::rangePreviewId;
  preview.title = "新建全天日程";
  preview.fullDay = true;
  preview.start = mgAt(2025, 10, 7);
  preview.end = mgAt(2025, 10, 9);
  auto l = g.place({mgTimed("a", mgAt(2025, 10, 8, 9), mgAt(2025, 10, 8, 10))},
                   std::make_shared<const Event>(preview));
  ASSERT_EQ(l.previewPosInfos.size(), 1u);
  EXPECT_DOUBLE_EQ(l.previewPosInfos[0].width, 360);
  EXPECT_EQ(g.barsOn(l, 8), (QStringList{"a@1"}));
}

TEST(MonthBarLayout, CompactSingleTimedBarTakesNaturalHeightOrFitsTwoLines) {
  for (bool overflowing : {false, true}) {
    MgGrid g(2025, 10, 2, 80, 120);
    ASSERT_TRUE(g.geometry.compactLayout);
    auto l = layoutMonthBars(g.positions, g.geometry, 2025, 10,
                             {mgTimed("a", mgAt(2025, 10, 8, 9), mgAt(2025, 10, 8, 10))}, nullptr, mgAt(2025, 10, 1),
                             [&](const QString& text, double, double) {
                               EXPECT_EQ(text, "a\n09:00");
                               return overflowing;
                             });
    ASSERT_EQ(l.bars.size(), 1u);
    const double room = g.geometry.eventAreaHeight;
    EXPECT_DOUBLE_EQ(l.bars[0].height, overflowing ? room - 6 : -1);
    EXPECT_EQ(l.bars[0].twoLine, overflowing);
    EXPECT_DOUBLE_EQ(l.eventRects[0].height(), overflowing ? room - 6 : 32);
  }
}

// The time after a one-line bar's title: every timed entry in the normal layout;
// in the compact one a timed one-day entry without a leading icon on a bar of at
// least 60 px, while a to-do, a note, a multi-day entry show their title alone.
TEST(MonthBarTime, TheTimeShowsAfterTheTitleByLayoutKindAndWidth) {
  const auto with = [](EventRef base, auto change) {
    Event e = *base;
    change(e);
    return e;
  };
  const Event timed = *mgTimed("t", mgAt(2025, 10, 14, 9), mgAt(2025, 10, 14, 10));
  const Event todo = with(mgTimed("todo", mgAt(2025, 10, 14, 9), mgAt(2025, 10, 14, 10)),
                          [](Event& e) { e.eventType = EventType::todo; });
  const Event note = with(mgTimed("note_1", mgAt(2025, 10, 14, 9), mgAt(2025, 10, 14, 9)),
                          [](Event& e) { e.categoryId = QStringLiteral("default_category_note"); });
  const Event multiDay = *mgTimed("trip", mgAt(2025, 10, 14, 9), mgAt(2025, 10, 16, 18));
  const Event allDay = *mgAllDay("a", mgAt(2025, 10, 14), 1);
  const Event more = Event::more(3, mgAt(2025, 10, 14, 9));
  const struct {
    const char* name;
    const Event& event;
    bool compact;
    double width;
    bool shows;
  } cases[] = {
      {"timed", timed, false, 40, true},         {"timed", timed, true, 60, true},
      {"timed narrow", timed, true, 59, false},  {"to-do", todo, false, 80, true},
      {"to-do", todo, true, 80, false},          {"note", note, true, 80, false},
      {"several days", multiDay, false, 240, true}, {"several days", multiDay, true, 240, false},
      {"all day", allDay, false, 80, false},     {"more", more, false, 80, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(monthBarShowsTime(c.event, c.compact, c.width), c.shows) << c.name << (c.compact ? " compact" : "");
}

TEST(MonthBarOrder, StartDayThenSpanThenAllDayThenStart) {
  const auto threeDay = mgAllDay("3d", mgAt(2025, 10, 8), 3);
  const auto oneDay = mgAllDay("1d", mgAt(2025, 10, 8), 1);
  const auto timedEarly = mgTimed("t9", mgAt(2025, 10, 8, 9), mgAt(2025, 10, 8, 10));
  const auto timedLate = mgTimed("t11", mgAt(2025, 10, 8, 11), mgAt(2025, 10, 8, 12));
  const auto yesterday = mgTimed("y", mgAt(2025, 10, 7, 23), mgAt(2025, 10, 7, 23, 30));
  const auto sorted = mgSorted({timedLate, oneDay, timedEarly, threeDay, yesterday});
  QStringList ids;
  for (const auto& e : sorted) ids << e->id;
  EXPECT_EQ(ids, (QStringList{"y", "3d", "1d", "t9", "t11"}));
}

// A load over several turns sorts each turn's items in: the same order as one
// sort of all, equal items (same day, span, kind and start) in the order given.
TEST(MonthBarOrder, ItemsSortedInPartByPartComeInTheOrderOfOneSort) {
  QList<EventRef> items;
  for (int i = 0; i < 60; ++i) {
    const int day = 1 + (i * 7) % 5, hour = 8 + (i * 5) % 3;
    items << (i % 4 == 0 ? mgAllDay(QString::number(i), mgAt(2025, 10, day), 1 + i % 3)
                         : mgTimed(QString::number(i), mgAt(2025, 10, day, hour), mgAt(2025, 10, day, hour + 1)));
  }
  const auto idsOf = [](const QList<EventRef>& events) {
    QStringList ids;
    for (const auto& e : events) ids << e->id;
    return ids;
  };
  QList<EventRef> stable = items;
  std::stable_sort(stable.begin(), stable.end(),
                   [](const EventRef& a, const EventRef& b) { return compareLayoutEvents(*a, *b) < 0; });
  const QStringList whole = idsOf(stable);
  ASSERT_EQ(idsOf(mgSorted(items)), whole);
  for (const qsizetype part : {1, 4, 7, 60}) {
    LayoutEventOrder order;
    for (qsizetype at = 0; at < items.size(); at += part) order.add(items.mid(at, part));
    EXPECT_EQ(idsOf(order.take()), whole) << part << " a part";
  }
}

TEST(PosInfoManager, SlotsRunsKeysAndRanges) {
  PosInfoManager p;
  for (int d = 1; d <= 6; ++d) p.addDay(PosInfo(2025, 10, d, (d - 1) * 100, 28));
  p.setEventViewSize(100, 54);
  ASSERT_EQ(p.slotCount(), 3);
  EXPECT_DOUBLE_EQ(p.getMorePos(), 36);
  // Middle day's slot 0 taken: a three-day entry goes to slot 1 on all three.
  p.getEventPos(mgAllDay("mid", mgAt(2025, 10, 3), 1), mgAt(2025, 10, 3), mgAt(2025, 10, 3));
  const auto bars = p.getEventPos(mgAllDay("span", mgAt(2025, 10, 2), 3), mgAt(2025, 10, 2), mgAt(2025, 10, 4));
  ASSERT_EQ(bars.size(), 1);
  EXPECT_DOUBLE_EQ(p.pieces()[size_t(bars[0])].y, 28 + 18);
  EXPECT_DOUBLE_EQ(p.pieces()[size_t(bars[0])].width, 300);
  // A third entry on the 3rd finds no slot (slot 2 stays free) but is counted.
  EXPECT_TRUE(p.getEventPos(mgAllDay("third", mgAt(2025, 10, 3), 1), mgAt(2025, 10, 3), mgAt(2025, 10, 3)).isEmpty());
  EXPECT_EQ(p.getPosInfo(2025, 10, 3)->events.size(), 3);
  // Dates without a registered day are passed over.
  const auto broken = p.getEventPos(mgAllDay("gap", mgAt(2025, 10, 5), 4), mgAt(2025, 10, 5), mgAt(2025, 10, 8));
  EXPECT_EQ(broken.size(), 1);

  EXPECT_EQ(PosInfoManager::formatDate(2025, 10, 1), "20251001");
  EXPECT_EQ(PosInfoManager::formatDate(2025, 1, 29), "20250129");
  EXPECT_EQ(p.getPosInfoList("", "").size(), 6);
  EXPECT_EQ(p.getPosInfoList("20251004", "20251002").size(), 3);

  PosInfoManager small;
  small.addDay(PosInfo(2025, 10, 1, 0, 0));
  small.setEventViewSize(100, 35);  // one slot: nothing ever gets a bar
  EXPECT_TRUE(small.getEventPos(mgAllDay("a", mgAt(2025, 10, 1), 1), mgAt(2025, 10, 1), mgAt(2025, 10, 1)).isEmpty());
  EXPECT_EQ(small.getPosInfo(2025, 10, 1)->events.size(), 1);
}

TEST(PosInfoManager, TextOverflowWrapsAtWidth) {
  const QString text = "一个相当长的日程标题需要换行";
  EXPECT_TRUE(PosInfoManager::isTextOverflowing(text, 24, 60));
  EXPECT_FALSE(PosInfoManager::isTextOverflowing(text, 24, 600));
}

namespace {
MonthHitGeometry mgHit(bool other = false) {
  MonthHitGeometry g;
  g.year = 2025;
  g.month = 10;
  g.cellWidth = 100;
  g.cellHeight = 100;
  g.rowCount = 5;
  g.firstDayColumn = 2;
  g.headerHeight = 48;
  g.showOtherMonthDates = other;
  // Monday first.
  g.firstColumnOf = [](int y, int m) { return DateTime::local(y, m, 1).weekday() - 1; };
  return g;
}
}  // namespace

TEST(MonthGridHitTest, DatesUnderPointsAcrossMonthsAndBlankCells) {
  const auto g = mgHit();
  struct Case {
    QPointF p;
    bool clamp, allowOther;
    QString expected;  // "" for none
  } cases[] = {
      {{250, 10}, false, false, "2025-10-1"},
      {{50, 10}, false, false, ""},               // blank leading cell
      {{50, 10}, false, true, "2025-9-29"},
      {{-5, 10}, false, false, ""},
      {{-5, 10}, true, true, "2025-9-29"},        // clamped to the first column
      {{650, 499}, false, true, "2025-11-2"},     // last row, Sunday
      {{50, 500 + 10}, true, true, "2025-10-27"},  // next month's header: first row of November
      {{450, 548 + 110}, false, false, "2025-11-7"},
      {{350, -48 - 500 + 10}, true, true, "2025-9-4"},
  };
  for (const auto& c : cases) {
    auto d = dateForGridPosition(g, c.p, c.clamp, c.allowOther);
    const QString got = d ? QString("%1-%2-%3").arg(d->year()).arg(d->month()).arg(d->day()) : QString();
    EXPECT_EQ(got, c.expected) << c.p.x() << "," << c.p.y();
  }
}

TEST(MonthGridHitTest, CellRectsOfOtherMonthsLieInTheirOwnBlocks) {
  const auto g = mgHit();
  EXPECT_EQ(*cellRectForDate(g, mgAt(2025, 10, 1)), QRectF(200, 0, 100, 100));
  // November's five rows divide the same grid height, one block lower.
  const auto nov = cellRectForDate(g, mgAt(2025, 11, 3));
  ASSERT_TRUE(nov);
  EXPECT_DOUBLE_EQ(nov->top(), 548 + 100);
  EXPECT_FALSE(cellRectForDate(MonthHitGeometry{}, mgAt(2025, 10, 1)));
}

TEST(MonthGridHitTest, PointsNearBarsCount) {
  std::vector<QRectF> rects{QRectF(101, 28, 98, 16)};
  EXPECT_TRUE(isPointOnEvent(rects, {100, 27}));
  EXPECT_TRUE(isPointOnEvent(rects, {200.5, 45.5}));
  EXPECT_FALSE(isPointOnEvent(rects, {201, 30}));
  EXPECT_FALSE(isPointOnEvent(rects, {150, 46}));
}

TEST(MonthGridHitTest, RangeRowBarsCoverEveryCellOfTheRange) {
  const auto g = mgHit();
  // 5 Oct (Sunday, row 0) to 14 Oct (row 2).
  const auto bars = rangeSelectionRowBars(g, mgAt(2025, 10, 5), mgAt(2025, 10, 14), 28);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0], QRectF(601, 29, 98, 16));
  EXPECT_EQ(bars[1], QRectF(1, 129, 698, 16));
  EXPECT_EQ(bars[2], QRectF(1, 229, 198, 16));
  EXPECT_TRUE(rangeSelectionRowBars(g, mgAt(2025, 8, 1), mgAt(2025, 9, 20), 28).empty());
}

TEST(MonthGridHitTest, IndicatorOffsets) {
  const auto g = mgHit();
  EXPECT_EQ(*indicatorOffset(g, mgAt(2025, 10, 1), false, 24, 28), QPointF(208, 2));
  EXPECT_EQ(*indicatorOffset(g, mgAt(2025, 10, 1), true, 42, 42), QPointF(229, 0));
  EXPECT_FALSE(indicatorOffset(g, mgAt(2025, 11, 1), false, 24, 28));
}

// The selected cell's work-day mark, weather and shift badge follow the mark
// and at rest cover the cell's own: wide cells along the number's row (2, the
// mark, 2, the weather, 3, the badge), narrow cells in the corners, popup
// cells drop the upright badge 10 px.
TEST(MonthGridHitTest, IndicatorCompanionsArePlacedFromTheMark) {
  struct Case {
    const char* name;
    IndicatorPartsInput in;
    QRectF cell;
    std::optional<QRectF> workMark, weather, badge;
  };
  const auto wide = [](QPointF at) {
    IndicatorPartsInput in;
    in.mark = at;
    in.markSize = 24;
    in.textColumnHeight = 28;
    in.cellWidth = 100;
    in.numberBoxWidth = 27;
    return in;
  };
  const auto narrow = [](QPointF at) {
    IndicatorPartsInput in;
    in.mark = at;
    in.markSize = 40;
    in.textColumnHeight = 40;
    in.cellWidth = 60;
    in.compactLayout = true;
    return in;
  };
  std::vector<Case> cases;
  {
    Case c{"wide, mark and weather", wide({108, 2}), QRectF(100, 0, 100, 28), {}, {}, {}};
    c.in.workMarkDiameter = 16;
    c.in.weatherSize = QSizeF(18, 18);
    c.workMark = QRectF(108 + 27 + 2, 0, 16, 16);
    c.weather = QRectF(108 + 27 + 2 + 16 + 2, 0, 18, 18);
    cases.push_back(c);
  }
  {
    Case c{"wide, weather alone", wide({8, 2}), QRectF(0, 0, 100, 28), {}, {}, {}};
    c.in.weatherSize = QSizeF(18, 18);
    c.weather = QRectF(8 + 27 + 2, 0, 18, 18);
    cases.push_back(c);
  }
  {
    Case c{"wide, mark and horizontal badge", wide({8, 62}), QRectF(0, 60, 100, 28), {}, {}, {}};
    c.in.workMarkDiameter = 16;
    c.in.badgeSize = QSizeF(30, 15);
    c.in.horizontalBadge = true;
    c.workMark = QRectF(37, 60, 16, 16);
    c.badge = QRectF(37 + 16 + 3, 66.5, 30, 15);
    cases.push_back(c);
  }
  {
    Case c{"wide, table border", wide({8, 2}), QRectF(0, 0, 99.8, 28), {}, {}, {}};
    c.in.tableBorder = true;
    cases.push_back(c);
  }
  {
    Case c{"narrow, corners and popup badge", narrow({10, 0}), QRectF(0, 0, 60, 40), {}, {}, {}};
    c.in.workMarkDiameter = 18;
    c.in.weatherSize = QSizeF(18, 18);
    c.in.badgeSize = QSizeF(16, 21);
    c.in.isDesktopPopup = true;
    c.workMark = QRectF(42 * 0.95, 22 * 0.05, 18, 18);
    c.weather = QRectF(42 * 0.05, 22 * 0.05, 18, 18);
    c.badge = QRectF(2, 10, 16, 21);
    cases.push_back(c);
  }
  {
    Case c{"before the first layout", narrow({0, 0}), QRectF(0, 0, 40, 40), {}, {}, {}};
    c.in.cellWidth = 0;
    c.in.badgeSize = QSizeF(16, 21);
    c.badge = QRectF(2, 0, 16, 21);
    cases.push_back(c);
  }
  const auto near = [](const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return std::abs(a->x() - b->x()) < 1e-6 && std::abs(a->y() - b->y()) < 1e-6 &&
           std::abs(a->width() - b->width()) < 1e-6 && std::abs(a->height() - b->height()) < 1e-6;
  };
  for (const Case& c : cases) {
    const IndicatorParts parts = indicatorParts(c.in);
    EXPECT_TRUE(near(parts.cellTextColumn, c.cell)) << c.name;
    EXPECT_TRUE(near(parts.workMark, c.workMark)) << c.name;
    EXPECT_TRUE(near(parts.weather, c.weather)) << c.name;
    EXPECT_TRUE(near(parts.badge, c.badge)) << c.name;
  }
}

TEST(MonthListMath, IndexesTargetsSharesSnapsAndZoom) {
  using namespace MonthListMath;
  EXPECT_EQ(monthIndex(2025, 1), 1500);
  EXPECT_EQ(monthIndex(2025, 3), 1502);
  EXPECT_EQ(monthIndex(1850, 6), 0);
  EXPECT_EQ(monthIndex(2150, 1), 2411);
  // Viewport 700, month 700, header 48, 5 rows.
  EXPECT_DOUBLE_EQ(targetDateScrollOffset(10, 700, 700, 48, 5, 0, 1e9), 7000);
  // Row 4 of the same month: its bottom edge comes up to 72 % of the view.
  EXPECT_DOUBLE_EQ(targetDateScrollOffset(10, 700, 700, 48, 5, 4, 1e9), 7000 + 48 + 652 - 504);
  // Never past the end of the list.
  EXPECT_DOUBLE_EQ(targetDateScrollOffset(10, 700, 700, 48, 5, 4, 7100), 7100);
  // A month zoomed taller than the view (900 in 700) brings the date's row to 72 %.
  EXPECT_DOUBLE_EQ(targetDateScrollOffset(10, 900, 700, 48, 5, 4, 1e9), 9000 + 900 - 0.72 * 700);
  EXPECT_EQ(primaryVisibleMonthIndex(700 * 3 + 400, 700, 700), 4);
  EXPECT_EQ(primaryVisibleMonthIndex(700 * 3 + 350, 700, 700), 3);  // a tie: the earlier month
  // Months in view: one whose top is the bottom edge is not.
  const std::vector<std::tuple<double, double, double, std::pair<int, int>>> views = {
      {700 * 3, 700, 700, {3, 3}},        // exactly one month
      {700 * 3 + 1, 700, 700, {3, 4}},    // one pixel of the next
      {700 * 3 - 0.5, 700, 700, {2, 3}},  // half a pixel of the one before
      {0, 1400, 700, {0, 1}},
      {700 * 2411, 700, 700, {2411, 2411}},
      {0, 700, 0, {-1, -1}},
  };
  for (const auto& [offset, V, h, expected] : views)
    EXPECT_EQ(visibleMonths(offset, V, h), expected) << offset << " " << V << " " << h;
  EXPECT_EQ(snapTarget(1.5 * 700, 700), 1);
  EXPECT_EQ(snapTarget(1.51 * 700, 700), 2);
  EXPECT_DOUBLE_EQ(clampMonthHeight(700 * 0.92), 644);
  EXPECT_DOUBLE_EQ(clampMonthHeight(100), 280);
  EXPECT_DOUBLE_EQ(clampMonthHeight(5000), 1280);
  // The content under the anchor stays put.
  EXPECT_DOUBLE_EQ(anchoredOffset(700, 644, 7000, 350), 644.0 / 700 * 7350 - 350);
}

// A range with no slots of its own is previewed by one bar per week row, from
// its first to its last cell, under the day numbers (or at the row's bottom
// when the rows are too low for that).
TEST(MonthRangePreview, OneBarPerWeekRowAcrossTheRangesCells) {
  MonthGridGeometry geo;
  geo.rows = 5;
  geo.firstDayColumn = 3;  // day 1 in the fourth column
  geo.cellWidth = 100;
  geo.cellHeight = 60;
  geo.dayTextHeight = 28;
  const auto day = [](int d) { return DateTime::local(2026, 10, d); };
  EXPECT_EQ(rangePreviewRowBars(geo, 2026, 10, day(2), day(12)),
            (std::vector<QRectF>{{401, 29, 298, 16}, {1, 89, 698, 16}, {1, 149, 98, 16}}));
  // Blank cells before day 1 are covered too; days beyond the grid are cut.
  EXPECT_EQ(rangePreviewRowBars(geo, 2026, 10, DateTime::local(2026, 9, 29), day(1)),
            (std::vector<QRectF>{{101, 29, 298, 16}}));
  EXPECT_TRUE(rangePreviewRowBars(geo, 2026, 10, DateTime::local(2026, 12, 20), DateTime::local(2026, 12, 22)).empty());
  geo.cellHeight = 40;  // too low for a bar under the numbers: it sits at the bottom
  EXPECT_EQ(rangePreviewRowBars(geo, 2026, 10, day(1), day(1)), (std::vector<QRectF>{{301, 22, 98, 16}}));

  // Only with other-month days shown, and only when the visible part of the
  // range begins or ends in another month.
  EXPECT_FALSE(rangeSpansVisibleOtherMonth(geo, 2026, 10, false, DateTime::local(2026, 9, 29), day(2)));
  EXPECT_TRUE(rangeSpansVisibleOtherMonth(geo, 2026, 10, true, DateTime::local(2026, 9, 29), day(2)));
  EXPECT_FALSE(rangeSpansVisibleOtherMonth(geo, 2026, 10, true, day(2), day(12)));
  EXPECT_FALSE(rangeSpansVisibleOtherMonth(geo, 2026, 10, true, DateTime::local(2026, 12, 20), DateTime::local(2026, 12, 22)));
}
