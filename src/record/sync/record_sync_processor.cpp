// The push of tracking records (one by one, or up to fifty new ones in one
// request) and of record categories, whose records go first when a category
// is deleted, fifty to a request.
#include "record/sync/record_sync_processor.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "record/record_manager.h"
#include "settings/settings_manager.h"
#include "sync/error_codes.h"
#include "sync/sync_wire.h"
#include "sync/transport/server_sync_client.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <exception>

namespace {

// Codes of a refused creation batch after which its records go one by one:
// one bad record must not hold back the other forty-nine.
constexpr std::array<int, 7> kRecordBatchSplitCodes{errCodeDatabaseError, errCodeInvalidParams, errCodeInvalidDataType,
                                                    errCodeInvalidPostData, errCodeDataEmpty, 400, 422};

bool recordBatchSplits(std::optional<int> code) {
  return code && std::find(kRecordBatchSplitCodes.begin(), kRecordBatchSplitCodes.end(), *code) !=
                     kRecordBatchSplitCodes.end();
}

// The text the record store compares with its stored record on acknowledgement.
QString recordPushPayload(const RecordItem& record) { return json::dump(record.toJson()); }

QString recordPushRemote(const SyncQueueEntry& entry, const QString& snapshotRemote) {
  return entry.remoteId && !entry.remoteId->isEmpty() ? *entry.remoteId : snapshotRemote;
}

// Runs `step` inside the record store's cloud serialisation, so no record
// pull interleaves with it.
template <class T>
QCoro::Task<T> recordPushSerialised(RecordManager& records, std::function<QCoro::Task<T>()> step) {
  std::function<void()> finished;
  net::Await<bool> entered([&](auto answer) {
    records.synchronizeCloudRecords([&finished, answer](std::function<void()> done) {
      finished = std::move(done);
      answer(true);
    });
  });
  co_await entered;
  // Released on every way out, an exception included.
  struct Release {
    std::function<void()>& done;
    ~Release() {
      if (done) done();
    }
  } release{finished};
  QCoro::Task<T> running = step();
  co_return co_await running;
}

}  // namespace

RecordSyncProcessor::RecordSyncProcessor(Engine& engine) : _engine(engine), _sync(engine.get<SyncQueueManager>()) {}

QSet<QString>& RecordSyncProcessor::excludedFromBatches() const {
  if (_excludedGeneration != _sync.syncGeneration()) {
    _excludedFromBatches.clear();
    _excludedGeneration = _sync.syncGeneration();
  }
  return _excludedFromBatches;
}

bool RecordSyncProcessor::joinsCreateBatch(const SyncQueueEntry& entry) const {
  const auto* record = syncEntryAs<RecordSyncEntry>(entry);
  return record && record->operationType == SyncOperationType::create && record->snapshot &&
         record->snapshot->remoteId.isEmpty() && !excludedFromBatches().contains(record->entityId);
}

QCoro::Task<SyncOutcome> RecordSyncProcessor::pushRecord(RecordSyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  RecordSyncEntry* const queued = &entry;
  QCoro::Task<SyncOutcome> running = recordPushSerialised<SyncOutcome>(
      _engine.get<RecordManager>(), [this, self, queued]() -> QCoro::Task<SyncOutcome> {
        if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
        QCoro::Task<SyncOutcome> uploading = uploadRecord(*queued);
        co_return co_await uploading;
      });
  co_return co_await running;
}

QCoro::Task<SyncOutcome> RecordSyncProcessor::uploadRecord(RecordSyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& records = _engine.get<RecordManager>();
  auto& client = _engine.get<ServerSyncClient>();
  // Without a sync service nothing is sent, so the record keeps its state.
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  const qint64 generation = _sync.syncGeneration();
  const std::function<bool()> isStale = [self, generation] { return !self || self->syncGeneration() != generation; };
  QCoro::Task<QString> identifying = client.deviceId();
  const QString device = co_await identifying;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  std::optional<RecordItem> record = entry.snapshot;
  if (!record)
    if (const RecordPtr stored = records.getRecord(entry.entityId.toLongLong())) record = *stored;
  const std::optional<QString> payload = record ? std::optional<QString>(recordPushPayload(*record)) : std::nullopt;
  const auto acknowledge = [&](qint64 localId, const QString& remote, const ServerPushResult& result,
                               bool deleted) -> QCoro::Task<QString> {
    net::Await<QString> written([&](auto answer) {
      records.acknowledgeServerId(localId, remote, payload, result.lastServerTime.value_or(0), isStale, deleted, answer);
    });
    co_return co_await written;
  };

  if (entry.operationType == SyncOperationType::remove) {
    const QString remote = recordPushRemote(entry, entry.snapshot ? entry.snapshot->remoteId : QString());
    if (remote.isEmpty()) co_return SyncOutcome::success();  // it never reached the server
    const Json row{{"id", syncRemoteNumber(remote)},
                   {"client_id", json::toStd(deviceClientId(device, entry.snapshot ? entry.snapshot->id
                                                                                    : entry.entityId.toLongLong()))},
                   {"is_delete", 1},
                   {"data", ""}};
    QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::record, row, {});
    const ServerPushResult result = co_await pushing;
    if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
    if (result.success && record) {
      QCoro::Task<QString> acknowledging = acknowledge(record->id, remote, result, true);
      const QString error = co_await acknowledging;
      if (!error.isEmpty()) co_return SyncOutcome::failure(error);
    }
    co_return syncPushOutcome(result);
  }

  if (!entry.snapshot) co_return SyncOutcome::failure(QStringLiteral("记录为空"));
  const RecordItem sent = *entry.snapshot;
  const Json row{{"id", syncRemoteNumber(sent.remoteId)},
                 {"client_id", json::toStd(deviceClientId(device, sent.id))},
                 {"is_delete", 0},
                 {"data", json::toStd(payload.value_or(QString()))}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::record, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (result.success && result.serverId && *result.serverId > 0) {
    // Adopted even when the outcome turns out stale, so a retry updates the
    // server row this request made instead of making a second one.
    _sync.adoptServerAssignedId(entry, result.serverId);
    QCoro::Task<QString> acknowledging = acknowledge(sent.id, QString::number(*result.serverId), result, false);
    const QString error = co_await acknowledging;
    if (!error.isEmpty()) co_return SyncOutcome::failure(error);
  }
  co_return syncPushOutcome(result);
}

QCoro::Task<> RecordSyncProcessor::pushCreateBatch(QList<SyncQueueEntryPtr> batch) {
  QPointer<SyncQueueManager> self(&_sync);
  QCoro::Task<SyncQueueEntryPtr> running = recordPushSerialised<SyncQueueEntryPtr>(
      _engine.get<RecordManager>(), [this, self, batch]() -> QCoro::Task<SyncQueueEntryPtr> {
        if (!self) co_return SyncQueueEntryPtr{};
        QCoro::Task<SyncQueueEntryPtr> uploading = uploadCreateBatch(batch);
        co_return co_await uploading;
      });
  const SyncQueueEntryPtr needPull = co_await running;
  // Outside the store's cloud serialisation: the pull of records needs it.
  if (self && needPull) {
    QCoro::Task<> conflict = _sync.handleNeedPullConflict(needPull);
    co_await conflict;
  }
}

QCoro::Task<SyncQueueEntryPtr> RecordSyncProcessor::uploadCreateBatch(QList<SyncQueueEntryPtr> batch) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& records = _engine.get<RecordManager>();
  auto& client = _engine.get<ServerSyncClient>();
  auto& settings = _engine.get<SettingsManager>();
  const qint64 generation = _sync.syncGeneration();
  const std::function<bool()> isStale = [self, generation] { return !self || self->syncGeneration() != generation; };
  const qint64 settingsRevision = settings.cloudSyncRevision();
  QCoro::Task<QString> identifying = client.deviceId();
  const QString device = co_await identifying;
  if (!self) co_return SyncQueueEntryPtr{};
  struct Sent {
    SyncQueueEntryPtr entry;
    int revision;
    qint64 localId;
    QString payload;
  };
  QList<Sent> sent;
  QList<Json> rows;
  for (const SyncQueueEntryPtr& e : std::as_const(batch)) {
    const auto* record = syncEntryAs<RecordSyncEntry>(*e);
    if (!record || !record->snapshot) continue;
    Sent s{e, e->localRevision, record->snapshot->id, recordPushPayload(*record->snapshot)};
    rows.append(Json{{"id", 0},
                     {"client_id", json::toStd(deviceClientId(device, s.localId))},
                     {"is_delete", 0},
                     {"data", json::toStd(s.payload)}});
    e->isProcessing = true;
    sent.append(std::move(s));
  }
  if (sent.isEmpty()) co_return SyncQueueEntryPtr{};
  _sync.notifyChanged();

  ServerPushResult result;
  try {
    QCoro::Task<ServerPushResult> pushing = client.pushBatch(ServerDataType::record, rows, {});
    result = co_await pushing;
  } catch (const std::exception& error) {
    logLine(QStringLiteral("[Queue] record create batch exception: ") + QString::fromUtf8(error.what()));
    result = ServerPushResult{};
    result.errcode = errCodeNetworkFailure;
    result.errmsg = QString::fromUtf8(error.what());
  }
  if (!self) co_return SyncQueueEntryPtr{};
  for (const Sent& s : std::as_const(sent)) s.entry->isProcessing = false;
  // Changed settings or a request the client found overtaken: nothing is booked.
  if (settings.cloudSyncRevision() != settingsRevision || result.errcode == errCodeStaleRequest) {
    _sync.notifyChanged();
    co_return SyncQueueEntryPtr{};
  }

  if (result.success && result.syncedIds.size() == sent.size()) {
    // Each entry takes its server id at once. Only the rows of the entries
    // that stay are written again; those that leave lose just their rows.
    for (qsizetype k = 0; k < sent.size(); ++k)
      _sync.adoptServerAssignedId(*sent[k].entry, result.syncedIds[k], /*markChanged=*/false);
    // Another account or a sign-out meanwhile: each entry keeps the server's
    // id (now an update), none leaves the queue, the store writes nothing.
    if (isStale()) {
      _sync.markQueueChanged();
      _sync.notifyChanged();
      co_return SyncQueueEntryPtr{};
    }
    // Every acknowledgement queued at once; the store writes them in order.
    net::Await<QStringList> acknowledged([&](std::function<void(QStringList)> answer) {
      auto errors = std::make_shared<QStringList>();
      auto left = std::make_shared<qsizetype>(sent.size());
      errors->resize(sent.size());
      for (qsizetype k = 0; k < sent.size(); ++k)
        records.acknowledgeServerId(sent[k].localId, QString::number(result.syncedIds[k]), sent[k].payload,
                                    result.lastServerTime.value_or(0), isStale, false,
                                    [errors, left, k, answer](const QString& error) {
                                      (*errors)[k] = error;
                                      if (--*left == 0) answer(*errors);
                                    });
    });
    const QStringList errors = co_await acknowledged;
    if (!self) co_return SyncQueueEntryPtr{};
    if (isStale()) {
      _sync.markQueueChanged();
      _sync.notifyChanged();
      co_return SyncQueueEntryPtr{};
    }
    const DateTime now = _sync.now();
    for (qsizetype k = 0; k < sent.size(); ++k) {
      const SyncQueueEntryPtr& e = sent[k].entry;
      if (!errors[k].isEmpty()) {
        e->errorCode = errCodeDatabaseError;
        e->errorMessage = QStringLiteral("保存服务端记录 ID 失败：") + errors[k];
        e->retryCount += 1;
        e->nextRetryTime = now.addSeconds(1);
      } else if (e->localRevision == sent[k].revision) {
        _sync.removeSentEntry(e.get());
      } else {
        // Changed during the upload: it stays, now an update under the server's id.
        e->clearRetryState();
      }
      if (_sync.isQueued(*e)) _sync.markEntryChanged(*e);
    }
    _sync.notifyChanged();
    co_return SyncQueueEntryPtr{};
  }

  const std::optional<int> code = result.acknowledgementFault ? std::optional<int>(errCodeDatabaseError)
                                  : result.needPull && !result.errcode ? std::optional<int>(errCodeNeedPull)
                                                                        : result.errcode;
  const QString message = humanizeSyncError(
      SyncEntityType::record, result.acknowledgementFault ? QStringLiteral("服务端确认数量或记录 ID 异常，请重试") : result.errmsg, code);
  const bool split = recordBatchSplits(code);
  const bool nonRetriable = code && isNonRetriableErrorCode(*code);
  if (split)
    for (const Sent& s : std::as_const(sent)) excludedFromBatches().insert(s.entry->entityId);
  const DateTime now = _sync.now();
  SyncQueueEntryPtr needPull;
  for (const Sent& s : std::as_const(sent)) {
    const SyncQueueEntryPtr& e = s.entry;
    if (e->localRevision != s.revision) {
      e->clearRetryState();
      continue;
    }
    e->errorCode = split ? std::nullopt : code;
    e->errorMessage = message;
    if (split) {
      e->retryCount += 1;
      e->nextRetryTime = now;  // due again at once, now on its own
    } else if (nonRetriable) {
      e->retryCount = 5;
      e->nextRetryTime.reset();
    } else {
      const int delay = SyncQueueManager::backoffSeconds(e->retryCount);
      e->retryCount += 1;
      e->nextRetryTime = now.addSeconds(delay);
    }
    if (code == errCodeNeedPull && !needPull) needPull = e;
  }
  _sync.markQueueChanged();
  _sync.notifyChanged();
  co_return needPull;
}

QCoro::Task<SyncOutcome> RecordSyncProcessor::pushCategory(RecordCategorySyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& client = _engine.get<ServerSyncClient>();
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  QString remote = recordPushRemote(entry, entry.snapshot ? entry.snapshot->remoteId : QString());

  if (entry.operationType == SyncOperationType::remove) {
    for (;;) {
      QStringList next;
      for (const QString& id : std::as_const(entry.deletedRecordRemoteIds)) {
        if (next.size() == batchSize) break;
        if (!id.trimmed().isEmpty() && !next.contains(id)) next << id;
      }
      if (next.isEmpty()) {
        if (remote.isEmpty()) co_return SyncOutcome::success();
        const Json row{{"id", syncRemoteNumber(remote)},
                       {"client_id", json::toStd(entry.entityId)},
                       {"is_delete", 1},
                       {"data", json::toStd(json::dump(Json{{"name", json::toStd(entry.entityId)}}))}};
        QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::recordCategory, row, {});
        const ServerPushResult result = co_await pushing;
        co_return syncPushOutcome(result);
      }
      QList<Json> rows;
      for (const QString& id : std::as_const(next))
        rows.append(Json{{"id", syncRemoteNumber(id)},
                         {"client_id", json::toStd(entry.entityId + u':' + id)},
                         {"is_delete", 1},
                         {"data", ""}});
      QCoro::Task<ServerPushResult> pushing = client.pushBatch(ServerDataType::record, rows, {});
      const ServerPushResult result = co_await pushing;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
      if (!result.success) co_return syncPushOutcome(result);
      // Confirmed: an interrupted delete resumes with the records not yet sent.
      const QSet<QString> confirmed(next.cbegin(), next.cend());
      entry.deletedRecordRemoteIds.removeIf([&](const QString& id) { return confirmed.contains(id); });
      _sync.markQueueChanged();
      QCoro::Task<QString> saving = _sync.persistDirtyQueue();
      co_await saving;
      if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
    }
  }

  if (!entry.snapshot) co_return SyncOutcome::failure(QStringLiteral("分类为空"));
  const RecordCategory sent = *entry.snapshot;
  const Json row{{"id", syncRemoteNumber(remote)},
                 {"client_id", json::toStd(sent.name)},
                 {"is_delete", 0},
                 {"data", json::toStd(json::dump(sent.toServerJson()))},
                 {"user_data", json::toStd(sent.name)}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::recordCategory, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  if (!result.success) co_return syncPushOutcome(result);
  if (result.serverId && *result.serverId > 0) {
    const bool hadNone = remote.isEmpty();
    remote = QString::number(*result.serverId);
    if (hadNone) _sync.adoptServerAssignedId(entry, result.serverId);
  }
  RecordCategory synced = entry.snapshot.value_or(sent);
  synced.syncedAt = synced.updatedAt;
  synced.remoteId = remote;
  net::Await<QString> saved([&](auto answer) { _engine.get<RecordManager>().saveCategoryMetaSynced(synced, answer); });
  const QString error = co_await saved;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText, errCodeStaleRequest);
  entry.remoteId = remote.isEmpty() ? std::nullopt : std::optional<QString>(remote);
  if (!error.isEmpty()) co_return SyncOutcome::failure(error);
  co_return SyncOutcome::success();
}
