#include "course/course_calendar_source.h"

#include "calendar/event/calendar_event.h"
#include "course/course_manager.h"

CalendarEvent courseOccurrenceToCalendarEvent(const CourseOccurrence& lesson) {
  QStringList parts;
  if (!lesson.course.teacher.isEmpty()) parts << lesson.course.teacher;
  if (lesson.exception) {
    parts << QStringLiteral("已调课");
    if (!lesson.exception->reason.isEmpty()) parts << lesson.exception->reason;
  }
  if (!lesson.course.notes.isEmpty()) parts << lesson.course.notes;
  CalendarEventFields f;
  f.id = QString(courseEventIdPrefix) + lesson.occurrenceKey();
  f.categoryId = QString::fromLatin1(CourseManager::courseCategoryId);
  f.title = lesson.course.name;
  f.description = parts.join(QStringLiteral(" · "));
  f.location = lesson.location;
  f.start = lesson.start.toLocal();
  f.end = lesson.end.toLocal();
  f.color = lesson.course.colorValue();
  return CalendarEvent(std::move(f));
}

bool isCourseCalendarEventId(const QString& id) { return id.startsWith(courseEventIdPrefix); }

std::optional<QString> courseOccurrenceKeyFromEventId(const QString& id) {
  if (!isCourseCalendarEventId(id)) return std::nullopt;
  return id.mid(courseEventIdPrefix.size());
}

CourseCalendarSource::CourseCalendarSource(CourseManager& manager) : _manager(&manager) {}

QList<std::shared_ptr<CalendarItem>> CourseCalendarSource::itemsInRange(const DateTime& start, const DateTime& end) {
  QList<std::shared_ptr<CalendarItem>> out;
  if (!_manager) return out;
  for (const auto& lesson : _manager->calendarOccurrences(start, end))
    out << std::make_shared<CalendarEvent>(courseOccurrenceToCalendarEvent(lesson));
  return out;
}

QString CourseCalendarSource::categoryIdOf(const CalendarItem&) const {
  return QString::fromLatin1(CourseManager::courseCategoryId);
}

std::optional<qint64> CourseCalendarSource::revision() const {
  if (!_manager) return std::nullopt;
  return _manager->revision();
}
