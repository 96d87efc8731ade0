#include "sync/pull/todo_catalog_pull_steps.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "sync/legacy/legacy_todo_reader.h"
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

QCoro::Task<> todoCatalogAcknowledgeTombstones(PullRun& run, ServerDataType type, const Json& dataRef) {
  const Json data = dataRef;
  if (run.shouldAbortPull()) co_return;
  QCoro::Task<bool> acknowledging = run.engine().get<ServerSyncClient>().acknowledgeTodoCatalogTombstones(type, data);
  if (!co_await acknowledging) throw PullError(QStringLiteral("待办目录删除标记保存失败"));
}

}  // namespace

QCoro::Task<> TodoListPullStep::apply(PullRun& run, const Json& data) {
  const ServerDataType kind = type();
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  const QList<Json> rows = co_await recovering;
  auto& accounts = run.engine().get<TodoAccountManager>();
  bool retained = false;
  std::optional<QString> reason;
  int counted = 0;
  for (const Json& row : rows) {
    run.leaveIfAborted();
    bool applied = false;
    try {
      const PulledRow pulled = PulledRow::read(row);
      if (pulled.isDelete) {
        QCoro::Task<> deleting =
            TodoCatalogPull::applyDeletion(run.engine(), pulled.remoteId, pulled.data, SyncEntityType::todoList);
        co_await deleting;
        run.emitPullItem();
        QCoro::Task<> ending = run.endRow(kind, row, true, nullptr);
        co_await ending;
        continue;
      }
      if (!pulled.data.is_string() || pulled.data.get_ref<const std::string&>().empty()) {
        retained = true;
        if (!reason)
          reason = QStringLiteral("清单 remoteId=") + pulled.remoteId + QStringLiteral(" 的数据为空或格式无效");
      } else {
        QString parseError;
        const std::optional<Json> object = json::parse(pulled.data.get_ref<const std::string&>(), &parseError);
        if (!object) throw PullError(parseError);
        if (!object->is_object() || !todoListPullHasIdAndName(*object))
          throw PullError(QStringLiteral("清单缺少 ID 或名称"));
        TodoListItem list = TodoListItem::fromMap(*object);
        list.remoteId = pulled.remoteId;
        list.syncStatus = SyncStatus::synced;
        if (!accounts.getAccount(list.accountId)) {
          // No later pull brings the account: the row waits, named, without a retry.
          run.parkRow(QStringLiteral("待办列表"), pulled.remoteId,
                      QStringLiteral("待办清单所属账号尚未就绪：") + list.accountId);
        } else {
          net::Await<QString> storing([&accounts, list](std::function<void(QString)> answer) {
            accounts.upsertFromServer(list, [answer](const QString& error) { answer(error); });
          });
          const QString error = co_await storing;
          if (!error.isEmpty()) throw PullError(error);
          QCoro::Task<> restoring = TodoCatalogPull::restorePendingEdit(run.engine(), SyncEntityType::todoList, list.id);
          co_await restoring;
          run.emitPullItem();
          applied = true;
        }
      }
    } catch (const PullRowIdentityError& error) {
      run.parkRow(QStringLiteral("待办列表"), pulledIdText(row), error.text());
    } catch (const std::exception& error) {
      const QString text = QString::fromStdString(error.what());
      if (!reason) reason = text;
      logLine(QStringLiteral("解析远端待办列表失败: ") + text);
      retained = true;
    }
    QCoro::Task<> ending = run.endRow(kind, row, applied, &counted);
    co_await ending;
  }
  run.todoListRetained = retained;
  QCoro::Task<> ending = run.endType(kind, QStringLiteral("待办列表"), retained, reason, data);
  co_await ending;
  QCoro::Task<> tombstones = todoCatalogAcknowledgeTombstones(run, kind, data);
  co_await tombstones;
}

QCoro::Task<> TodoTagPullStep::apply(PullRun& run, const Json& data) {
  const ServerDataType kind = type();
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  const QList<Json> rows = co_await recovering;
  auto& tags = run.engine().get<TodoTagManager>();
  bool retained = false;
  std::optional<QString> reason;
  int counted = 0;
  for (const Json& row : rows) {
    run.leaveIfAborted();
    bool applied = false;
    QString remoteId;
    try {
      const PulledRow pulled = PulledRow::read(row);
      remoteId = pulled.remoteId;
      if (pulled.isDelete) {
        QCoro::Task<> deleting =
            TodoCatalogPull::applyDeletion(run.engine(), pulled.remoteId, pulled.data, SyncEntityType::todoTag);
        co_await deleting;
        run.emitPullItem();
        QCoro::Task<> ending = run.endRow(kind, row, true, nullptr);
        co_await ending;
        continue;
      }
      if (!pulled.data.is_string() || pulled.data.get_ref<const std::string&>().empty()) {
        retained = true;
        if (!reason) reason = QStringLiteral("标签 remoteId=") + remoteId + QStringLiteral(" 的数据为空或格式无效");
      } else {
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
            retained = true;
            continue;  // not counted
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
        net::Await<QString> storing([&tags, pulledTag](std::function<void(QString)> answer) {
          tags.upsertFromServer(pulledTag, [answer](const QString& error) { answer(error); });
        });
        const QString error = co_await storing;
        if (!error.isEmpty()) throw PullError(error);
        QCoro::Task<> restoring = TodoCatalogPull::restorePendingEdit(run.engine(), SyncEntityType::todoTag, pulledTag.id);
        co_await restoring;
        // A later use on this device goes back up.
        const std::optional<TodoTag> local = tags.getTagById(pulledTag.id);
        if (local && local->lastUsedAt && (!pulledTag.lastUsedAt || local->lastUsedAt->isAfter(*pulledTag.lastUsedAt)) &&
            run.sync()) {
          QCoro::Task<QString> queueing = run.sync()->addTodoTagSyncTask(*local, SyncOperationType::update);
          const QString queueError = co_await queueing;
          if (!queueError.isEmpty()) throw PullError(queueError);
        }
        run.emitPullItem();
        applied = true;
      }
    } catch (const PullRowIdentityError& error) {
      run.parkRow(QStringLiteral("待办标签"), pulledIdText(row), error.text());
    } catch (const std::exception& error) {
      const QString text = QString::fromStdString(error.what());
      if (!reason) reason = text;
      logLine(QStringLiteral("解析远端标签失败: ") + text + QStringLiteral(" | step=todoTag remoteId=") + remoteId);
      retained = true;
    }
    QCoro::Task<> ending = run.endRow(kind, row, applied, &counted);
    co_await ending;
  }
  run.todoTagRetained = retained;
  QCoro::Task<> ending = run.endType(kind, QStringLiteral("待办标签"), retained, reason, data);
  co_await ending;
  QCoro::Task<> tombstones = todoCatalogAcknowledgeTombstones(run, kind, data);
  co_await tombstones;
}
