// The push of notes and note groups.
#include "note/sync/note_sync_processor.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "sync/pull/note_pull_steps.h"
#include "sync/sync_wire.h"
#include "sync/transport/server_sync_client.h"

#include <QPointer>

#include <utility>

namespace {

std::optional<QString> notePushNonEmpty(const std::optional<QString>& text) {
  return text && !text->isEmpty() ? text : std::nullopt;
}

// The note's uploadable content: its sync form without the server's bookkeeping.
QString notePushContentKey(const NoteItem& note) {
  Json form = note.toSyncJson(true);
  form.erase("remote_id");
  form.erase("sync_status");
  return json::toQ(form.dump());
}

}  // namespace

NoteSyncProcessor::NoteSyncProcessor(Engine& engine) : _engine(engine), _sync(engine.get<SyncQueueManager>()) {}

QCoro::Task<SyncOutcome> NoteSyncProcessor::pushNote(NoteSyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& notes = _engine.get<NoteManager>();
  auto& groups = _engine.get<NoteGroupManager>();
  auto& client = _engine.get<ServerSyncClient>();
  const qint64 generation = _sync.syncGeneration();
  SyncQueueEntry* const queued = &entry;
  const std::function<bool()> isStale = _sync.staleTest(entry);
  const auto markFailed = [&notes](qint64 id, const ServerPushResult& result,
                                   const std::optional<QString>& remote) -> QCoro::Task<> {
    const QString error = humanizeSyncError(SyncEntityType::note, result.errmsg, result.errcode);
    net::Await<QString> written([&](auto answer) { notes.updateSyncStatus(id, 2, error, remote, answer); });
    co_await written;
  };

  // Without a sync service nothing is sent, so the note keeps its state.
  if (!client.isConfigured()) co_return SyncOutcome::failure(ServerSyncClient::notConfiguredText);
  QCoro::Task<QString> identifying = client.deviceId();
  const QString device = co_await identifying;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  const qint64 localId = entry.snapshot ? entry.snapshot->id : entry.entityId.toLongLong();
  const NotePtr current = notes.getNoteById(localId);
  const bool isDelete = entry.operationType == SyncOperationType::remove;
  // A change of only the group of a synced note that is gone meanwhile.
  if (!isDelete && !current && entry.snapshot && entry.snapshot->groupDirty && entry.snapshot->syncStatus == 1)
    co_return SyncOutcome::success();
  const std::optional<NoteItem> note =
      isDelete ? entry.snapshot : (current ? std::optional<NoteItem>(*current) : entry.snapshot);

  if (isDelete) {
    const QString remote =
        notePushNonEmpty(entry.remoteId).value_or(note ? notePushNonEmpty(note->remoteId).value_or(QString()) : QString());
    if (remote.isEmpty()) co_return SyncOutcome::success();  // it never reached the server
    const Json row{{"id", syncRemoteNumber(remote)},
                   {"client_id", json::toStd(deviceClientId(device, localId))},
                   {"is_delete", 1},
                   {"data", ""},
                   {"user_data", ""}};
    QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::note, row, {});
    const ServerPushResult result = co_await pushing;
    if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
    if (isStale()) co_return syncPushOutcome(result);
    const bool stored = notes.getNoteById(localId) != nullptr;
    if (!result.success) {
      if (stored) {
        QCoro::Task<> marking = markFailed(localId, result, remote);
        co_await marking;
      }
      co_return syncPushOutcome(result);
    }
    if (stored) {
      net::Await<QString> written([&](auto answer) { notes.updateSyncStatus(localId, 1, std::nullopt, remote, answer); });
      co_await written;
    }
    if (result.lastServerTime && self && !isStale()) {
      QCoro::Task<bool> cursor = client.setLastServerTime(ServerDataType::note, *result.lastServerTime);
      co_await cursor;
    }
    co_return SyncOutcome::success();
  }

  if (!note) co_return SyncOutcome::failure(QStringLiteral("笔记为空"));
  if (!notePushNonEmpty(note->remoteId) && note->getPlainText().isEmpty()) co_return SyncOutcome::success();
  const QString group = groups.groupFor(*note);
  if (note->groupDirty && group != note->groupUuid) {
    // Its group was deleted: it moves to the nearest group left and goes again.
    net::Await<QString> moved([&](auto answer) { groups.assign({*note}, group, answer); });
    co_await moved;
    co_return SyncOutcome::failure(QStringLiteral("分组已更新，等待便签重新同步"));
  }
  const bool groupsOnServer = groups.serverSupported;
  if (note->groupDirty && groupsOnServer && !group.isEmpty()) {
    const std::optional<NoteGroupEntry> target = groups.group(group);
    if (!target || target->remoteId.isEmpty()) co_return SyncOutcome::failure(QStringLiteral("正在等待便签分组上传"));
  }
  const NoteItem sent = *note;
  const bool groupOnly = sent.groupDirty && sent.syncStatus == 1;
  const QString contentKey = notePushContentKey(sent);
  const int revisionAtStart = entry.localRevision;

  // A server id the entry took from a reply the store never acknowledged
  // (it came back stale) still names the row this note has on the server.
  const QString rowRemote = notePushNonEmpty(sent.remoteId).value_or(notePushNonEmpty(entry.remoteId).value_or(QString()));
  Json row{{"id", syncRemoteNumber(rowRemote)},
           {"client_id", json::toStd(deviceClientId(device, sent.id))},
           {"is_delete", 0},
           {"data", sent.toSyncJson(groupsOnServer).dump()},
           {"user_data", ""}};
  if (groupsOnServer && sent.groupDirty) row["changed_fields"] = Json::array({"groupUuid"});
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::note, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  if (isStale()) {
    // Taken over even when the outcome is stale: a retry then updates the row
    // this request made instead of making a second one.
    if (result.success) _sync.adoptServerAssignedId(entry, result.serverId);
    co_return syncPushOutcome(result);
  }
  if (!result.success) {
    if (!groupOnly) {
      const qint64 failedId = entry.snapshot ? entry.snapshot->id : sent.id;
      QCoro::Task<> marking = markFailed(failedId, result, std::nullopt);
      co_await marking;
    }
    co_return syncPushOutcome(result);
  }

  const QString remote = _sync.adoptServerAssignedId(entry, result.serverId).value_or(rowRemote);
  if (remote.isEmpty()) co_return SyncOutcome::failure(QStringLiteral("便签上传确认缺少远程 ID"));
  const Json& body = result.raw;
  const bool membership = body.value("note_group_schema_version", Json()) == 2 &&
                          body.value("note_group_membership_mode", Json()) == "note";
  std::optional<QString> confirmedGroup;
  if (membership) {
    const Json bindings = body.value("note_group_bindings", Json());
    if (bindings.is_array())
      for (const Json& binding : bindings) {
        if (!binding.is_object() || !binding.contains("groupUuid") || !binding.at("groupUuid").is_string()) continue;
        const Json id = binding.value("id", Json());
        const QString idText = id.is_string() ? json::toQ(id.get<std::string>())
                               : id.is_number_integer() ? QString::number(id.get<qint64>())
                                                        : QString();
        if (idText == remote) confirmedGroup = json::toQ(binding.at("groupUuid").get<std::string>());
      }
    if (!confirmedGroup) co_return SyncOutcome::failure(QStringLiteral("便签归属确认未完整返回，请重试同步"));
  }

  const int revisionBeforeAck = entry.localRevision;
  const auto stillMatches = [self, queued, revisionAtStart, contentKey](const NoteItem& stored) {
    return self && self->isQueued(*queued) && queued->localRevision == revisionAtStart &&
           notePushContentKey(stored) == contentKey;
  };
  net::Await<std::pair<std::optional<NoteItem>, QString>> acknowledging([&](auto answer) {
    notes.acknowledgeCloudSave(sent.id, membership, stillMatches, remote, confirmedGroup, isStale,
                               [answer](std::optional<NoteItem> n, QString e) { answer({std::move(n), std::move(e)}); });
  });
  const auto [acknowledged, ackError] = co_await acknowledging;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  if (!ackError.isEmpty()) co_return SyncOutcome::failure(ackError);
  if (acknowledged && entry.localRevision == revisionBeforeAck) {
    entry.snapshot = acknowledged;
    if (acknowledged->syncStatus != 1 || acknowledged->isDeleted || (acknowledged->groupDirty && groups.serverSupported)) {
      // Changed while it was out: the loop keeps the entry and sends the newer state.
      entry.operationType = acknowledged->isDeleted ? SyncOperationType::remove : SyncOperationType::update;
      ++entry.localRevision;
      _sync.markQueueChanged();
    }
  }
  if (acknowledged && result.lastServerTime && _sync.syncGeneration() == generation) {
    QCoro::Task<bool> cursor = client.setLastServerTime(ServerDataType::note, *result.lastServerTime);
    co_await cursor;
  }
  co_return SyncOutcome::success();
}

QCoro::Task<SyncOutcome> NoteSyncProcessor::pushGroup(NoteGroupSyncEntry& entry) {
  QPointer<SyncQueueManager> self(&_sync);
  auto& groups = _engine.get<NoteGroupManager>();
  auto& client = _engine.get<ServerSyncClient>();
  const qint64 generation = _sync.syncGeneration();
  const std::function<bool()> isStale = _sync.staleTest(entry);

  const std::optional<NoteGroupEntry> current = groups.entry(entry.entityId);
  if (!current || !current->isDirty()) co_return SyncOutcome::success();
  if (current->isDeleted && current->remoteId.isEmpty()) {
    net::Await<QString> discarded([&](auto answer) { groups.discardNeverUploaded(entry.entityId, answer); });
    co_await discarded;
    co_return SyncOutcome::success();
  }
  const bool isDefaults = current->isDefaults();
  if (!current->isGroup() && !isDefaults) co_return SyncOutcome::success();
  if (!groups.serverSupported)
    co_return SyncOutcome::failure(QStringLiteral("服务器暂未确认支持便签分组及颜色，整理结果已保留在本机"));
  if (isDefaults && !groups.defaultColorSupported)
    co_return SyncOutcome::failure(QStringLiteral("服务器暂未支持默认分组颜色，修改已保留在本机"));
  if (isDefaults && current->dirtyFields.contains(QStringLiteral("name")) && !groups.defaultNameSupported)
    co_return SyncOutcome::failure(QStringLiteral("服务器暂未支持默认分组改名，修改已保留在本机"));

  NoteGroupEntry sent = *current;
  if (isDefaults && !groups.defaultNameSupported) sent.data.erase("name");
  const QString key = sent.stableKey();
  const Json row{{"id", syncRemoteNumber(sent.remoteId)},
                 {"client_id", json::toStd(key)},
                 {"is_delete", sent.isDeleted ? 1 : 0},
                 {"data", sent.toProtocolJson().dump()},
                 {"user_data", json::toStd(key)}};
  QCoro::Task<ServerPushResult> pushing = client.pushSingle(ServerDataType::noteGroup, row, {});
  const ServerPushResult result = co_await pushing;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  if (isStale()) co_return syncPushOutcome(result);
  if (!result.success) co_return syncPushOutcome(result);

  const Json& body = result.raw;
  if (body.value("note_group_color_supported", Json()) != true || body.value("note_group_schema_version", Json()) != 2 ||
      body.value("note_group_membership_mode", Json()) != "note") {
    groups.serverSupported = false;
    co_return SyncOutcome::failure(QStringLiteral("服务器暂未确认支持分组颜色，修改已保留在本机"));
  }
  groups.defaultColorSupported = body.value("note_group_default_color_supported", Json()) == true;
  groups.defaultNameSupported = body.value("note_group_default_name_supported", Json()) == true;
  const auto changes = body.find("note_group_changes");
  if (changes == body.end() || !changes->is_array() || !result.lastServerTime ||
      (isDefaults && !groups.defaultColorSupported))
    co_return SyncOutcome::failure(QStringLiteral("便签分组同步确认缺少目录变化"));

  QCoro::Task<bool> applying = applyNoteGroupRows(_engine, body, QStringLiteral("note_group_changes"), isStale);
  co_await applying;  // rows that failed stay staged; the entry is booked from the reply
  if (!self || _sync.syncGeneration() != generation) co_return SyncOutcome::failure(QStringLiteral("同步账号已变更"));
  QCoro::Task<bool> cursor = client.setLastServerTime(ServerDataType::noteGroup, *result.lastServerTime);
  co_await cursor;
  if (!self) co_return SyncOutcome::failure(ServerSyncClient::staleText);
  const std::optional<NoteGroupEntry> now = groups.entry(key);
  if (now && now->isDirty() && sent.serverRevision >= now->serverRevision && sent.remoteId == now->remoteId)
    co_return SyncOutcome::failure(QStringLiteral("便签分组同步确认尚未应用，原始数据已保留"));
  if (now && now->isDirty()) {
    // Changed while it was out: the loop keeps the entry and sends the newer state.
    entry.snapshot = now;
    entry.remoteId = now->remoteId;
    entry.operationType = now->isDeleted ? SyncOperationType::remove : SyncOperationType::update;
    ++entry.localRevision;
    _sync.markQueueChanged();
  }
  co_return SyncOutcome::success();
}
