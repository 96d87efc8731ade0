#include "sync/pull/note_pull_steps.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_group_manager.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "platform/device_identity.h"
#include "settings/settings_manager.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/pull/pull_step_support.h"
#include "sync/sync_queue_database.h"
#include "sync/sync_wire.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace {

const QString kNoteGroupLabel = QStringLiteral("便签分组");

// Errors no later run of this build changes: the row waits, named, without a retry.
// The reply announces the note-group protocol this build speaks.
bool noteGroupServerSupported(const Json& data) {
  if (!data.is_object()) return false;
  const Json version = data.value("note_group_schema_version", Json());
  return version.is_number() && version.get<double>() == 2 &&
         data.value("note_group_membership_mode", Json()) == "note" &&
         data.value("note_group_color_supported", Json()) == true &&
         data.value("note_group_list", Json()).is_array();
}

// An edit of the note not yet handed to the queue (its upload waits for the
// typing to stop) that is newer than the queued change of it: the pulled row
// waits for it to go up, unweighed.
bool noteEditedSinceQueued(PullRun& run, const NoteManager& notes, qint64 id) {
  const std::optional<DateTime> pending = notes.pendingCloudSaveStamp(id);
  if (!pending || !run.sync()) return false;
  SyncQueueEntry* queued = CloudWriteConflicts::contestable(*run.sync(), SyncEntityType::note, QString::number(id));
  const NoteSyncEntry* note = queued ? syncEntryAs<NoteSyncEntry>(*queued) : nullptr;
  return !note || pending->isAfter(note->snapshot->updatedAt);
}

// The keys of `rows` whose pulled copy goes over this device's unsent change
// of the group (or of the default group's settings): the server holds a
// revision written after the one the change was made on, and it differs from
// the change (a field the change names, or a delete on either side). The
// server's order decides, so the copy is the later write; the change waits
// offered in the queue (an edit met by a delete: the group goes; a delete met
// by an edit: the group stays).
QSet<QString> noteGroupsOverUnsent(Engine& engine, const NoteGroupManager& groups, const QList<Json>& rows) {
  QSet<QString> out;
  auto& sync = engine.get<SyncQueueManager>();
  for (const Json& row : rows) {
    const std::optional<NoteGroupEntry> incoming = NoteGroupEntry::fromServerRow(row);
    if (!incoming || !(incoming->isGroup() || incoming->isDefaults())) continue;
    const QString key = incoming->stableKey();
    const std::optional<NoteGroupEntry> local = groups.entry(key);
    if (!local || !local->isDirty() || incoming->serverRevision <= local->serverRevision ||
        local->operationId() == incoming->operationId() || (local->isDeleted && incoming->isDeleted))
      continue;
    if (incoming->isDeleted) {
      if (CloudWriteConflicts::deletedOver(sync, SyncEntityType::noteGroup, key)) out << key;
      continue;
    }
    const bool differs = local->isDeleted || std::any_of(local->dirtyFields.cbegin(), local->dirtyFields.cend(), [&](const QString& field) {
      const std::string name = field.toStdString();
      return field != QLatin1String("_delete") && local->data.value(name, Json()) != incoming->data.value(name, Json());
    });
    if (differs && CloudWriteConflicts::weigh(sync, SyncEntityType::noteGroup, key, std::nullopt) ==
                       CloudWriteConflicts::Unsent::replaced)
      out << key;
  }
  return out;
}

}  // namespace

QCoro::Task<> NoteGroupPullStep::apply(PullRun& run, const Json& data) {
  if (!run.engine().get<SettingsManager>().cloudSyncAllows(wireNumber(type()))) co_return;
  auto& groups = run.engine().get<NoteGroupManager>();
  net::Await<QString> loading([&groups](std::function<void(QString)> answer) {
    groups.init([answer](const QString& error) { answer(error); });
  });
  const QString loadError = co_await loading;
  if (!loadError.isEmpty()) throw PullError(loadError);
  run.leaveIfAborted();
  groups.defaultColorSupported = data.is_object() && data.value("note_group_default_color_supported", Json()) == true;
  groups.defaultNameSupported = data.is_object() && data.value("note_group_default_name_supported", Json()) == true;
  groups.serverSupported = noteGroupServerSupported(data);
  if (!groups.serverSupported) co_return;
  run.leaveIfAborted();  // (a gone sync engine is a stale run)
  // Group moves made while the server could not take them go up now.
  for (const NotePtr& note : run.engine().get<NoteManager>().notes())
    if (note->groupDirty)
      run.sync()->addNoteSyncTask(*note, note->remoteId && !note->remoteId->isEmpty() ? SyncOperationType::update
                                                                                       : SyncOperationType::create);
  QCoro::Task<bool> applying = applyNoteGroupRows(run.engine(), data, QStringLiteral("note_group_list"),
                                                  [&run] { return run.shouldAbortPull(); });
  const bool allApplied = co_await applying;
  // A row that stays staged (another schema version, a default group's colour
  // the server cannot take yet, any other failure) is checked again by the
  // retry the report leads to; so is a walk cut short.
  if (!allApplied) run.reportRetainedPullRows(kNoteGroupLabel);
  QCoro::Task<> advancing = run.applyTime(PullRun::cursorOf(data, type()), type());
  co_await advancing;
  const Json& list = PullRun::listOf(data, type());
  if (list.is_array() && !list.empty()) run.dataChanged = true;
  run.leaveIfAborted();
}

QCoro::Task<> NotePullStep::apply(PullRun& run, const Json& data) {
  auto& notes = run.engine().get<NoteManager>();
  ChunkedPullRows<NoteServerChange> how;
  how.receivedLog = QStringLiteral("📥 收到笔记数据 ");
  how.label = QStringLiteral("笔记");
  // Never the row's data: a note's text stays out of the log.
  how.failureLine = QStringLiteral("❌ 解析/处理远端笔记失败: ");
  how.stepName = QStringLiteral("note");
  how.upsert = [](const PulledRow& pulled, const Json&, const Json& object) {
    NoteItem note = NoteItem::fromServerJson(object);
    note.remoteId = pulled.remoteId;
    return NoteServerChange::upsert(note);
  };
  how.deletion = [](const PulledRow& pulled, const Json&) { return NoteServerChange{pulled.remoteId, std::nullopt}; };
  // A note's client id names this device and its local number (a bare
  // number, which another device's notes have too, on rows sent before): the
  // row is this device's only when it also holds the note's moment of creation.
  how.ownRow = [&notes](PullRun& run, const Json& row) {
    const std::optional<qint64> local =
        localIdOfClientId(pulledClientId(row), run.engine().get<DeviceIdentity>().knownDeviceUniqueId());
    const qint64 id = local.value_or(0);
    const NotePtr own = local ? notes.getNoteById(id) : nullptr;
    const QString known = own ? own->remoteId.value_or(QString()).trimmed() : QString();
    if (!own || (!known.isEmpty() && known != pulledIdText(row))) return false;
    const std::optional<Json> object = pulledDataObject(row.value("data", Json()));
    if (!object || NoteItem::fromServerJson(*object).createdAt.millisecondsSinceEpoch() !=
                       own->createdAt.millisecondsSinceEpoch())
      return false;
    return pullIsOwnUnsentRow(run, SyncEntityType::note, QString::number(id), pulledIdText(row), known,
                              own->syncStatus != 1);
  };
  how.weighUnsent = [&notes](PullRun& run, NoteServerChange& change) {
    const NotePtr mine = notes.getNoteByRemoteId(change.remoteId);
    if (mine && noteEditedSinceQueued(run, notes, mine->id)) return;
    if (!change.note) {
      // Deleted on another device while an edit waited here: the note goes,
      // the edit waits for the user.
      change.overUnsent = mine && pullDeletedOverUnsent(run, SyncEntityType::note, QString::number(mine->id));
      return;
    }
    // This device's unsent change of it: an edit of its copy, or the delete
    // of a copy it no longer holds.
    const QString queueId = mine ? QString::number(mine->id) : pullQueuedIdFor(run, SyncEntityType::note, change.remoteId);
    change.overUnsent = !queueId.isEmpty() && pullWeighUnsent(run, SyncEntityType::note, queueId, change.note->updatedAt) ==
                                                  CloudWriteConflicts::Unsent::replaced;
  };
  how.apply = pullChunkApply<NoteServerChange>(
      [&notes](const QList<NoteServerChange>& changes, std::function<void(QSet<QString>, QString)> done) {
        notes.applyServerChanges(changes, done);
      });
  QCoro::Task<> applying = applyChunkedPullRows(run, type(), how, data);
  co_await applying;
}

QCoro::Task<bool> applyNoteGroupRows(Engine& engine, Json body, QString key, std::function<bool()> isStale) {
  QPointer<SyncQueueManager> self(&engine.get<SyncQueueManager>());
  const auto& user = engine.get<UserManager>();
  if (!user.currentUser || user.currentUser->id <= 0 || isStale()) co_return false;
  const QString account = QString::number(user.currentUser->id);
  constexpr int dataType = int(ServerDataType::noteGroup);
  QList<Json> incoming;
  const auto list = body.find(json::toStd(key));
  if (list != body.end() && list->is_array()) incoming = QList<Json>(list->begin(), list->end());
  if (const auto defaults = body.find("note_group_defaults"); defaults != body.end() && !defaults->is_null())
    incoming.append(*defaults);

  auto& staging = engine.get<SyncQueueDatabase>();
  net::Await<std::pair<QList<Json>, QString>> staged([&](auto answer) {
    staging.stagePullRows(account, dataType, incoming,
                          [answer](QList<Json> rows, QString error) { answer({std::move(rows), std::move(error)}); });
  });
  const auto [rows, stageError] = co_await staged;
  if (!self) co_return false;
  if (!stageError.isEmpty()) {
    logLine(QStringLiteral("便签分组数据暂未处理，原文已保留：") + stageError);
    co_return false;
  }
  const bool defaultColor = body.value("note_group_default_color_supported", Json()) == true;
  // The rows are applied up to 50 in one store call (one write), one at a
  // time when that call fails; applied rows are unstaged without waiting, so
  // the next rows are applied meanwhile. All are written before the answer.
  struct Acknowledgements {
    int sent = 0;
    QList<std::pair<Json, QString>> failures;  // in the order they were written
    std::function<void()> written;
  };
  const auto acks = std::make_shared<Acknowledgements>();
  const auto acknowledge = [&staging, &account, acks](const QList<Json>& applied) {
    ++acks->sent;
    staging.acknowledgePullRows(account, dataType, applied, [acks, applied](const QString& ackError) {
      if (!ackError.isEmpty())
        for (const Json& row : applied) acks->failures.append({row, ackError});
      if (--acks->sent == 0 && acks->written) std::exchange(acks->written, {})();
    });
  };
  auto& groups = engine.get<NoteGroupManager>();
  constexpr qsizetype kRowsPerWrite = 50;
  bool allApplied = true;
  const auto tellFailed = [&](const Json&, const QString& error) {
    logLine(QStringLiteral("便签分组数据暂未处理，原文已保留：") + error);
    allApplied = false;
  };
  bool stale = false;
  QList<Json> chunk;  // rows that read, not yet applied
  for (qsizetype i = 0; i <= rows.size() && !stale; ++i) {
    QString error;
    if (i < rows.size()) {
      if (isStale()) {
        stale = true;
        break;
      }
      const Json& row = rows[i];
      const std::optional<NoteGroupEntry> parsed = NoteGroupEntry::fromServerRow(row, &error);
      if (parsed && parsed->isDefaults() && !defaultColor) error = QStringLiteral("默认分组颜色尚未支持");
      if (parsed && error.isEmpty()) {
        chunk.append(row);
        if (chunk.size() < kRowsPerWrite && i + 1 < rows.size()) continue;
      }
    }
    // The rows before this one (a row that does not read is told after them).
    if (!chunk.isEmpty()) {
      const QList<Json> applying = std::exchange(chunk, {});
      const QSet<QString> taken = noteGroupsOverUnsent(engine, groups, applying);
      net::Await<QString> applied([&](auto answer) { groups.applyServerRows(applying, isStale, answer, taken); });
      const QString chunkError = co_await applied;
      if (!self) co_return false;
      if (isStale()) {
        stale = true;
        break;
      }
      if (chunkError.isEmpty()) {
        acknowledge(applying);
      } else {
        for (const Json& row : applying) {
          if (isStale()) {
            stale = true;
            break;
          }
          net::Await<QString> one([&](auto answer) { groups.applyServerRows({row}, isStale, answer, taken); });
          const QString rowError = co_await one;
          if (!self) co_return false;
          if (isStale()) {
            stale = true;
            break;
          }
          if (rowError.isEmpty()) acknowledge({row});
          else tellFailed(row, rowError);
        }
        if (stale) break;
      }
    }
    if (!error.isEmpty()) tellFailed(rows[i], error);
  }
  if (acks->sent > 0) {
    net::Await<bool> writing([acks](std::function<void(bool)> answer) { acks->written = [answer] { answer(true); }; });
    co_await writing;
  }
  if (!self) co_return false;
  for (const auto& [row, error] : acks->failures) tellFailed(row, error);
  co_return allApplied && !stale;
}
