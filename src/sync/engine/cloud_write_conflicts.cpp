#include "sync/engine/cloud_write_conflicts.h"

#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/error_codes.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>

namespace {

// The version a replaced entry would have sent, as the dialog shows it.
std::optional<QString> replacedVersionText(const SyncQueueEntry& entry) {
  if (const auto* event = syncEntryAs<EventSyncEntry>(entry); event && event->snapshot)
    return EventWriteConflicts::describe(*event->snapshot).join(u'\n');
  if (const auto* todo = syncEntryAs<TodoSyncEntry>(entry); todo && todo->snapshot)
    return EventWriteConflicts::describe(*todo->snapshot).join(u'\n');
  return std::nullopt;
}

class CloudVersionConflict final : public VersionConflict {
 public:
  CloudVersionConflict(Engine& engine, SyncQueueEntryPtr entry) : _engine(engine), _entry(std::move(entry)) {}

  QString intro() const override {
    const QString noun = syncEntityNoun(_entry->entityType);
    return QStringLiteral("这个") + noun +
           QStringLiteral("在其他设备上有较新的修改，已替换本机尚未上传的修改。请选择保留哪一个版本，另一个将被替换。");
  }
  QString localPreview() const override { return replacedVersionText(*_entry).value_or(QString()); }

  QCoro::Task<Reading> read() override {
    SyncQueueManager* sync = _engine.find<SyncQueueManager>();
    const std::optional<QString> local = replacedVersionText(*_entry);
    if (!sync || !sync->isQueued(*_entry) || !CloudWriteConflicts::isReplaced(*_entry) || !local) co_return Reading{};
    Sides sides;
    sides.local = *local;
    if (const CalendarItem* held = current())
      sides.server = EventWriteConflicts::describe(*held).join(u'\n');
    else
      sides.server = QStringLiteral("服务器上已没有这个") + syncEntityNoun(_entry->entityType) +
                     QStringLiteral("（已在其他设备删除）。");
    co_return Reading{.sides = std::move(sides)};
  }

  QCoro::Task<QString> keepLocal() override {
    QPointer<SyncQueueManager> sync(_engine.find<SyncQueueManager>());
    if (!sync || !sync->isQueued(*_entry)) co_return QString();
    logLine(QStringLiteral("[Queue] 云端较新版本替换的修改：保留本地版本 ") + _entry->entityId);
    // Written here as a new edit of this device and queued as such: it
    // replaces the entry and goes up as the latest write.
    if (auto* event = syncEntryAs<EventSyncEntry>(*_entry); event && event->snapshot) {
      auto& events = _engine.get<EventManager>();
      const EventPtr held = events.getEvent(_entry->entityId);
      if (!held) co_return gone();
      auto copy = std::make_shared<CalendarEvent>(*event->snapshot);
      copy->remoteId = held->remoteId;
      copy->syncStatus = SyncStatus::pending;
      copy->updatedAt = keptStamp(held->updatedAt);
      const QString error = co_await written([&events, copy](std::function<void(const QString&)> done) {
        events.updateEvent(copy, EventManager::UpdateOptions{.syncToServer = false, .touchTimestamps = false}, done);
      });
      if (!error.isEmpty()) co_return error;
      if (!sync) co_return QString();
      const EventPtr stored = events.getEvent(_entry->entityId);
      if (!stored) co_return gone();
      QCoro::Task<QString> queueing = sync->addEventSyncTask(*stored, SyncOperationType::update);
      co_return co_await queueing;
    }
    if (auto* todo = syncEntryAs<TodoSyncEntry>(*_entry); todo && todo->snapshot) {
      auto& todos = _engine.get<TodoManager>();
      const TodoPtr held = todos.getTodoById(_entry->entityId);
      if (!held) co_return gone();
      TodoItem copy = *todo->snapshot;
      copy.remoteId = held->remoteId;
      copy.needsCloudSync = true;
      copy.updatedAt = keptStamp(held->updatedAt);
      const QString error = co_await written([&todos, copy](std::function<void(const QString&)> done) {
        todos.updateTodo(copy, TodoManager::UpdateOptions{.syncToServer = false, .touchTimestamps = false}, done);
      });
      if (!error.isEmpty()) co_return error;
      if (!sync) co_return QString();
      const TodoPtr stored = todos.getTodoById(_entry->entityId);
      if (!stored) co_return gone();
      QCoro::Task<QString> queueing = sync->addTodoSyncTask(*stored, SyncOperationType::update);
      co_return co_await queueing;
    }
    co_return QString();
  }

  QCoro::Task<QString> keepServer() override {
    // The store holds the server's copy already: only the replaced change goes.
    if (SyncQueueManager* sync = _engine.find<SyncQueueManager>(); sync && sync->isQueued(*_entry)) {
      logLine(QStringLiteral("[Queue] 云端较新版本替换的修改：采用服务器版本 ") + _entry->entityId);
      sync->dropQueueItem(_entry);
    }
    co_return QString();
  }

 private:
  // The kept version's stamp: now, and later than the copy it goes over
  // whatever this device's clock says, so that the user's choice is the
  // latest write on every device.
  [[nodiscard]] DateTime keptStamp(const std::optional<DateTime>& over) const {
    const DateTime now = DateTime::now(_engine.clock());
    if (!over) return now;
    const DateTime after = over->addSeconds(1);
    return after.isAfter(now) ? after : now;
  }
  // The item as the store holds it now (the cloud's copy), or none.
  [[nodiscard]] const CalendarItem* current() const {
    if (_entry->entityType == SyncEntityType::event) {
      _heldEvent = _engine.get<EventManager>().getEvent(_entry->entityId);
      return _heldEvent.get();
    }
    _heldTodo = _engine.get<TodoManager>().getTodoById(_entry->entityId);
    return _heldTodo.get();
  }
  [[nodiscard]] QString gone() const {
    return QStringLiteral("这个") + syncEntityNoun(_entry->entityType) + QStringLiteral("已在其他设备删除，无法保留本机版本");
  }
  static net::Await<QString> written(std::function<void(std::function<void(const QString&)>)> write) {
    return net::Await<QString>([write](std::function<void(QString)> answer) {
      write([answer](const QString& error) { answer(error); });
    });
  }

  Engine& _engine;
  SyncQueueEntryPtr _entry;
  mutable EventPtr _heldEvent;
  mutable TodoPtr _heldTodo;
};

}  // namespace

bool CloudWriteConflicts::isReplaced(const SyncQueueEntry& entry) { return entry.errorCode == errCodeReplacedByServer; }

SyncQueueEntry* CloudWriteConflicts::contestable(SyncQueueManager& sync, SyncEntityType type, const QString& entityId) {
  for (SyncQueueEntry* e : sync.entriesOf(type, entityId))
    if (e->operationType == SyncOperationType::update && e->hasSnapshot() && !e->isProcessing && !isReplaced(*e))
      return e;
  return nullptr;
}

void CloudWriteConflicts::markReplaced(SyncQueueManager& sync, SyncQueueEntry& entry) {
  logLine(QStringLiteral("[Pull] 云端版本较新，本机未上传的修改保留待选: ") + syncEntityTypeLogName(entry.entityType) +
          u' ' + entry.entityId);
  entry.clearRetryState();
  entry.errorCode = errCodeReplacedByServer;
  entry.errorMessage = QStringLiteral("其他设备的较新修改已替换本机尚未上传的修改，可选择保留哪一个版本");
  sync.markQueueChanged();
  sync.persistDirtyQueueThen();
  sync.notifyChanged();
}

std::shared_ptr<VersionConflict> CloudWriteConflicts::conflictOf(SyncQueueEntryPtr entry) {
  return std::make_shared<CloudVersionConflict>(_engine, std::move(entry));
}
