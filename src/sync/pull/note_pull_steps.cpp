#include "sync/pull/note_pull_steps.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_group_manager.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "note/sync/note_sync_processor.h"
#include "settings/settings_manager.h"
#include "sync/pull/pull_step_support.h"

namespace {

const QString kNoteGroupLabel = QStringLiteral("便签分组");

// Errors no later run of this build changes: the row waits, named, without a retry.
bool noteGroupRowParks(const QString& error) {
  return error == QStringLiteral("暂不支持此便签分组数据版本") || error == QStringLiteral("默认分组颜色尚未支持");
}

// The reply announces the note-group protocol this build speaks.
bool noteGroupServerSupported(const Json& data) {
  if (!data.is_object()) return false;
  const Json version = data.value("note_group_schema_version", Json());
  return version.is_number() && version.get<double>() == 2 &&
         data.value("note_group_membership_mode", Json()) == "note" &&
         data.value("note_group_color_supported", Json()) == true &&
         data.value("note_group_list", Json()).is_array();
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
  bool failed = false;
  bool parked = false;
  NoteSyncProcessor groupRows(run.engine());
  QCoro::Task<bool> applying = groupRows.applyGroupRowsWithRecovery(
      data, QStringLiteral("note_group_list"), [&run] { return run.shouldAbortPull(); },
      [&run, &failed, &parked](const Json& row, const QString& error) {
        if (noteGroupRowParks(error)) {
          run.parkRow(kNoteGroupLabel, pulledIdText(row), error);
          parked = true;
        } else {
          failed = true;
        }
      });
  const bool allApplied = co_await applying;
  // A false answer without any failed row (nobody signed in, the run gone
  // stale) is reported too; parked rows alone are not.
  if (!allApplied && (failed || !parked)) run.reportRetainedPullRows(kNoteGroupLabel);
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
  // A note's client id is its local number, which another device's notes
  // have too: the row is this device's only when it also holds the note's
  // moment of creation.
  how.ownRow = [&notes](PullRun& run, const Json& row) {
    bool numeric = false;
    const qint64 id = pulledClientId(row).toLongLong(&numeric);
    const NotePtr own = numeric ? notes.getNoteById(id) : nullptr;
    const QString known = own ? own->remoteId.value_or(QString()).trimmed() : QString();
    if (!own || (!known.isEmpty() && known != pulledIdText(row))) return false;
    const std::optional<Json> object = pulledDataObject(row.value("data", Json()));
    if (!object || NoteItem::fromServerJson(*object).createdAt.millisecondsSinceEpoch() !=
                       own->createdAt.millisecondsSinceEpoch())
      return false;
    return pullIsOwnUnsentRow(run, SyncEntityType::note, QString::number(id), pulledIdText(row), known,
                              own->syncStatus != 1);
  };
  how.apply = pullChunkApply<NoteServerChange>(
      [&notes](const QList<NoteServerChange>& changes, std::function<void(QSet<QString>, QString)> done) {
        notes.applyServerChanges(changes, done);
      });
  QCoro::Task<> applying = applyChunkedPullRows(run, type(), how, data);
  co_await applying;
}
