// The push of timetable entities, shift plans and the app's own calendar
// categories (in the older category record the server keeps; a deleted
// category's events go first). The built-in course calendar is rebound to the
// server identity it already has before it is pushed.
#include "sync/engine/sync_queue_manager.h"
#include "arrange/arrange_manager.h"
#include "accounts/calendar_account_manager.h"
#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/error_codes.h"
#include "sync/transport/server_sync_client.h"

#include <QPointer>

namespace {

const QString kPlanPushCategoryStaleText = QStringLiteral("同步账号或任务已变更");
const QString kPlanPushCourseCategoryId = QStringLiteral("default_category_course");

QString planPushRemote(const SyncQueueEntry& entry, const QString& snapshotRemote) {
  return entry.remoteId && !entry.remoteId->isEmpty() ? *entry.remoteId : snapshotRemote;
}

// A system calendar of the special account that the user can neither write nor delete.
bool planPushIsBuiltInCourseCategory(const CalendarCategory& category) {
  return category.id == kPlanPushCourseCategoryId && category.accountId == CalendarAccountManager::specialAccountId &&
         category.isSystem && !category.isWritable && !category.isDeletable;
}

bool planPushPositiveId(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok && value >= 1;
}

}  // namespace

// ---- timetable entities

QCoro::Task<SyncOutcome> SyncQueueManager::_processCourseEntry(CourseSyncEntry& entry) {
  QPointer<SyncQueueManager> self(this);
  auto& client = _engine.get<ServerSyncClient>();
  auto& courses = _engine.get<CourseManager>();
  // Without a sync service nothing is sent, so the entity keeps its state.
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  const QString remote =
      planPushRemote(entry, entry.snapshot ? courseSync(*entry.snapshot).remoteId : QString());
  const auto mark = [&](const QString& uuid, const QString& remoteId, const QString& error) -> QCoro::Task<> {
    net::Await<QString> written([&](auto answer) { courses.markSynced(uuid, remoteId, error, answer); });
    co_await written;
  };

  if (entry.operationType == SyncOperationType::remove) {
    if (remote.isEmpty()) {
      QCoro::Task<> marking = mark(entry.entityId, QString(), QString());
      co_await marking;
      co_return SyncOutcome::success();
    }
    const QString key =
        entry.snapshot ? courseEntityStableKey(*entry.snapshot) : QStringLiteral("course:") + entry.entityId;
    const Json row{{"id", syncRemoteNumber(remote)},   {"client_id", json::toStd(key)}, {"data_type", 12},
                   {"data", ""},                    {"is_delete", 1},                {"user_data", json::toStd(key)},
                   {"reminders", Json::array()}};
    QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::course, row, {});
    const ServerPushResult result = co_await pushing;
    if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
    if (result.success) {
      QCoro::Task<> marking = mark(entry.entityId, remote, QString());
      co_await marking;
    }
    co_return syncPushOutcome(result);
  }

  if (!entry.snapshot) co_return SyncOutcome::failure(QStringLiteral("课程同步数据为空"));
  const CourseSyncEntity sent = *entry.snapshot;
  const QString uuid = courseEntityUuid(sent);
  const std::optional<CourseSyncEntity> stored = courses.entityByUuid(uuid);
  // A term without a name or a course waits until it has them.
  if (!courses.canUploadEntity(stored.value_or(sent))) co_return SyncOutcome::success();
  const QString key = courseEntityStableKey(sent);
  Json reminders = Json::array();
  if (const auto* course = std::get_if<CourseEntity>(&sent))
    for (const qint64 ms : courses.reminderTimesForCourse(*course)) reminders.push_back(ms);
  const Json row{{"id", syncRemoteNumber(remote)},
                 {"client_id", json::toStd(key)},
                 {"data_type", 12},
                 {"data", json::toStd(json::dump(CourseEntityCodec::toProtocolJson(sent)))},
                 {"is_delete", 0},
                 {"user_data", json::toStd(key)},
                 {"reminders", reminders}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::course, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!result.success) {
    // An overtaken request says nothing about the entity.
    if (result.errcode != errCodeStaleRequest) {
      QCoro::Task<> marking = mark(uuid, remote, humanizeSyncError(result.errmsg, result.errcode));
      co_await marking;
    }
    co_return syncPushOutcome(result);
  }
  const QString newRemote = result.serverId && *result.serverId > 0 ? QString::number(*result.serverId) : remote;
  entry.remoteId = newRemote.isEmpty() ? std::nullopt : std::optional<QString>(newRemote);
  _queueDirty = true;
  if (entry.operationType == SyncOperationType::remove) {
    // Deleted while its upload was out: the delete goes at once, under the new id.
    if (entry.snapshot) courseSync(*entry.snapshot).remoteId = newRemote;
    QCoro::Task<SyncOutcome> deleting = _processCourseEntry(entry);
    co_return co_await deleting;
  }
  QCoro::Task<> marking = mark(uuid, newRemote, QString());
  co_await marking;
  co_return SyncOutcome::success();
}

// ---- shift plans

QCoro::Task<SyncOutcome> SyncQueueManager::_processArrangeEntry(ArrangeSyncEntry& entry) {
  QPointer<SyncQueueManager> self(this);
  auto& client = _engine.get<ServerSyncClient>();
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);

  if (entry.operationType == SyncOperationType::remove) {
    const qint64 serverId = entry.snapshot ? entry.snapshot->syncId : syncRemoteNumber(entry.remoteId);
    if (serverId < 1) co_return SyncOutcome::success();  // it never reached the server
    const Json row{{"id", serverId},
                   {"client_id", json::toStd(entry.snapshot ? QString::number(entry.snapshot->id) : entry.entityId)},
                   {"is_delete", 1},
                   {"data", ""},
                   {"user_data", ""}};
    QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::arrange, row, {});
    const ServerPushResult result = co_await pushing;
    co_return syncPushOutcome(result);
  }

  if (!entry.snapshot) co_return SyncOutcome::failure(QStringLiteral("排班为空"));
  const ArrangeItem sent = *entry.snapshot;
  const Json row{{"id", sent.syncId > 0 ? sent.syncId : 0},
                 {"client_id", json::toStd(QString::number(sent.id))},
                 {"is_delete", 0},
                 {"data", json::toStd(json::dump(sent.toServerData()))},
                 {"user_data", ""}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::arrange, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!result.success) co_return syncPushOutcome(result);
  const qint64 id = result.serverId && *result.serverId > 0 ? *result.serverId : sent.syncId;
  auto& plans = _engine.get<ArrangeManager>();
  net::Await<QString> written([&](auto answer) {
    if (id < 1) return plans.markSynced(sent.id, answer);
    if (sent.syncId < 1) adoptServerAssignedId(entry, id);
    plans.updateSyncStatus(entry.snapshot ? entry.snapshot->id : sent.id, id, answer);
  });
  const QString error = co_await written;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!error.isEmpty()) co_return SyncOutcome::failure(error);
  co_return SyncOutcome::success();
}

// ---- calendar categories

int SyncQueueManager::_categoryDisplayOrder(const CalendarCategory& category) const {
  const QList<CalendarCategory> siblings = _engine.get<CalendarAccountManager>().getCategoriesForAccount(category.accountId);
  for (qsizetype i = 0; i < siblings.size(); ++i)
    if (siblings[i].id == category.id) return int(i);
  return 999999;
}

QString SyncQueueManager::_buildCategoryUserData(const CalendarCategory& category) {
  return category.accountId + QStringLiteral("::") + category.id;
}

Json SyncQueueManager::_convertCategoryToLegacyFormat(const CalendarCategory& category) const {
  const int order = _categoryDisplayOrder(category);
  Json ext{{"id", json::toStd(category.id)},
           {"accountId", json::toStd(category.accountId)},
           {"isWritable", category.isWritable},
           {"isDeletable", category.isDeletable},
           {"isSystem", category.isSystem},
           {"displayOrder", order}};
  if (category.createdAt) ext["createdAt"] = json::toStd(category.createdAt->toIso8601());
  if (category.updatedAt) ext["updatedAt"] = json::toStd(category.updatedAt->toIso8601());
  const int type = category.accountId == CalendarAccountManager::subscriptionAccountId ? 2 : category.isSystem ? 0 : 1;
  return Json{{"name", json::toStd(category.name)},
              {"url", json::toStd(category.calendarUrl.value_or(QString()))},
              // The server keeps the colour as a signed 32-bit ARGB value.
              {"color", qint32(category.color)},
              {"type", type},
              {"disable", !category.isEnabled},
              {"desc", ""},
              {"path", ""},
              {"username", ""},
              {"password", ""},
              {"href", ""},
              {"ctag", json::toStd(category.ctag.value_or(QString()))},
              {"display_order", order},
              {"ext_data", ext}};
}

bool SyncQueueManager::_rebindBuiltInCourseCategoryTask(CategorySyncEntry& entry) {
  if (entry.operationType == SyncOperationType::remove || entry.entityId != kPlanPushCourseCategoryId ||
      !entry.snapshot || entry.snapshot->id != entry.entityId || !planPushIsBuiltInCourseCategory(*entry.snapshot))
    return false;
  const auto stored = _engine.get<CalendarAccountManager>().getCategory(kPlanPushCourseCategoryId,
                                                                        CalendarAccountManager::specialAccountId);
  if (!stored || !planPushIsBuiltInCourseCategory(*stored) || !planPushPositiveId(stored->remoteId)) return false;
  const QString identity = stored->remoteId;
  if (entry.remoteId == identity && entry.snapshot->remoteId == identity &&
      entry.operationType == SyncOperationType::update)
    return false;
  entry.remoteId = identity;
  entry.snapshot->remoteId = identity;
  entry.operationType = SyncOperationType::update;
  _queueDirty = true;
  return true;
}

QCoro::Task<SyncOutcome> SyncQueueManager::_processCategoryEntry(CategorySyncEntry& entry) {
  QPointer<SyncQueueManager> self(this);
  auto& client = _engine.get<ServerSyncClient>();
  auto& accounts = _engine.get<CalendarAccountManager>();
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  const std::function<bool()> isStale = staleTest(entry);

  if (_rebindBuiltInCourseCategoryTask(entry)) {
    const int revision = entry.localRevision;
    QCoro::Task<QString> saving = persistDirtyQueue();
    co_await saving;
    if (!self || isStale()) co_return SyncOutcome::failure(kPlanPushCategoryStaleText, errCodeStaleRequest);
    if (entry.localRevision != revision) co_return SyncOutcome::success();
  }
  if (entry.snapshot && !entry.snapshot->accountId.isEmpty() &&
      !CalendarAccountManager::isOvCloudCategory(&*entry.snapshot))
    co_return SyncOutcome::success();

  if (entry.operationType == SyncOperationType::remove) {
    QStringList ids;
    for (const QString& id : std::as_const(entry.deletedEventRemoteIds))
      if (!id.trimmed().isEmpty() && !ids.contains(id)) ids << id;
    if (!ids.isEmpty()) {
      QList<Json> rows;
      for (const QString& id : std::as_const(ids))
        rows.append(Json{{"id", syncRemoteNumber(id)},
                         {"client_id", json::toStd(entry.entityId + u':' + id)},
                         {"is_delete", 1},
                         {"data", ""},
                         {"user_data", ""}});
      QCoro::Task<ServerPushResult> pushing = client.pushBatch(ServerDataType::event, rows, {});
      const ServerPushResult result = co_await pushing;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
      if (!result.success) co_return syncPushOutcome(result);  // the whole delete goes again
    }
    const QString remote = planPushRemote(entry, entry.snapshot ? QString(entry.snapshot->remoteId) : QString());
    if (remote.isEmpty()) {
      // It never reached the server.
      CalendarCategory synced = entry.snapshot.value_or(CalendarCategory(entry.entityId, QString(), QString()));
      synced.syncStatus = SyncStatus::synced;
      synced.setLastSyncAttempt(_now());
      synced.setSyncError(std::nullopt);
      net::Await<QString> written([&](auto answer) {
        if (!accounts.updateCategory(synced, std::nullopt, answer)) answer(QString());
      });
      co_await written;
      co_return SyncOutcome::success();
    }
    const Json row{{"id", syncRemoteNumber(remote)},
                   {"client_id", json::toStd(entry.snapshot ? entry.snapshot->id : entry.entityId)},
                   {"is_delete", 1},
                   {"data", ""},
                   {"user_data", ""}};
    QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::category, row, {});
    const ServerPushResult result = co_await pushing;
    co_return syncPushOutcome(result);
  }

  if (!entry.snapshot) co_return SyncOutcome::failure(QStringLiteral("分类为空"));
  const CalendarCategory sent = *entry.snapshot;
  const Json row{{"id", syncRemoteNumber(planPushRemote(entry, sent.remoteId))},
                 {"client_id", json::toStd(sent.id)},
                 {"is_delete", 0},
                 {"data", json::toStd(json::dump(_convertCategoryToLegacyFormat(sent)))},
                 {"user_data", json::toStd(_buildCategoryUserData(sent))}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::category, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!result.success) co_return syncPushOutcome(result);
  if (sent.remoteId.isEmpty()) adoptServerAssignedId(entry, result.serverId);
  if (isStale()) co_return SyncOutcome::failure(kPlanPushCategoryStaleText, errCodeStaleRequest);
  // The queue holds the server's id before the store does: a crash between
  // the two leaves it in the saved entry.
  QCoro::Task<QString> saving = persistDirtyQueue();
  co_await saving;
  if (!self || isStale()) co_return SyncOutcome::failure(kPlanPushCategoryStaleText, errCodeStaleRequest);
  QString remote = entry.remoteId.value_or(QString());
  if (remote.isEmpty()) remote = entry.snapshot ? QString(entry.snapshot->remoteId) : QString(sent.remoteId);
  if (remote.isEmpty()) co_return SyncOutcome::failure(QStringLiteral("分类同步确认缺少云端标识"));
  const auto stored = accounts.getCategory(entry.entityId, sent.accountId);
  if (stored && entry.operationType != SyncOperationType::remove) {
    if (!stored->remoteId.isEmpty() && stored->remoteId != remote) {
      if (_rebindBuiltInCourseCategoryTask(entry)) {
        // Pushed again as an update under the identity the store holds.
        ++entry.localRevision;
        co_return SyncOutcome::success();
      }
      co_return SyncOutcome::failure(QStringLiteral("分类云端标识已变化，请重新同步"));
    }
    CalendarCategory bound = *stored;
    bound.remoteId = remote;
    net::Await<std::pair<bool, QString>> written([&](auto answer) {
      if (!accounts.updateCategory(bound, std::nullopt, [answer](const QString& e) { answer({true, e}); }))
        answer({false, QString()});
    });
    const auto [known, error] = co_await written;
    if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
    if (!known || !error.isEmpty()) co_return SyncOutcome::failure(QStringLiteral("分类云端标识未能保存，请重试"));
  }
  co_return SyncOutcome::success();
}
