#pragma once

#include "course/course_item.h"
#include "course/course_occurrence_engine.h"
#include "course/course_store_ports.h"
#include "platform/store_changes.h"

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
// first and only then replace memory and tell the change on the engine's
// StoreChanges channel, so a failed write leaves memory as stored; the sync
// queue and the reminders follow the channel, and a write answers once they
// have taken its change. An engine service; only the main engine writes.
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
  // `overUnsent`: the pulled copy goes over this device's unsent change of
  // the record, which the sync queue keeps for the user.
  void upsertFromServer(CourseSyncEntity remote, std::function<void(bool applied, const QString& error)> done,
                        bool overUnsent = false);
  void removeByRemoteId(const QString& remoteId, Done done = {});
  // A cloud deletion of an entity this device never learned the server id
  // of: removes the entity of that stable key when it has no remote id.
  void removeUnboundByStableKey(const QString& stableKey, Done done = {});
  // Rebuilds the course notifications and the server-side course reminders
  // once (after a pull that brought timetable rows).
  void refreshReminders();
  void markSynced(const QString& uuid, const QString& remoteId, const QString& error = {}, Done done = {});
  [[nodiscard]] bool canUploadEntity(const CourseSyncEntity& entity) const;
  [[nodiscard]] QList<CourseSyncEntity> getUnsyncedEntities() const;
  void purgeSyncedDataForLogout(const QSet<QString>& pendingUuids, Done done = {});
  void clearAll(Done done = {});

  // --- reminders ---
  // A new work-day table moves the lessons of courses that skip holidays.
  void refreshForWorkStateChange();
  // The server's lesson reminders reported afresh 500 ms after the last call
  // (the sync queue asks after each timetable change it has sent, whatever
  // the answer), so a report the server missed meanwhile is made good.
  static constexpr int remoteRefreshDelayMs = 500;
  void refreshRemoteReminders();
  [[nodiscard]] std::optional<TimetableEntity> reminderTimetable() const;
  [[nodiscard]] bool shouldScheduleRemindersForCourse(const CourseEntity& course) const;
  [[nodiscard]] QList<qint64> reminderTimesForCourse(const CourseEntity& course) const;
  [[nodiscard]] QList<CourseReminderWarmupItem> cloudReminderWarmupSnapshot() const;
  // Every course's reminder owner key, the deleted ones' included.
  [[nodiscard]] QStringList reminderOwners() const;
  // Whether the course calendar shows; lessons remind only while it does.
  [[nodiscard]] bool courseCategoryVisible() const;

  // The engine's "now".
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] qint64 nowMs() const;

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
  // How reminders follow a change: the lessons' own and the server's rows
  // rebuilt (rebuild), only the server's reported anew (server), or left as they are (keep).
  enum class CourseReminders { keep, server, rebuild };
  // The change of a write: the records the sync queue takes, in its order
  // (none when `sync` is off), and how the reminders follow.
  [[nodiscard]] static StoreChange _change(StoreChange::Kind kind, StoreVersions<CourseSyncEntity> versions,
                                           CourseReminders reminders);
  // A saved record's version: `added` while the cloud has not heard of it.
  [[nodiscard]] static StoreVersion<CourseSyncEntity> _saved(const CourseSyncEntity& entity, bool knownToCloud);
  [[nodiscard]] static StoreVersion<CourseSyncEntity> _saved(const CourseSyncEntity& entity);
  // Tells the change and, once its followers took it, raises `changed` and runs `then`.
  void _tell(StoreChange change, std::function<void(const StoreChangeOutcome&)> then = {});
  // A term's courses as its save touches them: their weeks resized and their
  // periods clamped; each goes to the queue again, as its reminder times
  // depend on the term.
  [[nodiscard]] QList<CourseEntity> _coursesTouchedBy(QList<CourseEntity> courses, const TimetableEntity& term,
                                                     bool resize, bool extend, qint64 stamp) const;
  // Puts a stored record into memory: in its place when held, else as _replace does.
  void _putInMemory(const CourseSyncEntity& row);
  // Runs `body` once loaded (or reports the load's failure).
  void _afterInit(std::function<void()> body, Done failed);
  // Refuses writes outside the main engine.
  [[nodiscard]] bool _refuseWrite(const Done& failed) const;
  // The course as an exception of it changed: unsent again, as its reminder times moved.
  [[nodiscard]] std::optional<CourseEntity> _courseTouchedByException(const QString& courseUuid) const;
  void _normalizeCourse(CourseEntity& course, const TimetableEntity& timetable) const;
  void _saveCourseCopy(CourseEntity course, ResultCallback<CourseEntity> done);

  Engine& _engine;
  std::unique_ptr<CourseDatabase> _store;
  CourseOccurrenceEngine _occurrenceEngine;
  QList<CourseSyncEntity> _entities;
  bool _initialized = false;
  bool _loading = false;
  QList<Done> _initWaiters;
  qint64 _revision = 0;
  std::optional<QString> _selectedTimetableUuid;
  QTimer _remoteRefreshTimer;
};
