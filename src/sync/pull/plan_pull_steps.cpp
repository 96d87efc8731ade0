#include "sync/pull/plan_pull_steps.h"

#include "arrange/arrange_manager.h"
#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/pull/pull_step_support.h"

namespace {

// A row that carries a plan: "data" an object or non-empty text, and not a
// staged copy the staging table could no longer read.
bool arrangeRowCarriesPlan(const Json& row) {
  if (row.value("_unreadableRecovery", Json()) == true) return false;
  const Json data = row.value("data", Json());
  return data.is_object() || (data.is_string() && !data.get_ref<const std::string&>().empty());
}

// How a pulled timetable record meets this device's unsent change of it. Its
// copy carries no stamp of the edit, only the server's time of it, which no
// device clock compares with: the server's order decides (the pulled copy is
// the later write), and a copy that says what the queued change says is that
// change come back (its push's answer was lost).
CloudWriteConflicts::Unsent courseWeighUnsent(PullRun& run, const CourseSyncEntity& pulled) {
  const QString& uuid = courseEntityUuid(pulled);
  SyncQueueManager* sync = run.sync();
  if (!sync || uuid.isEmpty()) return CloudWriteConflicts::Unsent::none;
  if (SyncQueueEntry* queued = CloudWriteConflicts::contestable(*sync, SyncEntityType::course, uuid)) {
    const CourseSyncEntry* mine = syncEntryAs<CourseSyncEntry>(*queued);
    if (json::dump(CourseEntityCodec::toProtocolJson(*mine->snapshot)) == json::dump(CourseEntityCodec::toProtocolJson(pulled)))
      return CloudWriteConflicts::Unsent::waits;
  }
  return pullWeighUnsent(run, SyncEntityType::course, uuid, std::nullopt);
}

// The plan of the server id, as this device holds it.
std::optional<ArrangeItem> arrangeBySyncId(const ArrangeManager& plans, qint64 syncId) {
  if (syncId < 1) return std::nullopt;
  for (const ArrangeItem& p : plans.getAll())
    if (p.syncId == syncId) return p;
  return std::nullopt;
}

// How a pulled shift plan meets this device's unsent change of it: an edit
// of its copy, or the delete of a copy it no longer holds. Its copy carries
// no stamp of the edit: the server's order decides (the pulled copy is the
// later write), and a copy that says what the queued edit says is that edit
// come back (its push's answer was lost).
CloudWriteConflicts::Unsent arrangeWeighUnsent(PullRun& run, const ArrangeManager& plans, const ArrangeItem& pulled,
                                               const QString& remoteId) {
  SyncQueueManager* sync = run.sync();
  if (!sync) return CloudWriteConflicts::Unsent::none;
  const std::optional<ArrangeItem> mine = arrangeBySyncId(plans, pulled.syncId);
  const QString queueId = mine ? QString::number(mine->id) : pullQueuedIdFor(run, SyncEntityType::arrange, remoteId);
  if (queueId.isEmpty()) return CloudWriteConflicts::Unsent::none;
  if (SyncQueueEntry* queued = CloudWriteConflicts::contestable(*sync, SyncEntityType::arrange, queueId)) {
    const ArrangeSyncEntry* edit = syncEntryAs<ArrangeSyncEntry>(*queued);
    if (queued->operationType != SyncOperationType::remove &&
        json::dump(edit->snapshot->toServerData()) == json::dump(pulled.toServerData()))
      return CloudWriteConflicts::Unsent::waits;
  }
  return pullWeighUnsent(run, SyncEntityType::arrange, queueId, std::nullopt);
}

}  // namespace

QSet<QString> ArrangePullStep::unsentRemoteIds(PullRun& run) {
  QSet<QString> out;
  for (const ArrangeItem& plan : run.engine().get<ArrangeManager>().getUnsyncedArranges())
    if (plan.syncId > 0) out.insert(QString::number(plan.syncId));
  return out;
}

QCoro::Task<> ArrangePullStep::apply(PullRun& run, const Json& data) {
  const ServerDataType kind = type();
  auto& plans = run.engine().get<ArrangeManager>();
  OneByOnePullRows how;
  how.receivedLog = QStringLiteral("📥 收到排班数据 ");
  how.label = QStringLiteral("排班");
  how.failureLine = QStringLiteral("解析/处理远端排班失败: ");
  how.stepName = QStringLiteral("arrange");
  how.applyRow = [&run, &plans, kind](const PulledRow& pulledRef, const Json& rowRef) -> QCoro::Task<PullRowEnd> {
    const PulledRow pulled = pulledRef;
    const Json row = rowRef;
    const qint64 serverId = pullIntOf(row.value("id", Json())).value_or(0);
    if (pulled.isDelete) {
      // Deleted on another device while an edit waited here: the plan goes,
      // the edit waits for the user.
      if (const std::optional<ArrangeItem> mine = arrangeBySyncId(plans, serverId))
        (void)pullDeletedOverUnsent(run, SyncEntityType::arrange, QString::number(mine->id));
      QCoro::Task<QString> removing = pullStoreCall([&plans, serverId](auto done) { plans.removeBySyncId(serverId, done); });
      const QString error = co_await removing;
      if (!error.isEmpty()) throw PullError(error);
      run.emitPullItem();
      co_return PullRowEnd::appliedUncounted;
    }
    // Never an empty plan over a stored one.
    if (!arrangeRowCarriesPlan(row)) throw PullError(QStringLiteral("排班数据缺失"));
    QString why;
    const std::optional<ArrangeItem> plan = ArrangeItem::fromServerRow(row, &why);
    if (!plan) throw PullError(why);
    // A plan's client id is its local number, which another device's plans
    // have too: the row is this device's only when it also holds the plan.
    bool numeric = false;
    const qint64 localId = pulledClientId(row).toLongLong(&numeric);
    if (const std::optional<ArrangeItem> own = numeric ? plans.getById(localId) : std::nullopt;
        own && own->syncId < 1 && json::dump(own->toServerData()) == json::dump(plan->toServerData()) &&
        pullIsOwnUnsentRow(run, SyncEntityType::arrange, QString::number(localId), pulled.remoteId, QString(),
                           !own->isSync))
      co_return PullRowEnd::waits;
    // A local edit made while earlier rows were applied wins as well: the row
    // waits like one held back at staging.
    if (run.holdBackPending(kind, {row}).isEmpty()) co_return PullRowEnd::waits;
    if (arrangeWeighUnsent(run, plans, *plan, pulled.remoteId) == CloudWriteConflicts::Unsent::waits)
      co_return PullRowEnd::waits;
    const ArrangeItem pulledPlan = *plan;
    QCoro::Task<QString> storing = pullStoreCall([&plans, pulledPlan](auto done) { plans.upsertFromServer(pulledPlan, done); });
    const QString error = co_await storing;
    if (!error.isEmpty()) throw PullError(error);
    run.emitPullItem();
    co_return PullRowEnd::applied;
  };
  QCoro::Task<> applying = applyPullRowsOneByOne(run, kind, how, data);
  co_await applying;
}

QSet<QString> CoursePullStep::unsentRemoteIds(PullRun& run) {
  QSet<QString> out;
  for (const CourseSyncEntity& entity : run.engine().get<CourseManager>().getUnsyncedEntities())
    if (const QString& remote = courseSync(entity).remoteId; !remote.isEmpty()) out.insert(remote);
  return out;
}

void CoursePullStep::refresh(PullRun& run) {
  if (run.coursesChanged) run.engine().get<CourseManager>().refreshReminders();
}

QCoro::Task<> CoursePullStep::apply(PullRun& run, const Json& data) {
  auto& courses = run.engine().get<CourseManager>();
  OneByOnePullRows how;
  how.label = QStringLiteral("课程");
  how.failureLine = QStringLiteral("课程数据暂未处理，原始数据已保留: ");
  how.stepName = QStringLiteral("course");
  how.applyRow = [&run, &courses](const PulledRow& pulledRef, const Json& rowRef) -> QCoro::Task<PullRowEnd> {
    const PulledRow pulled = pulledRef;
    const Json row = rowRef;
    if (pulled.isDelete) {
      const QString remoteId = pulled.remoteId;
      const QString stableKey = pullTextOf(row.value("user_data", Json())).trimmed();
      QCoro::Task<QString> removing =
          pullStoreCall([&courses, remoteId](auto done) { courses.removeByRemoteId(remoteId, done); });
      QString error = co_await removing;
      if (!error.isEmpty()) throw PullError(error);
      // The entity this device created and never learned the id of goes too,
      // or a later re-queue of unsent items would upload it again.
      QCoro::Task<QString> unbound =
          pullStoreCall([&courses, stableKey](auto done) { courses.removeUnboundByStableKey(stableKey, done); });
      error = co_await unbound;
      if (!error.isEmpty()) throw PullError(error);
      run.leaveIfAborted();
      discardPendingCourseEntriesForTombstone(*run.sync(), remoteId, stableKey);
      run.emitPullItem();
      co_return PullRowEnd::applied;  // courses count deletions as well
    }
    // Its client id is the entity's stable key, "<kind>:<uuid>"; the queue names it by its uuid.
    const QString stableKey = pulledClientId(row);
    const QString uuid = stableKey.contains(u':') ? stableKey.section(u':', 1) : QString();
    if (const std::optional<CourseSyncEntity> own = uuid.isEmpty() ? std::nullopt : courses.entityByUuid(uuid);
        own && pullIsOwnUnsentRow(run, SyncEntityType::course, uuid, pulled.remoteId, courseSync(*own).remoteId,
                                  !courseSync(*own).isSynced))
      co_return PullRowEnd::waits;
    const CourseSyncEntity entity = CourseEntityCodec::fromServerRow(row, run.engine().clock().nowMillis());
    const CloudWriteConflicts::Unsent unsent = courseWeighUnsent(run, entity);
    if (unsent == CloudWriteConflicts::Unsent::waits) co_return PullRowEnd::waits;
    const bool overUnsent = unsent == CloudWriteConflicts::Unsent::replaced;
    net::Await<std::pair<bool, QString>> storing([&courses, entity, overUnsent](std::function<void(std::pair<bool, QString>)> answer) {
      courses.upsertFromServer(entity, [answer](bool stored, const QString& error) { answer({stored, error}); }, overUnsent);
    });
    const auto [stored, error] = co_await storing;
    if (!error.isEmpty()) throw PullError(error);
    // The store kept a local version with unsent changes: the row waits.
    if (!stored) co_return PullRowEnd::waits;
    run.emitPullItem();
    co_return PullRowEnd::applied;
  };
  // Every row that does not read, a newer schema's (which asks for an upgrade)
  // and a bad id included, is kept and reported: the run is not a success.
  // The course reminders are rebuilt once at the end when any row came.
  how.received = [&run](const QList<Json>& rows) { run.coursesChanged = !rows.isEmpty(); };
  QCoro::Task<> applying = applyPullRowsOneByOne(run, type(), how, data);
  co_await applying;
  run.leaveIfAborted();
}
