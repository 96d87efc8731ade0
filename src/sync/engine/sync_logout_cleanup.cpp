#include "sync/engine/sync_logout_cleanup.h"

#include "arrange/arrange_manager.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "course/course_manager.h"
#include "engine/clock.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_draft_store.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "platform/credentials.h"
#include "engine/preferences_store.h"
#include "record/record_manager.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_repairs.h"
#include "sync/engine/sync_runner.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/server_sync_client.h"
#include "sync/transport/sse_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QPointer>

namespace {

bool cleanupUnsent(SyncStatus s) {
  return s == SyncStatus::pending || s == SyncStatus::syncing || s == SyncStatus::failed;
}

// The ids of the queued changes of each kind (unreadable stored rows too).
class CleanupPendingIds {
 public:
  CleanupPendingIds(const QList<SyncQueueEntryPtr>& queue, const QList<Json>& unreadableRows) {
    for (const SyncQueueEntryPtr& e : queue)
      if (!e->entityId.isEmpty()) _ids[int(e->entityType)].insert(e->entityId);
    for (const Json& row : unreadableRows) {
      const QString type = json::getString(row, "entityType");
      const QString id = json::getString(row, "entityId");
      if (id.isEmpty()) continue;
      for (const SyncEntityType t : allSyncEntityTypes)
        if (syncEntityTypeName(t) == type) _ids[int(t)].insert(id);
    }
  }
  [[nodiscard]] QSet<QString> of(SyncEntityType type) const { return _ids.value(int(type)); }

 private:
  QHash<int, QSet<QString>> _ids;
};

}  // namespace

SyncLogoutCleanup::SyncLogoutCleanup(Engine& engine) : QObject(nullptr), _engine(engine) {}

QCoro::Task<QString> SyncLogoutCleanup::clean(QString label, Step step) {
  if (stepFault)
    if (QString fault = stepFault(label); !fault.isEmpty()) co_return label + QStringLiteral("失败：") + fault;
  net::Await<QString> running([step](auto answer) { step(answer); });
  const QString error = co_await running;
  if (error.isEmpty()) co_return {};
  co_return label + QStringLiteral("失败：") + error;
}

QCoro::Task<QString> SyncLogoutCleanup::handleLogoutCleanup(bool preserve) {
  auto& sync = _engine.get<SyncQueueManager>();
  if (!sync.initialized()) co_return QStringLiteral("本地数据尚未加载完成，请稍后重试退出账号");
  QPointer<SyncLogoutCleanup> self(this);
  auto& db = _engine.get<SyncQueueDatabase>();
  auto& events = _engine.get<EventManager>();
  auto& todos = _engine.get<TodoManager>();
  auto& notes = _engine.get<NoteManager>();
  auto& records = _engine.get<RecordManager>();
  auto& arranges = _engine.get<ArrangeManager>();
  auto& courses = _engine.get<CourseManager>();

  // 1. What stays: the items of queued changes, and with preservation every
  // item that still has an unsent change.
  QList<Json> unreadable;
  if (preserve && db.loadError()) {
    net::Await<std::pair<QList<Json>, QString>> reading(
        [&db](auto answer) { db.fetchAllEntries([answer](QList<Json> rows, QString e) { answer({rows, e}); }); });
    auto [rows, error] = co_await reading;
    if (!self) co_return {};
    if (!error.isEmpty()) co_return error;
    unreadable = std::move(rows);
  }
  const CleanupPendingIds pending(preserve ? sync.queueItems() : QList<SyncQueueEntryPtr>(), unreadable);
  QSet<QString> eventKeep = pending.of(SyncEntityType::event);
  QSet<QString> todoKeep = pending.of(SyncEntityType::todo);
  QSet<QString> noteKeep = pending.of(SyncEntityType::note);
  QSet<QString> recordKeep = pending.of(SyncEntityType::record);
  QSet<QString> arrangeKeep = pending.of(SyncEntityType::arrange);
  QSet<QString> courseKeep = pending.of(SyncEntityType::course);
  QSet<QString> recordCategoryKeep = pending.of(SyncEntityType::recordCategory);
  if (preserve) {
    for (const EventPtr& e : events.getAllEvents())
      if (!e->isDraft && shouldSyncEvent(_engine, *e) && cleanupUnsent(e->syncStatus)) eventKeep.insert(e->id);
    for (const TodoPtr& t : todos.getUnsyncedTodos()) todoKeep.insert(t->id);
    for (const NotePtr& n : notes.getUnsyncedNotes()) noteKeep.insert(QString::number(n->id));
    for (const NotePtr& n : notes.notes())
      if (n->groupDirty) noteKeep.insert(QString::number(n->id));
    for (const RecordPtr& r : records.getUnsyncedRecords()) recordKeep.insert(QString::number(r->id));
    net::Await<std::pair<std::optional<qint64>, QString>> retained(
        [&db](auto answer) { db.retainedAccountId([answer](std::optional<qint64> id, QString e) { answer({id, e}); }); });
    const auto [account, retainedError] = co_await retained;
    if (!self) co_return {};
    if (!retainedError.isEmpty()) co_return retainedError;
    if (account) {
      net::Await<QSet<QString>> drafts([this, id = *account](auto answer) {
        NoteDraftStore::noteIdsForAccount(this, _engine.dataDir(), id, answer);
      });
      noteKeep.unite(co_await drafts);
      if (!self) co_return {};
    }
    for (const RecordCategory& c : records.getUnsyncedCategoryMetas()) recordCategoryKeep.insert(c.name);
    for (const RecordPtr& r : records.allRecords())
      if (recordKeep.contains(QString::number(r->id))) recordCategoryKeep.insert(r->name);
    for (const CourseSyncEntity& c : courses.getUnsyncedEntities()) courseKeep.insert(courseEntityUuid(c));
    for (const ArrangeItem& a : arranges.getUnsyncedArranges()) arrangeKeep.insert(QString::number(a.id));
  }

  // 2. The marker first: from here an interrupted clean-up is finished at the next start.
  const qint64 startedMs = DateTime::now(_engine.clock()).millisecondsSinceEpoch();
  net::Await<QString> marking(
      [&db, startedMs](auto answer) { db.setMetaInt(SyncQueueDatabase::logoutCleanupPendingKey, startedMs, answer); });
  if (QString error = co_await marking; !error.isEmpty()) co_return error;
  if (!self) co_return {};

  // 3. No sync work runs on while the data goes.
  _engine.get<SyncRunner>().pauseCloudSyncForAuthInvalidation();

  // 4. Cursors, the queue, and every pulled row still staged (notes' text and
  // records among them): the next sign-in pulls everything afresh.
  QString error = co_await clean(QStringLiteral("clearLastServerTimes"), [this](auto done) {
    _engine.get<ServerSyncClient>().clearLastServerTimes().then(
        [done](bool ok) { done(ok ? QString() : QStringLiteral("cursor reset failed")); });
  });
  if (!self) co_return {};
  if (!error.isEmpty()) co_return error;
  error = co_await clean(QStringLiteral("clearPullRecovery"), [&db](auto done) { db.clearAllPullRows(done); });
  if (!self) co_return {};
  if (!error.isEmpty()) co_return error;
  if (!preserve) {
    error = co_await clean(QStringLiteral("clearQueue"), [&sync](auto done) { sync.clearQueue().then(done); });
    if (!self) co_return {};
    if (!error.isEmpty()) co_return error;
  }

  // 5. Containers of what survives stay too.
  const auto& accounts = _engine.get<CalendarAccountManager>();
  QSet<QString> ownCloudCategories;
  for (const CalendarCategory& c : accounts.getAllCategories())
    if (CalendarAccountManager::isOvCloudCategory(&c)) ownCloudCategories.insert(c.id);
  QSet<QString> categoryKeep = pending.of(SyncEntityType::category);
  for (const EventPtr& e : events.getAllEvents())
    if (QString(e->remoteId).isEmpty() || eventKeep.contains(e->id))
      if (const QString id = e->categoryId.trimmed(); !id.isEmpty()) categoryKeep.insert(id);
  QSet<QString> listKeep = pending.of(SyncEntityType::todoList);
  QSet<QString> tagKeep = pending.of(SyncEntityType::todoTag);
  for (const TodoPtr& t : todos.getAllTodos()) {
    if (!QString(t->remoteId).isEmpty() && !todoKeep.contains(t->id)) continue;
    if (const QString id = t->listId.trimmed(); !id.isEmpty()) listKeep.insert(id);
    for (const QString& tag : t->tagIds)
      if (!tag.trimmed().isEmpty()) tagKeep.insert(tag);
  }

  // 6. The purges, one after the other; the first failure stops the rest.
  auto& repairs = _engine.get<SyncRepairs>();
  const std::vector<std::pair<QString, Step>> purges = {
      {QStringLiteral("清理自建云日程"), [&events, eventKeep](auto done) { events.deleteSyncedEvents(eventKeep, done); }},
      {QStringLiteral("清理待办"), [&todos, todoKeep](auto done) { todos.deleteSyncedTodos(todoKeep, done); }},
      {QStringLiteral("清理日历分类"),
       [this, &repairs, categoryKeep, preserve, ownCloudCategories](auto done) {
         _engine.get<CalendarAccountManager>().purgeSyncedDataForLogout(
             categoryKeep, preserve, [&repairs, ownCloudCategories, done](const QString& e) {
               if (!e.isEmpty()) return done(e);
               repairs.repairPreservedUnsyncedEvents(ownCloudCategories).then(done);
             });
       }},
      {QStringLiteral("清理清单"),
       [this, listKeep, preserve](auto done) {
         _engine.get<TodoAccountManager>().purgeSyncedDataForLogout(listKeep, preserve, done);
       }},
      {QStringLiteral("重置标签"),
       [this, &repairs, tagKeep, preserve](auto done) {
         _engine.get<TodoTagManager>().purgeSyncedDataForLogout(preserve, tagKeep, [&repairs, done](const QString& e) {
           if (!e.isEmpty()) return done(e);
           repairs.repairPreservedUnsyncedTodos().then(done);
         });
       }},
      {QStringLiteral("清理追踪"),
       [&records, recordKeep, recordCategoryKeep](auto done) {
         records.deleteSyncedRecords(recordKeep, [&records, recordCategoryKeep, done](const QString& e) {
           if (!e.isEmpty()) return done(e);
           records.deleteSyncedCategoryMetas(recordCategoryKeep, done);
         });
       }},
      {QStringLiteral("清理便签"),
       [this, &notes, noteKeep, preserve, groupKeep = pending.of(SyncEntityType::noteGroup)](auto done) {
         notes.deleteSyncedNotes(noteKeep, [this, groupKeep, preserve, done](const QString& e) {
           if (!e.isEmpty()) return done(e);
           _engine.get<NoteGroupManager>().deleteSynced(groupKeep, preserve, done);
         });
       }},
      {QStringLiteral("清理排班"), [&arranges, arrangeKeep](auto done) { arranges.deleteSyncedArranges(arrangeKeep, done); }},
      {QStringLiteral("清理课程表"),
       [&courses, courseKeep](auto done) { courses.purgeSyncedDataForLogout(courseKeep, done); }},
      // What the purges deleted is overwritten in the files already; their
      // logs still hold it until emptied. Never fails: a log a reader holds
      // is told in the log and emptied at the next sign-out or close.
      {QStringLiteral("清空数据库日志"),
       [this](auto done) { _engine.get<DataAlerts>().truncateStoreLogs([done] { done(QString()); }); }},
      {QStringLiteral("清除账号偏好"),
       [this](auto done) { forgetUserMarks ? forgetUserMarks(done) : done(QString()); }},
      {QStringLiteral("清除清理标记"),
       [&db](auto done) { db.deleteMetaInt(SyncQueueDatabase::logoutCleanupPendingKey, done); }},
  };
  for (const auto& [label, step] : purges) {
    error = co_await clean(label, step);
    if (!self) co_return {};
    if (!error.isEmpty()) {
      logLine(QStringLiteral("handleLogoutCleanup 中断：") + label);
      co_return error;
    }
  }
  logLine(QStringLiteral("handleLogoutCleanup 完成：已清理同步数据，保留本地未上云新数据"));
  co_return {};
}

QCoro::Task<std::optional<bool>> SyncLogoutCleanup::sessionTokenStored() {
  QPointer<SyncLogoutCleanup> self(this);
  auto& credentials = _engine.get<Credentials>();
  net::Answer<CredentialRead> read([this, &credentials](auto answer) {
    credentials.read(UserManager::tokenKey, this, std::move(answer));
  });
  const CredentialRead stored = co_await read;
  if (!self) co_return std::nullopt;
  if (stored.status == CredentialRead::Status::failed) co_return std::nullopt;
  if (stored.status == CredentialRead::Status::found && !stored.secret.isEmpty()) co_return true;
  co_return _engine.get<UserManager>().hasLegacyStoredToken();
}

QCoro::Task<QString> SyncLogoutCleanup::checkAndRetryPendingLogoutCleanup() {
  QPointer<SyncLogoutCleanup> self(this);
  auto& db = _engine.get<SyncQueueDatabase>();
  net::Await<std::pair<std::optional<qint64>, QString>> retainedRead(
      [&db](auto answer) { db.retainedAccountId([answer](std::optional<qint64> id, QString e) { answer({id, e}); }); });
  const auto [retained, retainedError] = co_await retainedRead;
  if (!self) co_return {};
  net::Await<std::pair<std::optional<qint64>, QString>> markerRead([&db](auto answer) {
    db.getMetaInt(SyncQueueDatabase::logoutCleanupPendingKey,
                  [answer](std::optional<qint64> v, QString e) { answer({v, e}); });
  });
  const auto [marker, markerError] = co_await markerRead;
  if (!self) co_return {};
  if (!retainedError.isEmpty() || !markerError.isEmpty()) co_return retainedError.isEmpty() ? markerError : retainedError;
  if (!retained && marker.value_or(0) <= 0) co_return {};
  QCoro::Task<std::optional<bool>> tokenRead = sessionTokenStored();
  const std::optional<bool> signedIn = co_await tokenRead;
  if (!self) co_return {};
  if (!signedIn) {
    // Neither clean up nor forget the marker on a guess: the next start asks again.
    logLine(QStringLiteral("[LogoutCleanup] 登录凭据读取失败，暂不处理未完成的退出清理"));
    co_return {};
  }
  if (*signedIn) {
    if (retained) co_return {};
    net::Await<QString> dropping(
        [&db](auto answer) { db.deleteMetaInt(SyncQueueDatabase::logoutCleanupPendingKey, answer); });
    const QString error = co_await dropping;
    logLine(QStringLiteral("[LogoutCleanup] 检测到未完成的退出清理，但用户已重新登录，清除标记"));
    co_return error;
  }
  if (!retained) {
    logLine(QStringLiteral("[LogoutCleanup] 检测到上次退出登录清理中断，补充执行数据清理"));
    QCoro::Task<QString> cleaning = handleLogoutCleanup(false);
    co_return co_await cleaning;
  }
  _engine.get<NoteManager>().repairSavedRecoveryDrafts(*retained);
  QCoro::Task<QString> cleaning = handleLogoutCleanup(true);
  co_return co_await cleaning;
}

QCoro::Task<bool> SyncLogoutCleanup::hasUnsentChanges(std::optional<qint64> accountId) {
  auto& sync = _engine.get<SyncQueueManager>();
  if (sync.hasUnconfirmedCloudChanges()) co_return true;
  auto& notes = _engine.get<NoteManager>();
  if (notes.hasUnsavedEditorDrafts()) co_return true;
  if (sync.initialized())
    for (const EventPtr& e : _engine.get<EventManager>().getAllEvents())
      if (!e->isDraft && cleanupUnsent(e->syncStatus) && shouldSyncEvent(_engine, *e)) co_return true;
  if (!notes.getUnsyncedNotes().isEmpty() || !_engine.get<NoteGroupManager>().unsynced().isEmpty()) co_return true;
  auto& records = _engine.get<RecordManager>();
  if (!records.getUnsyncedRecords().isEmpty() || !records.getUnsyncedCategoryMetas().isEmpty() ||
      !_engine.get<ArrangeManager>().getUnsyncedArranges().isEmpty() ||
      !_engine.get<CourseManager>().getUnsyncedEntities().isEmpty())
    co_return true;
  if (!accountId) co_return false;
  QPointer<SyncLogoutCleanup> self(this);
  net::Await<bool> drafts([this, id = *accountId](auto answer) {
    NoteDraftStore::hasDraftsForAccount(this, _engine.dataDir(), id, answer);
  });
  const bool hasDrafts = co_await drafts;
  co_return self && hasDrafts;
}

QCoro::Task<SyncLogoutCleanup::Retaining> SyncLogoutCleanup::retainLocalChangesForLogout(std::optional<qint64> given) {
  QPointer<SyncLogoutCleanup> self(this);
  auto& sync = _engine.get<SyncQueueManager>();
  auto& db = _engine.get<SyncQueueDatabase>();
  _engine.get<SyncRunner>().pauseCloudSyncForAuthInvalidation();
  QCoro::Task<QString> persisting = sync.persistDirtyQueue();
  if (QString error = co_await persisting; !error.isEmpty()) co_return Retaining{false, error};
  if (!self) co_return {};
  QCoro::Task<QString> repairing = _engine.get<SyncRepairs>().repairLegacyPulledEventStatus();
  if (QString error = co_await repairing; !error.isEmpty()) co_return Retaining{false, error};
  if (!self) co_return {};
  std::optional<qint64> account = given;
  if (!account) {
    net::Await<std::pair<std::optional<qint64>, QString>> reading([&db](auto answer) {
      db.retainedAccountId([answer](std::optional<qint64> id, QString e) { answer({id, e}); });
    });
    const auto [stored, error] = co_await reading;
    if (!self) co_return {};
    if (!error.isEmpty()) co_return Retaining{false, error};
    account = stored;
  }
  QCoro::Task<bool> testing = hasUnsentChanges(account);
  const bool unsent = co_await testing;
  if (!self) co_return {};
  if (!unsent) {
    net::Await<QString> clearing([&db](auto answer) { db.clearRetainedAccount(answer); });
    co_return Retaining{false, co_await clearing};
  }
  if (!account || *account <= 0)
    co_return Retaining{false, QStringLiteral("无法确认本地修改所属账号，请重新登录原账号后重试")};
  net::Await<QString> retaining([&db, id = *account](auto answer) { db.retainForAccount(id, answer); });
  const QString error = co_await retaining;
  co_return Retaining{error.isEmpty(), error};
}
