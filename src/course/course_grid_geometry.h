#pragma once

#include "course/course_occurrence_engine.h"

#include <QDate>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

// Geometry of the timetable's week grid: periods are rows, days are columns,
// lessons are blocks; the zoom scales the rows and keeps the header.
namespace CourseGrid {

inline constexpr double rowHeight = 70;  // at zoom 1
inline constexpr double headerHeight = 48;
inline constexpr double axisWidth = 74;
inline constexpr double minZoom = 0.55;
inline constexpr double maxZoom = 2.8;
inline constexpr int settleMs = 220;

[[nodiscard]] double clampZoom(double zoom);

// One week page of the grid.
struct Layout {
  QList<QDate> days;             // the columns, left to right
  QList<CoursePeriod> periods;   // the rows, in list order
  double width = 0;              // of the day columns together
  double header = headerHeight;  // the strip above the first row
  double periodHeight = rowHeight;
  double insetX = 4;
  double insetY = 4;
  double minBlockWidth = 18;

  [[nodiscard]] double dayWidth() const { return days.isEmpty() ? width : width / double(days.size()); }
  [[nodiscard]] double height() const { return header + double(periods.size()) * periodHeight; }
  // The column whose day is `date`, or -1.
  [[nodiscard]] int dayIndex(const QDate& date) const { return int(days.indexOf(date)); }
  // The row of the period numbered `index`, or -1.
  [[nodiscard]] int rowOf(int index) const;
};

// Lane count (1 … 99) and lane of `lessons[target]` among the lessons of its
// day that overlap it directly or through others (inclusive period ranges).
[[nodiscard]] std::pair<int, int> laneFor(const QList<CourseOccurrence>& lessons, int target);
// Where lessons[target] is drawn; none when its day is not a column or its
// periods are not rows of the term (or end before they start).
[[nodiscard]] std::optional<QRectF> blockRect(const Layout& layout, const QList<CourseOccurrence>& lessons,
                                              int target);
// Where every lesson is drawn, in one pass (the same rectangles as blockRect).
[[nodiscard]] QList<std::optional<QRectF>> blockRects(const Layout& layout, const QList<CourseOccurrence>& lessons);
// The now line's height for a wall clock of `minutes` into the day: within the
// first timed period that holds it; none before, between and after periods.
[[nodiscard]] std::optional<double> nowLineTop(const Layout& layout, int minutes);

// What lies under a point of the page (page coordinates: x from the first day column).
struct Hit {
  enum class Kind { none, header, cell, lesson } kind = Kind::none;
  QDate date;
  int periodIndex = 0;  // the period's number, for cells
  int lesson = -1;      // index into the lessons, for blocks
};
[[nodiscard]] Hit hitTest(const Layout& layout, const QList<std::optional<QRectF>>& blocks, const QPointF& point);
[[nodiscard]] inline Hit hitTest(const Layout& layout, const QList<CourseOccurrence>& lessons, const QPointF& point) {
  return hitTest(layout, blockRects(layout, lessons), point);
}
// "9月7日 周一 第1节（学期外）".
[[nodiscard]] QString cellLabel(const QDate& date, const QString& periodName, bool outsideTerm);
// The day header: "周一  9/7".
[[nodiscard]] QString dayHeaderText(const QDate& date);

// The vertical offset that keeps the content under the anchor (`anchor` below
// the viewport's top) in place when the zoom goes from `oldZoom` to `newZoom`;
// the header does not scale.
[[nodiscard]] double anchoredOffset(double header, double offset, double anchor, double oldZoom, double newZoom);
// One wheel step with Control or Meta held: down zooms out by 0.92, up in by
// 1.08; none for a delta under 0.01 or a step that leaves the zoom unchanged.
[[nodiscard]] std::optional<double> wheelZoom(double zoom, double deltaY);
// Where the week pages stand for a drag or a sideways scroll that would put them at
// `raw` (in pages) among `pageCount`: inside the weeks as dragged; past the first or
// last they follow ever more stiffly, never more than `maxOverscroll` of a page out,
// and spring back when let go.
inline constexpr double maxOverscroll = 0.3;
[[nodiscard]] double overscrolledPagePosition(double raw, int pageCount);

// What a lesson block shows for a content height `h` (inside its insets).
struct BlockText {
  int nameLines = 1;
  bool showDetail = false;
  int detailLines = 0;
  bool operator==(const BlockText&) const = default;
};
[[nodiscard]] BlockText blockText(double h, bool hasDetail);
// The block's detail: "teacher · room" and the notes on a second line, per the switches.
[[nodiscard]] QString blockDetail(const CourseOccurrence& lesson, bool showTeacher, bool showLocation,
                                  bool showNotes);

// The first lesson that has not ended at `now`, or -1.
[[nodiscard]] int nextLessonIndex(const QList<CourseOccurrence>& lessons, const DateTime& now);
// "正在上课", "3 天后", "2 小时后", "5 分钟后"; the period range for an untimed lesson.
[[nodiscard]] QString nextLessonStatus(const CourseOccurrence& lesson, const DateTime& now);
// "2025-09-08 08:00 · 张老师 · A301" and the notes on a second line, per the switches.
[[nodiscard]] QString nextLessonDetail(const CourseOccurrence& lesson, bool showTeacher, bool showLocation,
                                       bool showNotes);
// "08:00"
[[nodiscard]] QString clockText(const DateTime& wall);

}  // namespace CourseGrid
