#include "sync/pull/record_pull_steps.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "platform/device_identity.h"
#include "record/record_item.h"
#include "record/record_manager.h"
#include "sync/pull/pull_step_support.h"
#include "sync/transport/server_sync_client.h"
#include "sync/sync_wire.h"

#include <tuple>

namespace {

// The name a record-category deletion names: "name" of its data object, else
// its "user_data".
QString recordCategoryDeletedName(const Json& row, const Json& data) {
  if (data.is_string() && !data.get_ref<const std::string&>().empty()) {
    const std::optional<Json> object = json::parse(data.get_ref<const std::string&>());
    if (object && object->is_object()) {
      const Json name = object->value("name", Json());
      if (name.is_string() && !name.get_ref<const std::string&>().empty()) return json::toQ(name.get<std::string>());
    }
  }
  return pullTextOf(row.value("user_data", Json()));
}

// True when this device's unsent change of the tracker's settings says what
// the pulled copy says (a record's edit touches them with the same values):
// nothing to choose between, the change goes up as it is.
bool recordCategorySaysUnsent(PullRun& run, const RecordCategory& pulled) {
  SyncQueueManager* sync = run.sync();
  SyncQueueEntry* queued = sync ? CloudWriteConflicts::contestable(*sync, SyncEntityType::recordCategory, pulled.name) : nullptr;
  const RecordCategorySyncEntry* mine = queued ? syncEntryAs<RecordCategorySyncEntry>(*queued) : nullptr;
  if (!mine || !mine->snapshot || queued->operationType == SyncOperationType::remove) return false;
  const auto said = [](const RecordCategory& c) {
    return std::tuple(c.isStar, c.isLock, c.tag, c.iconCodePoint, c.colorValue, c.isCheckIn, c.quickCheckInBehavior);
  };
  return said(*mine->snapshot) == said(pulled);
}

// A pulled record of a tracker deleted here, the delete not yet sent: true
// when the delete waits offered (met now by this record, changed on another
// device, or before), so the record comes back as the cloud holds it. The
// first such record offers the delete; the tracker's settings and its other
// records come back with the next pull of every row of theirs.
bool recordTrackerDeletedHereMeetsAnEdit(PullRun& run, const QString& recordRemoteId) {
  SyncQueueManager* sync = run.sync();
  if (!sync || recordRemoteId.isEmpty()) return false;
  for (const SyncQueueEntryPtr& e : sync->queueItems()) {
    const auto* tracker = syncEntryAs<RecordCategorySyncEntry>(*e);
    if (!tracker || e->operationType != SyncOperationType::remove || e->isProcessing ||
        !tracker->deletedRecordRemoteIds.contains(recordRemoteId))
      continue;
    if (!CloudWriteConflicts::isReplaced(*e)) {
      logLine(QStringLiteral("[Pull] 其他设备修改了本机已删除的追踪中的记录，删除保留待选: ") + e->entityId);
      CloudWriteConflicts::markReplaced(*sync, *e);
      run.refetchTypes.insert(ServerDataType::record);
      run.refetchTypes.insert(ServerDataType::recordCategory);
    }
    return true;
  }
  return false;
}

}  // namespace

QSet<QString> RecordCategoryPullStep::unsentRemoteIds(PullRun& run) {
  QSet<QString> out;
  for (const RecordCategory& c : run.engine().get<RecordManager>().getUnsyncedCategoryMetas())
    if (!c.remoteId.isEmpty()) out.insert(c.remoteId);
  return out;
}

QCoro::Task<> RecordCategoryPullStep::apply(PullRun& run, const Json& data) {
  auto& records = run.engine().get<RecordManager>();
  OneByOnePullRows how;
  how.receivedLog = QStringLiteral("收到记录分类元数据 ");
  how.label = QStringLiteral("记录分类");
  how.failureLine = QStringLiteral("解析远端记录分类失败: ");
  how.stepName = QStringLiteral("recordCategory");
  how.applyRow = [&run, &records](const PulledRow& pulledRef, const Json& rowRef) -> QCoro::Task<PullRowEnd> {
    const PulledRow pulled = pulledRef;
    const Json row = rowRef;
    if (pulled.isDelete) {
      const QString name = recordCategoryDeletedName(row, pulled.data);
      if (name.isEmpty()) co_return PullRowEnd::keptUncounted;
      // An unsent change of its settings waits offered while they go.
      (void)pullDeletedOverUnsent(run, SyncEntityType::recordCategory, name);
      QCoro::Task<QString> deleting =
          pullStoreCall([&records, name](auto done) { records.deleteCategoryMetaSynced(name, done); });
      const QString error = co_await deleting;
      if (!error.isEmpty()) throw PullError(error);
      run.emitPullItem();
      co_return PullRowEnd::appliedUncounted;
    }
    std::optional<Json> object = pulledDataObject(pulled.data);
    if (!object) co_return PullRowEnd::kept;
    (*object)["remote_id"] = json::toStd(pulled.remoteId);
    const Json settings = *object;
    // The server's order decides, never the devices' clocks: the copy is the
    // later write unless this device's unsent change of the tracker is that
    // copy come back (or waits in flight); a change it goes over waits offered.
    const std::optional<RecordCategory> incoming = RecordCategory::fromServerJson(settings);
    const CloudWriteConflicts::Unsent unsent =
        incoming && !recordCategorySaysUnsent(run, *incoming)
            ? pullWeighUnsent(run, SyncEntityType::recordCategory, incoming->name, DateTime::fromMillis(incoming->updatedAt))
            : CloudWriteConflicts::Unsent::waits;
    const bool serverOrder = unsent != CloudWriteConflicts::Unsent::waits;
    const bool overOffered = unsent == CloudWriteConflicts::Unsent::replaced;
    QCoro::Task<QString> merging = pullStoreCall([&records, settings, serverOrder, overOffered](auto done) {
      records.mergePulledRecordCategory(settings, serverOrder, overOffered, done);
    });
    const QString error = co_await merging;
    if (!error.isEmpty()) throw PullError(error);
    run.emitPullItem();
    co_return PullRowEnd::applied;
  };
  QCoro::Task<> applying = applyPullRowsOneByOne(run, type(), how, data);
  co_await applying;
}

QCoro::Task<> RecordPullStep::apply(PullRun& run, const Json& data) {
  auto& records = run.engine().get<RecordManager>();
  // A pull of every record reads rows this device has met before: they
  // offer nothing against a tracker's delete made here.
  QCoro::Task<std::optional<qint64>> reading = run.engine().get<ServerSyncClient>().getLastServerTime(type());
  const std::optional<qint64> cursor = co_await reading;
  const bool rereading = !cursor || *cursor < 1;
  // The revision of a row: an integer or its decimal text, else 0.
  const auto revisionOf = [](const Json& row) { return pullIntOf(row.value("update_time", Json())).value_or(0); };
  ChunkedPullRows<RecordServerChange> how;
  how.receivedLog = QStringLiteral("收到记录数据 ");
  how.label = QStringLiteral("记录");
  how.failureLine = QStringLiteral("解析/处理远端记录失败: ");
  how.stepName = QStringLiteral("record");
  how.upsert = [revisionOf](const PulledRow& pulled, const Json& row, const Json& object) {
    QString why;
    std::optional<RecordItem> record = RecordItem::fromServerJson(object, &why);
    if (!record) throw PullError(why);
    record->remoteId = pulled.remoteId;
    return RecordServerChange::upsert(*record, revisionOf(row));
  };
  how.deletion = [revisionOf](const PulledRow& pulled, const Json& row) {
    return RecordServerChange::remove(pulled.remoteId, revisionOf(row));
  };
  // A record's client id names this device and its local number (a bare
  // number, which another device's records have too, on rows sent before):
  // the row is this device's only when it also holds what the record says
  // (tracker, value and minute).
  how.ownRow = [&records](PullRun& run, const Json& row) {
    const std::optional<qint64> local =
        localIdOfClientId(pulledClientId(row), run.engine().get<DeviceIdentity>().knownDeviceUniqueId());
    const qint64 id = local.value_or(0);
    const RecordPtr own = local ? records.getRecord(id) : nullptr;
    const QString known = own ? own->remoteId.trimmed() : QString();
    if (!own || (!known.isEmpty() && known != pulledIdText(row))) return false;
    const std::optional<Json> object = pulledDataObject(row.value("data", Json()));
    const std::optional<RecordItem> pulled = object ? RecordItem::fromServerJson(*object) : std::nullopt;
    const auto said = [](const RecordItem& r) {
      return std::tuple(r.name, r.value, r.unit, r.year, r.month, r.day, r.hour, r.minute);
    };
    if (!pulled || said(*pulled) != said(*own)) return false;
    return pullIsOwnUnsentRow(run, SyncEntityType::record, QString::number(id), pulledIdText(row), known,
                              own->needsCloudSync);
  };
  // A record deleted here stays stored, marked, until its delete goes up: its
  // queued delete is found by it too.
  how.weighUnsent = [&records, rereading](PullRun& run, RecordServerChange& change) {
    if (change.record && !rereading && recordTrackerDeletedHereMeetsAnEdit(run, change.remoteId)) {
      change.overUnsent = true;
      return;
    }
    const RecordPtr mine = records.getRecordByRemoteId(change.remoteId);
    if (!mine) return;
    const QString queueId = QString::number(mine->id);
    // Deleted on another device while an edit waited here: the record goes,
    // the edit waits for the user.
    if (!change.record) change.overUnsent = pullDeletedOverUnsent(run, SyncEntityType::record, queueId);
    else
      change.overUnsent = pullWeighUnsent(run, SyncEntityType::record, queueId,
                                          DateTime::fromMillis(change.record->updatedAt)) ==
                          CloudWriteConflicts::Unsent::replaced;
  };
  how.apply = pullChunkApply<RecordServerChange>(
      [&records](const QList<RecordServerChange>& changes, std::function<void(QSet<QString>, QString)> done) {
        records.applyServerChanges(changes, done);
      });
  QCoro::Task<> applying = applyChunkedPullRows(run, type(), how, data);
  co_await applying;
}
