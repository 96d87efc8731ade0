#include "course/course_widget_snapshot.h"

#include <algorithm>

namespace {

QString courseWidgetClock(const DateTime& wall) {
  return QStringLiteral("%1:%2").arg(wall.hour(), 2, 10, QLatin1Char('0')).arg(wall.minute(), 2, 10, QLatin1Char('0'));
}

Json courseWidgetCount(std::optional<int> n) { return n ? Json(*n) : Json(nullptr); }

}  // namespace

Json buildCourseWidgetSnapshot(const QList<CourseOccurrence>& lessons, const std::optional<TimetableEntity>& timetable,
                               qint64 nowMs, std::optional<int> courseCount, std::optional<int> activeCourseCount) {
  if (!timetable)
    return Json{{"schema_version", 1}, {"generated_at_ms", nowMs},    {"has_timetable", false},
                {"course_count", 0},   {"active_course_count", 0}, {"lessons", Json::array()}};
  QList<const CourseOccurrence*> sorted;
  sorted.reserve(lessons.size());
  for (const auto& l : lessons) sorted << &l;
  std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) {
    if (a->date != b->date) return a->date < b->date;
    if (a->meeting.startPeriod != b->meeting.startPeriod) return a->meeting.startPeriod < b->meeting.startPeriod;
    return a->course.name < b->course.name;
  });
  Json items = Json::array();
  for (const auto* l : sorted) {
    items.push_back(Json{{"occurrence_key", l->occurrenceKey()},
                         {"course_uuid", l->course.uuid},
                         {"title", l->course.name},
                         {"teacher", l->course.teacher},
                         {"location", l->location},
                         {"date", courseDateKey(l->date)},
                         {"weekday", l->date.dayOfWeek()},
                         {"has_time", l->hasTime},
                         {"start", l->hasTime ? courseWidgetClock(l->startWall()) : QString()},
                         {"end", l->hasTime ? courseWidgetClock(l->endWall()) : QString()},
                         {"start_ms", l->hasTime ? l->start.millisecondsSinceEpoch() : 0},
                         {"end_ms", l->hasTime ? l->end.millisecondsSinceEpoch() : 0},
                         {"start_period", l->meeting.startPeriod},
                         {"end_period", l->meeting.endPeriod},
                         {"color", l->course.colorValue()},
                         {"adjusted", l->exception.has_value()}});
  }
  const auto& t = *timetable;
  return Json{{"schema_version", 1},
              {"generated_at_ms", nowMs},
              {"has_timetable", true},
              {"timetable_uuid", t.uuid},
              {"timetable_name", t.name},
              {"term_start", courseDateKey(t.termStart)},
              {"term_end", courseDateKey(t.termEnd)},
              {"first_week_start", courseDateKey(t.firstWeekStart())},
              {"total_weeks", t.totalWeeks},
              {"week_start", t.weekStart},
              {"timezone", t.timezone},
              {"course_count", courseWidgetCount(courseCount)},
              {"active_course_count", courseWidgetCount(activeCourseCount)},
              {"lessons", std::move(items)}};
}
