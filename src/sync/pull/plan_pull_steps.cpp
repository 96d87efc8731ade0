#include "sync/pull/plan_pull_steps.h"

#include "arrange/arrange_manager.h"
#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"

namespace {

QCoro::Task<QString> planStoreCall(std::function<void(std::function<void(const QString&)>)> call) {
  net::Await<QString> calling([call](std::function<void(QString)> answer) {
    call([answer](const QString& error) { answer(error); });
  });
  co_return co_await calling;
}

// A row that carries a plan: "data" an object or non-empty text, and not a
// staged copy the staging table could no longer read.
bool arrangeRowCarriesPlan(const Json& row) {
  if (row.value("_unreadableRecovery", Json()) == true) return false;
  const Json data = row.value("data", Json());
  return data.is_object() || (data.is_string() && !data.get_ref<const std::string&>().empty());
}

}  // namespace

QSet<QString> ArrangePullStep::unsentRemoteIds(PullRun& run) {
  QSet<QString> out;
  for (const ArrangeItem& plan : run.engine().get<ArrangeManager>().getUnsyncedArranges())
    if (plan.syncId > 0) out.insert(QString::number(plan.syncId));
  return out;
}

QCoro::Task<> ArrangePullStep::apply(PullRun& run, const Json& dataRef) {
  const Json data = dataRef;
  const ServerDataType kind = type();
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  const QList<Json> rows = co_await recovering;
  logLine(QStringLiteral("📥 收到排班数据 ") + QString::number(rows.size()) + QStringLiteral(" 条"));
  auto& plans = run.engine().get<ArrangeManager>();
  bool retained = false;
  int counted = 0;
  for (const Json& row : rows) {
    run.leaveIfAborted();
    bool applied = false;
    int* counter = &counted;
    try {
      const PulledRow pulled = PulledRow::read(row);
      const qint64 serverId = pullIntOf(row.value("id", Json())).value_or(0);
      if (pulled.isDelete) {
        QCoro::Task<QString> removing =
            planStoreCall([&plans, serverId](auto done) { plans.removeBySyncId(serverId, done); });
        const QString error = co_await removing;
        if (!error.isEmpty()) throw PullError(error);
        run.emitPullItem();
        applied = true;
        counter = nullptr;
      } else {
        // Never an empty plan over a stored one.
        if (!arrangeRowCarriesPlan(row)) throw PullError(QStringLiteral("排班数据缺失"));
        QString why;
        const std::optional<ArrangeItem> plan = ArrangeItem::fromServerRow(row, &why);
        if (!plan) throw PullError(why);
        // A local edit made while earlier rows were applied wins as well: the
        // row waits, uncounted, like one held back at staging.
        if (run.holdBackPending(kind, {row}).isEmpty()) continue;
        const ArrangeItem pulledPlan = *plan;
        QCoro::Task<QString> storing =
            planStoreCall([&plans, pulledPlan](auto done) { plans.upsertFromServer(pulledPlan, done); });
        const QString error = co_await storing;
        if (!error.isEmpty()) throw PullError(error);
        run.emitPullItem();
        applied = true;
      }
    } catch (const PullRowIdentityError& error) {
      run.parkRow(QStringLiteral("排班"), pulledIdText(row), error.text());
    } catch (const std::exception& error) {
      logLine(QStringLiteral("解析/处理远端排班失败: ") + QString::fromStdString(error.what()) +
              QStringLiteral("\nstep=arrange remoteId=") + pulledIdText(row));
      retained = true;
    }
    QCoro::Task<> ending = run.endRow(kind, row, applied, counter);
    co_await ending;
  }
  QCoro::Task<> ending = run.endType(kind, QStringLiteral("排班"), retained, std::nullopt, data);
  co_await ending;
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

QCoro::Task<> CoursePullStep::apply(PullRun& run, const Json& dataRef) {
  const Json data = dataRef;
  const ServerDataType kind = type();
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  const QList<Json> rows = co_await recovering;
  run.coursesChanged = !rows.isEmpty();
  auto& courses = run.engine().get<CourseManager>();
  bool retained = false;
  int counted = 0;
  for (const Json& row : rows) {
    run.leaveIfAborted();
    bool applied = false;
    try {
      const PulledRow pulled = PulledRow::read(row);
      if (pulled.isDelete) {
        const QString remoteId = pulled.remoteId;
        const QString stableKey = pullTextOf(row.value("user_data", Json())).trimmed();
        QCoro::Task<QString> removing =
            planStoreCall([&courses, remoteId](auto done) { courses.removeByRemoteId(remoteId, done); });
        QString error = co_await removing;
        if (!error.isEmpty()) throw PullError(error);
        // The entity this device created and never learned the id of goes
        // too, or a later re-queue of unsent items would upload it again.
        QCoro::Task<QString> unbound =
            planStoreCall([&courses, stableKey](auto done) { courses.removeUnboundByStableKey(stableKey, done); });
        error = co_await unbound;
        if (!error.isEmpty()) throw PullError(error);
        run.leaveIfAborted();
        run.sync()->_discardPendingCourseEntriesForTombstone(remoteId, stableKey);
        run.emitPullItem();
        applied = true;
      } else {
        const CourseSyncEntity entity = CourseEntityCodec::fromServerRow(row, run.engine().clock().nowMillis());
        net::Await<std::pair<bool, QString>> storing(
            [&courses, entity](std::function<void(std::pair<bool, QString>)> answer) {
              courses.upsertFromServer(entity, [answer](bool stored, const QString& error) { answer({stored, error}); });
            });
        const auto [stored, error] = co_await storing;
        if (!error.isEmpty()) throw PullError(error);
        // The store kept a local version with unsent changes: the row waits, uncounted.
        if (!stored) continue;
        run.emitPullItem();
        applied = true;
      }
    } catch (const PullRowIdentityError& error) {
      run.parkRow(QStringLiteral("课程"), pulledIdText(row), error.text());
    } catch (const UnsupportedCourseSchemaException& error) {
      // Only a newer build reads it: named, not retried.
      logLine(QStringLiteral("课程数据暂未处理，原始数据已保留: ") + error.message() +
              QStringLiteral("\nstep=course remoteId=") + pulledIdText(row));
      run.parkRow(QStringLiteral("课程"), pulledIdText(row), error.message());
    } catch (const std::exception& error) {
      logLine(QStringLiteral("课程数据暂未处理，原始数据已保留: ") + QString::fromStdString(error.what()) +
              QStringLiteral("\nstep=course remoteId=") + pulledIdText(row));
      retained = true;
    }
    // Courses count deletions as well.
    QCoro::Task<> ending = run.endRow(kind, row, applied, &counted);
    co_await ending;
  }
  QCoro::Task<> ending = run.endType(kind, QStringLiteral("课程"), retained, std::nullopt, data);
  co_await ending;
  run.leaveIfAborted();
}
