#pragma once

#include "calendar/event/notification_manager_port.h"
#include "time/date_time.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// Reminders that other parts of the app plan for the notification manager (the
// lessons of the timetable, the private cycle reminder, …). Each subsystem adds
// its source to the engine's ReminderSources from its install function; the
// manager asks every source it finds there.
class ReminderSource {
 public:
  virtual ~ReminderSource() = default;
  // The notifications a rebuild at `now` schedules for this source, in order.
  [[nodiscard]] virtual QList<NotificationRequest> plannedReminders(const DateTime& now) const { return {}; }
  // False when a notification of `ownerId` (this source's or another's) must
  // no longer be posted.
  [[nodiscard]] virtual bool stillReminds(const QString& ownerId) const { return true; }
  // The payload of a pending notification the source posted itself, which a
  // rebuild keeps.
  [[nodiscard]] virtual std::optional<QString> keptPayload() const { return std::nullopt; }
  // Runs at the end of a rebuild: the source plans and schedules its own reminders.
  virtual void refresh(std::function<void()> done) { done(); }
};

// The timetable's lessons, as far as their reminders go.
class CourseReminderSource {
 public:
  // The timetable whose lessons remind.
  struct Timetable {
    QString id;
    std::optional<QDate> termEnd;
    // -1 off; another negative value: each course's own list; 0 or more: minutes before every lesson.
    int reminderMinutes = -1;
  };
  // One lesson of the range.
  struct Lesson {
    QString courseId;
    QString ruleId;
    QDate date;
    bool hasTime = true;
    // False when a one-day exception drops the lesson's reminders.
    bool keepReminders = true;
    DateTime start;  // zoned start, as an instant
    QString location;
    QString courseName;
    QString teacher;
    QList<int> courseReminderMinutes;  // the course's own list
  };
  virtual ~CourseReminderSource() = default;
  // The selected timetable while course reminders are on, else none.
  [[nodiscard]] virtual std::optional<Timetable> reminderTimetable() const = 0;
  // Today's date for that timetable.
  [[nodiscard]] virtual QDate todayFor(const Timetable& timetable, const DateTime& now) const = 0;
  // The lessons from `from` to `to` (both days included).
  [[nodiscard]] virtual QList<Lesson> occurrences(const QDate& from, const QDate& to,
                                                  const QString& timetableId) const = 0;
  // True when the course still exists, belongs to the reminder timetable, is
  // active and has reminder minutes.
  [[nodiscard]] virtual bool shouldScheduleRemindersForCourse(const QString& courseId) const = 0;
};

// The private cycle reminder.
class CycleReminderSource {
 public:
  virtual ~CycleReminderSource() = default;
  // The id of the confirmed local reminder, or none.
  [[nodiscard]] virtual std::optional<QString> localReminderEventId() const = 0;
  // Plans the reminder again and schedules it through the notification manager.
  virtual void refreshReminder(std::function<void()> done) = 0;
};

// The timetable's lessons and the cycle reminder as reminder sources.
[[nodiscard]] std::shared_ptr<ReminderSource> lessonReminderSource(std::shared_ptr<CourseReminderSource> courses);
[[nodiscard]] std::shared_ptr<ReminderSource> cycleReminderSource(std::shared_ptr<CycleReminderSource> cycle);

class ReminderSources final {
 public:
  explicit ReminderSources(Engine&) {}
  void add(std::shared_ptr<ReminderSource> source) {
    if (source && !_sources.contains(source)) _sources << std::move(source);
  }
  [[nodiscard]] const QList<std::shared_ptr<ReminderSource>>& all() const { return _sources; }

 private:
  QList<std::shared_ptr<ReminderSource>> _sources;
};
