// Queueing local changes into SyncQueueManager: the merge, the add-task of
// each kind, the full re-queue of unsent items and the drop of entries.

#include "sync/engine/sync_queue_manager.h"

#include "arrange/arrange_manager.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "sync/engine/cloud_calendar_rules.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"

namespace {

bool syncPositiveId(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  return ok && v >= 1;
}

std::optional<QString> syncNonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

// ---- the queue and its index

void SyncQueueManager::reserveFor(qsizetype count) {
  _queue.reserve(_queue.size() + count);
  _index.reserve(_index.size() + count);
}

void SyncQueueManager::_append(SyncQueueEntryPtr entry) {
  _index[Key{entry->entityType, entry->entityId}].append(entry.get());
  entry->queueSlotHint = _queue.size();
  _queue.append(std::move(entry));
}

void SyncQueueManager::_replaceAt(qsizetype index, SyncQueueEntryPtr entry) {
  SyncQueueEntry* old = _queue.at(index).get();
  QList<SyncQueueEntry*>& same = _index[Key{old->entityType, old->entityId}];
  same[same.indexOf(old)] = entry.get();
  entry->queueSlotHint = index;
  _queue[index] = std::move(entry);
}

bool SyncQueueManager::_removeEntry(const SyncQueueEntry* entry) {
  const qsizetype at = _indexOf(entry);
  if (at < 0) return false;
  const auto it = _index.find(Key{entry->entityType, entry->entityId});
  it->removeOne(const_cast<SyncQueueEntry*>(entry));
  if (it->isEmpty()) _index.erase(it);
  _queue.removeAt(at);
  return true;
}

void SyncQueueManager::_removeWhere(const std::function<bool(const SyncQueueEntry&)>& drop) {
  _queue.removeIf([&](const SyncQueueEntryPtr& e) { return drop(*e); });
  _rebuildIndex();
}

void SyncQueueManager::_rebuildIndex() {
  _index.clear();
  for (const SyncQueueEntryPtr& e : std::as_const(_queue)) _index[Key{e->entityType, e->entityId}].append(e.get());
}

qsizetype SyncQueueManager::_indexOf(const SyncQueueEntry* entry) const {
  if (!entry || !_isQueued(entry)) return -1;
  // A full re-queue replaces thousands of entries with nothing leaving the
  // queue: the hint saves a scan of it for each.
  if (const qsizetype hint = entry->queueSlotHint; hint >= 0 && hint < _queue.size() && _queue.at(hint).get() == entry)
    return hint;
  for (qsizetype i = 0; i < _queue.size(); ++i)
    if (_queue.at(i).get() == entry) return entry->queueSlotHint = i;
  return -1;
}

bool SyncQueueManager::_isQueued(const SyncQueueEntry* entry) const {
  const auto it = _index.constFind(Key{entry->entityType, entry->entityId});
  return it != _index.constEnd() && it->contains(const_cast<SyncQueueEntry*>(entry));
}

// ---- the merge

std::function<bool()> SyncQueueManager::staleTest(const SyncQueueEntry& entry) {
  QPointer<SyncQueueManager> self(this);
  return [self, generation = _syncGeneration, queued = &entry] {
    return !self || self->_syncGeneration != generation || !self->_isQueued(queued);
  };
}

std::optional<QString> SyncQueueManager::adoptServerAssignedId(SyncQueueEntry& entry, std::optional<qint64> serverId,
                                                              bool markChanged) {
  if (!serverId || *serverId <= 0) return std::nullopt;
  const QString text = QString::number(*serverId);
  // The queue is written again only when the entry's stored form changes: a
  // change of an item the server has already names that row.
  const Json stored = entry.toDbMap();
  entry.remoteId = text;
  if (auto* note = syncEntryAs<NoteSyncEntry>(entry); note && note->snapshot) note->snapshot->remoteId = text;
  if (auto* record = syncEntryAs<RecordSyncEntry>(entry); record && record->snapshot) record->snapshot->remoteId = text;
  if (auto* category = syncEntryAs<RecordCategorySyncEntry>(entry); category && category->snapshot)
    category->snapshot->remoteId = text;
  if (auto* todo = syncEntryAs<TodoSyncEntry>(entry); todo && todo->snapshot) todo->snapshot->remoteId = text;
  if (auto* event = syncEntryAs<EventSyncEntry>(entry); event && event->snapshot) event->snapshot->remoteId = text;
  if (auto* list = syncEntryAs<TodoListSyncEntry>(entry); list && list->snapshot) list->snapshot->remoteId = text;
  if (auto* tag = syncEntryAs<TodoTagSyncEntry>(entry); tag && tag->snapshot) tag->snapshot->remoteId = text;
  if (auto* course = syncEntryAs<CourseSyncEntry>(entry); course && course->snapshot)
    courseSync(*course->snapshot).remoteId = text;
  if (auto* category = syncEntryAs<CategorySyncEntry>(entry); category && category->snapshot)
    category->snapshot->remoteId = text;
  if (auto* plan = syncEntryAs<ArrangeSyncEntry>(entry); plan && plan->snapshot) plan->snapshot->syncId = *serverId;
  if (entry.operationType == SyncOperationType::create) entry.operationType = SyncOperationType::update;
  if (markChanged && entry.toDbMap() != stored) markEntryChanged(entry);
  return text;
}

QString SyncQueueManager::adoptStoredServerId(SyncQueueEntry& entry, const QString& storedRemoteId) {
  bool ok = false;
  const qint64 id = storedRemoteId.trimmed().toLongLong(&ok);
  if (!ok || id < 1) return {};
  logLine(QStringLiteral("[Queue] 条目采用本机已保存的云端 ID: ") + syncEntityTypeLogName(entry.entityType) + u' ' +
          entry.entityId + QStringLiteral(" remoteId=") + QString::number(id));
  return adoptServerAssignedId(entry, id).value_or(QString());
}

void SyncQueueManager::_keepKnownRemoteId(const QList<SyncQueueEntry*>& queued, SyncQueueEntry& incoming) {
  if (incoming.remoteId.value_or(QString()).isEmpty() && incoming.snapshotRemoteId().value_or(QString()).isEmpty()) {
    for (const SyncQueueEntry* e : queued) {
      // Another calendar or list is another server row.
      if (e->categoryId != incoming.categoryId) continue;
      QString known = e->remoteId.value_or(QString());
      if (known.isEmpty()) known = e->snapshotRemoteId().value_or(QString());
      if (known.isEmpty()) continue;
      bool ok = false;
      const qint64 id = known.toLongLong(&ok);
      if (ok && id >= 1) (void)adoptServerAssignedId(incoming, id);  // its snapshot names the row too
      else incoming.remoteId = known;
      return;
    }
  }
}

void SyncQueueManager::enqueueOrMerge(SyncQueueEntryPtr entry, bool wake) {
  const QList<SyncQueueEntry*> all = entriesOf(entry->entityType, entry->entityId);
  if (!all.isEmpty()) _keepKnownRemoteId(all, *entry);
  // A change a copy from the cloud replaced waits beside the item's later
  // changes until the user settles it: they never merge into it (a delete
  // still takes it with the rest).
  QList<SyncQueueEntry*> same;
  for (SyncQueueEntry* e : all)
    if (entry->operationType == SyncOperationType::remove || !CloudWriteConflicts::isReplaced(*e)) same << e;
  // The full re-queue brings no newer change: an entry stopped or backing off
  // keeps that state, so only a manual retry or a real change restarts it.
  std::optional<SyncQueueEntry::RetryState> kept;
  if (_requeueing && !same.isEmpty() && !same.first()->isProcessing) {
    const SyncQueueEntry& queued = *same.first();
    kept = SyncQueueEntry::RetryState{queued.retryCount, queued.nextRetryTime, queued.errorMessage, queued.errorCode};
  }
  SyncQueueEntry* const incoming = entry.get();
  if (same.isEmpty()) {
    _append(std::move(entry));
  } else if (SyncQueueEntry* queued = same.first(); queued->isProcessing) {
    // Being sent: updated in place; the loop sees the new revision and sends it again.
    if (entry->operationType == SyncOperationType::remove) queued->operationType = SyncOperationType::remove;
    queued->takeSnapshotFrom(*entry);
    ++queued->localRevision;
    queued->clearRetryState();
  } else if (entry->operationType == SyncOperationType::remove) {
    const Key key{entry->entityType, entry->entityId};
    _queue.removeIf([&key](const SyncQueueEntryPtr& e) { return e->entityType == key.type && e->entityId == key.id; });
    _index.remove(key);
    _append(std::move(entry));
  } else if (queued->operationType == SyncOperationType::create && entry->operationType == SyncOperationType::update) {
    queued->takeSnapshotFrom(*entry);
    ++queued->localRevision;
    queued->clearRetryState();
  } else {
    _replaceAt(_indexOf(queued), std::move(entry));
  }
  if (kept) {
    const QList<SyncQueueEntry*> merged = entriesOf(incoming->entityType, incoming->entityId);
    if (!merged.isEmpty()) merged.first()->restoreRetryState(*kept);
  }
  _queueDirty = true;
  ++_mergeCount;
  if (_bulkQueueing) return;
  if (wake) requestWake();
  _notify();
}

void SyncQueueManager::queueAsOneBurst(const std::function<void()>& queueing) {
  if (_bulkQueueing) return queueing();
  const qint64 merged = _mergeCount;
  _bulkQueueing = true;
  queueing();
  _bulkQueueing = false;
  if (_mergeCount == merged) return;
  requestWake();
  _notify();
}

bool SyncQueueManager::_skipCloudSyncForDemo() const { return _engine.get<UserManager>().isDemoSession; }

// ---- calendars

std::shared_ptr<const CalendarCategory> SyncQueueManager::_category(const QString& id) const {
  return _engine.get<CalendarAccountManager>().getCategory(id);
}

void SyncQueueManager::_ensureEventCategoryCloudProvision(const CalendarCategory* category) {
  if (!category) return;
  if (!waitsForCloudProvision(category)) {
    if (!requiresCloudCategoryIdentity(*category) || syncPositiveId(category->remoteId)) return;
  }
  for (SyncQueueEntry* e : entriesOf(SyncEntityType::category, category->id)) {
    const auto* queued = static_cast<const CategorySyncEntry*>(e);
    if (queued->snapshot && queued->snapshot->accountId == category->accountId) return;
  }
  _queueCategoryChange(*category, SyncOperationType::create);
}

// ---- the add-tasks

bool SyncQueueManager::_queueEventChange(const CalendarEvent& event, SyncOperationType operation, bool log) {
  if (_skipCloudSyncForDemo()) return false;
  if (operation != SyncOperationType::remove) _ensureEventCategoryCloudProvision(_category(event.categoryId).get());
  if (!shouldQueueEventSyncTask(_engine, event)) {
    if (log)
      logLine(QStringLiteral("[Queue] skip non-queueable event sync task ") + event.id + QStringLiteral(" categoryId=") +
              event.categoryId);
    return false;
  }
  if (log)
    logLine(QStringLiteral("addEventSyncTask: ") + event.id + u' ' + event.title + u' ' + syncOperationLogName(operation));
  enqueueOrMerge(std::make_shared<EventSyncEntry>(event.id, operation, _now(), syncNonEmpty(event.remoteId),
                                                   event.categoryId, event));
  return true;
}


bool SyncQueueManager::_queueCategoryChange(const CalendarCategory& category, SyncOperationType operation,
                                           const QStringList& deletedEventRemoteIds) {
  if (_skipCloudSyncForDemo() || !CalendarAccountManager::isOvCloudCategory(&category)) return false;
  CalendarCategory snapshot = category;
  SyncOperationType op = operation;
  if (snapshot.remoteId.isEmpty()) {
    for (SyncQueueEntry* e : entriesOf(SyncEntityType::category, category.id)) {
      const auto* queued = static_cast<const CategorySyncEntry*>(e);
      if (!queued->snapshot || queued->snapshot->accountId != category.accountId) continue;
      const QString borrowed = queued->remoteId && !queued->remoteId->isEmpty() ? *queued->remoteId
                                                                                : queued->snapshot->remoteId.toString();
      if (syncPositiveId(borrowed)) {
        snapshot.remoteId = borrowed;
        if (op == SyncOperationType::create) op = SyncOperationType::update;
      }
      break;
    }
  }
  logLine(QStringLiteral("addCategorySyncTask: ") + category.id + u' ' + category.name + u' ' + syncOperationLogName(op));
  const QString remote = snapshot.remoteId.toString();
  enqueueOrMerge(std::make_shared<CategorySyncEntry>(category.id, op, _now(), syncNonEmpty(remote), std::move(snapshot),
                                                      deletedEventRemoteIds));
  return true;
}

bool SyncQueueManager::_queueTodoChange(const TodoItem& todo, SyncOperationType operation) {
  if (_skipCloudSyncForDemo() || todo.id.startsWith(QLatin1String("tip_"))) return false;
  logLine(QStringLiteral("addTodoSyncTask: ") + todo.id + u' ' + todo.title + u' ' + syncOperationLogName(operation));
  enqueueOrMerge(std::make_shared<TodoSyncEntry>(todo.id, operation, _now(), syncNonEmpty(todo.remoteId),
                                                  todo.categoryId, todo));
  return true;
}

bool SyncQueueManager::_queueTodoListChange(const TodoListItem& list, SyncOperationType operation) {
  if (_skipCloudSyncForDemo()) return false;
  logLine(QStringLiteral("addTodoListSyncTask: ") + list.id + u' ' + list.name + u' ' + syncOperationLogName(operation));
  enqueueOrMerge(std::make_shared<TodoListSyncEntry>(list.id, operation, _now(), syncNonEmpty(list.remoteId), list));
  return true;
}

bool SyncQueueManager::_queueTodoTagChange(const TodoTag& tag, SyncOperationType operation) {
  if (_skipCloudSyncForDemo()) return false;
  logLine(QStringLiteral("addTodoTagSyncTask: ") + tag.id + u' ' + tag.name + u' ' + syncOperationLogName(operation));
  enqueueOrMerge(std::make_shared<TodoTagSyncEntry>(tag.id, operation, _now(), syncNonEmpty(tag.remoteId), tag));
  return true;
}

bool SyncQueueManager::_queueNoteChange(const NoteItem& note, SyncOperationType operation) {
  if (_skipCloudSyncForDemo()) return false;
  logLine(QStringLiteral("addNoteSyncTask: ") + QString::number(note.id) + u' ' + note.title + u' ' +
          syncOperationLogName(operation));
  enqueueOrMerge(std::make_shared<NoteSyncEntry>(QString::number(note.id), operation, _now(), note.remoteId, note));
  return true;
}

bool SyncQueueManager::_queueNoteGroupChange(const NoteGroupEntry& group) {
  if (_skipCloudSyncForDemo() || !group.isDirty()) return false;
  const SyncOperationType op = group.isDeleted           ? SyncOperationType::remove
                               : !group.remoteId.isEmpty() ? SyncOperationType::update
                                                           : SyncOperationType::create;
  enqueueOrMerge(std::make_shared<NoteGroupSyncEntry>(group.stableKey(), op, _now(), syncNonEmpty(group.remoteId), group));
  return true;
}

bool SyncQueueManager::_queueRecordChange(const RecordItem& record, SyncOperationType operation) {
  if (_skipCloudSyncForDemo()) return false;
  logLine(QStringLiteral("addRecordSyncTask: ") + QString::number(record.id) + u' ' + record.name + u' ' +
          syncOperationLogName(operation));
  enqueueOrMerge(
      std::make_shared<RecordSyncEntry>(QString::number(record.id), operation, _now(), record.remoteId, record));
  return true;
}

bool SyncQueueManager::_queueRecordCreates(const QList<RecordItem>& records) {
  if (_skipCloudSyncForDemo() || records.isEmpty()) return false;
  for (const RecordItem& r : records)
    enqueueOrMerge(std::make_shared<RecordSyncEntry>(QString::number(r.id), SyncOperationType::create, _now(),
                                                      r.remoteId, r),
                    false);
  requestWake();
  return true;
}

bool SyncQueueManager::_queueRecordCategoryChange(const RecordCategory& category, SyncOperationType operation,
                                                 const QStringList& deletedRecordRemoteIds) {
  // Tracker settings are queued once the engine's start-up has installed their hook.
  if (_skipCloudSyncForDemo() || !_recordCategoryQueueing) return false;
  logLine(QStringLiteral("addRecordCategorySyncTask: ") + category.name + u' ' + syncOperationLogName(operation));
  // A delete keeps the tracker as it was too: met by another device's change,
  // it is offered with it, and its settings come back when it is let go.
  enqueueOrMerge(std::make_shared<RecordCategorySyncEntry>(category.name, operation, _now(),
                                                            syncNonEmpty(category.remoteId), category,
                                                            deletedRecordRemoteIds));
  return true;
}

bool SyncQueueManager::_queueArrangeChange(const ArrangeItem& plan, SyncOperationType operation) {
  if (_skipCloudSyncForDemo()) return false;
  logLine(QStringLiteral("addArrangeSyncTask: ") + QString::number(plan.id) + u' ' + plan.name + u' ' +
          syncOperationLogName(operation));
  enqueueOrMerge(
      std::make_shared<ArrangeSyncEntry>(QString::number(plan.id), operation, _now(), plan.remoteId(), plan.copy()));
  return true;
}

bool SyncQueueManager::_queueCourseChange(const CourseSyncEntity& entity, SyncOperationType operation) {
  if (_skipCloudSyncForDemo()) return false;
  if (operation != SyncOperationType::remove && !_engine.get<CourseManager>().canUploadEntity(entity)) return false;
  enqueueOrMerge(std::make_shared<CourseSyncEntry>(courseEntityUuid(entity), operation, _now(),
                                                    courseSync(entity).remoteId, entity));
  return true;
}

// ---- the add-tasks: each answers once the queue file holds the change (the
// error text of a failed save), or at once when nothing was queued.

QCoro::Task<QString> SyncQueueManager::_savedAfter(bool queued) {
  if (!queued) co_return QString();
  QCoro::Task<QString> saving = persistDirtyQueue();
  co_return co_await saving;
}

QCoro::Task<QString> SyncQueueManager::addEventSyncTask(const CalendarEvent& event, SyncOperationType operation, bool log) {
  return _savedAfter(_queueEventChange(event, operation, log));
}

QCoro::Task<QString> SyncQueueManager::addCategorySyncTask(const CalendarCategory& category,
                                                          SyncOperationType operation,
                                                          const QStringList& deletedEventRemoteIds) {
  return _savedAfter(_queueCategoryChange(category, operation, deletedEventRemoteIds));
}

QCoro::Task<QString> SyncQueueManager::addTodoListSyncTask(const TodoListItem& list, SyncOperationType operation) {
  return _savedAfter(_queueTodoListChange(list, operation));
}

QCoro::Task<QString> SyncQueueManager::addNoteSyncTask(const NoteItem& note, SyncOperationType operation) {
  return _savedAfter(_queueNoteChange(note, operation));
}

QCoro::Task<QString> SyncQueueManager::addNoteGroupSyncTask(const NoteGroupEntry& group) {
  return _savedAfter(_queueNoteGroupChange(group));
}

QCoro::Task<QString> SyncQueueManager::addRecordSyncTask(const RecordItem& record, SyncOperationType operation) {
  return _savedAfter(_queueRecordChange(record, operation));
}

QCoro::Task<QString> SyncQueueManager::addRecordSyncTasks(const QList<RecordItem>& records) {
  return _savedAfter(_queueRecordCreates(records));
}

QCoro::Task<QString> SyncQueueManager::addRecordCategorySyncTask(const RecordCategory& category,
                                                                SyncOperationType operation,
                                                                const QStringList& deletedRecordRemoteIds) {
  return _savedAfter(_queueRecordCategoryChange(category, operation, deletedRecordRemoteIds));
}

QCoro::Task<QString> SyncQueueManager::addArrangeSyncTask(const ArrangeItem& plan, SyncOperationType operation) {
  return _savedAfter(_queueArrangeChange(plan, operation));
}

QCoro::Task<QString> SyncQueueManager::addCourseSyncTask(const CourseSyncEntity& entity, SyncOperationType operation) {
  return _savedAfter(_queueCourseChange(entity, operation));
}

QCoro::Task<QString> SyncQueueManager::addTodoSyncTask(const TodoItem& todo, SyncOperationType operation) {
  return _savedAfter(_queueTodoChange(todo, operation));
}

void SyncQueueManager::queueTodoChange(const TodoItem& todo, SyncOperationType operation,
                                       std::function<void(const QString&)> done) {
  if (!_queueTodoChange(todo, operation)) {
    if (done) done(QString());
    return;
  }
  persistDirtyQueueThen(std::move(done));
}

QCoro::Task<QString> SyncQueueManager::addTodoTagSyncTask(const TodoTag& tag, SyncOperationType operation) {
  return _savedAfter(_queueTodoTagChange(tag, operation));
}

// ---- the full re-queue

QCoro::Task<QMap<QString, int>> SyncQueueManager::enqueueAllUnsynced() {
  QMap<QString, int> counts;
  for (const char* key : {"category", "todoList", "todoTag", "event", "todo", "record", "note", "arrange", "course"})
    counts.insert(QString::fromLatin1(key), 0);
  if (_skipCloudSync()) co_return counts;
  QPointer<SyncQueueManager> self(this);
  const qsizetype before = _queue.size();
  // Queued as one burst: one notice and one wake at the end, the save coalesced.
  _bulkQueueing = true;
  _requeueing = true;
  net::ScopeExit endBulk([self, before] {
    if (!self) return;
    self->_bulkQueueing = false;
    self->_requeueing = false;
    if (self->_queueDirty || self->_queue.size() != before) {
      self->requestWake();
      self->_notify();
    }
  });

  auto& accounts = _engine.get<CalendarAccountManager>();
  for (const QString& accountId : {CalendarAccountManager::defaultAccountId, CalendarAccountManager::specialAccountId}) {
    for (const CalendarCategory& c : accounts.getCategoriesForAccount(accountId)) {
      if (!c.remoteId.isEmpty()) continue;
      if (c.remoteId.trimmed().isEmpty() && c.syncStatus == SyncStatus::synced) continue;
      logLine(QStringLiteral("发现未同步分类，入队: ") + c.id + u' ' + c.name);
      _queueCategoryChange(c, SyncOperationType::create);
      ++counts["category"];
    }
  }
  for (const TodoListItem& list : _engine.get<TodoAccountManager>().getUnsyncedLists()) {
    _queueTodoListChange(list, SyncOperationType::create);
    ++counts["todoList"];
  }
  if (auto* tags = _engine.find<TodoTagManager>()) {
    for (const TodoTag& tag : tags->getUnsyncedTags()) {
      _queueTodoTagChange(tag, SyncOperationType::create);
      ++counts["todoTag"];
    }
  }
  for (const EventPtr& event : _engine.get<EventManager>().getUnsyncedEvents()) {
    const auto category = _category(event->categoryId);
    if (category && CalendarAccountManager::_shouldSyncCategory(category->accountId) &&
        category->remoteId.trimmed().isEmpty() && category->syncStatus == SyncStatus::synced &&
        !waitsForCloudProvision(category.get()))
      continue;
    if (_queueEventChange(*event, SyncOperationType::create, false)) ++counts["event"];
  }
  if (auto* todos = _engine.find<TodoManager>()) {
    for (const TodoPtr& todo : todos->getUnsyncedTodos()) {
      bool covered = false;
      for (SyncQueueEntry* e : entriesOf(SyncEntityType::todo, todo->id)) {
        const auto* queued = static_cast<const TodoSyncEntry*>(e);
        const std::optional<DateTime> queuedAt =
            queued->snapshot ? std::optional<DateTime>(queued->snapshot->updatedAt) : std::nullopt;
        const std::optional<DateTime> todoAt = todo->updatedAt;
        if (queued->operationType == SyncOperationType::remove || (queuedAt && todoAt && !queuedAt->isBefore(*todoAt))) {
          covered = true;
          break;
        }
      }
      if (covered) continue;
      _queueTodoChange(*todo, todo->remoteId.isEmpty() ? SyncOperationType::create : SyncOperationType::update)
          ;
      ++counts["todo"];
    }
  }
  auto& records = _engine.get<RecordManager>();
  for (const RecordPtr& record : records.getUnsyncedRecords()) {
    const SyncOperationType op = record->isDeleted          ? SyncOperationType::remove
                                 : !record->remoteId.isEmpty() ? SyncOperationType::update
                                                               : SyncOperationType::create;
    const QString id = QString::number(record->id);
    bool same = false;
    for (SyncQueueEntry* e : entriesOf(SyncEntityType::record, id)) {
      const auto* queued = static_cast<const RecordSyncEntry*>(e);
      const QString queuedRemote = queued->remoteId ? *queued->remoteId : queued->snapshot ? queued->snapshot->remoteId : QString();
      if (queued->operationType != op || queuedRemote != record->remoteId) continue;
      if (!queued->snapshot && op == SyncOperationType::remove) same = true;
      else if (queued->snapshot && queued->snapshot->isDeleted == record->isDeleted &&
               queued->snapshot->toJson().dump() == record->toJson().dump())
        same = true;
      if (same) break;
    }
    if (same) continue;
    _queueRecordChange(*record, op);
    ++counts["record"];
  }
  for (const RecordCategory& category : records.getUnsyncedCategoryMetas()) {
    _queueRecordCategoryChange(category, SyncOperationType::update);
    ++counts["recordCategory"];
  }
  for (const NotePtr& note : _engine.get<NoteManager>().getUnsyncedNotes()) {
    _queueNoteChange(*note, SyncOperationType::create);
    ++counts["note"];
  }
  auto& groups = _engine.get<NoteGroupManager>();
  if (!groups.isLoaded()) {
    // Changes made meanwhile are the user's own.
    _requeueing = false;
    net::Await<QString> loading([&groups](std::function<void(QString)> answer) {
      groups.init([answer](const QString& error) { answer(error); });
    });
    co_await loading;
    if (!self) co_return counts;
    _requeueing = true;
  }
  for (const NoteGroupEntry& group : groups.unsynced()) _queueNoteGroupChange(group);
  for (const ArrangeItem& plan : _engine.get<ArrangeManager>().getUnsyncedArranges()) {
    _queueArrangeChange(plan, plan.syncId < 1 ? SyncOperationType::create : SyncOperationType::update);
    ++counts["arrange"];
  }
  for (const CourseSyncEntity& entity : _engine.get<CourseManager>().getUnsyncedEntities()) {
    const CourseSyncFields& sync = courseSync(entity);
    _queueCourseChange(entity, sync.isDeleted           ? SyncOperationType::remove
                              : !sync.remoteId.isEmpty() ? SyncOperationType::update
                                                         : SyncOperationType::create);
    ++counts["course"];
  }
  co_return counts;
}

// ---- dropping

int SyncQueueManager::dropEntries(const std::function<bool(const SyncQueueEntry&)>& drop) {
  const qsizetype before = _queue.size();
  _removeWhere(drop);
  const int dropped = int(before - _queue.size());
  if (dropped > 0) _queueDirty = true;
  return dropped;
}
