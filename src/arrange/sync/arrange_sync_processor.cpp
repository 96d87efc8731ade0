// The push of shift plans.
#include "arrange/sync/arrange_sync_processor.h"

#include "arrange/arrange_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/error_codes.h"
#include "sync/transport/server_sync_client.h"

#include <QPointer>

ArrangeSyncProcessor::ArrangeSyncProcessor(Engine& engine) : _engine(engine), _sync(engine.get<SyncQueueManager>()) {}

QCoro::Task<SyncOutcome> ArrangeSyncProcessor::pushPlan(ArrangeSyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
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
    if (sent.syncId < 1) _sync.adoptServerAssignedId(entry, id);
    plans.updateSyncStatus(entry.snapshot ? entry.snapshot->id : sent.id, id, answer);
  });
  const QString error = co_await written;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!error.isEmpty()) co_return SyncOutcome::failure(error);
  co_return SyncOutcome::success();
}
