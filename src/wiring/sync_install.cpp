#include "wiring/sync_install.h"

#include "accounts/calendar_account_ports.h"
#include "accounts/sync/other_accounts_refresh.h"
#include "app/app_startup.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "arrange/arrange_store_ports.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "course/course_manager.h"
#include "course/course_store_ports.h"
#include "cycle/cycle_sync_ports.h"
#include "engine/engine.h"
#include "engine/held_ids.h"
#include "note/note_manager.h"
#include "note/note_store_ports.h"
#include "record/record_store_ports.h"
#include "reminders/notifications/notification_manager.h"
#include "settings/cloud_sync_status_port.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "sync/engine/queued_item_changes.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "sync/pull/pull_run.h"
#include "sync/push/reminder_row_source.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/reminder_compatibility.h"
#include "sync/transport/reminder_warmup_collector.h"
#include "sync/transport/server_sync_client.h"
#include "sync/transport/sse_sync_client.h"
#include "sync/ui/sync_status_button.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"
#include "user/user_manager.h"
#include "user/user_session_ports.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/sync_logout_install.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// The ports answer on a later turn of the event loop. An answer the client's
// task waited for is already on one and goes at once; one it gave without
// waiting (a paused type) goes after the caller's present step.
template <class T, class F>
void syncPortAnswer(QCoro::Task<T>&& task, F answer) {
  auto waited = std::make_shared<bool>(false);
  task.then([waited, answer = std::move(answer)](T result) mutable {
    if (*waited) return answer(std::move(result));
    QTimer::singleShot(0, [answer = std::move(answer), result = std::move(result)]() mutable { answer(std::move(result)); });
  });
  *waited = true;
}

// Cycle sync's transport over the engine's sync client. Answers come on a
// later turn of the event loop, as the port asks.
class ServerCycleSyncTransport final : public CycleSyncTransport {
 public:
  explicit ServerCycleSyncTransport(ServerSyncClient& client) : _client(&client) {}

  void batchPull(qint64 cycleCursor, IsCurrent requestIsCurrent, std::function<void(CyclePullResult)> done) override {
    if (!_client) return done(CyclePullResult{false, ServerSyncClient::staleText, Json::object(), {}});
    ServerSyncClient::PullRequest request;
    request.need = {ServerDataType::cycle};
    request.cycleCursor = cycleCursor;
    request.requestIsCurrent = std::move(requestIsCurrent);
    syncPortAnswer(_client->batchPull(request), [done](BatchPullResult result) {
      CyclePullResult out;
      out.success = result.success;
      out.error = result.errmsg.value_or(QString());
      out.data = std::move(result.data);
      for (auto it = result.typeErrors.cbegin(); it != result.typeErrors.cend(); ++it)
        out.problems.insert(wireNumber(it.key()), it.value());
      done(std::move(out));
    });
  }

  void pushBatch(int dataType, const QList<Json>& items, qint64 lastServerTime, IsCurrent requestIsCurrent,
                 std::function<void(CyclePushResult)> done) override {
    const std::optional<ServerDataType> type = serverDataTypeFromWire(dataType);
    if (!_client || !type) return done(CyclePushResult{false, cycle_sync_codes::invalidDataType, {}, {}, std::nullopt});
    ServerSyncClient::PushOptions options;
    options.lastServerTimeOverride = lastServerTime;
    options.requestIsCurrent = std::move(requestIsCurrent);
    syncPortAnswer(_client->pushBatch(*type, items, options), [done](const ServerPushResult& result) {
      CyclePushResult out;
      out.success = result.success;
      // A receipt that did not match is no refusal of the row by the server:
      // it carries no server code; the pass calls it incomplete.
      out.receiptMismatch = result.acknowledgementFault;
      out.errorCode = result.acknowledgementFault ? 0 : result.errcode.value_or(0);
      out.error = result.errmsg.value_or(QString());
      out.syncedIds = result.syncedIds;
      out.lastServerTime = result.lastServerTime;
      done(std::move(out));
    });
  }

  void reportCycleReminders(const Json& request, const QString& token, bool localRouteEnabled, IsCurrent current,
                            std::function<void(bool, bool)> done) override {
    if (!_client) return done(false, false);
    syncPortAnswer(_client->reportCycleReminders(request, token, localRouteEnabled, current),
                   [done](const std::pair<bool, bool>& answer) { done(answer.first, answer.second); });
  }

 private:
  QPointer<ServerSyncClient> _client;
};

// Cycle sync's staging over sync_queue.db.
class DatabaseCycleSyncStaging final : public CycleSyncStaging {
 public:
  explicit DatabaseCycleSyncStaging(SyncQueueDatabase& store) : _store(&store) {}

  void getMetaInt(const QString& key, std::function<void(std::optional<qint64>, QString)> done) override {
    if (!_store) return done(std::nullopt, gone());
    _store->getMetaInt(key, std::move(done));
  }
  void setMetaInt(const QString& key, qint64 value, Done done) override {
    if (!_store) return done(gone());
    _store->setMetaInt(key, value, std::move(done));
  }
  void stagePullRows(const QString& userId, int dataType, const QList<Json>& rows,
                     std::function<void(QList<Json>, QString)> done) override {
    if (!_store) return done({}, gone());
    _store->stagePullRows(userId, dataType, rows, std::move(done));
  }
  void acknowledgePullRow(const QString& userId, int dataType, const Json& row, Done done) override {
    if (!_store) return done(gone());
    _store->acknowledgePullRow(userId, dataType, row, std::move(done));
  }

 private:
  static QString gone() { return QStringLiteral("sync_queue.db is closed"); }
  QPointer<SyncQueueDatabase> _store;
};

SyncOperationType syncOperationOf(EventSyncQueue::Operation op) {
  switch (op) {
    case EventSyncQueue::Operation::create: return SyncOperationType::create;
    case EventSyncQueue::Operation::update: return SyncOperationType::update;
    case EventSyncQueue::Operation::remove: break;
  }
  return SyncOperationType::remove;
}

SyncOperationType syncOperationOf(CategorySyncQueue::Operation op) {
  switch (op) {
    case CategorySyncQueue::Operation::create: return SyncOperationType::create;
    case CategorySyncQueue::Operation::update: return SyncOperationType::update;
    case CategorySyncQueue::Operation::remove: break;
  }
  return SyncOperationType::remove;
}

template <class Done>
void answerSyncPort(const Done& done, const QString& error) {
  if (done) done(error);
}

// The sync engine as every store's queue port sees it.
class EngineSyncQueue final : public EventSyncQueue,
                              public TodoSyncQueue,
                              public TodoCloudSync,
                              public ArrangeSyncQueue,
                              public NoteSyncQueue,
                              public RecordSyncQueue,
                              public CourseSyncQueue,
                              public CategorySyncQueue {
 public:
  explicit EngineSyncQueue(Engine& engine) : _engine(engine), _sync(&engine.get<SyncQueueManager>()) {}

  // Events.
  [[nodiscard]] bool shouldQueueEventSyncTask(const CalendarEvent& event) const override {
    return _sync && ::shouldQueueEventSyncTask(_engine, event);
  }
  void addEventSyncTask(const CalendarEvent& event, EventSyncQueue::Operation operation, bool log) override {
    // Not awaited: the queue saves itself after the change (once for a burst of them).
    if (_sync) _sync->queueEventChange(event, syncOperationOf(operation), log);
  }
  [[nodiscard]] Json queueItems() const override {
    Json rows = Json::array();
    if (_sync)
      for (const SyncQueueEntryPtr& entry : _sync->queueItems()) rows.push_back(entry->toDbMap());
    return rows;
  }
  [[nodiscard]] bool holdsSendableEventChange(const QStringList& eventIds) const override {
    if (!_sync) return false;
    const bool signedIn = _engine.get<UserManager>().isCloudSyncEnabled();
    for (const SyncQueueEntryPtr& entry : _sync->queueItems()) {
      if (entry->entityType != SyncEntityType::event || !eventIds.contains(entry->entityId)) continue;
      // Signed out, a change that cannot go now waits for a sign-in.
      if (signedIn || entry->isProcessing || !_sync->isEntryBlocked(*entry, false)) return true;
    }
    return false;
  }

  // To-dos, their lists and tags.
  void addTodoSyncTask(const TodoItem& todo, SyncOperationType operation, TodoSyncQueue::Done done) override {
    if (!_sync) return answerSyncPort(done, QString());
    _sync->queueTodoChange(todo, operation, [done](const QString& error) { answerSyncPort(done, error); });
  }
  [[nodiscard]] bool hasPendingTodoMutation(const QString& remoteId) const override {
    return _sync && ::hasPendingTodoMutation(*_sync, remoteId);
  }
  void addTodoTagSyncTask(const TodoTag& tag, SyncOperationType operation, TodoSyncQueue::Done done) override {
    if (!_sync) return answerSyncPort(done, QString());
    _sync->addTodoTagSyncTask(tag, operation).then([done](const QString& error) { answerSyncPort(done, error); });
  }
  void addTodoListSyncTask(const TodoListItem& list, SyncOperationType operation) override {
    if (_sync) _sync->addTodoListSyncTask(list, operation).then([](const QString&) {});
  }
  void syncAll(std::function<void()> done) override {
    if (!_sync) return done();
    _engine.get<SyncRunner>().syncAll(false).then([done] { done(); });
  }

  // Shift plans.
  void addArrangeSyncTask(const ArrangeItem& plan, SyncOperationType operation, ArrangeSyncQueue::Done done) override {
    if (!_sync) return answerSyncPort(done, QString());
    _sync->addArrangeSyncTask(plan, operation).then([done](const QString& error) { answerSyncPort(done, error); });
  }

  // Notes and note groups.
  void addNoteSyncTask(const NoteItem& note, SyncOperationType operation, NoteSyncQueue::Done done) override {
    if (!_sync) return answerSyncPort(done, QString());
    _sync->addNoteSyncTask(note, operation).then([done](const QString& error) { answerSyncPort(done, error); });
  }
  void cancelPendingNoteTask(const QString& noteId, bool includeProcessing) override {
    if (_sync) ::cancelPendingNoteTask(*_sync, noteId, includeProcessing);
  }
  [[nodiscard]] bool hasPendingNoteMutation(const QString& remoteId) const override {
    return _sync && ::hasPendingNoteMutation(*_sync, _engine.get<NoteManager>(), remoteId);
  }
  void addNoteGroupSyncTask(const NoteGroupEntry& group, NoteSyncQueue::Done done) override {
    if (!_sync) return answerSyncPort(done, QString());
    _sync->addNoteGroupSyncTask(group).then([done](const QString& error) { answerSyncPort(done, error); });
  }
  void retainedLocalAccount(std::function<void(std::optional<qint64>)> done) override {
    _engine.get<SyncQueueDatabase>().retainedAccountId(
        [done](std::optional<qint64> account, const QString&) { done(account); });
  }

  // Records and trackers.
  void addRecordSyncTask(const RecordItem& record, SyncOperationType operation, RecordSyncQueue::Done done) override {
    if (!_sync) return answerSyncPort(done, QString());
    _sync->addRecordSyncTask(record, operation).then([done](const QString& error) { answerSyncPort(done, error); });
  }
  void addRecordSyncTasks(const QList<RecordItem>& records, RecordSyncQueue::Done done) override {
    if (!_sync) return answerSyncPort(done, QString());
    _sync->addRecordSyncTasks(records).then([done](const QString& error) { answerSyncPort(done, error); });
  }
  [[nodiscard]] bool hasPendingRecordMutation(const QString& remoteId) const override {
    return _sync && ::hasPendingRecordMutation(*_sync, remoteId);
  }
  void addRecordCategorySyncTask(const RecordCategory& category, SyncOperationType operation,
                                 const QStringList& deletedRecordRemoteIds) override {
    if (_sync) _sync->addRecordCategorySyncTask(category, operation, deletedRecordRemoteIds).then([](const QString&) {});
  }

  // Timetables.
  void addCourseSyncTask(const CourseSyncEntity& entity, SyncOperationType operation, CourseSyncQueue::Done done) override {
    if (!_sync) return answerSyncPort(done, QString());
    _sync->addCourseSyncTask(entity, operation).then([done](const QString& error) { answerSyncPort(done, error); });
  }
  void cancelPendingCourseTask(const QString& uuid, std::function<void(bool)> done) override {
    if (!_sync) return done(true);
    ::cancelPendingCourseTask(*_sync, _engine.get<SyncQueueDatabase>(), uuid).then([done](bool cancelled) { done(cancelled); });
  }
  void bindPendingCourseIdentity(const QString& uuid, const QString& remoteId) override {
    if (_sync) ::bindPendingCourseIdentity(*_sync, uuid, remoteId).then([] {});
  }

  // Calendars of the app's cloud.
  void addCategorySyncTask(const CalendarCategory& category, CategorySyncQueue::Operation operation,
                           const QStringList& deletedEventRemoteIds) override {
    if (_sync)
      _sync->addCategorySyncTask(category, syncOperationOf(operation), deletedEventRemoteIds).then([](const QString&) {});
  }
  void cancelCalendarSyncTasks(const QString& accountId, const QSet<QString>& categoryIds,
                               std::function<void()> done) override {
    if (!_sync) return done();
    ::cancelCalendarSyncTasks(*_sync, accountId, categoryIds).then([done] { done(); });
  }
  [[nodiscard]] bool hasPendingCategoryMutation(const QString& categoryId, const QString& accountId) const override {
    return _sync && ::hasPendingCategoryMutation(*_sync, categoryId, accountId);
  }
  [[nodiscard]] bool hasPendingCategoryDeleteForRemoteId(const QString& remoteId) const override {
    return _sync && ::hasPendingCategoryDeleteForRemoteId(*_sync, remoteId);
  }
  void scheduleExternalAccountEnableRefresh(const QString& accountId, const QString& categoryId) override {
    if (_sync) _engine.get<OtherAccountsRefresh>().scheduleExternalAccountEnableRefresh(accountId, categoryId);
  }
  void cancelExternalAccountEnableRefresh(const QString& accountId, const std::optional<QString>& categoryId) override {
    if (_sync) _engine.get<OtherAccountsRefresh>().cancelExternalAccountEnableRefresh(accountId, categoryId);
  }

 private:
  Engine& _engine;
  QPointer<SyncQueueManager> _sync;
};

// The engine inside the app: its start-up step, its runtime after the
// splash, the stores' queue ports, the settings' status and the session's
// calls.
void installSyncEngine(Engine& engine) {
  auto& sync = engine.get<SyncQueueManager>();
  installSyncRunner(engine);
  auto& runner = engine.get<SyncRunner>();
  engine.get<AppStartup>().setStep(AppStartup::syncQueue, [&sync](StartupDone done) {
    sync.init().then([done] { done({}); });
  });
  engine.get<RootAppState>().services.syncRuntime = [&runner](StartupDone done) {
    runner.configureRuntimeFeatures();
    done({});
  };
  // The pull of the app's cloud fills the runner's seam.
  runner.pullRun = [&engine](bool) { return runCloudPull(engine); };
  // A reminder write the service refused with 409 rests on an older state: pull.
  QPointer<SyncRunner> engineRunner(&runner);
  engine.get<ServerSyncClient>().pullHook = [engineRunner] {
    if (engineRunner) engineRunner->pullFromServer(false).then([] {});
  };
  const auto queue = std::make_shared<EngineSyncQueue>(engine);
  engine.get<EventStorePorts>().syncQueue = queue;
  engine.get<TodoStorePorts>().syncQueue = queue;
  engine.get<TodoStorePorts>().cloudSync = queue;
  engine.get<ArrangeStorePorts>().syncQueue = queue;
  engine.get<NoteStorePorts>().syncQueue = queue;
  engine.get<RecordStorePorts>().syncQueue = queue;
  engine.get<CourseStorePorts>().syncQueue = queue;
  engine.get<CalendarAccountPorts>().syncQueue = queue;
  // A rebuilt store's new ids start above those its queued changes still name.
  engine.get<HeldIds>().highest = [dir = engine.dataDir()](const QString& kind) {
    return SyncQueueDatabase::highestQueuedId(dir, kind);
  };
  // A pulled event keeps the local alarm settings its record does not carry.
  engine.get<EventManager>().reminderPreserver = [](const std::optional<QList<EventReminder>>& local,
                                                    const std::optional<QList<EventReminder>>& pulled,
                                                    const Json& record) {
    return preserveSyncedReminderSettings(local, pulled, record);
  };

  auto& status = engine.get<CloudSyncStatusPort>();
  status.globalSyncStatus = [&runner] { return runner.globalSyncStatus(); };
  status.syncAllManual = [&runner](std::function<void(std::optional<QString>)> done) {
    runner.syncAllManual().then([&runner, done](bool) { done(runner.lastPullError()); });
  };
  QObject::connect(&sync.changed, &ChangeCounter::changed, &status.changed, [&status] { status.changed.increment(); });

  // The status button of the desktop rail.
  engine.get<ShellScreens>().syncStatusButton = [&engine](QAbstractButton* button, std::function<void(bool)> setSelected) {
    auto* status = new SyncStatusButton(engine, button, std::move(setSelected));
    QPointer<SyncStatusButton> held(status);
    return ShellScreens::RailButton{
        [held](QPainter& p, const QRectF& area, const QColor& color) {
          if (held) held->paintIcon(p, area, color);
        },
        [held] {
          if (held) held->onTap();
        }};
  };

  auto& session = engine.get<UserSessionPorts>().sync;
  session.clearQueue = [&sync](SessionStepDone done) {
    sync.clearQueue().then([done](const QString& error) { done({.error = error}); });
  };
  session.syncAll = [&runner](SessionStepDone done) { runner.syncAll(false).then([done] { done({}); }); };
  session.reevaluateSse = [&runner] { runner.reevaluateSse(); };
  session.pauseCloudSyncForAuthInvalidation = [&runner] { runner.pauseCloudSyncForAuthInvalidation(); };
  installOtherAccountsRefresh(engine);
  installSyncLogout(engine);
}

// The stores' side of the server's reminder set: the start-up scan, the
// reports of saved items and the withdrawal of removed ones.
class CollectorEventReminders final : public ServerReminderWindow {
 public:
  explicit CollectorEventReminders(ReminderWarmupCollector& collector) : _collector(&collector) {}
  void addEvent(const CalendarEvent& event) override {
    if (_collector) _collector->addEvent(event);
  }
  void markEventsDone() override {
    if (_collector) _collector->markEventsDone();
  }
  void reportIncremental(const QList<CalendarEvent>& events) override {
    if (_collector) _collector->reportIncremental(events, {});
  }
  void cancelClientIds(const QStringList& ids, int dataType) override {
    if (_collector) _collector->cancelClientIds(ids, dataType);
  }

 private:
  QPointer<ReminderWarmupCollector> _collector;
};

class CollectorTodoReminders final : public TodoServerReminders {
 public:
  explicit CollectorTodoReminders(ReminderWarmupCollector& collector) : _collector(&collector) {}
  void addTodo(const TodoItem& todo) override {
    if (_collector) _collector->addTodo(todo);
  }
  void markTodosDone() override {
    if (_collector) _collector->markTodosDone();
  }
  void reportIncremental(const QList<TodoItem>& todos) override {
    if (_collector) _collector->reportIncremental({}, todos);
  }
  void cancelClientIds(const QStringList& ids, int dataType) override {
    if (_collector) _collector->cancelClientIds(ids, dataType);
  }
  std::optional<QList<EventReminder>> preserveSyncedReminderSettings(
      const std::optional<QList<EventReminder>>& local, const std::optional<QList<EventReminder>>& pulled,
      const Json& row) const override {
    return ::preserveSyncedReminderSettings(local, pulled, row);
  }

 private:
  QPointer<ReminderWarmupCollector> _collector;
};

class CollectorCourseReminders final : public CourseServerReminders {
 public:
  explicit CollectorCourseReminders(ReminderWarmupCollector& collector) : _collector(&collector) {}
  void addCourse(const CourseReminderWarmupItem& item) override {
    if (_collector) _collector->addCourse(item);
  }
  void markCoursesDone() override {
    if (_collector) _collector->markCoursesDone();
  }
  void cancelClientIds(const QStringList& ids, int dataType, Done done) override {
    if (!_collector) return done(gone());
    _collector->cancelClientIds(ids, dataType, [done](bool ok) {
      done(ok ? QString() : QStringLiteral("cancel_batch ok=false"));
    });
  }
  void reportCoursesIncremental(const QList<CourseReminderWarmupItem>& snapshot, Done done) override {
    if (!_collector) return done(gone());
    _collector->reportCoursesIncremental(snapshot, [done] { done({}); });
  }

 private:
  static QString gone() { return QStringLiteral("reminder collector is gone"); }
  QPointer<ReminderWarmupCollector> _collector;
};

// The upkeep reads the stores' current items.
void configureReminderUpkeep(Engine& engine, ReminderWarmupCollector& collector) {
  collector.configureReconciliation(
      [&engine] { return engine.get<CourseManager>().cloudReminderWarmupSnapshot(); },
      [&engine] {
        QList<CalendarEvent> out;
        for (const EventPtr& event : engine.get<EventManager>().getAllEvents()) out << *event;
        return out;
      },
      [&engine] {
        QList<TodoItem> out;
        for (const TodoPtr& todo : engine.get<TodoManager>().getAllTodos()) out << *todo;
        return out;
      });
}

// The queue's steps once the runner is gone: nothing restored, no pull made.
QCoro::Task<> restoredNothing() { co_return; }
QCoro::Task<SyncPullOutcome> noPullMade() { co_return SyncPullOutcome{.retry = false}; }

}  // namespace

void installSyncRunner(Engine& engine) {
  auto& sync = engine.get<SyncQueueManager>();
  QPointer<SyncRunner> runner(&engine.get<SyncRunner>());
  sync.initSteps.restoreInterruptedPull = [runner] {
    return runner ? runner->restoreInterruptedPull() : restoredNothing();
  };
  sync.initSteps.holdRuntime = [runner] {
    if (runner) runner->configureRuntimeFeatures(false, false, false);
  };
  sync.pullBeforeRetry = [runner] { return runner ? runner->pullBeforeRetry() : noPullMade(); };
}

void installCloudSync(Engine& engine) {
  // Only the main window's engine talks to the sync service and writes sync_queue.db.
  if (!engine.isMain()) return;
  auto& ports = engine.get<CycleSyncPorts>();
  ports.transport = std::make_shared<ServerCycleSyncTransport>(engine.get<ServerSyncClient>());
  ports.staging = std::make_shared<DatabaseCycleSyncStaging>(engine.get<SyncQueueDatabase>());
  // The realtime channel's events reach cycle sync; the sync engine starts and stops the channel.
  QObject::connect(&engine.get<SseSyncClient>(), &SseSyncClient::event, &ports.events,
                   [&ports](const SseSyncEvent& event) {
                     Q_EMIT ports.events.received(event.action, event.dataType.value_or(0));
                   });
  // The server's reminder set: the rows of the stores' items, handed over at
  // load, on every save and on every delete; its upkeep starts with the
  // notifications.
  auto& collector = engine.get<ReminderWarmupCollector>();
  collector.setRowSource(std::make_shared<EngineReminderRowSource>(engine));
  engine.get<EventStorePorts>().serverReminders = std::make_shared<CollectorEventReminders>(collector);
  engine.get<TodoStorePorts>().serverReminders = std::make_shared<CollectorTodoReminders>(collector);
  engine.get<CourseStorePorts>().serverReminders = std::make_shared<CollectorCourseReminders>(collector);
  auto& notifications = engine.get<NotificationManager>();
  if (notifications.initialized()) configureReminderUpkeep(engine, collector);
  else
    QObject::connect(&notifications, &NotificationManager::started, &collector,
                     [&engine, &collector] { configureReminderUpkeep(engine, collector); });
  // The session's side: back to collecting at sign-out, and the old
  // account's rows withdrawn with the token it had.
  auto& session = engine.get<UserSessionPorts>().reminders;
  session.reset = [&collector] { collector.reset(); };
  session.cancelAllReminders = [&collector](const QString& authToken, const QString& accountId, SessionStepDone done) {
    collector.cancelAllReminders(accountId, authToken, [done](const QString& error) { done({.error = error}); });
  };
  installSyncEngine(engine);
}
