// The push loop of SyncQueueManager: the saves of the queue, waking, the loop
// itself, the booking of each push's outcome and the queue's hold rules.

#include "sync/engine/sync_queue_manager.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "settings/settings_manager.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/sync_entry_waits.h"
#include "sync/error_codes.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/server_sync_client.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

constexpr std::array<int, 5> kSyncBackoffSeconds{1, 5, 15, 60, 300};

QString syncCodeText(std::optional<int> code) { return code ? QString::number(*code) : QStringLiteral("null"); }

QString syncStopEventName(int code) {
  switch (code) {
    case 401: return QStringLiteral("sync_fail_auth");
    case 405: return QStringLiteral("sync_fail_method");
    case errCodeInvalidParams:
    case errCodeInvalidDataType:
    case errCodeInvalidPostData: return QStringLiteral("sync_fail_invalid");
    default: break;
  }
  return QStringLiteral("sync_fail");
}

// What a save of the queue writes, made on the GUI thread: copies of the
// entries as they stand, from which the queue's worker builds the rows, so
// encoding thousands of new payloads never holds up the GUI; the entries keep
// what was encoded for the next save. An entry whose row the file holds as it
// stands is not copied: it goes as a null row, which the worker takes from
// what it wrote.
struct SaveCopies {
  std::vector<std::shared_ptr<const SyncQueueEntry>> entries;  // null: as stored
  std::vector<std::optional<SyncQueueEntry::RowStamp>> stamps;
  std::vector<SyncQueueEntry::EncodedPayload> encoded;
  QList<qint64> storedRowIds;

  // The entries of `from` up to `to`; `whole`: also those stored as they stand.
  void add(const QList<SyncQueueEntryPtr>& queue, qsizetype from, qsizetype to, bool whole) {
    entries.reserve(std::size_t(queue.size()));
    stamps.reserve(std::size_t(queue.size()));
    storedRowIds.reserve(queue.size());
    for (qsizetype i = from; i < to; ++i) {
      const SyncQueueEntryPtr& entry = queue[i];
      storedRowIds.append(entry->storedRowId);
      if (!whole && entry->rowIsStored()) {
        entries.push_back(nullptr);
        stamps.emplace_back();
        continue;
      }
      entries.push_back(entry->copy());
      stamps.emplace_back(entry->rowStamp());
    }
  }
  QList<Json> rows() {
    QList<Json> out;
    out.reserve(qsizetype(entries.size()));
    encoded.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i]) {
        out.append(Json());
        continue;
      }
      out.append(entries[i]->toDbMap());
      encoded[i] = entries[i]->encodedPayload();
    }
    entries.clear();  // so the copies are freed on the worker as well
    return out;
  }
  // The entries keep what was encoded and, once written, what their rows hold.
  void keep(const QList<SyncQueueEntryPtr>& written, bool stored) const {
    if (stamps.size() != std::size_t(written.size())) return;
    for (qsizetype i = 0; i < written.size(); ++i) {
      const std::size_t at = std::size_t(i);
      if (at < encoded.size()) written[i]->keepPayload(encoded[at]);
      if (stored && stamps[at]) written[i]->storedStamp = stamps[at];
    }
  }
};

// Copies `queue` (as it stood when the save began) from `from` on into
// `copies`, a slice per turn, then hands it to `write`; nothing once `context` is gone.
void copyInTurns(QObject* context, const std::shared_ptr<SaveCopies>& copies, const QList<SyncQueueEntryPtr>& queue,
                 bool whole, qsizetype from, const std::function<void(const QList<SyncQueueEntryPtr>&)>& write) {
  const qsizetype to = std::min(queue.size(), from + SyncQueueManager::saveCopiesPerTurn);
  copies->add(queue, from, to, whole);
  if (to >= queue.size()) return write(queue);
  QTimer::singleShot(0, context, [context, copies, queue, whole, to, write] {
    copyInTurns(context, copies, queue, whole, to, write);
  });
}

}  // namespace

int SyncQueueManager::backoffSeconds(int retryCount) {
  return kSyncBackoffSeconds[std::size_t(std::clamp(retryCount, 0, int(kSyncBackoffSeconds.size()) - 1))];
}

DateTime SyncQueueManager::_now() const { return DateTime::now(_engine.clock()); }

// ---- saving

void SyncQueueManager::persistDirtyQueueThen(std::function<void(const QString&)> done) {
  if (!_persistWaiting) _persistWaiting = std::make_shared<PersistStep>();
  if (done) _persistWaiting->waiters.push_back(std::move(done));
  if (_queueRead != QueueRead::read) return _readQueue();
  if (!_persistRunning) _runPersistStep();
}

QCoro::Task<QString> SyncQueueManager::persistDirtyQueue() {
  net::Await<QString> saved([this](std::function<void(QString)> answer) {
    persistDirtyQueueThen([answer](const QString& error) { answer(error); });
  });
  co_return co_await saved;
}

// One step: writes the whole queue while it is dirty, so a burst of changes
// costs one write more at most; when the only changes are entries sent and
// entries changed in place, it deletes and writes just their rows instead. The
// step waiting behind starts when this one has ended, however it ended.
void SyncQueueManager::_runPersistStep() {
  _persistRunning = std::exchange(_persistWaiting, nullptr);
  if (!_persistRunning) return;
  const auto finish = [this](const QString& error) {
    const std::shared_ptr<PersistStep> step = std::exchange(_persistRunning, nullptr);
    for (const auto& waiter : step->waiters) waiter(error);
    if (_persistWaiting && !_persistRunning) _runPersistStep();
  };
  auto repeat = std::make_shared<std::function<void()>>();
  *repeat = [this, finish, weak = std::weak_ptr<std::function<void()>>(repeat)] {
    if (!_queueNeedsSave()) return finish({});
    QPointer<SyncQueueManager> self(this);
    auto again = weak.lock();
    const auto saved = [self, finish, again](const QString& error) {
      if (!self) return;
      if (error.isEmpty()) {
        if (self->_queuePersistError) {
          self->_queuePersistError.reset();
          self->_notify();
        }
        return (*again)();
      }
      // The whole queue goes at the next save, whatever this one was.
      self->_queueDirty = true;
      self->_copyWholeQueue = true;
      self->_queuePersistError = QStringLiteral("本地同步任务保存失败，请重试：") + error;
      self->_notify();
      finish(*self->_queuePersistError);
    };
    auto copies = std::make_shared<SaveCopies>();
    if (!_queueDirty) {
      const QList<qint64> removed = std::exchange(_removedRowIds, {});
      // (One that left the queue since lost its row with the removed ones.)
      QList<SyncQueueEntryPtr> changed = std::exchange(_changedEntries, {});
      changed.removeIf([this](const SyncQueueEntryPtr& e) { return !_isQueued(e.get()); });
      if (changed.isEmpty()) return _engine.get<SyncQueueDatabase>().deleteRows(removed, saved);
      copies->add(changed, 0, changed.size(), true);
      _engine.get<SyncQueueDatabase>().rewriteRows(
          [copies] { return copies->rows(); }, std::exchange(copies->storedRowIds, {}), removed,
          [self, saved, copies, changed](bool known, const QString& error) {
            if (!self) return;
            copies->keep(changed, error.isEmpty() && known);
            // The file is not known to hold their rows: the whole queue goes.
            if (error.isEmpty() && !known) {
              self->_queueDirty = true;
              self->_copyWholeQueue = true;
            }
            saved(error);
          });
      return;
    }
    _queueDirty = false;
    _removedRowIds.clear();   // the whole queue's write leaves their rows out
    _changedEntries.clear();  // and writes these
    // From the first copy on, a change to the queue makes it dirty again (the
    // copies made before it do not hold it), so the next step writes it.
    _fullSaveRunning = true;
    const bool whole = std::exchange(_copyWholeQueue, false);
    const auto write = [self, saved, copies](const QList<SyncQueueEntryPtr>& written) {
      if (!self) return;
      self->_engine.get<SyncQueueDatabase>().replaceAllNumbered(
          [copies] { return copies->rows(); }, std::exchange(copies->storedRowIds, {}),
          [self, saved, copies, written](const QList<qint64>& rowIds, bool known, const QString& error) {
            if (!self) return;
            self->_fullSaveRunning = false;
            const bool stored = error.isEmpty() && known && rowIds.size() == written.size();
            copies->keep(written, stored);
            if (error.isEmpty() && !known) {
              // The file no longer holds what the queue thought: every row goes, at once.
              self->_queueDirty = true;
              self->_copyWholeQueue = true;
              return saved({});
            }
            if (stored)
              for (qsizetype i = 0; i < written.size(); ++i) written[i]->storedRowId = rowIds[i];
            saved(error);
          });
    };
    copyInTurns(this, copies, _queue, whole, 0, write);
  };
  // The closure holds itself only through the pending write's answer.
  const auto first = repeat;
  (*first)();
}

void SyncQueueManager::markEntryChanged(const SyncQueueEntry& entry) {
  const qsizetype at = _indexOf(&entry);
  // A whole-queue write on its way renumbers every row (as below).
  if (at < 0 || entry.storedRowId <= 0 || _fullSaveRunning) {
    _queueDirty = true;
    return;
  }
  if (!_changedEntries.contains(_queue.at(at))) _changedEntries.append(_queue.at(at));
}

void SyncQueueManager::removeSentEntry(const SyncQueueEntry* entry) {
  const qint64 row = entry->storedRowId;
  if (!_removeEntry(entry)) return;
  // A whole-queue write on its way renumbers every row: the entry's number may
  // be gone, so the queue is written whole once more after it.
  if (row > 0 && !_fullSaveRunning)
    _removedRowIds.append(row);
  else
    _queueDirty = true;
}

// ---- waking

void SyncQueueManager::requestWake() {
  QPointer<SyncQueueManager> self(this);
  persistDirtyQueueThen([self](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      logLine(QStringLiteral("同步队列保存/处理失败: ") + error + u'\n');
      return;
    }
    self->wake();
    if (self->_initialized && !self->_loopRunning) self->_processQueueLoop().then([] {});
  });
}

void SyncQueueManager::wake() {
  if (auto waiter = std::exchange(_loopWaiter, nullptr)) waiter(true);
}

QCoro::Task<> SyncQueueManager::_waitOrWake(qint64 micros) {
  if (micros < 1) co_return;
  const qint64 ms = std::min<qint64>((micros + 999) / 1000, std::numeric_limits<int>::max());
  _loopSleepUntil = _now().addMicros(micros);
  net::Await<bool> woken([this, ms](std::function<void(bool)> answer) {
    _loopWaiter = std::move(answer);
    _loopTimer.start(int(ms));
  });
  co_await woken;
  _loopSleepUntil.reset();
  _loopTimer.stop();
}

qint64 SyncQueueManager::_clampDurationMs(qint64 ms) const {
  return std::clamp<qint64>(ms, _timings.minAutoWakeMs, _timings.maxAutoWakeMs);
}

void SyncQueueManager::_scheduleAutoWake() {
  _autoWakeTimer.stop();
  _autoWakeAt.reset();
  const DateTime now = _now();
  const QueueScan scan = _queueScan();
  std::optional<DateTime> earliest;
  for (const SyncQueueEntryPtr& e : std::as_const(_queue)) {
    if (e->isProcessing || !canAutomaticallyRetry(*e) || !e->nextRetryTime || _isEntryPausedIn(*e, scan)) continue;
    if (!e->nextRetryTime->isAfter(now)) continue;
    if (!earliest || e->nextRetryTime->isBefore(*earliest)) earliest = e->nextRetryTime;
  }
  if (!earliest) return;
  const qint64 delayMs = now.durationTo(*earliest).count() / 1000;
  const qint64 ms = delayMs <= 0 ? _timings.minAutoWakeMs : _clampDurationMs(delayMs);
  _autoWakeAt = now.addMillis(ms);
  _autoWakeTimer.start(int(ms));
}

std::optional<DateTime> SyncQueueManager::wakeTarget() const {
  if (_loopSleepUntil) return _loopSleepUntil;
  if (_autoWakeTimer.isActive()) return _autoWakeAt;
  return std::nullopt;
}

// ---- the rules

bool SyncQueueManager::canAutomaticallyRetry(const SyncQueueEntry& entry) {
  return !entry.errorCode || !isNonRetriableErrorCode(*entry.errorCode);
}

SyncQueueManager::QueueScan SyncQueueManager::_queueScan() const {
  const auto& settings = _engine.get<SettingsManager>();
  QueueScan scan{.waits = SyncEntryWaits(_engine)};
  for (const CloudSyncModule m : allCloudSyncModules)
    scan.heldModules[std::size_t(m)] = !settings.enableCloudSync() || !settings.cloudSyncModuleSelected(m);
  return scan;
}

bool SyncQueueManager::_needsCloudSessionIn(const SyncQueueEntry& entry, SyncEntryWaits& scan) const {
  if (entry.entityType != SyncEntityType::event) return true;
  // A write-back to an external calendar needs that account, not ours.
  const SyncEntryWaits::EventCalendar& calendar = scan.eventCalendar(entry);
  return !calendar.known || !calendar.writesBackExternally;
}

bool SyncQueueManager::_isEntryPausedIn(const SyncQueueEntry& entry, const QueueScan& scan) const {
  if (!scan.heldModules[std::size_t(syncEntityModule(entry.entityType))]) return false;
  // A write-back to an external calendar follows that account, not the cloud switches.
  const SyncEntryWaits::EventCalendar& calendar = scan.waits.eventCalendar(entry);
  return !(calendar.known && calendar.writesBackExternally);
}

bool SyncQueueManager::isEntryPaused(const SyncQueueEntry& entry) const {
  return _isEntryPausedIn(entry, _queueScan());
}

bool SyncQueueManager::_isEntryBlockedIn(const SyncQueueEntry& entry, bool signedIn, const QueueScan& scan) const {
  if (!_hasProcessor(entry.entityType) || _isEntryPausedIn(entry, scan)) return true;
  // Changes made while signed out wait for a sign-in; they have not failed.
  // (Asked before the waits below, which read each entry's item: signed out,
  // a scan of 100,000 queued changes stops here for each.)
  if (!signedIn && (entry.errorCode == 401 || _needsCloudSessionIn(entry, scan.waits))) return true;
  return scan.waits.isWaitingForCloudIdentity(entry) || isEventWriteHeld(_engine, entry, scan.waits);
}

bool SyncQueueManager::isEntryBlocked(const SyncQueueEntry& entry, bool signedIn) const {
  return _isEntryBlockedIn(entry, signedIn, _queueScan());
}

bool SyncQueueManager::_isRunnableNow(const SyncQueueEntry& e, bool signedIn, const DateTime& now,
                                      const QueueScan& scan) const {
  return !e.isProcessing && canAutomaticallyRetry(e) && !_isEntryBlockedIn(e, signedIn, scan) &&
         (!e.nextRetryTime || !e.nextRetryTime->isAfter(now));
}

// One pass's choice, without awaiting: the entries not in flight that may go
// on their own, less the held ones; of those due, the first by kind and then
// by queue time; else a sleep until the earliest retry time.
SyncQueueManager::PassPlan SyncQueueManager::planPass(const DateTime& now, bool signedIn) const {
  PassPlan plan;
  if (_queue.isEmpty()) return plan;
  const QueueScan scan = _queueScan();
  bool anyOpen = false;
  std::optional<DateTime> earliest;
  const SyncQueueEntry* first = nullptr;
  const auto before = [](const SyncQueueEntry& a, const SyncQueueEntry& b) {
    const int pa = syncEntityPriority(a.entityType), pb = syncEntityPriority(b.entityType);
    return pa != pb ? pa < pb : a.createdAt.isBefore(b.createdAt);
  };
  for (const SyncQueueEntryPtr& e : _queue) {
    if (e->isProcessing || !canAutomaticallyRetry(*e)) continue;
    ++plan.candidates;
    if (_isEntryBlockedIn(*e, signedIn, scan)) continue;
    anyOpen = true;
    if (!e->nextRetryTime || !e->nextRetryTime->isAfter(now)) {
      if (!first || before(*e, *first)) {
        first = e.get();
        plan.entry = e;
      }
    } else if (!earliest || e->nextRetryTime->isBefore(*earliest)) {
      earliest = e->nextRetryTime;
    }
  }
  if (plan.candidates == 0) {
    plan.next = PassPlan::Next::stopNoneRunnable;
  } else if (!anyOpen) {
    plan.next = PassPlan::Next::stopAllHeld;
  } else if (plan.entry) {
    plan.next = PassPlan::Next::push;
    const BatchProcessor& batch = _batchProcessors[std::size_t(plan.entry->entityType)];
    if (batch.push && batch.joins && batch.joins(*plan.entry)) {
      for (const SyncQueueEntryPtr& e : _queue)
        if (e->entityType == plan.entry->entityType && batch.joins(*e) && _isRunnableNow(*e, signedIn, now, scan))
          plan.batch.append(e);
      std::stable_sort(plan.batch.begin(), plan.batch.end(),
                       [&](const SyncQueueEntryPtr& a, const SyncQueueEntryPtr& b) { return before(*a, *b); });
      if (plan.batch.size() > batch.limit) plan.batch.resize(batch.limit);
    }
  } else {
    plan.next = PassPlan::Next::sleep;
    const qint64 wait = earliest ? now.durationTo(*earliest).count() : 0;
    plan.sleepMicros = !earliest ? _timings.idleWaitMs * 1000LL : wait > 0 ? wait : _timings.minAutoWakeMs * 1000LL;
  }
  return plan;
}

// ---- the loop

QCoro::Task<SyncOutcome> SyncQueueManager::runProcessor(SyncQueueEntry& entry) {
  const Processor& processor = _processors[std::size_t(entry.entityType)];
  if (!processor) co_return SyncOutcome::failure(QStringLiteral("同步任务暂不支持: ") + syncEntityTypeName(entry.entityType));
  QCoro::Task<SyncOutcome> pushing = processor(entry);
  co_return co_await pushing;
}

QCoro::Task<> SyncQueueManager::_processQueueLoop() {
  if (_loopRunning) co_return;
  _loopRunning = true;
  logLine(QStringLiteral("[Queue] loop start"));
  QPointer<SyncQueueManager> self(this);
  auto& user = _engine.get<UserManager>();
  auto& settings = _engine.get<SettingsManager>();
  QString saveError;
  // The loop stopped on a pass that found nothing runnable, in this turn.
  bool noneRunnable = false;
  for (;;) {
    if (_queueNeedsSave()) {
      QCoro::Task<QString> saving = persistDirtyQueue();
      saveError = co_await saving;
      if (!self) co_return;
      if (!saveError.isEmpty()) break;
    }
    const PassPlan plan = planPass(_now(), user.isCloudSyncEnabled());
    if (plan.next == PassPlan::Next::stopEmpty) {
      logLine(QStringLiteral("[Queue] empty -> stop"));
      noneRunnable = true;
      break;
    }
    if (plan.next == PassPlan::Next::stopNoneRunnable) {
      logLine(QStringLiteral("[Queue] no runnable entries -> stop"));
      noneRunnable = true;
      break;
    }
    if (plan.next == PassPlan::Next::stopAllHeld) {
      logLine(QStringLiteral("[Queue] all %1 runnable entries are held back -> stop").arg(plan.candidates));
      noneRunnable = true;
      break;
    }
    if (plan.next == PassPlan::Next::sleep) {
      QCoro::Task<> sleeping = _waitOrWake(plan.sleepMicros);
      co_await sleeping;
      if (!self || _closing) co_return;
      continue;
    }
    const SyncQueueEntryPtr entry = plan.entry;
    if (!plan.batch.isEmpty()) {
      // Entries that travel together: the batch books each of them itself.
      try {
        QCoro::Task<> batching = _batchProcessors[std::size_t(entry->entityType)].push(plan.batch);
        co_await batching;
      } catch (const std::exception& e) {
        if (!self) co_return;
        logLine(QStringLiteral("[Queue] record create batch exception: ") + QString::fromUtf8(e.what()));
        for (const SyncQueueEntryPtr& b : plan.batch) b->isProcessing = false;
        break;
      }
      if (!self) co_return;
      // The batch booked its entries: a push's cursor goes into the file only
      // when every entry it sent has left the queue with its server id.
      if (std::none_of(plan.batch.cbegin(), plan.batch.cend(), [this](const SyncQueueEntryPtr& b) { return _isQueued(b.get()); }))
        _engine.get<SyncQueueDatabase>().letHeldMetaGo();
      else
        _engine.get<SyncQueueDatabase>().dropHeldMeta();
      continue;
    }
    const int revision = entry->localRevision;
    const qint64 generation = _syncGeneration;
    const qint64 settingsRevision = settings.cloudSyncRevision();
    entry->isProcessing = true;
    _notify();
    SyncOutcome outcome;
    try {
      QCoro::Task<SyncOutcome> pushing = runProcessor(*entry);
      outcome = co_await pushing;
    } catch (const std::exception& e) {
      const QString what = QString::fromUtf8(e.what());
      outcome = SyncOutcome::failure(what);
      logLine(QStringLiteral("[Queue] process entry exception ") + syncEntityTypeLogName(entry->entityType) + u' ' +
              entry->entityId + QStringLiteral(": ") + what);
    }
    if (!self) co_return;
    entry->isProcessing = false;
    // The push's cursor reaches the file with the entry's removal, only after
    // a success: the item then holds its server id. Any other end leaves the
    // old cursor, so the server's -21 brings the row back before a second create.
    if (outcome.ok) _engine.get<SyncQueueDatabase>().letHeldMetaGo();
    else _engine.get<SyncQueueDatabase>().dropHeldMeta();
    // A stale answer (a sign-out, another account, changed settings while it
    // was out, or an entry cancelled meanwhile) books nothing: the entry, if
    // still queued, goes again in a later pass.
    if (_syncGeneration != generation || settings.cloudSyncRevision() != settingsRevision ||
        !_isQueued(entry.get()) || (!outcome.ok && outcome.code == errCodeStaleRequest)) {
      _notify();
      continue;
    }
    if (entry->localRevision != revision) {
      entry->clearRetryState();
      _queueDirty = true;
      _notify();
      continue;
    }
    if (outcome.ok) {
      removeSentEntry(entry.get());
      _notify();
      continue;
    }
    _bookOutcome(entry, outcome, _now());
    if (outcome.needPull || outcome.code == errCodeNeedPull) {
      logLine(QStringLiteral("[Queue] errCodeNeedPull -> 服务端优先：pull 最新状态，再决定保留/重建本地队列"));
      QCoro::Task<> conflict = handleNeedPullConflict(entry);
      co_await conflict;
      if (!self) co_return;
    }
  }
  if (saveError.isEmpty() && _queueNeedsSave()) {
    QCoro::Task<QString> saving = persistDirtyQueue();
    saveError = co_await saving;
    if (!self) co_return;
  }
  _loopRunning = false;
  if (!saveError.isEmpty()) {
    logLine(QStringLiteral("同步队列保存/处理失败: ") + saveError + u'\n');
    _notify();
    co_return;
  }
  const DateTime now = _now();
  const bool signedIn = user.isCloudSyncEnabled();
  // (A pass that found nothing runnable in this turn needs no second scan.)
  const QueueScan scan = _queueScan();
  if (!_queuePersistError && !noneRunnable && std::any_of(_queue.cbegin(), _queue.cend(), [&](const SyncQueueEntryPtr& e) {
        return _isRunnableNow(*e, signedIn, now, scan);
      }))
    requestWake();
  _scheduleAutoWake();
  _notify();
  logLine(QStringLiteral("[Queue] loop exit"));
}

// A code comes only from the outcome itself, never from digits in its text:
// a text holding a date or "401" backs off like any other.
void SyncQueueManager::_bookOutcome(const SyncQueueEntryPtr& entry, const SyncOutcome& outcome, const DateTime& now) {
  const std::optional<int> code = outcome.conflict                   ? std::optional<int>(errCodeWriteConflict)
                                   : outcome.refused                   ? std::optional<int>(errCodeWriteRefused)
                                   : outcome.needPull && !outcome.code ? std::optional<int>(errCodeNeedPull)
                                                                       : outcome.code;
  // A conflict or a refusal keeps the server's own answer as its reason: the user reads it to choose.
  const QString message =
      humanizeSyncError(entry->entityType, outcome.text, outcome.conflict || outcome.refused ? std::nullopt : code);
  entry->errorCode = code;
  entry->errorMessage = message;
  if (code && isNonRetriableErrorCode(*code)) {
    entry->retryCount = 5;
    entry->nextRetryTime.reset();
    _reportStop(*entry, *code);
    logLine(QStringLiteral("[Queue] non-retry stop ") + syncEntityTypeLogName(entry->entityType) + u' ' + entry->entityId +
            QStringLiteral(" code=") + QString::number(*code) + u' ' + message);
  } else {
    // A server that named its wait is not asked again before it.
    const qint64 asked = outcome.retryAfter ? (outcome.retryAfter->count() + 999) / 1000 : 0;
    const int delay = int(std::max<qint64>(backoffSeconds(entry->retryCount), asked));
    entry->retryCount += 1;
    entry->nextRetryTime = now.addSeconds(delay);
    logLine(QStringLiteral("[Queue] retry schedule ") + syncEntityTypeLogName(entry->entityType) + u' ' +
            entry->entityId + QStringLiteral(" in ") + QString::number(delay) + QStringLiteral("s (code=") +
            syncCodeText(code) + QStringLiteral(") ") + message);
  }
  _queueDirty = true;
  _notify();
}

void SyncQueueManager::_reportStop(const SyncQueueEntry& entry, int code) {
  const auto& usage = _engine.get<EventStorePorts>().usage;
  if (!usage) return;
  Json parameters = Json::object();
  parameters["type"] = json::toStd(syncEntityTypeName(entry.entityType));
  usage->reportEvent(syncStopEventName(code), parameters);
}

QString humanizeSyncError(SyncEntityType type, const std::optional<QString>& raw, std::optional<int> code) {
  // The table's 405 text is Outlook's, whose write-back answers with a text of its own.
  if (code == 405) return QStringLiteral("云端拒绝修改该") + syncEntityNoun(type) + QStringLiteral("，请尝试重新同步后再编辑");
  if (code) return humanReadableError(*code);
  if (raw && !raw->isEmpty()) return *raw;
  return QStringLiteral("未知错误");
}

SyncOutcome syncPushOutcome(const ServerPushResult& result) {
  if (result.success) return SyncOutcome::success();
  SyncOutcome failed = SyncOutcome::failure(result.errmsg.value_or(QStringLiteral("同步失败")), result.errcode, result.needPull);
  failed.retryAfter = result.retryAfter;
  return failed;
}

qint64 syncRemoteNumber(const std::optional<QString>& remote) {
  bool ok = false;
  const qint64 value = remote ? remote->toLongLong(&ok) : 0;
  return ok ? value : 0;
}

// The service keeps the newer state: a pull first, then the entry again.
QCoro::Task<> SyncQueueManager::handleNeedPullConflict(SyncQueueEntryPtr entry) {
  QPointer<SyncQueueManager> self(this);
  const qint64 generation = _syncGeneration;
  // Without a pull installed it ends as a pull that failed.
  SyncPullOutcome pulled{.retry = false};
  if (pullBeforeRetry) {
    QCoro::Task<SyncPullOutcome> pulling = pullBeforeRetry();
    pulled = co_await pulling;
  }
  if (!self || !_isQueued(entry.get())) co_return;
  // The pull met a copy from another device that goes over this change: the
  // change waits for the user's choice, marked so; it is not sent again.
  if (CloudWriteConflicts::isReplaced(*entry)) co_return;
  const DateTime now = _now();
  if (!pulled.succeeded && !pulled.advancedTypes.contains(serverDataTypeOf(entry->entityType))) {
    entry->nextRetryTime = now.addSeconds(backoffSeconds(std::clamp(entry->retryCount, 0, 4)));
    entry->errorCode.reset();
    entry->errorMessage = pulled.error && !pulled.error->isEmpty() ? *pulled.error
                                                                   : QStringLiteral("拉取服务端最新数据失败，稍后重试");
    _queueDirty = true;
    _notify();
    co_return;
  }
  const bool catalogue = entry->entityType == SyncEntityType::todoList || entry->entityType == SyncEntityType::todoTag ||
                         entry->entityType == SyncEntityType::noteGroup;
  if ((entry->operationType != SyncOperationType::remove || catalogue) && _syncGeneration != generation) co_return;
  // The pull brought the service's state: the entry goes again after the
  // back-off the loop booked, counted from now (a second after a first
  // refusal, longer for each refusal in a row): a service that keeps asking
  // for a pull is not asked every second for ever.
  entry->errorCode.reset();
  entry->errorMessage.reset();
  entry->nextRetryTime = now.addSeconds(backoffSeconds(entry->retryCount - 1));
  _queueDirty = true;
  _notify();
}

// ---- resetting failed entries

QCoro::Task<int> SyncQueueManager::resetRetriableFailedEntries(bool persist, bool wake, const QString& logLabel) {
  const bool signedIn = _engine.get<UserManager>().isCloudSyncEnabled();
  const QueueScan scan = _queueScan();
  int count = 0;
  for (const SyncQueueEntryPtr& e : std::as_const(_queue)) {
    if (e->isProcessing || _isEntryBlockedIn(*e, signedIn, scan)) continue;
    // Sent again, it would go over the other version without the user's word.
    if (CloudWriteConflicts::isReplaced(*e) || e->errorCode == errCodeWriteConflict) continue;
    if (e->retryCount > 0 || (e->errorMessage && !e->errorMessage->isEmpty()) || e->errorCode) {
      e->clearRetryState();
      ++count;
    }
  }
  if (count == 0) {
    logLine(logLabel + QStringLiteral(" 没有可重置"));
    co_return 0;
  }
  _queueDirty = true;
  logLine(logLabel + QStringLiteral(" 重置失败任务: ") + QString::number(count) + QStringLiteral(" 条"));
  QPointer<SyncQueueManager> self(this);
  if (persist) {
    QCoro::Task<QString> saving = persistDirtyQueue();
    co_await saving;
    if (!self) co_return count;
  }
  if (wake) requestWake();
  else _notify();
  co_return count;
}
