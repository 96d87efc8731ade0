#include "sync/engine/sync_repairs.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "engine/preferences_store.h"
#include "record/record_manager.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/sync_queue_database.h"
#include "sync/transport/server_sync_client.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>

namespace {

const QString kRepairIconColorMigratedKey = QStringLiteral("record_cat_icon_color_synced_v2");

}  // namespace

SyncRepairs::SyncRepairs(Engine& engine) : QObject(nullptr), _engine(engine) {}

QCoro::Task<QString> SyncRepairs::repairLegacyPulledEventStatus() {
  auto& sync = _engine.get<SyncQueueManager>();
  // An entry that could not be read might stand behind any event: then nothing is marked.
  if (!sync.initialized() || sync.queuePersistError() || _engine.get<SyncQueueDatabase>().loadError()) co_return {};
  QPointer<SyncRepairs> self(this);
  QCoro::Task<std::optional<qint64>> reading = _engine.get<ServerSyncClient>().getLastServerTime(ServerDataType::event);
  const qint64 cursor = (co_await reading).value_or(0);
  if (!self) co_return {};
  QSet<QString> ids;
  QSet<QString> remoteIds;
  for (const SyncQueueEntryPtr& entry : sync.queueItems()) {
    if (entry->entityType != SyncEntityType::event) continue;
    ids.insert(entry->entityId);
    for (const std::optional<QString>& remote : {entry->remoteId, entry->snapshotRemoteId()})
      if (remote && !remote->isEmpty()) remoteIds.insert(*remote);
  }
  auto& events = _engine.get<EventManager>();
  net::Await<std::pair<int, QString>> repairing([&events, cursor, ids, remoteIds](auto answer) {
    events.repairLegacyPulledSyncStatus(cursor, ids, remoteIds,
                                        [answer](int repaired, const QString& error) { answer({repaired, error}); });
  });
  const auto [repaired, error] = co_await repairing;
  if (repaired > 0) logLine(QStringLiteral("修复旧版拉取日程同步状态: ") + QString::number(repaired));
  co_return error;
}

void SyncRepairs::migrateCategoryIconColorSync() {
  auto& prefs = _engine.preferences();
  if (prefs.getBool(kRepairIconColorMigratedKey).value_or(false)) return;
  auto& sync = _engine.get<SyncQueueManager>();
  for (const RecordCategory& c : _engine.get<RecordManager>().getAllCategoryMetas())
    if ((c.iconCodePoint != 0 || c.colorValue != 0) && c.syncedAt > 0)
      sync.addRecordCategorySyncTask(c, SyncOperationType::update);
  prefs.setBool(kRepairIconColorMigratedKey, true);
}

QCoro::Task<QString> SyncRepairs::repairPreservedUnsyncedTodos() {
  auto* todos = _engine.find<TodoManager>();
  if (!todos) co_return {};
  QSet<QString> lists;
  for (const TodoListItem& l : _engine.get<TodoAccountManager>().getAllLists()) lists.insert(l.id);
  const auto* tags = _engine.find<TodoTagManager>();
  QPointer<SyncRepairs> self(this);
  bool changed = false;
  for (const TodoPtr& todo : todos->getUnsyncedTodos()) {
    const QString listId = lists.contains(todo->listId) ? todo->listId : QStringLiteral("inbox");
    QStringList tagIds;
    for (const QString& id : todo->tagIds)
      if (tags && tags->getTagById(id)) tagIds << id;
    if (listId == todo->listId && tagIds == todo->tagIds) continue;
    const TodoItem moved = todo->copyWith({.listId = listId, .tagIds = tagIds});
    net::Await<QString> storing([todos, moved](auto answer) {
      todos->updateTodo(
          moved, {.notifyChange = false, .refreshReminders = false, .syncToServer = false, .touchTimestamps = false},
          answer);
    });
    const QString error = co_await storing;
    if (!self) co_return {};
    if (!error.isEmpty()) co_return error;
    changed = true;
  }
  if (changed) todos->refresh();
  co_return {};
}

QCoro::Task<QString> SyncRepairs::repairPreservedUnsyncedEvents(QSet<QString> ownCloudCategoryIds) {
  auto& events = _engine.get<EventManager>();
  const auto& accounts = _engine.get<CalendarAccountManager>();
  QPointer<SyncRepairs> self(this);
  // The store tells the views of each move once it is written; the pages that
  // follow the change counter hear of the moves once, at the end.
  bool anyMoved = false;
  for (const EventPtr& event : events.getUnsyncedEvents()) {
    if (!ownCloudCategoryIds.contains(event->categoryId) || accounts.getCategory(event->categoryId)) continue;
    auto moved = std::make_shared<CalendarEvent>(event->copyWith({.categoryId = QStringLiteral("default_category_none")}));
    net::Await<QString> storing([&events, moved](auto answer) {
      events.updateEvent(moved,
                         {.notifyChange = false, .refreshNotifications = false, .syncToServer = false,
                          .touchTimestamps = false},
                         answer);
    });
    const QString error = co_await storing;
    if (!self) co_return {};
    if (!error.isEmpty()) co_return error;
    anyMoved = true;
  }
  if (anyMoved) events.triggerChangeNotify();
  co_return {};
}

