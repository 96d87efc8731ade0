#include "sync/pull/record_pull_steps.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "record/record_item.h"
#include "record/record_manager.h"
#include "sync/pull/pulled_row_data.h"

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

QCoro::Task<QString> recordStoreCall(std::function<void(RecordManager::Done)> call) {
  net::Await<QString> calling([call](std::function<void(QString)> answer) {
    call([answer](const QString& error) { answer(error); });
  });
  co_return co_await calling;
}

}  // namespace

QSet<QString> RecordCategoryPullStep::unsentRemoteIds(PullRun& run) {
  QSet<QString> out;
  for (const RecordCategory& c : run.engine().get<RecordManager>().getUnsyncedCategoryMetas())
    if (!c.remoteId.isEmpty()) out.insert(c.remoteId);
  return out;
}

QCoro::Task<> RecordCategoryPullStep::apply(PullRun& run, const Json& dataRef) {
  const Json data = dataRef;
  const ServerDataType kind = type();
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  const QList<Json> rows = co_await recovering;
  logLine(QStringLiteral("收到记录分类元数据 ") + QString::number(rows.size()) + QStringLiteral(" 条"));
  auto& records = run.engine().get<RecordManager>();
  bool retained = false;
  int counted = 0;
  for (const Json& row : rows) {
    run.leaveIfAborted();
    bool applied = false;
    int* counter = &counted;
    try {
      const PulledRow pulled = PulledRow::read(row);
      if (pulled.isDelete) {
        const QString name = recordCategoryDeletedName(row, pulled.data);
        if (name.isEmpty()) {
          retained = true;
          continue;  // not counted
        }
        QCoro::Task<QString> deleting =
            recordStoreCall([&records, name](RecordManager::Done done) { records.deleteCategoryMetaSynced(name, done); });
        const QString error = co_await deleting;
        if (!error.isEmpty()) throw PullError(error);
        run.emitPullItem();
        applied = true;
        counter = nullptr;
      } else if (std::optional<Json> object = pulledDataObject(pulled.data)) {
        (*object)["remote_id"] = json::toStd(pulled.remoteId);
        const Json settings = *object;
        QCoro::Task<QString> merging =
            recordStoreCall([&records, settings](RecordManager::Done done) { records.mergePulledRecordCategory(settings, done); });
        const QString error = co_await merging;
        if (!error.isEmpty()) throw PullError(error);
        run.emitPullItem();
        applied = true;
      } else {
        retained = true;
      }
    } catch (const PullRowIdentityError& error) {
      run.parkRow(QStringLiteral("记录分类"), pulledIdText(row), error.text());
    } catch (const std::exception& error) {
      logLine(QStringLiteral("解析远端记录分类失败: ") + QString::fromStdString(error.what()) +
              QStringLiteral(" | step=recordCategory remoteId=") + pulledIdText(row));
      retained = true;
    }
    QCoro::Task<> ending = run.endRow(kind, row, applied, counter);
    co_await ending;
  }
  QCoro::Task<> ending = run.endType(kind, QStringLiteral("记录分类"), retained, std::nullopt, data);
  co_await ending;
}

QCoro::Task<> RecordPullStep::apply(PullRun& run, const Json& dataRef) {
  const Json data = dataRef;
  const ServerDataType kind = type();
  QCoro::Task<QList<Json>> recovering = run.recoverRows(kind, PullRun::listOf(data, kind));
  const QList<Json> rows = co_await recovering;
  logLine(QStringLiteral("收到记录数据 ") + QString::number(rows.size()) + QStringLiteral(" 条"));
  auto& records = run.engine().get<RecordManager>();
  const PullRun::ApplyChanges<RecordServerChange> applyRecords =
      [&records](const QList<RecordServerChange>& changesRef) -> QCoro::Task<QSet<QString>> {
    const QList<RecordServerChange> changes = changesRef;
    net::Await<std::pair<QSet<QString>, QString>> applying(
        [&records, changes](std::function<void(std::pair<QSet<QString>, QString>)> answer) {
          records.applyServerChanges(changes, [answer](QSet<QString> handled, const QString& error) {
            answer({std::move(handled), error});
          });
        });
    const auto [handled, error] = co_await applying;
    if (!error.isEmpty()) throw PullError(error);
    co_return handled;
  };
  QList<std::pair<RecordServerChange, Json>> pending;
  bool retained = false;
  int counted = 0;
  for (const Json& row : rows) {
    run.leaveIfAborted();
    bool counts = true;
    try {
      const PulledRow pulled = PulledRow::read(row);
      const qint64 revision = pullIntOf(row.value("update_time", Json())).value_or(0);
      if (pulled.isDelete) {
        pending.append({RecordServerChange::remove(pulled.remoteId, revision), row});
        run.emitPullItem();
        counts = false;
      } else if (const std::optional<Json> object = pulledDataObject(pulled.data)) {
        QString why;
        std::optional<RecordItem> record = RecordItem::fromServerJson(*object, &why);
        if (!record) throw PullError(why);
        record->remoteId = pulled.remoteId;
        pending.append({RecordServerChange::upsert(*record, revision), row});
        run.emitPullItem();
      } else {
        retained = true;
      }
    } catch (const PullRowIdentityError& error) {
      run.parkRow(QStringLiteral("记录"), pulledIdText(row), error.text());
    } catch (const std::exception& error) {
      logLine(QStringLiteral("解析/处理远端记录失败: ") + QString::fromStdString(error.what()) +
              QStringLiteral("\nstep=record remoteId=") + pulledIdText(row));
      retained = true;
    }
    if (pending.size() >= 50) {
      QCoro::Task<bool> chunk = run.applyChunk(kind, pending, applyRecords);
      if (!co_await chunk) retained = true;
    }
    if (counts) {
      QCoro::Task<> yielding = run.yieldIfNeeded(++counted);
      co_await yielding;
    }
  }
  run.leaveIfAborted();
  QCoro::Task<bool> rest = run.applyChunk(kind, pending, applyRecords);
  if (!co_await rest) retained = true;
  QCoro::Task<> ending = run.endType(kind, QStringLiteral("记录"), retained, std::nullopt, data);
  co_await ending;
}
