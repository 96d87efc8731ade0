#pragma once

#include "reminders/notifications/reminder_sources.h"

#include <QPointer>

class CourseManager;

// The notification manager's view of the timetable: the reminding term and
// its lessons, read from the live CourseManager.
class CourseManagerReminderSource final : public CourseReminderSource {
 public:
  explicit CourseManagerReminderSource(CourseManager& manager);

  [[nodiscard]] std::optional<Timetable> reminderTimetable() const override;
  [[nodiscard]] QDate todayFor(const Timetable& timetable, const DateTime& now) const override;
  // Each lesson's `date` is the day its rule produced it, so the notification
  // id matches the lesson's key also after a move.
  [[nodiscard]] QList<Lesson> occurrences(const QDate& from, const QDate& to, const QString& timetableId) const override;
  [[nodiscard]] bool shouldScheduleRemindersForCourse(const QString& courseId) const override;

 private:
  QPointer<CourseManager> _manager;
};
