#pragma once

#include "course/course_item.h"
#include "todo/todo_store_ports.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Engine;

// What the timetable store needs of neighbours that live elsewhere: the cloud
// sync queue and the server-side reminder set. Each neighbour installs its
// adapter in the engine's CourseStorePorts; a port left empty means that
// neighbour is absent, and the manager skips that side effect.

// A course's reminder times as the server-reminder collector reads them.
struct CourseReminderWarmupItem {
  CourseEntity course;
  QList<qint64> reminderTimesUtcMs;
  QString timezone;  // the term's zone; empty without a term
  bool operator==(const CourseReminderWarmupItem&) const = default;
};

// The cloud sync queue.
class CourseSyncQueue {
 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  virtual ~CourseSyncQueue() = default;
  // Queues (merged with a queued entry of the same uuid) and saves the queue.
  virtual void addCourseSyncTask(const CourseSyncEntity& entity, SyncOperationType operation, Done done) = 0;
  // Drops the queued entries of the uuid; false, changing nothing, while one is being sent.
  virtual void cancelPendingCourseTask(const QString& uuid, std::function<void(bool cancelled)> done) = 0;
  // A queued create of this uuid becomes an update of the remote id.
  virtual void bindPendingCourseIdentity(const QString& uuid, const QString& remoteId) = 0;
};

// The server-side reminder set of the cloud sync (data type 12: courses).
class CourseServerReminders {
 public:
  using Done = std::function<void(const QString& error)>;
  static constexpr int courseDataType = 12;
  virtual ~CourseServerReminders() = default;
  // The start-up warm-up: one item per course, then done.
  virtual void addCourse(const CourseReminderWarmupItem& item) = 0;
  virtual void markCoursesDone() = 0;
  virtual void cancelClientIds(const QStringList& ids, int dataType, Done done) = 0;
  virtual void reportCoursesIncremental(const QList<CourseReminderWarmupItem>& snapshot, Done done) = 0;
};

struct CourseStorePorts {
  explicit CourseStorePorts(Engine&) {}

  std::shared_ptr<CourseSyncQueue> syncQueue;
  std::shared_ptr<CourseServerReminders> serverReminders;
};
