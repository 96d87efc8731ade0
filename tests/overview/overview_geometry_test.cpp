// The board's drag geometry, the progress rings, the accent rule and the
// painters' inputs, as tables.

#include "app/theme/color_scheme.h"
#include "overview/overview_board_geometry.h"
#include "overview/overview_style.h"
#include "time/date_time.h"
#include "utils/color_ops.h"

#include <gtest/gtest.h>

namespace {

TEST(OverviewBoardGeometry, AutoScrollSpeeds) {
  const QRectF viewport(0, 100, 800, 600);
  struct Case {
    double y;
    double step;
  };
  // 10 px below the top: −13.5; 2 px above it: −16.5; 5 px above: nothing;
  // the middle: nothing; 10 px above the bottom: +13.5.
  const Case cases[] = {{110, -13.5}, {98, -16.5}, {95, 0}, {400, 0}, {690, 13.5}, {702, 16.5}, {705, 0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(OverviewBoardGeometry::autoScrollStep(viewport, QPointF(400, c.y)), c.step) << c.y;
  EXPECT_DOUBLE_EQ(OverviewBoardGeometry::autoScrollStep(viewport, QPointF(900, 110)), 0);
}

TEST(OverviewBoardGeometry, DropTargetNeedsAMarginOfTwelvePixels) {
  // Four medium cards on four columns: two per row.
  const QList<OverviewItem> order{{OverviewKind::todo, OverviewSize::medium},
                                  {OverviewKind::notes, OverviewSize::medium},
                                  {OverviewKind::dates, OverviewSize::medium},
                                  {OverviewKind::weather, OverviewSize::medium}};
  const double width = 900;
  const OverviewGrid grid(order, width);
  const QPointF home = grid.rects.value("todo.medium").center();
  const QPointF slot1 = grid.rects.value("notes.medium").center();
  EXPECT_EQ(OverviewBoardGeometry::dropIndex(order, 0, width, home), 0);
  EXPECT_EQ(OverviewBoardGeometry::dropIndex(order, 0, width, slot1), 1);
  // Halfway plus a little: the other slot is nearer, but not by 12 px.
  const QPointF mid = (home + slot1) / 2 + QPointF(5, 0);
  EXPECT_EQ(OverviewBoardGeometry::dropIndex(order, 0, width, mid), 0);
  const QPointF past = (home + slot1) / 2 + QPointF(7, 0);
  EXPECT_EQ(OverviewBoardGeometry::dropIndex(order, 0, width, past), 1);
  EXPECT_EQ(OverviewBoardGeometry::dropIndex(order, 0, width, grid.rects.value("weather.medium").center()), 3);
  EXPECT_EQ(OverviewBoardGeometry::moved(order, 0, 3).last().id(), QStringLiteral("todo.medium"));
}

TEST(OverviewBoardGeometry, VisibleCardsOverlapWithAPositiveArea) {
  const QHash<QString, QRectF> rects{{"a", QRectF(0, 0, 100, 100)}, {"b", QRectF(0, 200, 100, 100)}, {"c", QRectF(0, 99, 100, 1)}};
  const QRectF viewport(0, 100, 500, 100);
  const QSet<QString> visible = OverviewBoardGeometry::visibleIds(rects, QPointF(0, 0), viewport);
  EXPECT_FALSE(visible.contains("a"));  // touches the top edge only
  EXPECT_FALSE(visible.contains("b"));  // touches the bottom edge only
  EXPECT_FALSE(visible.contains("c"));
  EXPECT_EQ(OverviewBoardGeometry::visibleIds(rects, QPointF(0, 1), viewport), (QSet<QString>{"a", "c"}));
}

QString progressOf(const DateTime& now, int weekStart, const QString& key, std::optional<DateTime> birthday = {}) {
  for (const auto& v : overviewProgressValues(now, weekStart, birthday, 79))
    if (v.key == key)
      return (v.value ? QString::number(int(std::floor(*v.value * 100))) + QStringLiteral("%") : QStringLiteral("设置")) +
             QLatin1Char('|') + v.detail;
  return {};
}

TEST(OverviewProgress, ValuesAndDetails) {
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 18, 0, 0), 1, "day"), QStringLiteral("0%|余 24时0分"));
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 18, 23, 59), 1, "day"), QStringLiteral("99%|余 0时1分"));
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 18, 9, 30), 1, "day"), QStringLiteral("39%|余 14时30分"));
  // Monday 16 March 2026 at 09:30, weeks from Monday: six whole days left.
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 16, 9, 30), 1, "week").section('|', 1), QStringLiteral("余 6天"));
  // Sunday as the week start on a Sunday: the week begins today; on a Saturday six days earlier.
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 15, 0, 0), 7, "week"), QStringLiteral("0%|余 7天"));
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 21, 0, 0), 7, "week"), QStringLiteral("85%|余 1天"));
  // Out-of-range week starts are clamped.
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 15, 0, 0), 9, "week"), progressOf(DateTime::local(2026, 3, 15, 0, 0), 7, "week"));
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 18), 1, "life"), QStringLiteral("设置|目标 79 岁"));
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 18), 1, "life", DateTime::local(2030, 1, 1)).left(2), QStringLiteral("0%"));
  EXPECT_EQ(progressOf(DateTime::local(2026, 3, 18), 1, "life", DateTime::local(1900, 1, 1)).left(4), QStringLiteral("100%"));
  EXPECT_EQ(progressOf(DateTime::local(2026, 12, 31, 12), 1, "year").section('|', 1), QStringLiteral("余 0天"));
  EXPECT_EQ(progressOf(DateTime::local(2026, 2, 1), 1, "month"), QStringLiteral("0%|余 28天"));
}

ColorScheme scheme(QColor primary, QColor onSurface, QColor surface) {
  ColorScheme s;
  s.primary = primary;
  s.onSurface = onSurface;
  s.surface = surface;
  return s;
}

TEST(OverviewStyle, ReadableColorMovesTowardOnSurface) {
  const ColorScheme s = scheme(QColor(0xFF1565C0u), QColor(0xFF1A1C1Eu), QColor(0xFFFFFFFFu));
  const QColor white(0xFFFFFFFFu);
  // Already readable: unchanged.
  EXPECT_EQ(OverviewStyle::readableColor(s, QColor(0xFF1565C0u), white), QColor(0xFF1565C0u));
  // A pale yellow is moved until it reads at 4.8:1.
  const QColor moved = OverviewStyle::readableColor(s, QColor(0xFFFFF59Du), white);
  EXPECT_NE(moved, QColor(0xFFFFF59Du));
  EXPECT_GE(colorops::contrast(moved, white), 4.8);
  // Never readable (on-surface as light as the background): the on-surface colour itself.
  const ColorScheme pale = scheme(QColor(0xFFFFFFFEu), QColor(0xFFFFFFF0u), white);
  EXPECT_EQ(OverviewStyle::readableColor(pale, QColor(0xFFFFFFFEu), white), QColor(0xFFFFFFF0u));
}

TEST(OverviewClockFace, AnglesAndNumerals) {
  OverviewClockFace face;
  face.hour = 10;
  face.minute = 10;
  face.second = 30;
  EXPECT_DOUBLE_EQ(face.hourAngle(), 305);
  EXPECT_DOUBLE_EQ(face.minuteAngle(), 63);
  EXPECT_DOUBLE_EQ(face.secondAngle(), 180);
  face.millisecond = 500;
  EXPECT_DOUBLE_EQ(face.secondAngle(), 180);  // steps unless smooth
  face.smooth = true;
  EXPECT_DOUBLE_EQ(face.secondAngle(), 183);
  face.dial = 0;
  EXPECT_EQ(face.numerals().size(), 4);
  face.dial = 1;
  EXPECT_EQ(face.numerals().first(), QStringLiteral("XII"));
  face.dial = 3;
  EXPECT_EQ(face.numerals().size(), 12);
  EXPECT_EQ(face.numerals().first(), QStringLiteral("子"));
}

TEST(OverviewTemperatureCurve, GapsBreakTheLine) {
  const auto points = overviewTemperatureCurve({20.0, std::nullopt, 22.0, 24.0}, 14, 48);
  ASSERT_EQ(points.size(), 3);
  EXPECT_TRUE(points[0].startsSegment);
  EXPECT_DOUBLE_EQ(points[0].x, 24);
  EXPECT_DOUBLE_EQ(points[0].y, 12);  // the lowest 2 px above the bottom
  EXPECT_TRUE(points[1].startsSegment);  // after the gap
  EXPECT_FALSE(points[2].startsSegment);
  EXPECT_DOUBLE_EQ(points[2].y, 2);  // the highest 2 px below the top
  const auto flat = overviewTemperatureCurve({5.0, 5.0}, 14, 48);
  EXPECT_DOUBLE_EQ(flat[0].y, 12);
  EXPECT_DOUBLE_EQ(flat[1].y, 12);
  EXPECT_TRUE(overviewTemperatureCurve({std::nullopt}, 14, 48).isEmpty());
}

// The calendar card's selection glide: the quartic rise to 1.08 by 60 % of the
// time, then the elastic settle back to 1.
TEST(OverviewStyle, SelectionCurve) {
  struct Case {
    double t;
    double value;
  };
  const Case cases[] = {{0, 0}, {0.6, 1.08}, {1, 1}};
  for (const Case& c : cases) EXPECT_NEAR(OverviewStyle::selectionCurve(c.t), c.value, 0.01) << c.t;
  // Slow at first (the quartic's start), then rising steadily to the peak.
  EXPECT_LT(OverviewStyle::selectionCurve(0.06), 0.02);
  for (int i = 1; i <= 60; ++i)
    EXPECT_GE(OverviewStyle::selectionCurve(i / 100.0), OverviewStyle::selectionCurve((i - 1) / 100.0)) << i;
  // Past the peak it swings below 1 and back, never far.
  double low = 2;
  for (int i = 60; i <= 100; ++i) low = std::min(low, OverviewStyle::selectionCurve(i / 100.0));
  EXPECT_LT(low, 1.0);
  EXPECT_GT(low, 0.95);
  EXPECT_DOUBLE_EQ(OverviewStyle::selectionCurve(-1), 0);
}

// A flip tile's turn: the old upper half folds away in the first half of the
// run, the new lower half falls into place in the second, shaded deepest edge-on.
TEST(OverviewFlipTile, FramesOfTheTurn) {
  struct Case {
    double v;
    bool turning;
    bool upper;
    double degrees;
    double shade;
  };
  const Case cases[] = {{0, true, true, 0, 0},      {0.25, true, true, -45, 0.12}, {0.49, true, true, -88.2, 0.2352},
                        {0.5, true, false, 90, 0.24}, {0.75, true, false, 45, 0.12}, {1, false, false, 0, 0}};
  for (const Case& c : cases) {
    const OverviewFlipFrame f = overviewFlipFrame(c.v);
    EXPECT_EQ(f.turning, c.turning) << c.v;
    EXPECT_EQ(f.upperLeaf, c.upper) << c.v;
    EXPECT_NEAR(f.degrees, c.degrees, 1e-9) << c.v;
    EXPECT_NEAR(f.shade, c.shade, 1e-9) << c.v;
  }
  // The hinge line stays put; a point above it comes nearer to it and narrows
  // in perspective; edge-on the leaf is a line.
  const QPointF pivot(50, 38);
  const QTransform t = overviewFlipTransform(-45, pivot);
  EXPECT_NEAR(t.map(QPointF(10, 38)).y(), 38, 1e-9);
  EXPECT_NEAR(t.map(QPointF(10, 38)).x(), 10, 1e-9);
  const QPointF top = t.map(QPointF(10, 0));
  EXPECT_GT(top.y(), 38 - 38 * 0.75);
  EXPECT_LT(top.y(), 38);
  EXPECT_LT(std::abs(top.x() - 50), 40.0);
  EXPECT_NEAR(overviewFlipTransform(-90, pivot).map(QPointF(10, 0)).y(), 38, 1e-6);
}

}  // namespace
