#include "course/course_grid_geometry.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace CourseGrid {

namespace {

const char16_t kWeekdays[] = u"一二三四五六日";

QChar weekdayChar(const QDate& d) { return QChar(kWeekdays[std::clamp(d.dayOfWeek() - 1, 0, 6)]); }

bool overlaps(const CourseMeetingRule& a, const CourseMeetingRule& b) {
  return !(a.endPeriod < b.startPeriod || b.endPeriod < a.startPeriod);
}

}  // namespace

double clampZoom(double zoom) { return std::clamp(zoom, minZoom, maxZoom); }

int Layout::rowOf(int index) const {
  for (int r = 0; r < periods.size(); ++r)
    if (periods[r].index == index) return r;
  return -1;
}

namespace {

// Lanes of the lessons `group` (one day's connected cluster): count and lane of each, by lesson index.
void assignLanes(const QList<CourseOccurrence>& lessons, QList<int> group, const QList<QString>& keys,
                 QHash<int, std::pair<int, int>>& out) {
  std::sort(group.begin(), group.end(), [&](int a, int b) {
    const auto& ma = lessons[a].meeting;
    const auto& mb = lessons[b].meeting;
    if (ma.startPeriod != mb.startPeriod) return ma.startPeriod < mb.startPeriod;
    if (ma.endPeriod != mb.endPeriod) return ma.endPeriod < mb.endPeriod;
    return keys[a] < keys[b];
  });
  QList<int> laneEnds;
  QHash<int, int> laneOf;
  for (int i : group) {
    const auto& m = lessons[i].meeting;
    int chosen = -1;
    for (int l = 0; l < laneEnds.size(); ++l)
      if (laneEnds[l] < m.startPeriod) {
        chosen = l;
        break;
      }
    if (chosen < 0) {
      chosen = int(laneEnds.size());
      laneEnds << m.endPeriod;
    } else {
      laneEnds[chosen] = m.endPeriod;
    }
    laneOf[i] = chosen;
  }
  const int count = std::clamp(int(laneEnds.size()), 1, 99);
  for (int i : group) out[i] = {count, laneOf[i]};
}

// The cluster of `target` among `sameDay`: grown until a pass adds nobody.
QList<int> clusterOf(const QList<CourseOccurrence>& lessons, const QList<int>& sameDay, int target) {
  QList<int> group{target};
  for (bool grew = true; grew;) {
    grew = false;
    for (int i : sameDay) {
      if (group.contains(i)) continue;
      const bool touches = std::any_of(group.begin(), group.end(),
                                       [&](int g) { return overlaps(lessons[i].meeting, lessons[g].meeting); });
      if (touches) {
        group << i;
        grew = true;
      }
    }
  }
  return group;
}

std::optional<QRectF> placeBlock(const Layout& layout, const CourseOccurrence& lesson, std::pair<int, int> lanes) {
  const int column = layout.dayIndex(lesson.date);
  const int a = layout.rowOf(lesson.meeting.startPeriod);
  const int b = layout.rowOf(lesson.meeting.endPeriod);
  if (column < 0 || a < 0 || b < a) return std::nullopt;
  const auto [count, lane] = lanes;
  const double w = layout.dayWidth();
  const double laneWidth = (w - 2 * layout.insetX) / count;
  const double left = column * w + layout.insetX + lane * laneWidth;
  const double top = layout.header + a * layout.periodHeight + layout.insetY;
  const double width = std::clamp(laneWidth - (count >= 2 ? 2.0 : 0.0), std::min(layout.minBlockWidth, w), w);
  const double height = (b - a + 1) * layout.periodHeight - 2 * layout.insetY;
  return QRectF(left, top, width, height);
}

}  // namespace

std::pair<int, int> laneFor(const QList<CourseOccurrence>& lessons, int target) {
  QList<int> sameDay;
  for (int i = 0; i < lessons.size(); ++i)
    if (lessons[i].date == lessons[target].date) sameDay << i;
  QList<QString> keys(lessons.size());
  const QList<int> group = clusterOf(lessons, sameDay, target);
  for (int i : group) keys[i] = lessons[i].occurrenceKey();
  QHash<int, std::pair<int, int>> lanes;
  assignLanes(lessons, group, keys, lanes);
  return lanes.value(target, {1, 0});
}

QList<std::optional<QRectF>> blockRects(const Layout& layout, const QList<CourseOccurrence>& lessons) {
  QList<QString> keys;
  keys.reserve(lessons.size());
  for (const auto& l : lessons) keys << l.occurrenceKey();
  QHash<QDate, QList<int>> byDay;
  for (int i = 0; i < lessons.size(); ++i) byDay[lessons[i].date] << i;
  QHash<int, std::pair<int, int>> lanes;
  for (const QList<int>& sameDay : std::as_const(byDay)) {
    QSet<int> done;
    for (int i : sameDay) {
      if (done.contains(i)) continue;
      const QList<int> group = clusterOf(lessons, sameDay, i);
      for (int g : group) done.insert(g);
      assignLanes(lessons, group, keys, lanes);
    }
  }
  QList<std::optional<QRectF>> out;
  out.reserve(lessons.size());
  for (int i = 0; i < lessons.size(); ++i) out << placeBlock(layout, lessons[i], lanes.value(i, {1, 0}));
  return out;
}

std::optional<QRectF> blockRect(const Layout& layout, const QList<CourseOccurrence>& lessons, int target) {
  return placeBlock(layout, lessons[target], laneFor(lessons, target));
}

std::optional<double> nowLineTop(const Layout& layout, int minutes) {
  for (int r = 0; r < layout.periods.size(); ++r) {
    const auto start = courseClockMinutes(layout.periods[r].start);
    const auto end = courseClockMinutes(layout.periods[r].end);
    if (!start || !end) continue;
    if (*start <= minutes && minutes <= *end && *start < *end)
      return layout.header + r * layout.periodHeight +
             double(minutes - *start) / double(*end - *start) * layout.periodHeight;
  }
  return std::nullopt;
}

Hit hitTest(const Layout& layout, const QList<std::optional<QRectF>>& blocks, const QPointF& point) {
  if (point.x() < 0 || point.x() >= layout.width || point.y() < 0 || point.y() >= layout.height() ||
      layout.days.isEmpty())
    return {};
  // Blocks lie above the cells: the last drawn block under the point wins.
  for (int i = int(blocks.size()) - 1; i >= 0; --i)
    if (blocks[i] && blocks[i]->contains(point)) {
      const int column = std::clamp(int(point.x() / layout.dayWidth()), 0, int(layout.days.size()) - 1);
      return {.kind = Hit::Kind::lesson, .date = layout.days[column], .lesson = i};
    }
  const int column = std::clamp(int(point.x() / layout.dayWidth()), 0, int(layout.days.size()) - 1);
  const QDate date = layout.days[column];
  if (point.y() < layout.header) return {.kind = Hit::Kind::header, .date = date};
  const int row = int((point.y() - layout.header) / layout.periodHeight);
  if (row < 0 || row >= layout.periods.size()) return {};
  return {.kind = Hit::Kind::cell, .date = date, .periodIndex = layout.periods[row].index};
}

QString cellLabel(const QDate& date, const QString& periodName, bool outsideTerm) {
  return QStringLiteral("%1月%2日 周").arg(date.month()).arg(date.day()) + weekdayChar(date) + u' ' + periodName +
         (outsideTerm ? QStringLiteral("（学期外）") : QString());
}

QString dayHeaderText(const QDate& date) {
  return QStringLiteral("周") + weekdayChar(date) + QStringLiteral("  %1/%2").arg(date.month()).arg(date.day());
}

double anchoredOffset(double header, double offset, double anchor, double oldZoom, double newZoom) {
  return std::max(0.0, header + (offset + anchor - header) * newZoom / oldZoom - anchor);
}

std::optional<double> wheelZoom(double zoom, double deltaY) {
  if (std::abs(deltaY) < 0.01) return std::nullopt;
  const double next = clampZoom(zoom * (deltaY > 0 ? 0.92 : 1.08));
  if (std::abs(next - zoom) < 0.0001) return std::nullopt;
  return next;
}

double overscrolledPagePosition(double raw, int pageCount) {
  const double last = std::max(0, pageCount - 1);
  // The excess e of a page shows as maxOverscroll · e / (e + maxOverscroll): half of it
  // at first, less and less the further it goes.
  const auto pull = [](double e) { return maxOverscroll * e / (e + maxOverscroll); };
  if (raw < 0) return -pull(-raw);
  if (raw > last) return last + pull(raw - last);
  return raw;
}

BlockText blockText(double h, bool hasDetail) {
  BlockText t;
  t.showDetail = hasDetail && h >= 32;
  t.nameLines = (t.showDetail ? h >= 48 : h >= 32) ? 2 : 1;
  if (t.showDetail) {
    // Name lines of 12 × 1.2, a gap of 3, then detail lines of 12 each.
    const double remaining = h - t.nameLines * 14.4 - 3;
    t.detailLines = std::max(1, int(std::floor(remaining / 12)));
  }
  return t;
}

QString blockDetail(const CourseOccurrence& lesson, bool showTeacher, bool showLocation, bool showNotes) {
  QStringList first;
  if (showTeacher && !lesson.course.teacher.isEmpty()) first << lesson.course.teacher;
  if (showLocation && !lesson.location.isEmpty()) first << lesson.location;
  QStringList lines;
  if (!first.isEmpty()) lines << first.join(QStringLiteral(" · "));
  if (showNotes && !lesson.course.notes.isEmpty()) lines << lesson.course.notes;
  return lines.join(u'\n');
}

int nextLessonIndex(const QList<CourseOccurrence>& lessons, const DateTime& now) {
  for (int i = 0; i < lessons.size(); ++i)
    if (lessons[i].end > now) return i;
  return -1;
}

QString nextLessonStatus(const CourseOccurrence& lesson, const DateTime& now) {
  if (!lesson.hasTime) return describeCoursePeriodRange(lesson.meeting.startPeriod, lesson.meeting.endPeriod);
  const qint64 micros = lesson.start.microsecondsSinceEpoch() - now.microsecondsSinceEpoch();
  if (micros < 0) return QStringLiteral("正在上课");
  const qint64 minutes = micros / 60'000'000;
  if (minutes >= 24 * 60) return QStringLiteral("%1 天后").arg(minutes / (24 * 60));  // whole days
  if (minutes < 60) return QStringLiteral("%1 分钟后").arg(std::clamp<qint64>(minutes, 1, 999));
  return QStringLiteral("%1 小时后").arg(minutes / 60);
}

QString clockText(const DateTime& wall) {
  return QStringLiteral("%1:%2").arg(wall.hour(), 2, 10, QLatin1Char('0')).arg(wall.minute(), 2, 10, QLatin1Char('0'));
}

QString nextLessonDetail(const CourseOccurrence& lesson, bool showTeacher, bool showLocation, bool showNotes) {
  QStringList first{courseDateKey(lesson.date) + (lesson.hasTime ? u' ' + clockText(lesson.startWall()) : QString())};
  if (showTeacher && !lesson.course.teacher.isEmpty()) first << lesson.course.teacher;
  if (showLocation && !lesson.location.isEmpty()) first << lesson.location;
  QString text = first.join(QStringLiteral(" · "));
  if (showNotes && !lesson.course.notes.isEmpty()) text += u'\n' + lesson.course.notes;
  return text;
}

}  // namespace CourseGrid
