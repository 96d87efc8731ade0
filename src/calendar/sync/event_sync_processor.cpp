// The push of events: a legacy record to the app's cloud for its own
// calendars; the others are written back through their account's client.
#include "calendar/sync/event_sync_processor.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_provider.h"
#include "accounts/event_transfer_fence.h"
#include "accounts/sync/calendar_write_back.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "sync/push/event_push_store.h"
#include "sync/push/legacy_records.h"
#include "sync/push/reminder_fire_times.h"
#include "sync/transport/server_sync_client.h"
#include "utils/log.h"

#include <QPointer>

EventSyncProcessor::EventSyncProcessor(Engine& engine) : _engine(engine), _sync(engine.get<SyncQueueManager>()) {}

bool EventSyncProcessor::storedInApp(const CalendarAccount& account) const {
  // The cloud's own accounts are the queue's whatever is registered, so no
  // change of theirs is ever taken for one without a route.
  if (CalendarAccountManager::_shouldSyncCategory(account.id)) return true;
  const CalendarProvider* provider = _engine.get<CalendarProviders>().find(account.type);
  return provider && provider->storesInApp();
}

QCoro::Task<SyncOutcome> EventSyncProcessor::pushEvent(EventSyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& registry = _engine.get<CalendarAccountManager>();
  const int revisionAtStart = entry.localRevision;
  SyncQueueEntry* const queued = &entry;
  const auto nonEmpty = [](const std::optional<QString>& text) { return text && !text->isEmpty() ? *text : QString(); };
  const QString snapshotCategory = entry.snapshot ? entry.snapshot->categoryId : QString();
  const QString categoryId = !nonEmpty(entry.categoryId).isEmpty() ? *entry.categoryId : snapshotCategory;

  // An event a move between calendars holds goes later, once it has landed.
  if (_engine.get<EventTransferFence>().eventLocked(entry.entityId) && !categoryId.isEmpty()) {
    if (const auto category = registry.getCategory(categoryId)) {
      const auto account = registry.getAccount(category->accountId);
      if (!account || !storedInApp(*account))
        co_return SyncOutcome::failure(QStringLiteral("日程正在移动，稍后自动重试同步"));
    }
  }
  QString remoteId = !nonEmpty(entry.remoteId).isEmpty()
                         ? *entry.remoteId
                         : (entry.snapshot ? QString(entry.snapshot->remoteId) : QString());
  if (remoteId.isEmpty())
    if (const EventPtr stored = _engine.get<EventManager>().getEvent(entry.entityId))
      remoteId = _sync.adoptStoredServerId(entry, QString(stored->remoteId));
  if (categoryId.isEmpty()) co_return SyncOutcome::failure(QStringLiteral("缺少categoryId"));
  const auto category = registry.getCategory(categoryId);
  if (!category) {
    logLine(QStringLiteral("[Queue] drop obsolete event entry ") + entry.entityId + QStringLiteral(": categoryId=") +
            categoryId + QStringLiteral(" 不存在"));
    co_return SyncOutcome::success();
  }
  const auto account = registry.getAccount(category->accountId);
  if (!account) {
    logLine(QStringLiteral("[Queue] drop obsolete event entry ") + entry.entityId + QStringLiteral(": accountId=") +
            category->accountId + QStringLiteral(" 不存在"));
    co_return SyncOutcome::success();
  }

  if (entry.operationType == SyncOperationType::remove) {
    if (!remoteId.isEmpty()) {
      // The last known version carries what a server needs besides the id
      // (the entity tag, the occurrence a series exception stands for).
      CalendarEventFields fields;
      fields.id = entry.entityId;
      fields.categoryId = categoryId;
      CalendarEvent gone = entry.snapshot ? *entry.snapshot : CalendarEvent(fields);
      gone.categoryId = categoryId;
      gone.remoteId = remoteId;
      QCoro::Task<SyncOutcome> deleting = write(SyncOperationType::remove, gone, account, *category);
      co_return co_await deleting;
    }
    // It never reached the remote side.
    QCoro::Task<> marking = eventPushStoreStatus(_engine, entry.entityId, SyncStatus::synced, std::nullopt);
    co_await marking;
    co_return SyncOutcome::success();
  }
  if (!entry.snapshot) co_return SyncOutcome::failure(QStringLiteral("事件为空"));
  if (!isAppCloudSyncCategoryId(_engine, category->id) && !category->isWritable) {
    logLine(QStringLiteral("[Queue] skip create/update for read-only category: ") + category->name);
    QCoro::Task<> marking = eventPushStoreStatus(_engine, entry.entityId, SyncStatus::synced, std::nullopt);
    co_await marking;
    co_return SyncOutcome::success();
  }
  // Without a sync service nothing is sent, so the event keeps its state.
  if (storedInApp(*account) && !_engine.get<ServerSyncClient>().isConfigured())
    co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  {
    QCoro::Task<> marking = eventPushStoreStatus(_engine, entry.entityId, SyncStatus::syncing, std::nullopt);
    co_await marking;
    if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  }
  CalendarEvent pushed = *entry.snapshot;
  if (pushed.remoteId.isEmpty() && !remoteId.isEmpty()) pushed.remoteId = remoteId;
  // The write is made against the version the stored copy came from: the tag
  // of its last pull or write (a write of another event of the same resource
  // moves it too), newer than the one the change was queued with.
  if (const EventPtr stored = _engine.get<EventManager>().getEvent(entry.entityId);
      stored && QString(stored->remoteId) == QString(pushed.remoteId))
    pushed.setEtag(stored->etag());
  const bool create = entry.operationType == SyncOperationType::create;
  QCoro::Task<SyncOutcome> syncing =
      write(create ? SyncOperationType::create : SyncOperationType::update, pushed, account, *category);
  const SyncOutcome outcome = co_await syncing;
  if (!self) co_return outcome;
  const bool queuedStill = _sync.isQueued(*queued);
  const bool edited = !queuedStill || entry.localRevision != revisionAtStart;
  if (outcome.ok && create && edited && queuedStill && !pushed.remoteId.isEmpty()) {
    // The newer version goes out next as an update of the event just created.
    entry.remoteId = QString(pushed.remoteId);
    if (entry.snapshot) {
      entry.snapshot->remoteId = QString(pushed.remoteId);
      entry.snapshot->setIcsUid(pushed.icsUid());
      entry.snapshot->setEtag(pushed.etag());
    }
    if (entry.operationType == SyncOperationType::create) entry.operationType = SyncOperationType::update;
    _sync.markQueueChanged();
  }
  if (!edited) {
    QCoro::Task<> marking =
        outcome.ok ? eventPushStoreStatus(_engine, entry.entityId, SyncStatus::synced, std::nullopt)
                   : eventPushStoreStatus(_engine, entry.entityId, SyncStatus::failed, humanizeSyncError(SyncEntityType::event, outcome.text, outcome.code));
    co_await marking;
  }
  co_return outcome;
}

// One change of the event on its calendar's side: the app's cloud for its own
// calendars, else the account's write-back.
QCoro::Task<SyncOutcome> EventSyncProcessor::write(SyncOperationType operation, CalendarEvent& event,
                                                   std::shared_ptr<const CalendarAccount> account,
                                                   CalendarCategory category) {
  if (!storedInApp(*account)) {
    QCoro::Task<SyncOutcome> writing = writeBackEvent(_engine, operation, event, std::move(account), std::move(category));
    co_return co_await writing;
  }
  switch (operation) {
    case SyncOperationType::create: logLine(QStringLiteral("同步创建事件: ") + event.id + u' ' + event.title); break;
    case SyncOperationType::update: logLine(QStringLiteral("同步更新事件: ") + event.id + u' ' + event.title); break;
    case SyncOperationType::remove: logLine(QStringLiteral("同步删除事件: ") + event.id + u' ' + event.title); break;
  }
  QCoro::Task<SyncOutcome> pushing = pushToAppCloud(event, operation);
  const SyncOutcome outcome = co_await pushing;
  if (operation == SyncOperationType::remove && !outcome.ok) logLine(QStringLiteral("同步删除失败: ") + event.id);
  co_return outcome;
}

QCoro::Task<SyncOutcome> EventSyncProcessor::pushToAppCloud(CalendarEvent& event, SyncOperationType operation) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& client = _engine.get<ServerSyncClient>();
  const auto category = _engine.get<CalendarAccountManager>().getCategory(event.categoryId);
  if (!CalendarAccountManager::isOvCloudCategory(category.get()))
    co_return SyncOutcome::failure(QStringLiteral("第三方日程不能上传到Oruvel云"));
  const bool isDelete = operation == SyncOperationType::remove;
  if (!isDelete && requiresCloudCategoryIdentity(*category)) {
    bool ok = false;
    const qint64 categoryServerId = category->remoteId.trimmed().toLongLong(&ok);
    if (!ok || categoryServerId < 1) co_return SyncOutcome::failure(QStringLiteral("所属日历尚未完成同步，日程已保留"));
  }
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  bool numeric = false;
  const qint64 serverId = operation == SyncOperationType::create ? 0 : QString(event.remoteId).toLongLong(&numeric);
  const DateTime now = _sync.now();
  Json reminders = Json::array();
  if (!isDelete)
    for (const qint64 at : buildEventReminderUtcMs(_engine, event, now)) reminders.push_back(at);
  const bool anyReminder = (event.reminders && !event.reminders->isEmpty()) || event.hasAnniversaryReminders();
  const Json row{{"id", numeric ? serverId : 0},
                 {"client_id", json::toStd(event.id)},
                 {"is_delete", isDelete ? 1 : 0},
                 {"data", isDelete ? std::string() : convertEventToLegacyFormat(_engine, event).dump()},
                 {"user_data", !isDelete && anyReminder ? "1" : "0"},
                 {"reminders", reminders}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::event, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  if (result.needPull)
    co_return SyncOutcome::failure(result.errmsg.value_or(QString()) + QStringLiteral("NeedPull"), result.errcode, true);
  if (!result.success)
    co_return SyncOutcome::failure(result.errmsg.value_or(QStringLiteral("同步失败")), result.errcode);
  // The id the server gave is kept even when the entry moved on meanwhile:
  // the next push of the event must update that row, not create another.
  if (!isDelete && result.serverId && *result.serverId > 0 && event.remoteId.isEmpty()) {
    event.remoteId = QString::number(*result.serverId);
    QCoro::Task<> storing = eventPushStoreIdentity(_engine, event);
    co_await storing;
  }
  co_return SyncOutcome::success();
}
