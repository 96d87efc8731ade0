// The push of the app's own calendar categories, in the older category record
// the server keeps; a deleted category's events go first. The built-in course
// calendar is rebound to the server identity it already has before it is pushed.
#include "accounts/sync/category_sync_processor.h"

#include "accounts/calendar_account_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/error_codes.h"
#include "sync/transport/server_sync_client.h"

#include <QPointer>

namespace {

const QString kCategoryPushCategoryStaleText = QStringLiteral("同步账号或任务已变更");
const QString kCategoryPushCourseCategoryId = QStringLiteral("default_category_course");

QString categoryPushRemote(const SyncQueueEntry& entry, const QString& snapshotRemote) {
  return entry.remoteId && !entry.remoteId->isEmpty() ? *entry.remoteId : snapshotRemote;
}

// A system calendar of the special account that the user can neither write nor delete.
bool categoryPushIsBuiltInCourseCategory(const CalendarCategory& category) {
  return category.id == kCategoryPushCourseCategoryId && category.accountId == CalendarAccountManager::specialAccountId &&
         category.isSystem && !category.isWritable && !category.isDeletable;
}

bool categoryPushPositiveId(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok && value >= 1;
}

}  // namespace

CategorySyncProcessor::CategorySyncProcessor(Engine& engine) : _engine(engine), _sync(engine.get<SyncQueueManager>()) {}

int CategorySyncProcessor::displayOrder(const CalendarCategory& category) const {
  const QList<CalendarCategory> siblings = _engine.get<CalendarAccountManager>().getCategoriesForAccount(category.accountId);
  for (qsizetype i = 0; i < siblings.size(); ++i)
    if (siblings[i].id == category.id) return int(i);
  return 999999;
}

QString CategorySyncProcessor::userData(const CalendarCategory& category) {
  return category.accountId + QStringLiteral("::") + category.id;
}

Json CategorySyncProcessor::legacyRecord(const CalendarCategory& category) const {
  const int order = displayOrder(category);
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

bool CategorySyncProcessor::rebindBuiltInCourseCategory(CategorySyncEntry& entry) {
  if (entry.operationType == SyncOperationType::remove || entry.entityId != kCategoryPushCourseCategoryId ||
      !entry.snapshot || entry.snapshot->id != entry.entityId || !categoryPushIsBuiltInCourseCategory(*entry.snapshot))
    return false;
  const auto stored = _engine.get<CalendarAccountManager>().getCategory(kCategoryPushCourseCategoryId,
                                                                        CalendarAccountManager::specialAccountId);
  if (!stored || !categoryPushIsBuiltInCourseCategory(*stored) || !categoryPushPositiveId(stored->remoteId)) return false;
  const QString identity = stored->remoteId;
  if (entry.remoteId == identity && entry.snapshot->remoteId == identity &&
      entry.operationType == SyncOperationType::update)
    return false;
  entry.remoteId = identity;
  entry.snapshot->remoteId = identity;
  entry.operationType = SyncOperationType::update;
  _sync.markQueueChanged();
  return true;
}

QCoro::Task<SyncOutcome> CategorySyncProcessor::pushCategory(CategorySyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& client = _engine.get<ServerSyncClient>();
  auto& accounts = _engine.get<CalendarAccountManager>();
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  const std::function<bool()> isStale = _sync.staleTest(entry);

  if (rebindBuiltInCourseCategory(entry)) {
    const int revision = entry.localRevision;
    QCoro::Task<QString> saving = _sync.persistDirtyQueue();
    co_await saving;
    if (!self || isStale()) co_return SyncOutcome::failure(kCategoryPushCategoryStaleText, errCodeStaleRequest);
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
    const QString remote = categoryPushRemote(entry, entry.snapshot ? QString(entry.snapshot->remoteId) : QString());
    if (remote.isEmpty()) {
      // It never reached the server.
      CalendarCategory synced = entry.snapshot.value_or(CalendarCategory(entry.entityId, QString(), QString()));
      synced.syncStatus = SyncStatus::synced;
      synced.setLastSyncAttempt(_sync.now());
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
  const Json row{{"id", syncRemoteNumber(categoryPushRemote(entry, sent.remoteId))},
                 {"client_id", json::toStd(sent.id)},
                 {"is_delete", 0},
                 {"data", json::toStd(json::dump(legacyRecord(sent)))},
                 {"user_data", json::toStd(userData(sent))}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::category, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!result.success) co_return syncPushOutcome(result);
  if (sent.remoteId.isEmpty()) _sync.adoptServerAssignedId(entry, result.serverId);
  if (isStale()) co_return SyncOutcome::failure(kCategoryPushCategoryStaleText, errCodeStaleRequest);
  // The queue holds the server's id before the store does: a crash between
  // the two leaves it in the saved entry.
  QCoro::Task<QString> saving = _sync.persistDirtyQueue();
  co_await saving;
  if (!self || isStale()) co_return SyncOutcome::failure(kCategoryPushCategoryStaleText, errCodeStaleRequest);
  QString remote = entry.remoteId.value_or(QString());
  if (remote.isEmpty()) remote = entry.snapshot ? QString(entry.snapshot->remoteId) : QString(sent.remoteId);
  if (remote.isEmpty()) co_return SyncOutcome::failure(QStringLiteral("分类同步确认缺少云端标识"));
  const auto stored = accounts.getCategory(entry.entityId, sent.accountId);
  if (stored && entry.operationType != SyncOperationType::remove) {
    if (!stored->remoteId.isEmpty() && stored->remoteId != remote) {
      if (rebindBuiltInCourseCategory(entry)) {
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
