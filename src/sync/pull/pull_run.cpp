#include "sync/pull/pull_run.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_category_tombstones.h"
#include "accounts/event_transfer_fence.h"
#include "reminders/notifications/notification_manager.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "home_widgets/widget_manager.h"
#include "net/coro.h"
#include "settings/settings_manager.h"
#include "sync/error_codes.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/pull_progress.h"
#include "sync/engine/sync_runner.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/reminder_warmup_collector.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"

#include <QThreadPool>

#include <algorithm>
#include <exception>

namespace {

const QString kPullGuardKey = QStringLiteral("interrupted_cloud_pull_started_at_ms");
const QString kTodoCatalogRepairKey = QStringLiteral("todo_catalog_identity_repair_v1");

const QSet<ServerDataType> kStage1Types{ServerDataType::noteGroup, ServerDataType::category, ServerDataType::todoList,
                                        ServerDataType::todoTag};

QString pullRunNullable(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

}  // namespace

// ---- row helpers

QString pullTextOf(const Json& value) {
  if (value.is_string()) return json::toQ(value.get<std::string>());
  if (value.is_null()) return {};
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  return json::toQ(value.dump());
}

std::optional<qint64> pullIntOf(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  bool ok = false;
  const qint64 n = pullTextOf(value).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

QString pulledIdText(const Json& row) { return row.is_object() ? pullTextOf(row.value("id", Json())) : QString(); }

bool pullIsDelete(const Json& value) {
  if (value.is_number()) return value.get<double>() == 1.0;
  return value.is_string() && value.get<std::string>() == "1";
}

PulledRow PulledRow::read(const Json& row) {
  const QString id = pulledIdText(row);
  bool ok = false;
  const qint64 n = id.toLongLong(&ok);
  if (!row.is_object() || !ok || n < 1) throw PullRowIdentityError();
  PulledRow out;
  out.remoteId = id;
  out.isDelete = pullIsDelete(row.value("is_delete", Json()));
  out.data = row.value("data", Json());
  return out;
}

QList<Json> dedupePulledRows(QList<Json> rows) {
  // Each key is read once and the rows are moved, never copied: a first pull
  // brings tens of thousands.
  QStringList keys;
  keys.reserve(rows.size());
  QHash<QString, qsizetype> lastAt;
  lastAt.reserve(rows.size());
  QList<Json> out;
  out.reserve(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    keys.append(pulledIdText(rows[i]));
    if (keys.last().isEmpty()) out.append(std::move(rows[i]));
    else lastAt.insert(keys.last(), i);
  }
  for (qsizetype i = 0; i < rows.size(); ++i)
    if (!keys[i].isEmpty() && lastAt.value(keys[i]) == i) out.append(std::move(rows[i]));
  return out;
}

// ---- the run

PullRun::PullRun(Engine& engine, std::vector<std::unique_ptr<PullStep>> steps)
    : _engine(engine), _sync(&engine.get<SyncQueueManager>()), _steps(std::move(steps)) {}

PullRun::~PullRun() {
  // A run torn down before its completion (the engine going away) still ends
  // the deferral it began.
  if (_deferralStarted && !_completed && _sync) endWidgetDeferral();
}

const Json& PullRun::listOf(const Json& data, ServerDataType type) {
  static const Json none;
  if (!data.is_object()) return none;
  const auto it = data.find(json::toStd(listKey(type)));
  return it == data.end() ? none : *it;
}

Json PullRun::cursorOf(const Json& data, ServerDataType type) {
  return data.is_object() ? data.value(json::toStd(cursorReplyKey(type)), Json()) : Json();
}

bool PullRun::allows(ServerDataType type) const {
  return _engine.get<SettingsManager>().cloudSyncAllows(wireNumber(type));
}

bool PullRun::shouldAbortPull() const {
  if (!_sync) return true;
  if (_sync->syncGeneration() != state.generation) return true;
  if (_sync->skipCloudSync()) return true;
  if (_engine.get<SettingsManager>().cloudSyncRevision() != state.settingsRevision) return true;
  const auto& fence = _engine.get<EventTransferFence>();
  return fence.hasActiveTransfers() || fence.cloudRevision() != state.transferRevision;
}

void PullRun::leaveIfAborted() const {
  if (shouldAbortPull()) throw PullAborted{};
}

void PullRun::setStatus(const std::optional<QString>& text) {
  if (_sync) _engine.get<SyncRunner>().setPullProgressMessage(text);
}

void PullRun::emitPullItem() { _engine.get<PullProgress>().emitPullItem(); }

void PullRun::recordEventFailure(const QString& reason) { state.eventFailureCounts[reason] += 1; }

void PullRun::reportRetainedPullRows(const QString& label, const std::optional<QString>& reason) {
  lastPullError = QStringLiteral("部分") + label + QStringLiteral("暂未处理，原始数据已保留，下次同步重新检查") +
                  (reason ? QStringLiteral("：") + *reason : QString());
  _failedTypes = true;
  logLine(QStringLiteral("[Pull] ") + label + QStringLiteral(" rejected raw rows retained for retry"));
}

void PullRun::acceptTypeErrors(const BatchPullResult& result) {
  if (result.typeErrors.isEmpty()) return;
  QStringList texts;
  for (auto it = result.typeErrors.cbegin(); it != result.typeErrors.cend(); ++it) {
    state.rejectedTypes.insert(it.key());
    texts.append(it.value());
  }
  lastPullError = texts.join(QStringLiteral("；"));
  _failedTypes = true;
}

QCoro::Task<std::optional<qint64>> PullRun::metaInt(const QString& keyRef) {
  const QString key = keyRef;  // copied before the first suspension
  auto& store = _engine.get<SyncQueueDatabase>();
  net::Await<std::pair<std::optional<qint64>, QString>> reading(
      [&store, key](std::function<void(std::pair<std::optional<qint64>, QString>)> answer) {
        store.getMetaInt(key, [answer](std::optional<qint64> value, const QString& error) { answer({value, error}); });
      });
  const auto [value, error] = co_await reading;
  if (!error.isEmpty()) throw PullError(error);
  co_return value;
}

QCoro::Task<> PullRun::setMetaInt(const QString& keyRef, qint64 value) {
  const QString key = keyRef;
  auto& store = _engine.get<SyncQueueDatabase>();
  net::Await<QString> writing([&store, key, value](std::function<void(QString)> answer) {
    store.setMetaInt(key, value, [answer](const QString& error) { answer(error); });
  });
  const QString error = co_await writing;
  if (!error.isEmpty()) throw PullError(error);
}

Json PullRun::takeListOf(ServerDataType type) {
  if (!_stageReply || !_stageReply->is_object()) return Json();
  const auto it = _stageReply->find(json::toStd(listKey(type)));
  return it == _stageReply->end() ? Json() : std::exchange(*it, Json());
}

QCoro::Task<QList<Json>> PullRun::recoverRows(ServerDataType type, Json list) {
  if (shouldAbortPull() || !allows(type)) co_return QList<Json>();
  if (!state.accountId) throw PullError(QStringLiteral("同步账号不可用"));
  if (!list.is_null() && !list.is_array()) throw PullError(QStringLiteral("云同步列表格式无效"));
  QList<Json> incoming;
  if (list.is_array()) {
    incoming.reserve(qsizetype(list.size()));
    for (Json& row : list) incoming.append(std::move(row));
  }
  auto& store = _engine.get<SyncQueueDatabase>();
  const QString account = accountText();
  const int wire = wireNumber(type);
  if (!store.knownNoPullRows(account, wire)) {
    net::Await<bool> asking([&store, account, wire](std::function<void(bool)> answer) {
      store.readNoPullRows(account, wire, [answer](bool none, const QString&) { answer(none); });
    });
    co_await asking;
    if (shouldAbortPull()) co_return QList<Json>();
  }
  if (store.knownNoPullRows(account, wire) && SyncQueueDatabase::pullIdentitiesDistinct(incoming)) {
    // Nothing staged before: the rows to apply are the incoming ones, so they
    // are applied while the staging worker writes them. Every acknowledgement
    // runs after that write on the same worker, and the type's cursor waits
    // for both; a failed write ends the run before the next chunk or row.
    if (!incoming.isEmpty()) store.stageFreshPullRows(account, wire, incoming, trackWrite(true));
    QList<Json> out = holdBackPending(type, std::move(incoming));
    markDataChanged(out);
    co_return out;
  }
  // The copies go to the staging worker whole, to be freed there.
  net::Await<std::pair<QList<Json>, QString>> staging(
      [&store, account, type, incoming = std::move(incoming)](
          std::function<void(std::pair<QList<Json>, QString>)> answer) mutable {
        store.stagePullRows(account, wireNumber(type), std::move(incoming),
                            [answer](QList<Json> rows, const QString& error) { answer({std::move(rows), error}); });
      });
  auto [staged, error] = co_await staging;
  if (!error.isEmpty()) throw PullError(error);
  QList<Json> out = holdBackPending(type, std::move(staged));
  markDataChanged(out);
  co_return out;
}

QList<Json> PullRun::holdBackPending(ServerDataType type, QList<Json> staged) {
  // Records and notes: their stores make the pending test themselves.
  if (type == ServerDataType::record || type == ServerDataType::note || !_sync) return staged;
  // The rows of items with a change not yet in the cloud wait. The index is
  // built once per list, not per row.
  // A change the cloud's newer copy replaced holds nothing back; an unsent
  // update of an event, a to-do, a timetable record, a shift plan, a to-do
  // list or tag, a tracker's settings or a calendar goes to the type's step, which weighs it against the pulled copy
  // (the later write wins).
  const bool weighed = type == ServerDataType::event || type == ServerDataType::todo || type == ServerDataType::course ||
                       type == ServerDataType::arrange || type == ServerDataType::todoList ||
                       type == ServerDataType::todoTag || type == ServerDataType::recordCategory ||
                       type == ServerDataType::category;
  QSet<QString> waiting;
  QSet<QString> contested;
  for (const SyncQueueEntryPtr& entry : _sync->queueItems()) {
    if (serverDataTypeOf(entry->entityType) != type || CloudWriteConflicts::isReplaced(*entry)) continue;
    QSet<QString>& into =
        weighed && CloudWriteConflicts::contestable(*_sync, entry->entityType, entry->entityId) ? contested : waiting;
    if (entry->remoteId && !entry->remoteId->isEmpty()) into.insert(*entry->remoteId);
    if (const std::optional<QString> snap = entry->snapshotRemoteId(); snap && !snap->isEmpty()) into.insert(*snap);
  }
  for (const auto& step : _steps)
    if (step->type() == type) waiting.unite(step->unsentRemoteIds(*this));
  waiting.subtract(contested);
  if (waiting.isEmpty()) return staged;
  QList<Json> out;
  out.reserve(staged.size());
  for (const Json& row : std::as_const(staged)) {
    const QString id = pulledIdText(row);
    bool ok = false;
    const qint64 n = id.toLongLong(&ok);
    if (ok && n >= 1 && waiting.contains(id)) continue;
    out.append(row);
  }
  return out;
}

std::function<void(const QString&)> PullRun::trackWrite(bool staging) {
  ++_inFlight->sent;
  return [inFlight = _inFlight, staging](const QString& error) {
    if (!error.isEmpty() && inFlight->error.isEmpty()) inFlight->error = error;
    if (!error.isEmpty() && staging) inFlight->stagingFailed = true;
    if (--inFlight->sent == 0 && inFlight->written) std::exchange(inFlight->written, {})();
  };
}

void PullRun::leaveIfStagingFailed() {
  if (_inFlight->stagingFailed && !_inFlight->error.isEmpty()) throw PullError(std::exchange(_inFlight->error, {}));
}

QCoro::Task<> PullRun::acknowledgementsWritten() {
  if (_inFlight->sent > 0) {
    net::Await<bool> writing([inFlight = _inFlight](std::function<void(bool)> answer) {
      inFlight->written = [answer] { answer(true); };
    });
    co_await writing;
  }
  if (!_inFlight->error.isEmpty()) throw PullError(std::exchange(_inFlight->error, {}));
}

void PullRun::sendAcknowledgement(ServerDataType type, AppliedPlaces applied) {
  if (applied.places.isEmpty() || shouldAbortPull() || !state.accountId) return;
  _engine.get<SyncQueueDatabase>().acknowledgePullRowsAt(accountText(), wireNumber(type), std::move(applied.rows),
                                                         std::move(applied.places), trackWrite(false));
}

QCoro::Task<> PullRun::acknowledgeApplied(ServerDataType type) {
  sendAcknowledgement(type, _unacknowledged.take(type));
  co_return;
}

void PullRun::addApplied(ServerDataType type, const QList<Json>& rows, qsizetype place, qsizetype slice) {
  AppliedPlaces& applied = _unacknowledged[type];
  if (applied.places.isEmpty()) applied.rows = rows;
  applied.places.append(place);
  if (applied.places.size() >= slice) sendAcknowledgement(type, _unacknowledged.take(type));
}

QCoro::Task<> PullRun::applyTime(const Json& cursorRef, ServerDataType type) {
  const Json cursor = cursorRef;
  // The type's last slice first: its cursor is stored after its rows leave.
  QCoro::Task<> acknowledging = acknowledgeApplied(type);
  co_await acknowledging;
  QCoro::Task<> written = acknowledgementsWritten();
  co_await written;
  if (shouldAbortPull() || !allows(type) || state.rejectedTypes.contains(type) || cursor.is_null()) co_return;
  const std::optional<qint64> value = cursor.is_number_integer() ? std::optional<qint64>(cursor.get<qint64>())
                                      : cursor.is_number()       ? std::nullopt
                                                                 : pullIntOf(cursor);
  if (!value || *value < 0) throw PullError(QStringLiteral("云同步游标无效"));
  QPointer<SyncQueueManager> sync = _sync;
  QCoro::Task<bool> storing = _engine.get<ServerSyncClient>().setLastServerTime(type, *value);
  const bool stored = co_await storing;
  if (!sync) co_return;
  if (!stored) throw PullError(QStringLiteral("云同步游标保存失败"));
  if (!shouldAbortPull() && state.accountId && state.fullPullTypes.contains(type)) {
    QCoro::Task<> marking = setMetaInt(SyncQueueDatabase::pullBackfillKey(accountText(), wireNumber(type)), 1);
    co_await marking;
  }
  if (!shouldAbortPull()) _applied.insert(type);
}

QCoro::Task<> PullRun::endRow(ServerDataType type, const QList<Json>& rows, qsizetype place, bool applied,
                               int* counter, qsizetype slice) {
  // `rows` is taken into the slice before the first suspension.
  if (applied) addApplied(type, rows, place, slice);
  leaveIfStagingFailed();
  if (!counter) co_return;
  QCoro::Task<> yielding = yieldIfNeeded(++*counter);
  co_await yielding;
}

QCoro::Task<> PullRun::endType(ServerDataType type, const QString& labelRef, bool retained,
                               const std::optional<QString>& reasonRef, const Json& dataRef) {
  const QString label = labelRef;
  const std::optional<QString> reason = reasonRef;
  const Json cursor = cursorOf(dataRef, type);
  leaveIfAborted();
  if (retained) reportRetainedPullRows(label, reason);
  QCoro::Task<> advancing = applyTime(cursor, type);
  co_await advancing;
}

QCoro::Task<> PullRun::yieldIfNeeded(int index, int every) {
  if (index <= 0 || every <= 0 || index % every != 0) co_return;
  ++_yields;
  net::Delay turn(nullptr, 0);
  co_await turn;
}

// ---- the stages

void PullRun::start() {
  state.generation = _sync->syncGeneration();
  _engine.get<PullProgress>().clearPullItems();
  state.settingsRevision = _engine.get<SettingsManager>().cloudSyncRevision();
  state.transferRevision = _engine.get<EventTransferFence>().cloudRevision();
  // Event deletions queued for the app's cloud: a pulled copy of such an
  // event is not brought back.
  for (const SyncQueueEntryPtr& entry : _sync->queueItems()) {
    if (entry->entityType != SyncEntityType::event || entry->operationType != SyncOperationType::remove) continue;
    const QString categoryId = entry->categoryId ? *entry->categoryId : entry->snapshotCategoryId().value_or(QString());
    const auto category = _engine.get<CalendarAccountManager>().getCategory(categoryId);
    if (!category || !sendsEventsToAppCloud(_engine, *category)) continue;
    if (entry->remoteId && !entry->remoteId->isEmpty()) pendingEventDeleteRemoteIds.insert(*entry->remoteId);
    if (const auto snap = entry->snapshotRemoteId(); snap && !snap->isEmpty()) pendingEventDeleteRemoteIds.insert(*snap);
  }
  const auto& user = _engine.get<UserManager>();
  if (user.currentUser) state.accountId = user.currentUser->id;
}

QCoro::Task<> PullRun::computeFullPullTypes() {
  if (!state.accountId || _sync->queuePersistError() || _engine.get<SyncQueueDatabase>().loadError()) co_return;
  for (const ServerDataType type : allServerDataTypes()) {
    if (type == ServerDataType::cycle || !allows(type)) continue;
    QCoro::Task<std::optional<qint64>> reading =
        metaInt(SyncQueueDatabase::pullBackfillKey(accountText(), wireNumber(type)));
    const std::optional<qint64> mark = co_await reading;
    if (mark != 1) state.fullPullTypes.insert(type);
  }
}

QCoro::Task<> PullRun::prepareRepairs() {
  auto& client = _engine.get<ServerSyncClient>();
  if (allows(ServerDataType::category)) {
    const QString key = categoryRepairKey + u':' +
                        CategoryTombstones::_currentDeletedCategoryScope(_engine.preferences()).value_or(QStringLiteral("signed_out"));
    if (!_engine.preferences().getBool(key).value_or(false) &&
        _engine.get<CalendarAccountManager>().hasDeletedCategoryNameTombstonesForCurrentUser()) {
      for (const ServerDataType type : {ServerDataType::category, ServerDataType::event}) {
        QCoro::Task<bool> resetting = client.resetLastServerTimeSilently(type);
        if (!co_await resetting) throw PullError(QStringLiteral("云同步游标保存失败"));
      }
      _categoryRepairPrepared = true;
    }
  }
  QCoro::Task<std::optional<qint64>> reading = metaInt(kTodoCatalogRepairKey);
  _todoCatalogRepairPending = co_await reading != 1;
  if (_todoCatalogRepairPending && allows(ServerDataType::todo)) {
    for (const ServerDataType type : {ServerDataType::todoList, ServerDataType::todoTag}) {
      QCoro::Task<bool> resetting = client.resetLastServerTimeSilently(type);
      if (!co_await resetting) throw PullError(QStringLiteral("云同步游标保存失败"));
    }
  }
}

QSet<ServerDataType> PullRun::stageTypes(int stage) const {
  QSet<ServerDataType> out;
  for (const auto& step : _steps)
    if (kStage1Types.contains(step->type()) == (stage == 1)) out.insert(step->type());
  return out;
}

QCoro::Task<bool> PullRun::stage(int number, const QSet<ServerDataType>& typesRef, const QString& statusText,
                                 const QString& startLog, const QString& okLogRef) {
  // Copied before the first suspension: the caller's temporaries go with it.
  const QSet<ServerDataType> types = typesRef;
  const QString okLog = okLogRef;
  setStatus(statusText);
  logLine(startLog);
  if (number == 1 && allows(ServerDataType::category)) {
    QCoro::Task<std::optional<qint64>> reading = _engine.get<ServerSyncClient>().getLastServerTime(ServerDataType::category);
    const std::optional<qint64> cursor = co_await reading;
    if (!cursor) throw PullError(QStringLiteral("云同步游标读取失败"));
    categoryFirstPull = *cursor < 1;
  }
  BatchPullResult result;
  if (!types.isEmpty()) {
    ServerSyncClient::PullRequest request;
    request.need = types;
    request.fullPullTypes = state.fullPullTypes;
    QCoro::Task<BatchPullResult> pulling = _engine.get<ServerSyncClient>().batchPull(request);
    result = co_await pulling;
  } else {
    result.success = true;
  }
  leaveIfAborted();
  if (!result.success) {
    _retry = !result.errcode || !isNonRetriableErrorCode(*result.errcode);
    lastPullError = result.errmsg && !result.errmsg->isEmpty()
                        ? *result.errmsg
                        : (number == 1 ? QStringLiteral("第一阶段同步拉取失败，请稍后重试")
                                       : QStringLiteral("第二阶段同步拉取失败，请稍后重试"));
    _failedTypes = true;
    logLine(QStringLiteral("第%1阶段批量拉取失败: code=").arg(number) +
            (result.errcode ? QString::number(*result.errcode) : QStringLiteral("null")) + QStringLiteral(" msg=") +
            pullRunNullable(result.errmsg));
    co_return false;
  }
  acceptTypeErrors(result);
  logLine(okLog);
  leaveIfAborted();
  _stageReply = &result.data;
  net::ScopeExit replyDone([this] { _stageReply = nullptr; });
  for (const auto& step : _steps) {
    if (!types.contains(step->type())) continue;
    QCoro::Task<> applying = step->apply(*this, result.data);
    co_await applying;
  }
  // A first pull's reply may hold megabytes of rows: freed on a worker, not
  // in a turn of the loop.
  QThreadPool::globalInstance()->start([reply = std::move(result.data)] {});
  co_return true;
}

QCoro::Task<> PullRun::betweenStages() {
  if (_todoCatalogRepairPending && !shouldAbortPull() && !todoListRetained && !todoTagRetained &&
      !state.rejectedTypes.contains(ServerDataType::todoList) && !state.rejectedTypes.contains(ServerDataType::todoTag)) {
    QCoro::Task<> marking = setMetaInt(kTodoCatalogRepairKey, 1);
    co_await marking;
  }
  auto& accounts = _engine.get<CalendarAccountManager>();
  categoryIdAliases = buildCategoryIdAliasesForPull(categoryRows, accounts.getAllCategories());
  const QStringList deletedHere = accounts.getLocallyDeletedCategoryRemoteIds();
  deletedCategoryRemoteIds =
      mergeDeletedCategoryRemoteIdsForPull(categoryRows, QSet<QString>(deletedHere.cbegin(), deletedHere.cend()));
}

QCoro::Task<> PullRun::guarded() {
  _engine.get<WidgetManager>().setWidgetRefreshDeferred(true);
  _deferralStarted = true;
  QCoro::Task<> guarding = setMetaInt(kPullGuardKey, _engine.clock().nowMillis());
  co_await guarding;
  QCoro::Task<> full = computeFullPullTypes();
  co_await full;
  leaveIfAborted();
  QCoro::Task<> repairs = prepareRepairs();
  co_await repairs;
  QCoro::Task<bool> first = stage(1, stageTypes(1), QStringLiteral("正在拉取分类、列表、标签..."),
                                  QStringLiteral("🔄 [第1阶段] 拉取分类、待办列表、标签..."),
                                  QStringLiteral("✅ [第1阶段] 拉取成功，开始处理分类/列表/标签"));
  if (!co_await first) co_return;
  QCoro::Task<> between = betweenStages();
  co_await between;
  QCoro::Task<bool> second = stage(2, stageTypes(2), QStringLiteral("正在拉取日程、待办、记录..."),
                                   QStringLiteral("🔄 [第2阶段] 拉取日程、待办、记录、笔记、记录分类..."),
                                   QStringLiteral("✅ [第2阶段] 拉取成功，开始处理日程/待办/记录/笔记/记录分类"));
  if (!co_await second) co_return;
  // The normal end.
  _succeeded = !_failedTypes;
  auto& todos = _engine.get<TodoManager>();
  bool tipsCleared = false;
  if (todos.hasLoaded()) {
    net::Await<std::pair<bool, QString>> clearing([&todos](std::function<void(std::pair<bool, QString>)> answer) {
      todos.clearWelcomeTipsIfRealTodosExist([answer](bool removed, const QString& error) { answer({removed, error}); });
    });
    const auto [removed, error] = co_await clearing;
    if (!error.isEmpty()) throw PullError(error);
    tipsCleared = removed;
  }
  leaveIfAborted();
  dataChanged = dataChanged || tipsCleared;
}

QCoro::Task<SyncPullOutcome> PullRun::run() {
  QPointer<SyncQueueManager> sync = _sync;
  start();
  try {
    QCoro::Task<> running = guarded();
    co_await running;
  } catch (const PullAborted&) {
    _aborted = true;
  } catch (const net::Abandoned&) {
    throw;  // the run's owner went: nothing is left to complete
  } catch (const std::exception& error) {
    lastPullError = QStringLiteral("同步数据处理失败，请稍后重试：") + QString::fromStdString(error.what());
    _failedTypes = true;
    logLine(QStringLiteral("云同步拉取处理失败，未确认本轮成功：") + QString::fromStdString(error.what()));
  } catch (...) {
    lastPullError = QStringLiteral("同步数据处理失败，请稍后重试：unknown");
    _failedTypes = true;
    logLine(QStringLiteral("云同步拉取处理失败，未确认本轮成功：unknown"));
  }
  QCoro::Task<> completing = complete();
  co_await completing;
  SyncPullOutcome outcome;
  outcome.aborted = _aborted;
  outcome.succeeded = _succeeded && !_aborted;
  outcome.retry = _retry;
  outcome.advancedTypes = _applied;
  outcome.error = lastPullError;
  co_return outcome;
}

void PullRun::endWidgetDeferral() {
  // A run abandoned while the engine closes leaves the widgets to the next start.
  if (_engine.closing() || _engine.get<UserManager>().isLoggingOut()) return;
  _engine.get<WidgetManager>().setWidgetRefreshDeferred(false);
}

QCoro::Task<> PullRun::complete() {
  const bool ownsRun = _sync && _sync->syncGeneration() == state.generation;
  _aborted = _aborted || shouldAbortPull();
  const bool refresh = !_aborted && dataChanged;
  // Whatever fails below, the deferral this run began ends.
  net::ScopeExit deferral([this, ownsRun] {
    _completed = true;
    // A run whose work was invalidated ends it too when no newer run holds it.
    if (_deferralStarted && (ownsRun || !_sync || !_engine.get<SyncRunner>().pulling())) endWidgetDeferral();
  });
  // The acknowledgements still being written finish first: a caller sees
  // the staging table as the run left it. (A failed one leaves its rows
  // staged, to be applied once more.)
  try {
    QCoro::Task<> written = acknowledgementsWritten();
    co_await written;
  } catch (const std::exception& error) {
    logLine(QStringLiteral("云同步拉取确认失败，数据已保留：") + QString::fromStdString(error.what()));
  }
  if (ownsRun) {
    _engine.get<PullProgress>().flushPullItems();
    auto& store = _engine.get<SyncQueueDatabase>();
    net::Await<QString> clearing([&store](std::function<void(QString)> answer) {
      store.deleteMetaInt(kPullGuardKey, [answer](const QString& error) { answer(error); });
    });
    const QString guardError = co_await clearing;
    if (!guardError.isEmpty()) logLine(QStringLiteral("clearCloudPullGuard 异常: ") + guardError);
    // The name repair is done only by a run that succeeded: until then every
    // run pulls the calendars and events from 0 again.
    if (!_aborted && _categoryRepairPrepared && _succeeded && !shouldAbortPull()) {
      const QString key = categoryRepairKey + u':' +
                          CategoryTombstones::_currentDeletedCategoryScope(_engine.preferences()).value_or(QStringLiteral("signed_out"));
      net::Await<bool> marking([this, key](std::function<void(bool)> answer) {
        _engine.preferences().setBool(key, true, [answer](bool ok) { answer(ok); });
      });
      if (!co_await marking) logLine(QStringLiteral("markCategoryNameTombstonePullRepairDone 异常: ") + key);
    }
    for (const ServerDataType type : std::as_const(refetchTypes)) {
      if (_aborted || shouldAbortPull()) break;
      QCoro::Task<bool> resetting = _engine.get<ServerSyncClient>().resetLastServerTimeSilently(type);
      if (!co_await resetting) logLine(QStringLiteral("云同步游标保存失败"));
    }
    setStatus(std::nullopt);
  }
  const bool loggingOut = _engine.get<UserManager>().isLoggingOut();
  auto& widgets = _engine.get<WidgetManager>();
  const bool updateWidgets = ownsRun && !loggingOut && (refresh || widgets.isWidgetRefreshDeferred());
  if (refresh) {
    for (const auto& step : _steps) step->refresh(*this);
  }
  if (updateWidgets) widgets.updateWidget();
  if (refresh) _engine.get<NotificationManager>().scheduleStartupRebuild(5000);
  if (ownsRun && !_aborted && (_applied.contains(ServerDataType::event) || _applied.contains(ServerDataType::todo)))
    _engine.get<ReminderWarmupCollector>().reconcileAfterSync();
}

// ---- the engine's pull

QCoro::Task<SyncPullOutcome> runCloudPull(Engine& engine) {
  auto run = std::make_shared<PullRun>(engine, makePullSteps());
  QCoro::Task<SyncPullOutcome> running = run->run();
  const SyncPullOutcome outcome = co_await running;
  co_return outcome;
}

void PullRun::forgetCategoryRepairMarks(Engine& engine, std::function<void(const QString&)> done) {
  // Every account's mark, not only the one signing out: a clean-up finished
  // at a later start no longer knows whose it was.
  PreferencesStore& prefs = engine.preferences();
  const QString prefix = categoryRepairKey + QStringLiteral(":user:");
  QStringList doomed;
  for (const QString& key : prefs.keys())
    if (key.startsWith(prefix)) doomed << key;
  if (doomed.isEmpty()) return done(QString());
  auto left = std::make_shared<qsizetype>(doomed.size());
  auto failed = std::make_shared<bool>(false);
  for (const QString& key : std::as_const(doomed))
    prefs.remove(key, [left, failed, done](bool ok) {
      if (!ok) *failed = true;
      if (--*left == 0) done(*failed ? QStringLiteral("preferences not written") : QString());
    });
}
