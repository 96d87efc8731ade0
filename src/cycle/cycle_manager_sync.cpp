// The cycle sync pass: pull the rows changed since the account's cursor and
// apply them, push the dirty rows one at a time, then refresh the reminder.
// Every change of rows or options is a job on the write chain; after every
// wait the pass checks that it still applies.

#include "cycle/cycle_manager.h"

#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "sync/sync_wire.h"
#include "user/user_manager.h"
#include "utils/log.h"
#include "time/time_zone_database.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {
constexpr int syncDataType = 13;
constexpr int maxPushRounds = 1000;
// How many accepted uploads may wait for their receipts at once: the uploads
// go on while the receipts of those before them are written, several in one
// commit of the cycle file when the disk is slower than the service.
constexpr qsizetype cycleUnsettledReceiptLimit = 16;
const QString partialSyncText = QStringLiteral("其余周期记录已同步，部分项目暂未处理，下次同步重新检查");


// Upload refusals that leave the row for the next pass and go on with the others.
bool cycleSkippableCode(int code) {
  using namespace cycle_sync_codes;
  return code == databaseError || code == invalidParams || code == invalidDataType || code == invalidPostData ||
         code == dataEmpty || code == 400 || code == 422;
}
}  // namespace

// One accepted upload's receipt: the server's id and time for the row as it was sent.
struct CycleManager::SyncReceipt {
  std::shared_ptr<const CycleRow> sent;
  qint64 serverId = 0;
  qint64 serverTime = 0;
};

struct CycleManager::SyncPass {
  int retry = 0;
  qint64 generation = 0;
  qint64 cloudRevision = 0;
  QString account;
  std::optional<QString> userId;
  QSet<QString> skippedUploads;
  QSet<QString> skippedDownloads;
  bool partial = false;
  std::optional<QString> firstError;
  bool rerunAfterPull = false;
  bool settingsPushed = false;
  // What the next push sends as the client's cursor: the pull's, then each
  // accepted push's. The stored cursor stays the pull's, so rows uploaded
  // elsewhere meanwhile are pulled next time.
  qint64 pushCursor = 0;
  // Accepted uploads whose receipts wait for the next commit, the keys of
  // their rows (also while that commit runs), whether it runs (and is still
  // a job on the write chain), and who waits for all of them to be stored.
  QList<SyncReceipt> receipts;
  QSet<QString> unsettled;
  bool receiptsWriting = false;
  bool receiptJobQueued = false;
  std::vector<std::function<void()>> commitWaiters;  // told at the end of each commit
  std::vector<std::function<void()>> receiptWaiters;
};

void CycleManager::sync(std::function<void()> done) {
  QPointer<CycleManager> self(this);
  _awaitLoad([self, done] {
    if (!self) return;
    const auto& user = self->_engine.get<UserManager>();
    if (!self->syncAvailable() || !user.token || user.token->isEmpty() || self->_loadError) {
      if (done) done();
      return;
    }
    if (done) self->_syncWaiters.push_back(done);
    if (self->_syncing) {
      self->_syncAgain = true;
      return;
    }
    self->_syncing = true;
    self->_notify();
    // The pass starts after the caller's present step.
    QTimer::singleShot(0, self, [self] {
      self->_syncOnce(0, [self] {
        if (!self) return;
        self->_syncing = false;
        self->_notify();
        auto waiters = std::move(self->_syncWaiters);
        self->_syncWaiters.clear();
        for (auto& w : waiters) w();
      });
    });
  });
}

bool CycleManager::_passCurrent(const SyncPass& pass) const {
  return pass.generation == _generation && isCurrent() && _loadedAccount == pass.account &&
         _engine.get<SettingsManager>().cloudSyncRevision() == pass.cloudRevision && syncAvailable();
}

void CycleManager::_syncOnce(int retry, std::function<void()> done) {
  if (!syncAvailable() || !isCurrent()) return done();
  auto pass = std::make_shared<SyncPass>();
  pass->retry = retry;
  pass->generation = _generation;
  pass->cloudRevision = _engine.get<SettingsManager>().cloudSyncRevision();
  pass->account = *_loadedAccount;
  if (const auto& user = _engine.get<UserManager>().currentUser) pass->userId = QString::number(user->id);
  _syncAgain = false;
  QPointer<CycleManager> self(this);
  _syncBody(pass, [self, pass, retry, done] {
    if (!self) return;
    if (self->_passCurrent(*pass) && pass->rerunAfterPull) return self->_syncOnce(retry + 1, done);
    if (self->_syncAgain && self->isCurrent() && self->syncAvailable()) return self->_syncOnce(0, done);
    done();
  });
}

void CycleManager::_syncFail(const Pass& pass, const QString& message, std::function<void()> end) {
  if (_passCurrent(*pass)) {
    _syncError = message;
    _notify();
  }
  end();
}

void CycleManager::_syncBody(const Pass& pass, std::function<void()> end) {
  _syncError.reset();
  if (!pass->userId) return _syncPull(pass, false, end);
  QPointer<CycleManager> self(this);
  _engine.get<CycleSyncPorts>().staging->getMetaInt(
      CycleSyncStaging::pullBackfillKey(*pass->userId, syncDataType),
      [self, pass, end](std::optional<qint64> mark, const QString& error) {
        if (!self || !self->_passCurrent(*pass)) return end();
        if (!error.isEmpty()) return self->_syncFail(pass, cycleGenericErrorText(), end);
        self->_syncPull(pass, mark != 1, end);
      });
}

void CycleManager::_syncPull(const Pass& pass, bool fullPull, std::function<void()> end) {
  QPointer<CycleManager> self(this);
  auto isCurrent = [self, pass] { return self && self->_passCurrent(*pass); };
  const auto transport = _engine.get<CycleSyncPorts>().transport;
  transport->batchPull(fullPull ? 0 : _options.cursor, isCurrent, [self, pass, fullPull, end](CyclePullResult reply) {
    if (!self || !self->_passCurrent(*pass)) return end();
    if (!reply.success)
      return self->_syncFail(pass, reply.error.isEmpty() ? QStringLiteral("云端暂不可用") : reply.error, end);
    if (!reply.problems.isEmpty()) return self->_syncFail(pass, reply.problems.first(), end);
    const Json list = reply.data.is_object() && reply.data.contains("cycle_list") ? reply.data.at("cycle_list") : Json();
    if (!list.is_array()) return self->_syncFail(pass, QStringLiteral("服务端尚未支持周期资料，请稍后重试"), end);
    if (!pass->userId) return self->_syncFail(pass, QStringLiteral("同步账号不可用"), end);
    std::optional<qint64> cursor = self->_options.cursor;
    if (reply.data.contains("cycle_last_server_time")) cursor = syncWireInt(reply.data, "cycle_last_server_time");
    const QList<Json> rows(list.begin(), list.end());
    self->_engine.get<CycleSyncPorts>().staging->stagePullRows(
        *pass->userId, syncDataType, rows, [self, pass, fullPull, cursor, end](QList<Json> staged, const QString& error) {
          if (!self || !self->_passCurrent(*pass)) return end();
          if (!error.isEmpty()) return self->_syncFail(pass, cycleGenericErrorText(), end);
          self->_syncApplyPulled(
              pass, std::move(staged), 0,
              [self, pass, fullPull, cursor, end] {
                if (!cursor || *cursor < 0) return self->_syncFail(pass, QStringLiteral("云端同步游标无效"), end);
                self->_syncAfterPull(pass, *cursor, fullPull, end);
              },
              end);
        });
  });
}

void CycleManager::_syncApplyPulled(const Pass& pass, QList<Json> rows, qsizetype index, std::function<void()> next,
                                    std::function<void()> end) {
  if (!_passCurrent(*pass)) return end();
  if (index >= rows.size()) return next();
  const Json raw = rows.at(index);
  QPointer<CycleManager> self(this);
  // The next row on a later turn, so that a long run of failing rows never
  // deepens the stack.
  auto following = [self, pass, rows, index, next, end] {
    QTimer::singleShot(0, self, [self, pass, rows, index, next, end] {
      self->_syncApplyPulled(pass, rows, index + 1, next, end);
    });
  };
  auto rowFailed = [self, pass, raw, following](const QString& error) {
    pass->partial = true;
    if (!pass->firstError) pass->firstError = error;
    if (raw.is_object() && raw.contains("user_data") && raw.at("user_data").is_string())
      pass->skippedDownloads.insert(json::toQ(raw.at("user_data").get<std::string>()));
    logLine(QStringLiteral("周期记录暂未处理，原始数据已保留：") + error);
    following();
  };
  const QString invalid = QStringLiteral("云端周期资料身份或状态无效");
  if (!raw.is_object()) return rowFailed(invalid);
  Json payload;
  if (raw.contains("data") && raw.at("data").is_string())
    payload = json::parse(raw.at("data").get<std::string>()).value_or(Json());
  const auto isDelete = syncWireInt(raw, "is_delete");
  const bool deleted = isDelete == 1;
  if (const auto error = _validatePayload(payload, deleted)) return rowFailed(cycleErrorMessage(*error));
  const QString key = *cycleEntityKeyOf(payload);
  if (!raw.contains("user_data") || raw.at("user_data") != json::toStd(key))
    return rowFailed(QStringLiteral("云端周期资料身份不匹配"));
  const auto id = syncWireInt(raw, "id");
  const auto updateTime = syncWireInt(raw, "update_time");
  if (!id || *id <= 0 || !updateTime || *updateTime < 0 || !isDelete || (*isDelete != 0 && *isDelete != 1))
    return rowFailed(invalid);
  _write(
      [self, pass, key, payload, deleted, id = *id, updateTime = *updateTime](const QString& account,
                                                                              qint64 generation, Finish finish) {
        if (!self->_passCurrent(*pass)) return finish(std::nullopt);
        CycleRow row;
        const auto it = self->_rowIndex.constFind(key);
        if (it != self->_rowIndex.cend() && self->_rows.at(*it).dirty) {
          // The local change wins and goes up later under the server's id.
          row = self->_rows.at(*it);
          row.remoteId = id;
        } else {
          row = CycleRow{key, deleted ? cycleTombstonePayload(payload) : payload, id, false, deleted, updateTime};
        }
        self->_storeRows(account, generation, {row}, self->_options, finish);
      },
      [self, pass, raw, rowFailed, following, end](std::optional<CycleError> error) {
        if (!self || !self->_passCurrent(*pass)) return end();
        if (error) return rowFailed(cycleErrorMessage(*error));
        self->_engine.get<CycleSyncPorts>().staging->acknowledgePullRow(
            *pass->userId, syncDataType, raw, [self, pass, following, end](const QString&) {
              if (!self || !self->_passCurrent(*pass)) return end();
              following();
            });
      });
}

void CycleManager::_syncAfterPull(const Pass& pass, qint64 cursor, bool fullPull, std::function<void()> end) {
  QPointer<CycleManager> self(this);
  _write(
      [self, pass, cursor](const QString& account, qint64 generation, Finish finish) {
        if (!self->_passCurrent(*pass)) return finish(std::nullopt);
        CycleLocalOptions next = self->_options;
        next.cursor = cursor;
        self->_storeRows(account, generation, {}, next, [self, pass, account, generation, finish](auto error) {
          if (error || !self || !self->_passCurrent(*pass)) return finish(error);
          self->_migrateReminderRule(account, generation, finish);
        });
      },
      [self, pass, cursor, fullPull, end](std::optional<CycleError> error) {
        if (!self || !self->_passCurrent(*pass)) return end();
        if (error) return self->_syncFail(pass, cycleErrorMessage(*error), end);
        self->_notify();
        pass->pushCursor = cursor;
        auto push = [self, pass, end] {
          if (!self || !self->_passCurrent(*pass)) return end();
          // Every way out of the push loop waits for its receipts.
          self->_syncPushRound(pass, 0, [self, pass, end] { self ? self->_syncReceiptsSettled(pass, end) : end(); });
        };
        if (!fullPull || !pass->userId) return push();
        self->_engine.get<CycleSyncPorts>().staging->setMetaInt(
            CycleSyncStaging::pullBackfillKey(*pass->userId, syncDataType), 1, [push](const QString&) { push(); });
      });
}

void CycleManager::_migrateReminderRule(const QString& account, qint64 generation, Finish finish) {
  const CycleSettings current = settings();
  if (current.hasReminderRule() || !_options.reminders) return finish(std::nullopt);
  const auto it = _rowIndex.constFind(QStringLiteral("settings:default"));
  if (it != _rowIndex.cend() && (_rows.at(*it).deleted || _rows.at(*it).dirty)) return finish(std::nullopt);
  CycleSettings next = current;
  next.reminders = _options.reminders;
  next.reminderDays = _options.reminderDays;
  next.reminderMinutes = _options.reminderMinutes;
  next.reminderRuleId = cycleNewUuid();
  next.reminderTimezone = TimeZoneDatabase::deviceZoneId();
  Json payload = next.toJson();
  payload["reminder_rule_migration"] = true;
  _commitRows(account, generation, {Change{payload, false}}, finish);
}

void CycleManager::_syncPushRound(const Pass& pass, int round, std::function<void()> end) {
  if (!_passCurrent(*pass)) return end();
  QPointer<CycleManager> self(this);
  if (round >= maxPushRounds)
    return _syncReceiptsSettled(pass, [self, pass, end] { self ? self->_syncFinish(pass, end) : end(); });
  auto pick = [self, pass, round, end] {
    if (!self || !self->_passCurrent(*pass)) return end();
    // A row whose receipt is still to be written is not sent again meanwhile.
    const CycleRow* picked = nullptr;
    for (const CycleRow& row : self->_rows) {
      if (row.dirty && !pass->skippedUploads.contains(row.entityKey) &&
          !pass->skippedDownloads.contains(row.entityKey) && !pass->unsettled.contains(row.entityKey)) {
        picked = &row;
        break;
      }
    }
    auto again = [self, pass, round, end] { self ? self->_syncPushRound(pass, round, end) : end(); };
    // Too many waiting receipts hold the uploads until the commit under way ends.
    if (pass->unsettled.size() >= cycleUnsettledReceiptLimit) return pass->commitWaiters.push_back(again);
    // A receipt may leave its row dirty (an edit during its upload): the rows
    // are looked at again once every receipt is stored.
    if (!picked && !pass->unsettled.isEmpty()) return self->_syncReceiptsSettled(pass, again);
    if (!picked) return self->_syncReceiptsSettled(pass, [self, pass, end] { self ? self->_syncFinish(pass, end) : end(); });
    // One copy of the row, shared by the answer's handlers and its receipt.
    auto sent = std::make_shared<const CycleRow>(*picked);
    auto isCurrent = [self, pass] { return self && self->_passCurrent(*pass); };
    self->_engine.get<CycleSyncPorts>().transport->pushBatch(
        syncDataType, {sent->toWire()}, pass->pushCursor, isCurrent, [self, pass, round, sent, end](CyclePushResult reply) {
          if (!self || !self->_passCurrent(*pass)) return end();
          self->_syncPushAnswered(pass, round, sent, reply, end);
        });
  };
  // The round begins once every change queued before it is stored; this
  // pass's own receipt being written does not hold it (its rows are not picked).
  if (_writesQueued == (pass->receiptJobQueued ? 1 : 0)) return pick();
  _write([](const QString&, qint64, Finish finish) { finish(std::nullopt); }, [pick](std::optional<CycleError>) { pick(); });
}

void CycleManager::_syncPushAnswered(const Pass& pass, int round, const std::shared_ptr<const CycleRow>& sentRow,
                                     const CyclePushResult& reply, std::function<void()> end) {
  const CycleRow& sent = *sentRow;
  // A receipt that does not name the one row sent, refused by the client or
  // seen here, ends the pass the same way; the row stays dirty.
  if (reply.receiptMismatch) return _syncFail(pass, QStringLiteral("云端同步回执不完整，请重试"), end);
  if (reply.success) {
    if (reply.syncedIds.size() != 1 || reply.syncedIds.first() < 1 || (reply.lastServerTime && *reply.lastServerTime < 0))
      return _syncFail(pass, QStringLiteral("云端同步回执不完整，请重试"), end);
    if (reply.lastServerTime) pass->pushCursor = *reply.lastServerTime;
    pass->receipts << SyncReceipt{sentRow, reply.syncedIds.first(), reply.lastServerTime.value_or(_options.cursor)};
    pass->unsettled.insert(sent.entityKey);
    _syncWriteReceipts(pass);
    return _syncPushRound(pass, round + 1, end);
  }
  if (reply.needPull() && pass->retry < 2) {
    pass->rerunAfterPull = true;
    return end();
  }
  if (!reply.needPull() && cycleSkippableCode(reply.errorCode)) {
    pass->skippedUploads.insert(sent.entityKey);
    pass->partial = true;
    return _syncPushRound(pass, round + 1, end);
  }
  _syncFail(pass,
            reply.needPull()        ? QStringLiteral("另一台设备有更新，请再次同步")
            : reply.error.isEmpty() ? QStringLiteral("同步失败，记录已保存在本机")
                                    : reply.error,
            end);
}

void CycleManager::_syncWriteReceipts(const Pass& pass) {
  if (pass->receiptsWriting || pass->receipts.isEmpty()) return;
  pass->receiptsWriting = true;
  pass->receiptJobQueued = true;
  QPointer<CycleManager> self(this);
  // A receipt is its row's server id and clean mark, stored in a commit of
  // cycle.db with every receipt answered by the time the job runs: once on
  // the disk the row never goes up as a new one again. Receipts that could not
  // be stored so (a failed write, or the pass no longer current) are staged in
  // the pulled rows' form instead, and a later pass applies them like pulled rows.
  auto taken = std::make_shared<QList<SyncReceipt>>();
  auto stored = std::make_shared<bool>(false);
  _write(
      [self, pass, taken, stored](const QString& account, qint64 generation, Finish finish) {
        *taken = std::exchange(pass->receipts, {});
        if (!self->_passCurrent(*pass)) return finish(std::nullopt);
        QList<CycleRow> rows;
        for (const SyncReceipt& receipt : *taken) {
          const CycleRow& sent = *receipt.sent;
          if (sent.entityKey == QLatin1String("settings:default")) pass->settingsPushed = true;
          const auto it = self->_rowIndex.constFind(sent.entityKey);
          CycleRow row = it != self->_rowIndex.cend() ? self->_rows.at(*it) : sent;
          row.remoteId = receipt.serverId;
          // A change made during the upload stays pending.
          row.dirty = row.revision != sent.revision;
          rows << std::move(row);
        }
        self->_storeRows(account, generation, rows, self->_options, [stored, finish](std::optional<CycleError> error) {
          *stored = !error;
          finish(std::move(error));
        });
      },
      [self, pass, taken, stored](std::optional<CycleError> error) {
        pass->receiptJobQueued = false;
        auto settle = [self, pass, taken] {
          for (const SyncReceipt& receipt : *taken) pass->unsettled.remove(receipt.sent->entityKey);
          pass->receiptsWriting = false;
          if (self) self->_syncWriteReceipts(pass);  // those answered meanwhile
          else pass->receipts.clear();
          for (auto& waiter : std::exchange(pass->commitWaiters, {})) waiter();
          if (pass->receiptsWriting) return;
          for (auto& waiter : std::exchange(pass->receiptWaiters, {})) waiter();
        };
        if (!self || *stored || taken->isEmpty()) return settle();
        QList<Json> acks;
        for (const SyncReceipt& receipt : *taken) {
          Json ack = Json::object();
          ack["id"] = receipt.serverId;
          ack["update_time"] = receipt.serverTime;
          ack["data"] = json::dump(receipt.sent->data);
          ack["user_data"] = receipt.sent->entityKey;
          ack["is_delete"] = receipt.sent->deleted ? 1 : 0;
          acks << ack;
        }
        self->_engine.get<CycleSyncPorts>().staging->stagePullRows(
            *pass->userId, syncDataType, acks, [self, pass, taken, error, settle](QList<Json>, const QString& staging) {
              if (self && self->_passCurrent(*pass)) {
                for (const SyncReceipt& receipt : *taken) pass->skippedUploads.insert(receipt.sent->entityKey);
                pass->partial = true;
                logLine(QStringLiteral("周期记录同步确认待恢复：") + (error ? cycleErrorMessage(*error) : staging));
              }
              settle();
            });
      });
}

void CycleManager::_syncReceiptsSettled(const Pass& pass, std::function<void()> then) {
  if (!pass->receiptsWriting && pass->receipts.isEmpty()) return then();
  pass->receiptWaiters.push_back(std::move(then));
}

void CycleManager::_syncFinish(const Pass& pass, std::function<void()> end) {
  if (!_passCurrent(*pass)) return end();
  if (pass->partial || !pass->skippedUploads.isEmpty()) {
    _syncError = partialSyncText + (pass->firstError ? QStringLiteral("：") + *pass->firstError : QString());
    _notify();
  }
  for (const CycleRow& row : _rows)
    if (row.dirty && !pass->skippedUploads.contains(row.entityKey) && !pass->skippedDownloads.contains(row.entityKey))
      return _syncFail(pass, QStringLiteral("还有记录待同步，请再次同步"), end);
  if (pass->settingsPushed) {
    _syncAgain = true;
    return end();
  }
  _replanReminder(end);
}

void CycleManager::_storeRows(const QString& account, qint64 generation, const QList<CycleRow>& rows,
                              const CycleLocalOptions& options, Finish finish) {
  QPointer<CycleManager> self(this);
  _repository->commit(account, rows, options, [self, account, generation, rows, options, finish](const QString& error) {
    if (!self) return finish(CycleError::state(QStringLiteral("账号已切换，请重新打开")));
    if (!error.isEmpty()) return finish(CycleError::other(error));
    if (self->_stillFor(account, generation)) {
      self->_applyRows(rows);
      self->_options = options;
      if (!rows.isEmpty()) self->_notifyStored();
    }
    finish(std::nullopt);
  });
}
