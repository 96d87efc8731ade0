#pragma once

#include "course/course_item.h"
#include "course/course_occurrence_engine.h"
#include "course/course_store_ports.h"

#include <QObject>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CourseDatabase;
class Engine;

enum class CourseAdjustmentScope { occurrence = 0, future = 1, wholeCourse = 2 };

// The single owner of the class timetable while the app runs: every term,
// course and lesson exception of courses.db lives here, and every screen, the
// automation commands, the calendar, the reminders and the sync read and
// change timetable data only through it. Queries hand out copies. Writes store
// first and only then replace memory, queue the change and notify, so a
// failed write leaves memory as stored. An engine service; only the main
// engine writes.
class CourseManager final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* selectedTimetableKey = "course_last_selected_timetable_uuid";
  static constexpr const char* courseCategoryId = "default_category_course";

  using Done = std::function<void(const QString& error)>;  // empty: success
  template <class T>
  using ResultCallback = std::function<void(std::optional<T> value, const QString& error)>;

  explicit CourseManager(Engine& engine);
  ~CourseManager() override;

  // --- loading, selection and queries ---
  // Loads once; overlapping callers share one load. A failed load is tried again by the next call.
  void init(Done done = {});
  [[nodiscard]] bool isInitialized() const { return _initialized; }
  [[nodiscard]] qint64 revision() const { return _revision; }
  [[nodiscard]] const CourseOccurrenceEngine& occurrenceEngine() const { return _occurrenceEngine; }

  [[nodiscard]] QList<TimetableEntity> timetables() const;  // newest term start first
  [[nodiscard]] std::optional<TimetableEntity> selectedTimetable() const;
  [[nodiscard]] std::optional<TimetableEntity> currentTimetable() const;
  void selectTimetable(const QString& uuid, Done done = {});
  [[nodiscard]] QList<CourseEntity> coursesFor(const QString& timetableUuid) const;  // by name
  [[nodiscard]] QList<CourseExceptionEntity> exceptionsFor(const QString& timetableUuid) const;
  [[nodiscard]] QList<CourseOccurrence> occurrences(const QDate& start, const QDate& end,
                                                    const QString& timetableUuid) const;
  [[nodiscard]] std::optional<CourseOccurrence> occurrenceByKey(const QString& key) const;
  [[nodiscard]] std::optional<CourseEntity> courseByUuid(const QString& uuid) const;
  // The stored, non-deleted term itself (no copy), or null; valid until the next change.
  [[nodiscard]] const TimetableEntity* liveTimetable(const QString& uuid) const { return _liveTimetable(uuid); }
  [[nodiscard]] std::optional<CourseSyncEntity> entityByUuid(const QString& uuid) const;
  // "Now" in the term's zone, as a wall clock and as a date.
  [[nodiscard]] DateTime wallClockNowFor(const TimetableEntity& timetable,
                                         const std::optional<DateTime>& now = std::nullopt) const;
  [[nodiscard]] QDate todayFor(const TimetableEntity& timetable,
                               const std::optional<DateTime>& now = std::nullopt) const;
  // Timed lessons of every term overlapping [start, end] (instants), by start.
  [[nodiscard]] QList<CourseOccurrence> calendarOccurrences(const DateTime& start, const DateTime& end) const;

  // --- saving, adjusting, deleting ---
  struct SaveTimetableOptions {
    bool extendNewWeeksAsActive = false;
    bool rebuildReminders = true;
    bool syncToServer = true;
    // Old period number → new number, when the periods were inserted or
    // deleted: the term's rules and lesson adjustments follow their periods in
    // the same write.
    QHash<int, int> periodRenumbering;
  };
  void saveTimetable(const TimetableEntity& timetable, SaveTimetableOptions options,
                     ResultCallback<TimetableEntity> done);
  void saveCourse(const CourseEntity& course, ResultCallback<CourseEntity> done);
  void saveCourses(const QList<CourseEntity>& courses, ResultCallback<QList<CourseEntity>> done);
  void saveException(const CourseExceptionEntity& exception, ResultCallback<CourseExceptionEntity> done);
  struct Adjustment {
    CourseOccurrence occurrence;
    CourseAdjustmentScope scope = CourseAdjustmentScope::occurrence;
    CourseExceptionAction action = CourseExceptionAction::reschedule;
    std::optional<QDate> targetDate;
    std::optional<int> targetStartPeriod;
    std::optional<int> targetEndPeriod;
    QString targetLocation;
    QString reason;
    bool keepReminders = true;
  };
  // What one file or photo import writes: a new term, or an existing one it
  // merges into, with courses and exceptions. All of it is stored in one
  // transaction: a failure leaves nothing behind, so a retry makes no duplicate.
  struct ImportBatch {
    std::optional<TimetableEntity> newTimetable;
    QString mergeTimetableUuid;  // the existing term written into (without a new term)
    QList<CourseEntity> courses;
    QList<CourseExceptionEntity> exceptions;
  };
  // Answers the batch as stored; "当前没有可合并的学期" when the merge target is gone.
  void saveImport(const ImportBatch& batch, ResultCallback<ImportBatch> done);
  // `done(saved, error)`: saved is false when the course, term or rule is gone.
  void adjustOccurrence(const Adjustment& adjustment, std::function<void(bool saved, const QString& error)> done);
  void deleteEntity(const QString& uuid, Done done = {});

  // --- sync ---
  void upsertFromServer(CourseSyncEntity remote, std::function<void(bool applied, const QString& error)> done);
  void removeByRemoteId(const QString& remoteId, Done done = {});
  void markSynced(const QString& uuid, const QString& remoteId, const QString& error = {}, Done done = {});
  [[nodiscard]] bool canUploadEntity(const CourseSyncEntity& entity) const;
  [[nodiscard]] QList<CourseSyncEntity> getUnsyncedEntities() const;
  void purgeSyncedDataForLogout(const QSet<QString>& pendingUuids, Done done = {});
  void clearAll(Done done = {});

  // --- reminders ---
  void refreshReminders() { _refreshReminderPolicy(); }
  // Debounced server refresh (500 ms).
  void refreshRemoteReminders();
  void refreshForWorkStateChange();
  [[nodiscard]] std::optional<TimetableEntity> reminderTimetable() const;
  [[nodiscard]] bool shouldScheduleRemindersForCourse(const CourseEntity& course) const;
  [[nodiscard]] QList<qint64> reminderTimesForCourse(const CourseEntity& course) const;
  [[nodiscard]] QList<CourseReminderWarmupItem> cloudReminderWarmupSnapshot() const;
  [[nodiscard]] bool courseCategoryVisible() const { return _courseCategoryVisible; }

  // The engine's "now".
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] qint64 nowMs() const;

  // The debounce of the server refresh.
  static constexpr int remoteRefreshDelayMs = 500;

 Q_SIGNALS:
  // After every change of the data or the selection (the revision moved).
  void changed();


 private:
  [[nodiscard]] int _findIndex(const QString& uuid) const;
  [[nodiscard]] const CourseSyncEntity* _find(const QString& uuid) const;
  [[nodiscard]] const TimetableEntity* _liveTimetable(const QString& uuid) const;
  [[nodiscard]] QDate _civilDateInTimetableTimezone(const DateTime& instant, const TimetableEntity& t) const;
  void _replace(const CourseSyncEntity& saved);
  // At most one term is enabled: the other enabled terms as `term` coming in
  // enabled switches them off (none when it comes in off).
  [[nodiscard]] QList<CourseSyncEntity> _termsSwitchedOffBy(const TimetableEntity& term) const;
  void _changed(bool rebuildReminders = true);
  void _queue(const CourseSyncEntity& entity, SyncOperationType operation, Done done);
  // Queues the entities one after the other; a failure is logged and the rest go on.
  void _queueEach(QList<std::pair<CourseSyncEntity, SyncOperationType>> items, std::function<void()> done);
  // Runs `body` once loaded (or reports the load's failure).
  void _afterInit(std::function<void()> body, Done failed);
  // Refuses writes outside the main engine.
  [[nodiscard]] bool _refuseWrite(const Done& failed) const;
  void _markCourseDirtyForReminderRefresh(const QString& courseUuid, Done done);
  void _normalizeCourse(CourseEntity& course, const TimetableEntity& timetable) const;
  void _saveCourseCopy(CourseEntity course, ResultCallback<CourseEntity> done);
  void _requeueCourses(QList<CourseEntity> courses, bool resize, bool extend, int totalWeeks, Done done);
  void _queueExceptions(QList<CourseExceptionEntity> exceptions, Done done);
  void _deleteStep(QList<CourseSyncEntity> items, int index, Done done);

  void _refreshReminderPolicy();
  void _refreshLocalCourseReminders(std::function<void()> done = {});
  void _refreshRemoteCourseReminders(const QStringList& cancelClientIds = {});
  void _handleCalendarCategoryChange();
  [[nodiscard]] bool _readCourseCategoryVisible() const;
  void _collectCloudReminderWarmup();

  Engine& _engine;
  std::unique_ptr<CourseDatabase> _store;
  CourseOccurrenceEngine _occurrenceEngine;
  QList<CourseSyncEntity> _entities;
  bool _initialized = false;
  bool _loading = false;
  QList<Done> _initWaiters;
  qint64 _revision = 0;
  std::optional<QString> _selectedTimetableUuid;
  bool _categoryListenerAttached = false;
  bool _courseCategoryVisible = true;
  // The serial chain of server-reminder refreshes: each step runs after the one before.
  QList<std::function<void(std::function<void()> next)>> _remoteChain;
  bool _remoteChainRunning = false;
  qint64 _remoteRefreshGeneration = 0;
  QTimer _remoteRefreshTimer;
};
