#include "course/course_reminder_source.h"

#include "course/course_manager.h"

CourseManagerReminderSource::CourseManagerReminderSource(CourseManager& manager) : _manager(&manager) {}

std::optional<CourseReminderSource::Timetable> CourseManagerReminderSource::reminderTimetable() const {
  if (!_manager) return std::nullopt;
  const auto t = _manager->reminderTimetable();
  if (!t) return std::nullopt;
  return Timetable{t->uuid, t->termEnd, t->reminderMinutesBefore};
}

QDate CourseManagerReminderSource::todayFor(const Timetable& timetable, const DateTime& now) const {
  if (_manager)
    for (const auto& t : _manager->timetables())
      if (t.uuid == timetable.id) return _manager->todayFor(t, now);
  const DateTime local = now.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

QList<CourseReminderSource::Lesson> CourseManagerReminderSource::occurrences(const QDate& from, const QDate& to,
                                                                             const QString& timetableId) const {
  QList<Lesson> out;
  if (!_manager) return out;
  for (const auto& o : _manager->occurrences(from, to, timetableId)) {
    out << Lesson{o.course.uuid,
                  o.meeting.uuid,
                  o.originalDate,
                  o.hasTime,
                  !o.exception || o.exception->keepReminders,
                  o.start,
                  o.location,
                  o.course.name,
                  o.course.teacher,
                  o.course.remindersMinutesBefore};
  }
  return out;
}

bool CourseManagerReminderSource::shouldScheduleRemindersForCourse(const QString& courseId) const {
  if (!_manager) return false;
  const auto course = _manager->courseByUuid(courseId);
  return course && _manager->shouldScheduleRemindersForCourse(*course);
}
