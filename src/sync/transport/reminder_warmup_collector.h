#pragma once

#include "course/course_store_ports.h"
#include "sync/transport/reminder_reconciliation_store.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CalendarEvent;
class Engine;
class TodoItem;

// What the collector reads of the items beyond their own fields: the rows of
// an event (the fire times of a pushed event, as the sync push computes them)
// and the fire times and display zone of a to-do. Set by the wiring; without
// it no event or to-do yields a row.
class ReminderRowSource {
 public:
  virtual ~ReminderRowSource() = default;
  // The event's rows when it belongs to a calendar of the app's own cloud and
  // has reminders; empty otherwise.
  [[nodiscard]] virtual QList<Json> eventRows(const CalendarEvent& event, qint64 nowMs) const = 0;
  // Distinct UTC milliseconds, ascending, from five minutes before now to seven days after it.
  [[nodiscard]] virtual QList<qint64> todoFireTimes(const TodoItem& todo, qint64 nowMs) const = 0;
  [[nodiscard]] virtual QString todoZone(const TodoItem& todo) const = 0;
  // The event's calendar syncs with the app's own cloud.
  [[nodiscard]] virtual bool isOwnCloudEvent(const CalendarEvent& event) const = 0;
};

// Keeps the service's set of upcoming reminders of the signed-in account equal
// to what the device would fire in the next seven days. The stores hand their
// items over at load; once all three loads are done one full report replaces
// the service's set. Afterwards each saved item is reported on its own and
// each removed one withdrawn by client id. All server work runs one operation
// at a time under the id "remote" of the reminder operation queue; the rows
// the service confirmed, the back-off and the mark of an unconfirmed change
// live per account in the reconciliation store. An engine service of the main
// engine only.
class ReminderWarmupCollector final : public QObject {
  Q_OBJECT

 public:
  explicit ReminderWarmupCollector(Engine& engine);
  ~ReminderWarmupCollector() override;

  void setRowSource(std::shared_ptr<const ReminderRowSource> source) { _rows = std::move(source); }

  // The start-up scan.
  void addEvent(const CalendarEvent& event);
  void addTodo(const TodoItem& todo);
  void addCourse(const CourseReminderWarmupItem& item);
  void markEventsDone();
  void markTodosDone();
  void markCoursesDone();

  // `done` once the queued work has run (also when it found nothing to do).
  void reportIncremental(const QList<CalendarEvent>& events, const QList<TodoItem>& todos,
                         std::function<void()> done = {});
  void cancelClientIds(const QStringList& ids, int dataType, std::function<void(bool)> done = {});
  // Withdraws every row of the account (default: the session's) with the token
  // (default: the session's); `done` with the error text, empty on success.
  void cancelAllReminders(const std::optional<QString>& accountId = {}, const std::optional<QString>& authToken = {},
                          std::function<void(QString)> done = {});
  // The courses' rows after the timetable changed: the current snapshot
  // reported, courses left without rows withdrawn.
  void reportCoursesIncremental(const QList<CourseReminderWarmupItem>& items, std::function<void()> done = {});
  // Back to collecting: sign-out and a paused session.
  void reset();
  // A cloud-sync setting changed: the accepted window no longer holds and the
  // collected rows of kinds that no longer sync go.
  void invalidateSyncPolicy();
  // After the full sync that followed such a change: the whole set again,
  // from the stores' items.
  void refreshSyncPolicy(std::function<void()> done = {});
  // Collects the given items afresh and reports them as a cold start, with
  // two more tries (after each of `forceRefreshRetryDelaysMs`) while it is
  // not accepted.
  void forceRefresh(const QList<CourseReminderWarmupItem>& courses, const QList<CalendarEvent>& events,
                    const QList<TodoItem>& todos, std::function<void()> done = {});
  QList<int> forceRefreshRetryDelaysMs{1000, 2000};

  // The upkeep: all items of the three stores, a check every minute that
  // renews the window once a day and retries after failures, and a
  // reconciliation after each pull from the server.
  using EventsProvider = std::function<QList<CalendarEvent>()>;
  using TodosProvider = std::function<QList<TodoItem>()>;
  using CoursesProvider = std::function<QList<CourseReminderWarmupItem>()>;
  void configureReconciliation(CoursesProvider courses, EventsProvider events, TodosProvider todos);
  void checkRenewal(std::function<void()> done = {});
  void reconcileAfterSync();
  static constexpr int renewalCheckMs = 60'000;

  [[nodiscard]] bool windowAccepted() const { return _windowAccepted; }
  [[nodiscard]] QList<Json> pendingRows() const { return _pendingRows; }
  [[nodiscard]] QList<Json> courseRows(const CourseReminderWarmupItem& item) const;

  static constexpr int windowDays = 7;
  static constexpr int cancelSlice = 200;
  // Items whose rows an incremental report builds in one turn of the loop.
  static constexpr int reportItemsPerTurn = 500;

 private:
  using Work = std::function<QCoro::Task<>()>;
  // Saves and removals that wait for their turn in the queue. Later ones of the
  // same account join them, so a burst of changes costs one report and one
  // withdrawal per kind, not one of each per item.
  struct IncrementalBatch;
  // The waiting batch of the session's account; a new one (`fresh`) is queued
  // by the caller once it holds the caller's items.
  std::shared_ptr<IncrementalBatch> _incrementalBatch(bool& fresh);
  void _queueIncremental(std::shared_ptr<IncrementalBatch> batch);
  QCoro::Task<> _runIncremental(std::shared_ptr<IncrementalBatch> batch);
  // Without a sync origin nothing is sent; said once in the log.
  bool _configured();
  void _queue(Work work, std::function<void()> done = {});
  // Runs `flow` when configured and calls `done` once it ends (at once when not).
  void _runConfigured(QCoro::Task<> (ReminderWarmupCollector::*flow)(), std::function<void()> done);

  [[nodiscard]] QString _accountId() const;
  [[nodiscard]] std::optional<QString> _token() const;
  [[nodiscard]] bool _canUploadRemoteReminders() const;
  [[nodiscard]] bool _sessionIs(const QString& account) const;
  [[nodiscard]] qint64 _now() const;
  [[nodiscard]] qint64 _syncSettingsRevision() const;

  void _removePending(const QString& clientId);
  void _appendPending(const QList<Json>& rows);
  void _setPending(QList<Json> rows);
  [[nodiscard]] QList<Json> _eventRows(const CalendarEvent& event, qint64 nowMs) const;
  [[nodiscard]] QList<Json> _todoRows(const TodoItem& todo, qint64 nowMs) const;

  void _tryReport();
  // Empty, or the error of the store write that ended the report.
  QCoro::Task<QString> _tryReportImpl();
  QCoro::Task<> _reportIncremental(QList<CalendarEvent> events, QList<TodoItem> todos, QString account);
  QCoro::Task<> _reportCoursesIncremental(QList<CourseReminderWarmupItem> items, QString account);
  QCoro::Task<> _reportRows(QList<Json> rows, QStringList affected, QString account, std::optional<QString> token,
                            std::optional<qint64> mark);
  QCoro::Task<> _forceRefresh();
  QCoro::Task<bool> _cancelClientIds(std::optional<QString> token, QStringList ids, QString account, int dataType,
                                     bool markDirty);
  QCoro::Task<QString> _cancelAll(QString account, std::optional<QString> token);
  QCoro::Task<> _markReminderStateDirty(QString account);
  // Empty, or the error of the store write that failed.
  QCoro::Task<QString> _recordAttempt(QString account, bool success, qint64 nowMs, bool coverWindow = true);
  // Sends rows in batches by `reportReminders` (the first by replacement when
  // `replaceFirst`), remembering each confirmed batch unless `rememberEach` is
  // false; false at the first failure or once the session left the account.
  QCoro::Task<bool> _sendBatches(QList<Json> rows, QString account, std::optional<QString> token, bool replaceFirst,
                                 bool rememberEach, std::optional<qint64> generation = {});
  // Runs `work` in the queue and waits for it.
  QCoro::Task<> _inQueue(Work work);
  // The rows the device would report at `nowMs`, from scratch.
  [[nodiscard]] QList<Json> _collectRows(const QList<CalendarEvent>& events, const QList<TodoItem>& todos,
                                         const QList<CourseReminderWarmupItem>& courses, qint64 nowMs) const;
  [[nodiscard]] bool _eventWaits(const CalendarEvent& event) const;
  [[nodiscard]] static bool _todoWaits(const TodoItem& todo);
  QCoro::Task<> _checkRenewal();
  QCoro::Task<> _retryPendingReconciliation();
  // Whether the renewal completed, and the error of a store write that ended it.
  struct Renewal {
    bool complete = false;
    QString error;
  };
  QCoro::Task<Renewal> _renewWindow(QString account);
  QCoro::Task<> _reconcileLoop();

  Engine& _engine;
  std::shared_ptr<const ReminderRowSource> _rows;
  ReminderReconciliationStore _store;
  EventsProvider _eventsProvider;
  TodosProvider _todosProvider;
  CoursesProvider _coursesProvider;
  QTimer _renewalTimer;
  bool _retryingPending = false;
  bool _reconciling = false;
  bool _reconcileRequested = false;
  bool _checkingRenewal = false;
  std::optional<qint64> _nextRetryAt;
  std::optional<QString> _retryStateAccount;
  int _failures = 0;
  bool _eventsDone = false;
  bool _todosDone = false;
  bool _coursesDone = false;
  bool _windowAccepted = false;
  bool _saidNotConfigured = false;
  qint64 _generation = 0;
  QList<Json> _pendingRows;
  QSet<QString> _pendingIds;  // client ids that may have rows in _pendingRows
  std::shared_ptr<IncrementalBatch> _incremental;  // not started yet
};
