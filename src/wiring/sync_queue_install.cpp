#include "wiring/sync_queue_install.h"

#include "accounts/calendar_account_ports.h"
#include "arrange/arrange_item.h"
#include "arrange/arrange_store_ports.h"
#include "calendar/event/event_store_ports.h"
#include "course/course_manager.h"
#include "course/course_store_ports.h"
#include "engine/engine.h"
#include "engine/sliced_intake.h"
#include "platform/store_changes.h"
#include "note/note_group_entry.h"
#include "note/note_manager.h"
#include "note/note_store_ports.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "sync/engine/sync_queue_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>

namespace {

// Marks an engine whose sync queue follows its stores already.
struct SyncQueueFollowing final {
  explicit SyncQueueFollowing(Engine&) {}
  bool connected = false;
};

template <class T>
SyncOperationType syncOperationOf(const StoreVersion<T>& version) {
  switch (version.step) {
    case StoreVersion<T>::Step::added: return SyncOperationType::create;
    case StoreVersion<T>::Step::removed: return SyncOperationType::remove;
    case StoreVersion<T>::Step::updated: break;
  }
  return SyncOperationType::update;
}

// The item as the cloud is to hear of it: as it is now, or as it was when removed.
template <class T>
const T& syncedItemOf(const StoreVersion<T>& version) {
  return version.after ? *version.after : *version.before;
}

void logSyncQueueFailure(const char* what, const QString& error) {
  if (!error.isEmpty()) logLine(QString::fromUtf8(what) + QStringLiteral(" failed: ") + error);
}

// The events of `versions` from `from` to `to` into the queue.
void queueEventVersions(EventSyncQueue& queue, const StoreVersions<CalendarEvent>& versions, qsizetype from, qsizetype to,
                        bool log) {
  for (qsizetype i = from; i < to; ++i) {
    const StoreVersion<CalendarEvent>& v = versions[i];
    const CalendarEvent& event = syncedItemOf(v);
    if (!queue.shouldQueueEventSyncTask(event)) continue;
    const auto op = syncOperationOf(v);
    queue.addEventSyncTask(event,
                           op == SyncOperationType::create   ? EventSyncQueue::Operation::create
                           : op == SyncOperationType::remove ? EventSyncQueue::Operation::remove
                                                             : EventSyncQueue::Operation::update,
                           log);
  }
}

// A change of very many items (an import of 100,000) is taken by the queue a
// slice per turn of the loop, so that no turn holds the window for long. Any
// later change first waits for the rest of it to be taken, in the same turn:
// the queue hears of every change in the order the stores made them.
struct SyncQueueIntake final {
  static constexpr qsizetype itemsPerTurn = 4000;
  explicit SyncQueueIntake(Engine& engine)
      : slices(itemsPerTurn, [&engine](const std::function<void()>& slice) {
          // Each slice as one burst of the queue.
          if (auto* sync = engine.find<SyncQueueManager>()) sync->queueAsOneBurst(slice);
          else slice();
        }) {}
  // `size` items after what is pending, the queue given room for them first.
  void add(Engine& engine, qsizetype size, SlicedIntake::Take take) {
    if (auto* sync = engine.find<SyncQueueManager>()) sync->reserveFor(size);
    slices.add(size, std::move(take));
  }
  SlicedIntake slices;
};

void queueEvents(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<EventStorePorts>().syncQueue;
  if (!queue) return;
  auto versions = std::make_shared<const StoreVersions<CalendarEvent>>(change.versionsOf<CalendarEvent>());
  if (versions->size() > SyncQueueIntake::itemsPerTurn)
    return engine.get<SyncQueueIntake>().add(engine, versions->size(), [&engine, versions](qsizetype from, qsizetype to) {
      if (const auto& queue = engine.get<EventStorePorts>().syncQueue) queueEventVersions(*queue, *versions, from, to, false);
    });
  // A batch (an import, a list delete) is not logged item by item.
  queueEventVersions(*queue, *versions, 0, versions->size(), versions->size() == 1);
}

// The to-dos of `versions` from `from` to `to` into the queue.
void queueTodoVersions(TodoSyncQueue& queue, const TodoVersions& versions, qsizetype from, qsizetype to) {
  for (qsizetype i = from; i < to; ++i) {
    const TodoItem& todo = syncedItemOf(versions[i]);
    // The welcome tips stay on this device.
    if (TodoManager::isWelcomeTip(todo)) continue;
    queue.addTodoSyncTask(todo, syncOperationOf(versions[i]),
                          [](const QString& e) { logSyncQueueFailure("addTodoSyncTask", e); });
  }
}

void queueTodos(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<TodoStorePorts>().syncQueue;
  if (!queue) return;
  auto versions = std::make_shared<const TodoVersions>(change.versionsOf<TodoItem>());
  if (versions->size() > SyncQueueIntake::itemsPerTurn)
    return engine.get<SyncQueueIntake>().add(engine, versions->size(), [&engine, versions](qsizetype from, qsizetype to) {
      if (const auto& queue = engine.get<TodoStorePorts>().syncQueue) queueTodoVersions(*queue, *versions, from, to);
    });
  queueTodoVersions(*queue, *versions, 0, versions->size());
}

// Only the default account's own lists travel; the inbox never leaves.
void queueTodoLists(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<TodoStorePorts>().syncQueue;
  if (!queue) return;
  for (const StoreVersion<TodoListItem>& v : change.versionsOf<TodoListItem>()) {
    if (v.step == StoreVersion<TodoListItem>::Step::removed) {
      const TodoListItem& list = *v.before;
      if (list.accountId == QLatin1String(TodoAccountManager::defaultAccountId) && !TodoAccountManager::_isInbox(list))
        queue->addTodoListSyncTask(list.copyWith({.isSystem = false}), SyncOperationType::remove);
    } else if (TodoAccountManager::_shouldSyncList(*v.after)) {
      queue->addTodoListSyncTask(*v.after, syncOperationOf(v));
    }
  }
}

void queueTodoTags(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<TodoStorePorts>().syncQueue;
  if (!queue) return;
  for (const StoreVersion<TodoTag>& v : change.versionsOf<TodoTag>())
    queue->addTodoTagSyncTask(syncedItemOf(v), syncOperationOf(v),
                              [](const QString& e) { logSyncQueueFailure("addTodoTagSyncTask", e); });
}

// A new note goes up once it has text; an edit goes up `syncDebounceMs` after
// the note's last edit; a removed note takes its queued work with it.
void queueNotes(Engine& engine, const StoreChange& change) {
  const auto failed = [](const QString& e) { logSyncQueueFailure("addNoteSyncTask", e); };
  for (const NoteVersion& v : change.versionsOf<NoteItem>()) {
    const auto& queue = engine.get<NoteStorePorts>().syncQueue;
    if (change.pulled) {
      // The server removed a note whose group change was still unsent.
      if (queue && v.step == NoteStep::removed && v.before->groupDirty && v.before->syncStatus == 1)
        queue->cancelPendingNoteTask(QString::number(v.before->id), true);
      continue;
    }
    switch (v.step) {
      case NoteStep::added:
        if (queue && change.sync && !v.after->getPlainText().isEmpty())
          queue->addNoteSyncTask(*v.after, SyncOperationType::create, failed);
        break;
      case NoteStep::updated: {
        // Every edit starts its own timer; only the one after the last edit acts.
        // A precise timer: a coarse one may fire early and then never finds the time passed.
        const qint64 id = v.after->id;
        QPointer<NoteManager> notes(&engine.get<NoteManager>());
        QTimer::singleShot(NoteManager::syncDebounceMs, Qt::PreciseTimer, notes, [&engine, notes, id, failed] {
          const std::optional<NoteItem> due = notes ? notes->takeDueCloudSave(id) : std::nullopt;
          if (!due) return;
          if (const auto& queue = engine.get<NoteStorePorts>().syncQueue)
            queue->addNoteSyncTask(*due, SyncOperationType::update, failed);
          logLine(QStringLiteral("📤 防抖同步笔记: ") + due->title + QStringLiteral(" (id=") + QString::number(id) + u')');
        });
        break;
      }
      case NoteStep::removed:
        if (!queue) break;
        queue->cancelPendingNoteTask(QString::number(v.before->id), false);
        if (change.sync && v.before->remoteId && !v.before->remoteId->isEmpty())
          queue->addNoteSyncTask(*v.before, SyncOperationType::remove, failed);
        break;
    }
  }
}

// A group goes up while it has fields the server has not confirmed; a pulled
// group keeps the user's unsent fields, which still go up.
void queueNoteGroups(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<NoteStorePorts>().syncQueue;
  if (!queue) return;
  for (const StoreVersion<NoteGroupEntry>& v : change.versionsOf<NoteGroupEntry>()) {
    if (!v.after || !v.after->isDirty()) continue;
    queue->addNoteGroupSyncTask(*v.after, [](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("便签分组已保存在本机，等待加入同步队列：") + error);
    });
  }
}

void queueShiftPlans(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<ArrangeStorePorts>().syncQueue;
  if (!queue) return;
  for (const StoreVersion<ArrangeItem>& v : change.versionsOf<ArrangeItem>())
    queue->addArrangeSyncTask(syncedItemOf(v), syncOperationOf(v),
                              [](const QString& e) { logSyncQueueFailure("addArrangeSyncTask", e); });
}

// A new or edited calendar of the app's cloud: a create until the server gave it an id.
void queueCalendars(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<CalendarAccountPorts>().syncQueue;
  if (!queue) return;
  for (const StoreVersion<CalendarCategory>& v : change.versionsOf<CalendarCategory>()) {
    if (!v.after) continue;
    queue->addCategorySyncTask(*v.after, v.after->remoteId.trimmed().isEmpty() ? CategorySyncQueue::Operation::create
                                                                              : CategorySyncQueue::Operation::update);
  }
}

// A record's change as the store holds it: new ones go together (the queue
// sends them in batches), edits and deletions one by one.
void queueRecords(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<RecordStorePorts>().syncQueue;
  if (!queue) return;
  const auto failed = [](const QString& e) { logSyncQueueFailure("addRecordSyncTask", e); };
  QList<RecordItem> created;
  for (const StoreVersion<RecordItem>& v : change.versionsOf<RecordItem>()) {
    const RecordItem& record = syncedItemOf(v);
    if (!record.needsCloudSync) continue;
    if (record.isDeleted) queue->addRecordSyncTask(record, SyncOperationType::remove, failed);
    else if (record.remoteId.isEmpty()) created << record;
    else queue->addRecordSyncTask(record, SyncOperationType::update, failed);
  }
  if (!created.isEmpty()) queue->addRecordSyncTasks(created, failed);
}

void queueRecordCategories(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<RecordStorePorts>().syncQueue;
  const auto* trackers = std::any_cast<QList<RecordCategoryChange>>(&change.versions);
  if (!queue || !trackers) return;
  for (const RecordCategoryChange& t : *trackers)
    queue->addRecordCategorySyncTask(
        t.category, t.step == StoreVersion<RecordCategory>::Step::removed ? SyncOperationType::remove : SyncOperationType::update,
        t.deletedRecordRemoteIds);
}

// The timetable's records go to the queue one after the other, each once the
// one before was taken; the write that told them answers after the last. A
// removed record the cloud never heard of only loses its queued work, unless
// an upload of it is being sent: then the server hears of the deletion and
// the store keeps the record for its answer.
void queueCourseSteps(std::shared_ptr<CourseSyncQueue> queue, QPointer<CourseManager> courses,
                      StoreVersions<CourseSyncEntity> versions, std::shared_ptr<StoreChangeOutcome> outcome,
                      std::function<void(const StoreChangeOutcome&)> release) {
  if (versions.isEmpty() || !courses) return release(*outcome);
  const StoreVersion<CourseSyncEntity> v = versions.takeFirst();
  const CourseSyncEntity& entity = syncedItemOf(v);
  auto next = [=](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("[CourseManager] 同步任务入队失败: ") + error);
    queueCourseSteps(queue, courses, versions, outcome, release);
  };
  if (v.step == StoreVersion<CourseSyncEntity>::Step::removed && courseSync(entity).remoteId.isEmpty()) {
    const QString uuid = courseEntityUuid(entity);
    queue->cancelPendingCourseTask(uuid, [=](bool cancelled) {
      if (cancelled) return next({});
      outcome->stillSending << uuid;
      queue->addCourseSyncTask(entity, SyncOperationType::remove, next);
    });
    return;
  }
  // The queue takes only what may be uploaded: a term waits for its first course.
  if (!courses->canUploadEntity(entity)) return next({});
  queue->addCourseSyncTask(entity, syncOperationOf(v), next);
}

void queueCourses(Engine& engine, const StoreChange& change) {
  const auto& queue = engine.get<CourseStorePorts>().syncQueue;
  if (!queue) return;
  const StoreVersions<CourseSyncEntity> versions = change.versionsOf<CourseSyncEntity>();
  if (change.pulled) {
    // A pulled copy lost to unsent local changes still taught the record its remote id.
    for (const auto& v : versions)
      if (v.before && v.after && courseSync(*v.before).remoteId.isEmpty() && !courseSync(*v.after).remoteId.isEmpty())
        queue->bindPendingCourseIdentity(courseEntityUuid(*v.after), courseSync(*v.after).remoteId);
    return;
  }
  if (!change.sync || versions.isEmpty()) return;
  queueCourseSteps(queue, &engine.get<CourseManager>(), versions, std::make_shared<StoreChangeOutcome>(), change.hold());
}

// Whether the sync queue takes the change: the user's own, with its sync on.
bool sendsToCloud(const StoreChange& change) { return change.sync && !change.pulled; }

void queueChange(Engine& engine, const StoreChange& change) {
  switch (change.store) {
    // Notes and groups keep queued work in order on pulls too.
    case StoreKind::notes: return queueNotes(engine, change);
    case StoreKind::noteGroups: return queueNoteGroups(engine, change);
    // A pulled record may bind a queued create.
    case StoreKind::courses: return queueCourses(engine, change);
    default: break;
  }
  if (!sendsToCloud(change)) return;
  switch (change.store) {
    case StoreKind::events: return queueEvents(engine, change);
    case StoreKind::todos: return queueTodos(engine, change);
    case StoreKind::todoLists: return queueTodoLists(engine, change);
    case StoreKind::todoTags: return queueTodoTags(engine, change);
    case StoreKind::shiftPlans: return queueShiftPlans(engine, change);
    case StoreKind::records: return queueRecords(engine, change);
    case StoreKind::calendarAccounts: return queueCalendars(engine, change);
    case StoreKind::recordCategories: return queueRecordCategories(engine, change);
    default: return;
  }
}

}  // namespace

void installSyncQueueFollower(Engine& engine) {
  auto& following = engine.get<SyncQueueFollowing>();
  if (following.connected) return;
  following.connected = true;
  auto& changes = engine.get<StoreChanges>();
  QObject::connect(&changes, &StoreChanges::changed, &changes, [&engine](const StoreChange& change) {
    // What an earlier change left for later turns goes first.
    if (auto* intake = engine.find<SyncQueueIntake>()) intake->slices.drain();
    // A change of many items (an import, a batch) is queued in one burst.
    if (auto* sync = engine.find<SyncQueueManager>()) sync->queueAsOneBurst([&] { queueChange(engine, change); });
    else queueChange(engine, change);
  });
}
