// The push of to-dos, their lists and their tags.
#include "todo/sync/todo_sync_processor.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "sync/error_codes.h"
#include "sync/push/legacy_records.h"
#include "sync/push/reminder_fire_times.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"

#include <QPointer>

namespace {

const QString kTodoPushStaleText = QStringLiteral("同步账号或设置已变更");

// The map without the device's own sync bookkeeping.
Json todoPushStripLocalSyncMeta(Json map) {
  for (const char* key : {"syncStatus", "syncRetryCount", "lastSyncAttempt", "syncError"}) map.erase(key);
  return map;
}

QString todoPushRecordText(Engine& engine, const TodoItem& todo) {
  return json::dump(convertTodoToLegacyFormat(engine, todo, engine.find<TodoTagManager>()));
}

QString todoPushRemote(const SyncQueueEntry& entry, const QString& snapshotRemote) {
  return entry.remoteId && !entry.remoteId->isEmpty() ? *entry.remoteId : snapshotRemote;
}

bool todoPushIsBuiltInList(const TodoListItem& list) {
  const QString key = list.cloudKey();
  return list.accountId == QLatin1String("default_todo_account") &&
         (key == QLatin1String("work") || key == QLatin1String("personal"));
}

bool todoPushIsBuiltInTag(const TodoTag& tag) {
  const QString key = tag.cloudKey();
  return key == QLatin1String("default_tag_work") || key == QLatin1String("default_tag_personal") ||
         key == QLatin1String("default_tag_family");
}

// A list by its id or its cloud key.
std::optional<TodoListItem> todoPushFindList(Engine& engine, const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  for (const TodoListItem& list : engine.get<TodoAccountManager>().getAllLists())
    if (list.id == id || (list.cloudId.isEmpty() ? list.id : list.cloudId) == id) return list;
  return std::nullopt;
}

}  // namespace

TodoSyncProcessor::TodoSyncProcessor(Engine& engine) : _engine(engine), _sync(engine.get<SyncQueueManager>()) {}

Json TodoSyncProcessor::listCloudData(const TodoListItem& list) const {
  Json map = todoPushStripLocalSyncMeta(list.toMap());
  map.erase("cloudId");
  map["id"] = json::toStd(list.cloudKey());
  if (list.parentId && !list.parentId->isEmpty())
    if (const std::optional<TodoListItem> parent = todoPushFindList(_engine, *list.parentId))
      map["parentId"] = json::toStd(parent->cloudKey());
  return map;
}

Json TodoSyncProcessor::tagCloudData(const TodoTag& tag) {
  Json map = todoPushStripLocalSyncMeta(tag.toJson());
  map.erase("cloudId");
  map["id"] = json::toStd(tag.cloudKey());
  return map;
}

QCoro::Task<SyncOutcome> TodoSyncProcessor::pushTodo(TodoSyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& client = _engine.get<ServerSyncClient>();
  const std::optional<TodoItem>& snapshot = entry.snapshot;
  if (TodoManager::isWelcomeTipId(entry.entityId) || (snapshot && TodoManager::isWelcomeTip(*snapshot)))
    co_return SyncOutcome::success();
  // Without a sync service nothing is sent, so the to-do keeps its state.
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  const int revisionAtStart = entry.localRevision;
  const std::function<bool()> isStale = _sync.staleTest(entry);
  SyncQueueEntry* const queued = &entry;

  if (entry.operationType == SyncOperationType::remove) {
    const QString remote = todoPushRemote(entry, snapshot ? QString(snapshot->remoteId) : QString());
    auto* todos = _engine.find<TodoManager>();
    if (remote.isEmpty()) {
      // It never reached the server. The store ignores a to-do it no longer
      // holds, so a deleted one is not brought back by this write.
      if (todos) {
        TodoItemFields fields;
        fields.id = entry.entityId;
        TodoItem synced = snapshot.value_or(TodoItem(std::move(fields)));
        synced.syncStatus = SyncStatus::synced;
        synced.setLastSyncAttempt(_sync.now());
        synced.setSyncError(std::nullopt);
        TodoManager::UpdateOptions options;
        options.syncToServer = false;
        options.touchTimestamps = false;
        options.refreshReminders = false;
        net::Await<QString> written([&](auto answer) { todos->updateTodo(synced, options, answer); });
        co_await written;
      }
      co_return SyncOutcome::success();
    }
    const Json row{{"id", syncRemoteNumber(remote)},
                   {"client_id", json::toStd(snapshot ? snapshot->id : entry.entityId)},
                   {"is_delete", 1},
                   {"data", ""},
                   {"user_data", json::toStd(snapshot ? buildTodoUserData(*snapshot) : QString())},
                   {"reminders", Json::array()}};
    QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::todo, row, {});
    const ServerPushResult result = co_await pushing;
    if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
    if (result.success && !isStale() && (todos = _engine.find<TodoManager>())) {
      TodoManager::DeleteOptions options;
      options.syncToServer = false;
      net::Await<QString> removed([&](auto answer) { todos->deleteTodo(entry.entityId, options, answer); });
      co_await removed;
    }
    co_return syncPushOutcome(result);
  }

  if (!snapshot) co_return SyncOutcome::failure(QStringLiteral("待办为空"));
  if (QString(snapshot->remoteId).isEmpty() && todoPushRemote(entry, QString()).isEmpty())
    if (const auto* todos = _engine.find<TodoManager>())
      if (const TodoPtr stored = todos->getTodoById(entry.entityId)) (void)_sync.adoptStoredServerId(entry, QString(stored->remoteId));
  const TodoItem sent = *snapshot;
  const QString recordText = todoPushRecordText(_engine, sent);
  Json reminders = Json::array();
  for (const qint64 ms : buildTodoReminderUtcMs(_engine, sent, _sync.now())) reminders.push_back(ms);
  const Json row{{"id", syncRemoteNumber(QString(sent.remoteId))},
                 {"client_id", json::toStd(sent.id)},
                 {"is_delete", 0},
                 {"data", json::toStd(recordText)},
                 {"user_data", json::toStd(buildTodoUserData(sent))},
                 {"reminders", reminders}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::todo, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!result.success) co_return syncPushOutcome(result);
  // Taken over even when the outcome is stale: a retry then updates the row
  // this request made instead of making a second one.
  const QString remote = _sync.adoptServerAssignedId(entry, result.serverId).value_or(QString(sent.remoteId));
  auto* todos = _engine.find<TodoManager>();
  if (isStale() || !todos) co_return SyncOutcome::success();
  Engine& engine = _engine;
  const auto stillMatches = [self, &engine, queued, revisionAtStart, recordText](const TodoItem& stored) {
    return self && queued->localRevision == revisionAtStart && todoPushRecordText(engine, stored) == recordText;
  };
  const auto shouldAbort = [self, queued, isStale] {
    return !self || isStale() || queued->operationType == SyncOperationType::remove;
  };
  const int revisionBeforeAck = entry.localRevision;
  net::Await<std::pair<TodoPtr, QString>> acknowledging([&](auto answer) {
    todos->acknowledgeCloudSave(entry.entityId, stillMatches, remote, shouldAbort,
                                [answer](TodoPtr stored, QString error) { answer({std::move(stored), std::move(error)}); });
  });
  const auto [stored, error] = co_await acknowledging;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!error.isEmpty()) co_return SyncOutcome::failure(error);
  if (stored && !isStale() && entry.localRevision == revisionBeforeAck) entry.snapshot = *stored;
  co_return SyncOutcome::success();
}

namespace {

// What a to-do list and a to-do tag differ in when they are pushed.
template <class Item>
struct TodoCatalogPush {
  ServerDataType type;
  QString emptyText;
  std::function<Json(const Item&)> cloudMap;
  std::function<bool(const Item&)> builtIn;
  // Removes or stores the item locally without queueing it; false: no store bound.
  std::function<bool(const Item&, std::function<void(const QString&)>)> removeLocal;
  std::function<bool(const Item&, std::function<void(const QString&)>)> storeLocal;
};

// The push of one list or tag entry. A stale reply books nothing, a delete
// removes the item locally only while nothing changed meanwhile, and a stored
// copy is synced only when the entry did not change during the push.
template <class Entry, class Item = typename Entry::Snapshot>
QCoro::Task<SyncOutcome> todoPushCatalogEntry(TodoSyncProcessor& processor, SyncQueueManager& sync, Engine& engine, Entry& entry,
                                              TodoCatalogPush<Item> kind) {
  QPointer<SyncQueueManager> self(&sync);
  auto& client = engine.get<ServerSyncClient>();
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  const qint64 generation = sync.syncGeneration();
  const int revisionAtStart = entry.localRevision;
  const auto stale = [&] { return !self || !sync.isSyncGenerationActive(generation, true); };
  const auto local = [](auto write) -> QCoro::Task<QString> {
    net::Await<QString> written([&](std::function<void(QString)> answer) {
      if (!write([answer](const QString& e) { answer(e); })) answer(QString());
    });
    co_return co_await written;
  };

  if (entry.operationType == SyncOperationType::remove) {
    QString remote = todoPushRemote(entry, entry.snapshot ? QString(entry.snapshot->remoteId) : QString());
    if (remote.isEmpty() && entry.snapshot && kind.builtIn(*entry.snapshot)) {
      QCoro::Task<SyncOutcome> binding = processor.bindDefaultCatalogForDelete(entry, kind.type, kind.cloudMap(*entry.snapshot));
      const SyncOutcome bound = co_await binding;
      if (!self) co_return SyncOutcome::failure(kTodoPushStaleText, errCodeStaleRequest);
      if (!bound.ok) co_return bound;
      remote = entry.remoteId.value_or(QString());
    }
    if (remote.isEmpty()) co_return SyncOutcome::success();  // it never reached the server
    const Json row{{"id", syncRemoteNumber(remote)},
                   {"client_id", json::toStd(entry.snapshot ? entry.snapshot->cloudKey() : entry.entityId)},
                   {"is_delete", 1},
                   {"data", ""},
                   {"user_data", ""}};
    QCoro::Task<ServerPushResult> pushing = client.pushSingle(kind.type, row, {});
    const ServerPushResult result = co_await pushing;
    if (stale()) co_return SyncOutcome::failure(kTodoPushStaleText, errCodeStaleRequest);
    if (!result.success) co_return SyncOutcome(syncPushOutcome(result));
    if (entry.snapshot && entry.localRevision == revisionAtStart) {
      const Item gone = *entry.snapshot;
      QCoro::Task<QString> removing = local([&](auto done) { return kind.removeLocal(gone, done); });
      co_await removing;
    }
    co_return SyncOutcome::success();
  }

  if (!entry.snapshot) co_return SyncOutcome::failure(kind.emptyText);
  const Item sent = *entry.snapshot;
  const Json row{{"id", syncRemoteNumber(QString(sent.remoteId))},
                 {"client_id", json::toStd(sent.cloudKey())},
                 {"is_delete", 0},
                 {"data", json::toStd(json::dump(kind.cloudMap(sent)))},
                 {"user_data", ""}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(kind.type, row, {});
  const ServerPushResult result = co_await pushing;
  if (stale()) co_return SyncOutcome::failure(kTodoPushStaleText, errCodeStaleRequest);
  if (!result.success) co_return SyncOutcome(syncPushOutcome(result));
  if (sent.remoteId.isEmpty()) sync.adoptServerAssignedId(entry, result.serverId);
  if (entry.operationType == SyncOperationType::remove) co_return SyncOutcome::success();
  Item stored = entry.snapshot.value_or(sent);
  stored.syncStatus = entry.localRevision == revisionAtStart ? SyncStatus::synced : SyncStatus::pending;
  QCoro::Task<QString> storing = local([&](auto done) { return kind.storeLocal(stored, done); });
  const QString error = co_await storing;
  if (!self) co_return SyncOutcome::failure(kTodoPushStaleText, errCodeStaleRequest);
  if (!error.isEmpty()) co_return SyncOutcome::failure(error);
  co_return SyncOutcome::success();
}

}  // namespace

QCoro::Task<SyncOutcome> TodoSyncProcessor::pushList(TodoListSyncEntry& entry) {
  auto& lists = _engine.get<TodoAccountManager>();
  TodoCatalogPush<TodoListItem> kind{
      ServerDataType::todoList,
      QStringLiteral("列表为空"),
      [this](const TodoListItem& list) { return listCloudData(list); },
      todoPushIsBuiltInList,
      [&lists](const TodoListItem& list, std::function<void(const QString&)> done) {
        lists.deleteList(list.accountId, list.id, false, [done](bool, const QString& e) { done(e); });
        return true;
      },
      [&lists](const TodoListItem& list, std::function<void(const QString&)> done) {
        lists.updateList(list, false, done);
        return true;
      }};
  QCoro::Task<SyncOutcome> pushing = todoPushCatalogEntry(*this, _sync, _engine, entry, std::move(kind));
  co_return co_await pushing;
}

QCoro::Task<SyncOutcome> TodoSyncProcessor::pushTag(TodoTagSyncEntry& entry) {
  Engine& engine = _engine;
  TodoCatalogPush<TodoTag> kind{
      ServerDataType::todoTag,
      QStringLiteral("标签为空"),
      tagCloudData,
      todoPushIsBuiltInTag,
      [&engine](const TodoTag& tag, std::function<void(const QString&)> done) {
        auto* tags = engine.find<TodoTagManager>();
        if (tags) tags->deleteTag(tag.id, false, done);
        return tags != nullptr;
      },
      [&engine](const TodoTag& tag, std::function<void(const QString&)> done) {
        auto* tags = engine.find<TodoTagManager>();
        if (tags) tags->updateTag(tag, false, done);
        return tags != nullptr;
      }};
  QCoro::Task<SyncOutcome> pushing = todoPushCatalogEntry(*this, _sync, _engine, entry, std::move(kind));
  co_return co_await pushing;
}

QCoro::Task<SyncOutcome> TodoSyncProcessor::bindDefaultCatalogForDelete(SyncQueueEntry& entry, ServerDataType type,
                                                                         Json cloudMap) {
  QPointer<SyncQueueManager> self(&_sync);
  const qint64 generation = _sync.syncGeneration();
  const Json id = cloudMap.value("id", Json());
  const QString clientId = id.is_string() && !id.get<std::string>().empty() ? json::toQ(id.get<std::string>())
                                                                           : entry.entityId;
  const Json row{{"id", 0},
                 {"client_id", json::toStd(clientId)},
                 {"is_delete", 0},
                 {"data", json::toStd(json::dump(todoPushStripLocalSyncMeta(cloudMap)))},
                 {"user_data", ""}};
  QCoro::Task<ServerPushResult> pushing = _engine.get<ServerSyncClient>().pushSingle(type, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(kTodoPushStaleText, errCodeStaleRequest);
  if (!result.success) co_return syncPushOutcome(result);
  if (!_sync.isSyncGenerationActive(generation, true))
    co_return SyncOutcome::failure(kTodoPushStaleText, errCodeStaleRequest);
  if (!result.serverId || *result.serverId < 1)
    co_return SyncOutcome::failure(QStringLiteral("默认待办目录未返回云端 ID"));
  _sync.adoptServerAssignedId(entry, result.serverId);
  QCoro::Task<QString> saving = _sync.persistDirtyQueue();
  co_await saving;
  if (!self || !_sync.isSyncGenerationActive(generation, true))
    co_return SyncOutcome::failure(kTodoPushStaleText, errCodeStaleRequest);
  co_return SyncOutcome::success();
}
