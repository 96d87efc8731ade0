// The week grid's geometry: lanes of overlapping lessons, block rectangles, the
// now line, hits, the zoom anchor and the gesture steps.

#include "course/course_grid_geometry.h"
#include "course/course_zoom_gesture.h"

#include <gtest/gtest.h>

namespace {

const QDate kMonday(2026, 9, 7);

CourseOccurrence lesson(const QString& id, int start, int end, QDate date = kMonday) {
  CourseOccurrence o;
  o.course.uuid = id;
  o.course.name = id;
  o.meeting.uuid = id + QStringLiteral("-m");
  o.meeting.startPeriod = start;
  o.meeting.endPeriod = end;
  o.date = o.originalDate = date;
  o.zone = CourseOccurrenceEngine::zoneFor(QStringLiteral("Asia/Shanghai"));
  o.start = CourseOccurrenceEngine::wallTime(*o.zone, date, QStringLiteral("08:00"));
  o.end = CourseOccurrenceEngine::wallTime(*o.zone, date, QStringLiteral("08:45"));
  o.hasTime = true;
  return o;
}

CourseGrid::Layout week(double zoom = 1) {
  CourseGrid::Layout l;
  for (int i = 0; i < 7; ++i) l.days << kMonday.addDays(i);
  l.periods = standardCoursePeriods();
  l.width = 700;
  l.periodHeight = CourseGrid::rowHeight * zoom;
  return l;
}

TEST(CourseGridGeometry, LanesOfOverlappingLessons) {
  using Lanes = std::pair<int, int>;
  // 1–2 and 3–4 do not overlap.
  QList<CourseOccurrence> apart{lesson("a", 1, 2), lesson("b", 3, 4)};
  EXPECT_EQ(CourseGrid::laneFor(apart, 0), Lanes(1, 0));
  EXPECT_EQ(CourseGrid::laneFor(apart, 1), Lanes(1, 0));
  // 1–2, 2–3, 3–4: one cluster; B takes lane 1, C reuses lane 0.
  QList<CourseOccurrence> chain{lesson("a", 1, 2), lesson("b", 2, 3), lesson("c", 3, 4)};
  EXPECT_EQ(CourseGrid::laneFor(chain, 0), Lanes(2, 0));
  EXPECT_EQ(CourseGrid::laneFor(chain, 1), Lanes(2, 1));
  EXPECT_EQ(CourseGrid::laneFor(chain, 2), Lanes(2, 0));
  // Identical periods: the smaller occurrence key takes lane 0, whatever the list order.
  QList<CourseOccurrence> same{lesson("z", 5, 6), lesson("m", 5, 6)};
  EXPECT_EQ(CourseGrid::laneFor(same, 0), Lanes(2, 1));
  EXPECT_EQ(CourseGrid::laneFor(same, 1), Lanes(2, 0));
  // A lesson that overlaps nothing keeps one lane beside a two-lane cluster; other days do not count.
  QList<CourseOccurrence> day{lesson("a", 1, 2), lesson("b", 2, 3), lesson("c", 8, 9), lesson("d", 8, 9, kMonday.addDays(1))};
  EXPECT_EQ(CourseGrid::laneFor(day, 2), Lanes(1, 0));
  EXPECT_EQ(CourseGrid::laneFor(day, 3), Lanes(1, 0));
}

TEST(CourseGridGeometry, BlockRectanglesAtZoomOneAndTheMaximum) {
  QList<CourseOccurrence> lessons{lesson("a", 1, 2), lesson("b", 2, 3), lesson("c", 3, 4),
                                  lesson("e", 3, 4, kMonday.addDays(2)), lesson("x", 11, 12),
                                  lesson("y", 4, 3), lesson("w", 1, 1, kMonday.addDays(9))};
  struct Case {
    double zoom;
    int target;
    std::optional<QRectF> rect;
  } cases[] = {
      // Day width 100: a lone block spans 100 − 2 × 4; two lanes split 92 and leave a gap of 2.
      {1, 3, QRectF(204, 48 + 140 + 4, 92, 140 - 8)},
      {1, 0, QRectF(4, 48 + 4, 44, 140 - 8)},
      {1, 1, QRectF(50, 48 + 70 + 4, 44, 140 - 8)},
      {1, 2, QRectF(4, 48 + 140 + 4, 44, 140 - 8)},
      {2.8, 3, QRectF(204, 48 + 392 + 4, 92, 392 - 8)},
      {2.8, 1, QRectF(50, 48 + 196 + 4, 44, 392 - 8)},
      {1, 4, std::nullopt},  // periods the term does not have
      {1, 5, std::nullopt},  // ends before it starts
      {1, 6, std::nullopt},  // a day that is not a column
  };
  for (const auto& c : cases) {
    const auto r = CourseGrid::blockRect(week(c.zoom), lessons, c.target);
    ASSERT_EQ(r.has_value(), c.rect.has_value()) << c.target;
    if (!r) continue;
    EXPECT_NEAR(r->x(), c.rect->x(), 1e-9) << c.zoom << " " << c.target;
    EXPECT_NEAR(r->y(), c.rect->y(), 1e-9) << c.zoom << " " << c.target;
    EXPECT_NEAR(r->width(), c.rect->width(), 1e-9) << c.zoom << " " << c.target;
    EXPECT_NEAR(r->height(), c.rect->height(), 1e-9) << c.zoom << " " << c.target;
  }
  // All at once: the same rectangles.
  const auto all = CourseGrid::blockRects(week(2.8), lessons);
  for (int i = 0; i < lessons.size(); ++i) EXPECT_EQ(all[i], CourseGrid::blockRect(week(2.8), lessons, i)) << i;
  // Grid height: the header and ten rows.
  EXPECT_DOUBLE_EQ(week(2).height(), 48 + 10 * 140);
  // A term without periods is the header alone.
  auto empty = week();
  empty.periods.clear();
  EXPECT_DOUBLE_EQ(empty.height(), 48);
}

TEST(CourseGridGeometry, NowLineAtInsideAndBetweenPeriods) {
  const auto l = week();
  struct Case {
    const char* clock;
    std::optional<double> top;
  } cases[] = {
      {"07:59", std::nullopt}, {"08:00", 48.0},        {"08:45", 48.0 + 70},    {"08:22", 48 + 22.0 / 45 * 70},
      {"08:47", std::nullopt}, {"08:50", 48.0 + 70},   {"10:50", 48.0 + 3 * 70}, {"20:35", 48.0 + 10 * 70},
      {"21:00", std::nullopt}, {"12:00", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto top = CourseGrid::nowLineTop(l, *courseClockMinutes(QString::fromLatin1(c.clock)));
    ASSERT_EQ(top.has_value(), c.top.has_value()) << c.clock;
    if (top) {
      EXPECT_NEAR(*top, *c.top, 1e-9) << c.clock;
    }
  }
  auto untimed = l;
  for (auto& p : untimed.periods) p.start = p.end = QString();
  EXPECT_FALSE(CourseGrid::nowLineTop(untimed, 8 * 60 + 10));
}

TEST(CourseGridGeometry, HitsOfBlocksCellsAndTheHeader) {
  QList<CourseOccurrence> lessons{lesson("a", 1, 2)};
  const auto l = week();
  using K = CourseGrid::Hit::Kind;
  const auto block = CourseGrid::hitTest(l, lessons, {20, 60});
  EXPECT_EQ(block.kind, K::lesson);
  EXPECT_EQ(block.lesson, 0);
  const auto cell = CourseGrid::hitTest(l, lessons, {150, 48 + 2 * 70 + 5});
  EXPECT_EQ(cell.kind, K::cell);
  EXPECT_EQ(cell.date, kMonday.addDays(1));
  EXPECT_EQ(cell.periodIndex, 3);
  // The inset beside a block is the cell's.
  EXPECT_EQ(CourseGrid::hitTest(l, lessons, {2, 60}).kind, K::cell);
  EXPECT_EQ(CourseGrid::hitTest(l, lessons, {650, 10}).kind, K::header);
  EXPECT_EQ(CourseGrid::hitTest(l, lessons, {650, 10}).date, kMonday.addDays(6));
  EXPECT_EQ(CourseGrid::hitTest(l, lessons, {650, 48 + 700 + 1}).kind, K::none);
  EXPECT_EQ(CourseGrid::cellLabel(kMonday, QStringLiteral("第1节"), true), QStringLiteral("9月7日 周一 第1节（学期外）"));
  EXPECT_EQ(CourseGrid::dayHeaderText(kMonday.addDays(6)), QStringLiteral("周日  9/13"));
}

TEST(CourseGridGeometry, ZoomKeepsTheContentUnderTheAnchor) {
  // Header 48, offset 100, anchor 200 below the top, zoom 1 → 2: the point 300 is 252 under the header,
  // afterwards 504 under it, so the offset becomes 552 − 200.
  EXPECT_DOUBLE_EQ(CourseGrid::anchoredOffset(48, 100, 200, 1, 2), 352);
  EXPECT_DOUBLE_EQ(CourseGrid::anchoredOffset(48, 0, 200, 1, 0.55), 0);  // never above the top
  struct Case {
    double zoom, dy;
    std::optional<double> next;
  } cases[] = {{1, 120, 0.92}, {1, -120, 1.08}, {1, 0.005, std::nullopt},
               {2.8, -120, std::nullopt}, {0.55, 120, std::nullopt}, {2.7, -120, 2.8}};
  for (const auto& c : cases) {
    const auto next = CourseGrid::wheelZoom(c.zoom, c.dy);
    ASSERT_EQ(next.has_value(), c.next.has_value()) << c.zoom << " " << c.dy;
    if (next) {
      EXPECT_NEAR(*next, *c.next, 1e-12);
    }
  }
}

TEST(CourseGridGeometry, PagesPulledPastTheEndsFollowStifflyUpToTheLimit) {
  const struct {
    double raw;
    int pages;
    double shown;
  } cases[] = {{0, 16, 0}, {7.4, 16, 7.4}, {15, 16, 15}, {-0.3, 16, -0.15}, {15.3, 16, 15.15},
               {-1e9, 16, -CourseGrid::maxOverscroll}, {0.3, 1, 0.15}, {-0.3, 1, -0.15}};
  for (const auto& c : cases) EXPECT_NEAR(CourseGrid::overscrolledPagePosition(c.raw, c.pages), c.shown, 1e-6) << c.raw;
  // The pull grows with the drag, ever less for each step further.
  double last = 0, gain = 1;
  for (double raw = 0.05; raw < 3; raw += 0.05) {
    const double shown = -CourseGrid::overscrolledPagePosition(-raw, 16);
    EXPECT_GT(shown, last);
    EXPECT_LT(shown - last, gain + 1e-12);
    gain = shown - last;
    last = shown;
  }
}

TEST(CourseGridGeometry, TrackpadPinchArmsThenZoomsByRatio) {
  CourseZoomGesture g;
  g.trackpadBegin(1.0);
  EXPECT_FALSE(g.trackpadUpdate(1.04, 1.0));  // within 5 %
  EXPECT_FALSE(g.trackpadUpdate(1.06, 1.0));  // arms
  EXPECT_TRUE(g.trackpadZooming());
  EXPECT_NEAR(*g.trackpadUpdate(1.06 * 1.5, 1.0), 1.5, 1e-12);
  EXPECT_NEAR(*g.trackpadUpdate(1.06 * 1.5 * 4, 1.5), 2.8, 1e-12);  // clamped
  // Reversing at the bound takes effect at once.
  EXPECT_NEAR(*g.trackpadUpdate(1.06 * 1.5 * 2, 2.8), 1.4, 1e-12);
  EXPECT_TRUE(g.trackpadEnd());
  EXPECT_FALSE(g.trackpadUpdate(2.0, 1.4));  // outside a gesture
  g.trackpadBegin(1.0);
  EXPECT_FALSE(g.trackpadEnd());
}

TEST(CourseGridGeometry, TouchPinchTracksTwoFingers) {
  CourseZoomGesture g;
  g.touchDown(1, {100, 100}, 1.0);
  g.touchDown(2, {100, 200}, 1.0);
  g.touchDown(3, {300, 300}, 1.0);  // a third finger is not tracked
  EXPECT_EQ(g.trackedTouches(), 2);
  EXPECT_FALSE(g.touchMove(2, {100, 204}, 1.0).zoom);  // 4 %: nothing
  const auto arm = g.touchMove(2, {100, 210}, 1.0);
  EXPECT_TRUE(arm.startedZooming);
  EXPECT_FALSE(arm.zoom);
  const auto step = g.touchMove(2, {100, 320}, 1.0);  // 110 → 220
  ASSERT_TRUE(step.zoom);
  EXPECT_NEAR(*step.zoom, 2.0, 1e-12);
  EXPECT_EQ(step.anchor, QPointF(100, 210));
  EXPECT_TRUE(g.touchUp(1));
  EXPECT_FALSE(g.touchZooming());
  // Fingers closer than 10 never zoom.
  CourseZoomGesture near;
  near.touchDown(1, {0, 0}, 1.0);
  near.touchDown(2, {0, 8}, 1.0);
  EXPECT_FALSE(near.touchMove(2, {0, 40}, 1.0).startedZooming);
}

TEST(CourseGridGeometry, BlockTextAndNextLesson) {
  using B = CourseGrid::BlockText;
  EXPECT_EQ(CourseGrid::blockText(30, true), (B{1, false, 0}));
  EXPECT_EQ(CourseGrid::blockText(40, true), (B{1, true, 1}));
  EXPECT_EQ(CourseGrid::blockText(48, true), (B{2, true, 1}));
  EXPECT_EQ(CourseGrid::blockText(32, false), (B{2, false, 0}));
  auto l = lesson("a", 1, 2);
  l.course.teacher = QStringLiteral("张老师");
  l.location = QStringLiteral("A301");
  l.course.notes = QStringLiteral("带书");
  EXPECT_EQ(CourseGrid::blockDetail(l, true, true, true), QStringLiteral("张老师 · A301\n带书"));
  EXPECT_EQ(CourseGrid::blockDetail(l, false, true, false), QStringLiteral("A301"));
  EXPECT_EQ(CourseGrid::blockDetail(l, false, false, false), QString());

  const DateTime start = l.start;
  struct Case {
    qint64 secondsBefore;
    const char16_t* status;
  } cases[] = {{-600, u"正在上课"}, {30, u"1 分钟后"}, {59 * 60, u"59 分钟后"}, {61 * 60, u"1 小时后"},
               {25 * 3600, u"1 天后"},
               // Whole days of the time left: Saturday 12:15, Friday 09:00 and Sunday 08:00 before Monday 08:00.
               {(43 * 60 + 45) * 60, u"1 天后"}, {71 * 3600, u"2 天后"}, {24 * 3600, u"1 天后"}, {48 * 3600, u"2 天后"},
               // Under a day it counts hours, also across midnight.
               {(8 * 60 + 30) * 60, u"8 小时后"}};
  for (const auto& c : cases)
    EXPECT_EQ(CourseGrid::nextLessonStatus(l, start.addSeconds(-c.secondsBefore)), QString::fromUtf16(c.status));
  auto untimed = l;
  untimed.hasTime = false;
  EXPECT_EQ(CourseGrid::nextLessonStatus(untimed, start), QStringLiteral("第1—2节"));
  EXPECT_EQ(CourseGrid::nextLessonDetail(l, true, true, false), QStringLiteral("2026-09-07 08:00 · 张老师 · A301"));
  QList<CourseOccurrence> list{l, lesson("b", 3, 4, kMonday.addDays(1))};
  EXPECT_EQ(CourseGrid::nextLessonIndex(list, start.addSeconds(60 * 50)), 1);
  EXPECT_EQ(CourseGrid::nextLessonIndex(list, start), 0);
}

}  // namespace
