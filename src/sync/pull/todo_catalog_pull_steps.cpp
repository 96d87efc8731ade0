#include "sync/pull/todo_catalog_pull_steps.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "sync/engine/sync_entry_waits.h"
#include "sync/legacy/legacy_todo_reader.h"
#include "sync/pull/pull_step_support.h"
#include "sync/pull/todo_catalog_pull.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"

namespace {

// "id" and "name" present, not null, and of a text form that is not empty.
bool todoListPullHasIdAndName(const Json& object) {
  for (const char* key : {"id", "name"})
    if (!object.contains(key) || object.at(key).is_null() || pullTextOf(object.at(key)).isEmpty()) return false;
  return true;
}

QCoro::Task<> todoCatalogAcknowledgeTombstones(PullRun& run, ServerDataType type, const Json& data) {
  if (run.shouldAbortPull()) co_return;
  QCoro::Task<bool> acknowledging = run.engine().get<ServerSyncClient>().acknowledgeTodoCatalogTombstones(type, data);
  if (!co_await acknowledging) throw PullError(QStringLiteral("待办目录删除标记保存失败"));
}

// A pulled list or tag meeting this device's unsent change of it, queued as
// `queueId` (an edit, or the delete of a copy it no longer holds): true when
// the copy is the later write (by the server's order) and goes over the
// change, which waits offered. Else the change is laid back over the copy: a
// first create it binds, its own row come back, or an edit whose name and
// colour the copy says already.
template <class Entry, class Item>
bool todoCatalogOverUnsent(PullRun& run, const QString& queueId, const Item& pulled) {
  SyncQueueManager* sync = run.sync();
  SyncQueueEntry* queued = sync && !queueId.isEmpty() ? CloudWriteConflicts::contestable(*sync, Entry::kind, queueId) : nullptr;
  const Entry* mine = queued ? syncEntryAs<Entry>(*queued) : nullptr;
  if (!mine || !mine->snapshot || queued->operationType == SyncOperationType::create) return false;
  if (queued->operationType != SyncOperationType::remove && mine->snapshot->name == pulled.name &&
      mine->snapshot->color == pulled.color)
    return false;
  return pullWeighUnsent(run, Entry::kind, queueId, pulled.updatedAt) == CloudWriteConflicts::Unsent::replaced;
}

// The tag this device holds of a pulled one: by its id, else by its server id.
std::optional<TodoTag> todoTagHeldFor(const TodoTagManager& tags, const TodoTag& pulled) {
  if (std::optional<TodoTag> same = tags.getTagById(pulled.id)) return same;
  if (pulled.remoteId.isEmpty()) return std::nullopt;
  for (const TodoTag& t : tags.getAllTags())
    if (t.remoteId == pulled.remoteId) return t;
  return std::nullopt;
}

}  // namespace

QCoro::Task<> TodoListPullStep::apply(PullRun& run, const Json& data) {
  const ServerDataType kind = type();
  auto& accounts = run.engine().get<TodoAccountManager>();
  std::optional<QString> reason;
  OneByOnePullRows how;
  how.label = QStringLiteral("待办列表");
  how.failureLine = QStringLiteral("解析远端待办列表失败: ");
  how.failureLog = PullFailureLog::errorOnly;
  how.firstReason = &reason;
  how.acknowledgeEvery = 1;
  how.applyRow = [&run, &accounts, &reason](const PulledRow& pulledRef, const Json&) -> QCoro::Task<PullRowEnd> {
    const PulledRow pulled = pulledRef;
    if (pulled.isDelete) {
      QCoro::Task<> deleting =
          TodoCatalogPull::applyDeletion(run.engine(), pulled.remoteId, pulled.data, SyncEntityType::todoList);
      co_await deleting;
      run.emitPullItem();
      co_return PullRowEnd::appliedUncounted;
    }
    if (!pulled.data.is_string() || pulled.data.get_ref<const std::string&>().empty()) {
      if (!reason) reason = QStringLiteral("清单 remoteId=") + pulled.remoteId + QStringLiteral(" 的数据为空或格式无效");
      co_return PullRowEnd::kept;
    }
    QString parseError;
    const std::optional<Json> object = json::parse(pulled.data.get_ref<const std::string&>(), &parseError);
    if (!object) throw PullError(parseError);
    if (!object->is_object() || !todoListPullHasIdAndName(*object)) throw PullError(QStringLiteral("清单缺少 ID 或名称"));
    TodoListItem list = TodoListItem::fromMap(*object);
    list.remoteId = pulled.remoteId;
    list.syncStatus = SyncStatus::synced;
    // A list of an account not loaded here fails the row before anything of
    // this device's queue is weighed: it stays staged and is checked again.
    if (!accounts.getAccount(list.accountId))
      throw PullError(QStringLiteral("待办清单所属账号尚未就绪：") + list.accountId);
    const std::optional<TodoListItem> mine = findTodoListById(accounts, list.id);
    const QString queueId = mine ? mine->id : pullQueuedIdFor(run, SyncEntityType::todoList, pulled.remoteId);
    const bool over = todoCatalogOverUnsent<TodoListSyncEntry>(run, queueId, list);
    net::Await<QString> storing([&accounts, list](std::function<void(QString)> answer) {
      accounts.upsertFromServer(list, [answer](const QString& error) { answer(error); });
    });
    const QString error = co_await storing;
    if (!error.isEmpty()) throw PullError(error);
    if (!over) {
      QCoro::Task<> restoring = TodoCatalogPull::restorePendingEdit(run.engine(), SyncEntityType::todoList, list.id);
      co_await restoring;
    }
    run.emitPullItem();
    co_return PullRowEnd::applied;
  };
  how.walked = [&run](bool retained) -> QCoro::Task<> {
    run.todoListRetained = retained;
    co_return;
  };
  QCoro::Task<> applying = applyPullRowsOneByOne(run, kind, how, data);
  co_await applying;
  QCoro::Task<> tombstones = todoCatalogAcknowledgeTombstones(run, kind, data);
  co_await tombstones;
}

QCoro::Task<> TodoTagPullStep::apply(PullRun& run, const Json& data) {
  const ServerDataType kind = type();
  auto& tags = run.engine().get<TodoTagManager>();
  std::optional<QString> reason;
  OneByOnePullRows how;
  how.label = QStringLiteral("待办标签");
  how.failureLine = QStringLiteral("解析远端标签失败: ");
  how.stepName = QStringLiteral("todoTag");
  how.failureLog = PullFailureLog::sameLine;
  how.firstReason = &reason;
  how.acknowledgeEvery = 1;
  how.applyRow = [&run, &tags, &reason](const PulledRow& pulledRef, const Json&) -> QCoro::Task<PullRowEnd> {
    const PulledRow pulled = pulledRef;
    const QString remoteId = pulled.remoteId;
    if (pulled.isDelete) {
      QCoro::Task<> deleting =
          TodoCatalogPull::applyDeletion(run.engine(), remoteId, pulled.data, SyncEntityType::todoTag);
      co_await deleting;
      run.emitPullItem();
      co_return PullRowEnd::appliedUncounted;
    }
    if (!pulled.data.is_string() || pulled.data.get_ref<const std::string&>().empty()) {
      if (!reason) reason = QStringLiteral("标签 remoteId=") + remoteId + QStringLiteral(" 的数据为空或格式无效");
      co_return PullRowEnd::kept;
    }
    QString parseError;
    const std::optional<Json> value = json::parse(pulled.data.get_ref<const std::string&>(), &parseError);
    if (!value) throw PullError(parseError);
    std::optional<TodoTag> tag;
    if (value->is_object() && value->contains("id") && value->contains("name")) {
      tag = TodoTag::fromJson(*value);
      tag->remoteId = remoteId;
    } else {
      const QString name = value->is_string()   ? json::toQ(value->get<std::string>())
                           : value->is_object() ? pullTextOf(value->value("name", Json()))
                                                : QString();
      if (name.isEmpty()) {
        if (!reason) reason = QStringLiteral("标签 remoteId=") + remoteId + QStringLiteral(" 缺少名称");
        logLine(QStringLiteral("跳过空标签名 remoteId=") + remoteId);
        co_return PullRowEnd::keptUncounted;
      }
      TodoTagFields fields;
      fields.id = QStringLiteral("tag_") + remoteId;
      fields.name = name;
      fields.color = legacy::generateColorFromName(name);
      fields.remoteId = remoteId;
      tag = TodoTag(fields);
      tag->createdAt = std::nullopt;
      tag->updatedAt = std::nullopt;
    }
    if (tag->id.isEmpty() || tag->name.isEmpty()) throw PullError(QStringLiteral("标签缺少 ID 或名称"));
    tag->syncStatus = SyncStatus::synced;
    const TodoTag pulledTag = *tag;
    const std::optional<TodoTag> mine = todoTagHeldFor(tags, pulledTag);
    const QString queueId = mine ? mine->id : pullQueuedIdFor(run, SyncEntityType::todoTag, remoteId);
    const bool over = todoCatalogOverUnsent<TodoTagSyncEntry>(run, queueId, pulledTag);
    net::Await<QString> storing([&tags, pulledTag](std::function<void(QString)> answer) {
      tags.upsertFromServer(pulledTag, [answer](const QString& error) { answer(error); });
    });
    const QString error = co_await storing;
    if (!error.isEmpty()) throw PullError(error);
    if (!over) {
      QCoro::Task<> restoring = TodoCatalogPull::restorePendingEdit(run.engine(), SyncEntityType::todoTag, pulledTag.id);
      co_await restoring;
    }
    // A later use on this device goes back up.
    const std::optional<TodoTag> local = tags.getTagById(pulledTag.id);
    if (local && local->lastUsedAt && (!pulledTag.lastUsedAt || local->lastUsedAt->isAfter(*pulledTag.lastUsedAt)) &&
        run.sync()) {
      QCoro::Task<QString> queueing = run.sync()->addTodoTagSyncTask(*local, SyncOperationType::update);
      const QString queueError = co_await queueing;
      if (!queueError.isEmpty()) throw PullError(queueError);
    }
    run.emitPullItem();
    co_return PullRowEnd::applied;
  };
  how.walked = [&run](bool retained) -> QCoro::Task<> {
    run.todoTagRetained = retained;
    co_return;
  };
  QCoro::Task<> applying = applyPullRowsOneByOne(run, kind, how, data);
  co_await applying;
  QCoro::Task<> tombstones = todoCatalogAcknowledgeTombstones(run, kind, data);
  co_await tombstones;
}
