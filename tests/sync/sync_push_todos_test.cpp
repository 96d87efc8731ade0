// The push of to-dos, to-do lists and tags from the real to-do stores over TLS
// to the emulator's sync service: the rows sent, the queue afterwards and what
// the stores hold.

#include "sync/sync_queue_world.h"
#include "todo/sync/todo_sync_processor.h"

namespace {

using F = SyncServiceEmulator::Fault;
constexpr int kTodoPushType = 2;
constexpr int kListPushType = 9;
constexpr int kTagPushType = 10;

struct TodoPushWorld : SyncQueueWorld {
  TodoPushWorld() {
    installAppSyncProcessors(*engine);
    loadStores(lists(), tags(), todos());
    init();
  }
  void queue(const TodoItem& todo, SyncOperationType op) { run(sync().addTodoSyncTask(todo, op)); }
  std::optional<TodoListItem> list(const QString& id) {
    return lists().getListByAccountAndListId(QString::fromLatin1(TodoAccountManager::defaultAccountId), id);
  }
};

// A to-do create answered with a server id: the stored to-do keeps it and is
// synced, and its next change is sent as an update of that row.
TEST(SyncPushTodos, ACreatedTodoIsUpdatedUnderItsServerId) {
  TodoPushWorld w;
  TodoItem t = w.addTodo(QStringLiteral("t1"), QStringLiteral("交材料"));
  w.queue(t, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  t = w.storedTodo(QStringLiteral("t1"));
  EXPECT_EQ(QString(t.remoteId), QStringLiteral("1"));
  EXPECT_EQ(t.syncStatus, SyncStatus::synced);
  EXPECT_FALSE(t.needsCloudSync);
  w.queue(t, SyncOperationType::update);
  ASSERT_TRUE(w.drained());
  const QList<Json> rows = w.pushedRows(kTodoPushType);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("id", -1), 0);
  EXPECT_EQ(rows[1].value("id", -1), 1);
  EXPECT_EQ(rows[0].value("client_id", std::string()), "t1");
  EXPECT_TRUE(rows[0].at("reminders").is_array());
  const Json record = json::parse(rows[0].value("data", std::string())).value_or(Json());
  EXPECT_TRUE(record.is_object() && record.contains("ext_data")) << "the legacy to-do record";
  EXPECT_EQ(w.serverRowCount(kTodoPushType), 1);
}

// The app's cloud refusing a to-do's change (HTTP 405) tells of a to-do in
// the queue, not of an Outlook event.
TEST(SyncPushTodos, ARefusedChangeTellsOfATodo) {
  TodoPushWorld w;
  emu::Fault refused;
  refused.method = "POST";
  refused.path = QStringLiteral("/1.0/sync/push");
  refused.status = 405;
  refused.count = 1;
  w.server.services().addFault(refused);
  w.queue(w.addTodo(QStringLiteral("t1"), QStringLiteral("交材料")), SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] {
    const SyncQueueEntryPtr e = w.entry(SyncEntityType::todo, QStringLiteral("t1"));
    return e && e->errorCode == 405 && !e->isProcessing;
  }));
  const QString told = QStringLiteral("云端拒绝修改该待办，请尝试重新同步后再编辑");
  EXPECT_EQ(w.entry(SyncEntityType::todo, QStringLiteral("t1"))->errorMessage.value_or(QString()), told);
}

// A to-do edited while its upload is out keeps the server's id but stays
// pending; the next pass sends the edited version as an update of that row.
TEST(SyncPushTodos, ATodoEditedDuringItsUploadGoesAgainAsAnUpdate) {
  TodoPushWorld w;
  w.server.clientIdDedupe = false;
  w.server.pushFaults = {F::hold};
  const TodoItem t = w.addTodo(QStringLiteral("t1"), QStringLiteral("交材料"));
  w.queue(t, SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }, 20000));
  TodoItem edited = w.storedTodo(QStringLiteral("t1"));
  edited.title = QStringLiteral("交两份材料");
  bool updated = false;
  w.todos().updateTodo(edited, [&](const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    updated = true;
  });
  ASSERT_TRUE(waitUntil([&] { return updated; }));
  w.queue(w.storedTodo(QStringLiteral("t1")), SyncOperationType::update);
  w.server.pushFaults = {F::hold};
  w.server.release();
  ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }, 20000));
  const TodoItem between = w.storedTodo(QStringLiteral("t1"));
  EXPECT_EQ(QString(between.remoteId), QStringLiteral("1"));
  EXPECT_NE(between.syncStatus, SyncStatus::synced);
  EXPECT_TRUE(between.needsCloudSync);
  w.server.release();
  ASSERT_TRUE(w.drained());
  const QList<Json> rows = w.pushedRows(kTodoPushType);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].value("id", -1), 1);
  EXPECT_NE(rows[1].value("data", std::string()).find("交两份材料"), std::string::npos);
  EXPECT_EQ(w.storedTodo(QStringLiteral("t1")).syncStatus, SyncStatus::synced);
  EXPECT_EQ(w.serverRowCount(kTodoPushType), 1);
}

// A to-do deleted while its create is out is not brought back by the
// acknowledgement; the delete then reaches the server row the create made.
TEST(SyncPushTodos, ATodoDeletedDuringItsCreateStaysDeletedEverywhere) {
  TodoPushWorld w;
  w.server.pushFaults = {F::hold};
  const TodoItem t = w.addTodo(QStringLiteral("t1"), QStringLiteral("交材料"));
  w.queue(t, SyncOperationType::create);
  ASSERT_TRUE(waitUntil([&] { return w.server.heldCount() == 1; }, 20000));
  bool deleted = false;
  w.todos().deleteTodo(QStringLiteral("t1"), [&](const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    deleted = true;
  });
  ASSERT_TRUE(waitUntil([&] { return deleted; }));
  w.queue(t, SyncOperationType::remove);
  w.server.release();
  ASSERT_TRUE(w.drained());
  EXPECT_FALSE(w.todos().getTodoById(QStringLiteral("t1")));
  const QList<Json> rows = w.pushedRows(kTodoPushType);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].value("is_delete", 0), 1);
  EXPECT_EQ(rows[1].value("id", -1), 1);
  ASSERT_EQ(w.server.rows.value(7).size(), 1);
  EXPECT_EQ(w.server.rows.value(7)[0].isDelete, 1);
}

// Items that never reach the server finish without a request.
TEST(SyncPushTodos, TipsAndNeverUploadedDeletesSendNothing) {
  TodoPushWorld w;
  const TodoItem tip = w.addTodo(QStringLiteral("tip_welcome"), QStringLiteral("欢迎"));
  w.sync().enqueueOrMerge(std::make_shared<TodoSyncEntry>(tip.id, SyncOperationType::create, w.now(), std::nullopt,
                                                           std::nullopt, tip));
  const TodoItem local = w.addTodo(QStringLiteral("t2"), QStringLiteral("本地"));
  w.queue(local, SyncOperationType::remove);
  ASSERT_TRUE(w.drained());
  EXPECT_TRUE(w.server.requestsTo(QStringLiteral("/1.0/sync/push")).isEmpty());
}

// Deleting the built-in list "work" that never reached the server: it is
// bound to a server row first, then that row is deleted, and the list goes.
TEST(SyncPushTodos, ABuiltInListIsBoundThenDeleted) {
  TodoPushWorld w;
  const std::optional<TodoListItem> work = w.list(QStringLiteral("work"));
  ASSERT_TRUE(work);
  ASSERT_TRUE(work->remoteId.isEmpty());
  w.sync().addTodoListSyncTask(*work, SyncOperationType::remove);
  ASSERT_TRUE(w.drained());
  const QList<Json> rows = w.pushedRows(kListPushType);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("id", -1), 0);
  EXPECT_EQ(rows[0].value("client_id", std::string()), "work");
  EXPECT_EQ(rows[0].value("is_delete", -1), 0);
  EXPECT_EQ(rows[1].value("is_delete", -1), 1);
  EXPECT_GT(rows[1].value("id", 0), 0);
  EXPECT_FALSE(w.list(QStringLiteral("work")));
  const auto* row = w.server.rowOf(7, kListPushType, QStringLiteral("work"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->isDelete, 1);
}

// A list's map: its cloud id as "id", its parent by the parent's cloud id
// while the parent exists, else as stored; it is stored synced with its
// server id afterwards.
TEST(SyncPushTodos, AListIsSentUnderCloudIdsAndStoredSynced) {
  TodoPushWorld w;
  const QString account = QString::fromLatin1(TodoAccountManager::defaultAccountId);
  const auto addList = [&](const QString& id, const QString& cloudId, const std::optional<QString>& parent) {
    TodoListItem l(TodoListItemFields{.accountId = account, .id = id, .cloudId = cloudId, .name = id, .parentId = parent});
    bool done = false;
    w.lists().addList(l, false, [&](const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return w.list(id).value_or(l);
  };
  const TodoListItem parent = addList(QStringLiteral("p"), QStringLiteral("cloud-p"), std::nullopt);
  const TodoListItem child = addList(QStringLiteral("c"), QString(), QStringLiteral("p"));
  // The child waits for its parent's server id, so the parent goes first.
  w.sync().addTodoListSyncTask(child, SyncOperationType::create);
  w.sync().addTodoListSyncTask(parent, SyncOperationType::create);
  ASSERT_TRUE(w.drained());
  const QList<Json> rows = w.pushedRows(kListPushType);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value("client_id", std::string()), "cloud-p");
  const Json childMap = json::parse(rows[1].value("data", std::string())).value_or(Json());
  EXPECT_EQ(childMap.value("id", std::string()), "c");
  EXPECT_EQ(childMap.value("parentId", std::string()), "cloud-p");
  EXPECT_FALSE(childMap.contains("cloudId"));
  EXPECT_FALSE(childMap.contains("syncStatus"));
  // A parent that no longer exists stays named as stored.
  const TodoListItem orphan = addList(QStringLiteral("o"), QString(), QStringLiteral("gone"));
  EXPECT_EQ(TodoSyncProcessor(*w.engine).listCloudData(orphan).value("parentId", std::string()), "gone");
  const TodoListItem stored = w.list(QStringLiteral("c")).value_or(child);
  EXPECT_FALSE(stored.remoteId.isEmpty());
  EXPECT_EQ(stored.syncStatus, SyncStatus::synced);
}

// A tag with a cloud id goes under it, whatever its local id; the row's id is
// its server id, 0 before its first push.
TEST(SyncPushTodos, ATagIsSentUnderItsCloudId) {
  TodoPushWorld w;
  TodoTag tag(TodoTagFields{.id = QStringLiteral("local-7"), .cloudId = QStringLiteral("cloud-7"), .name = QStringLiteral("读书")});
  std::optional<TodoTag> added;
  w.tags().addTag(tag, false, [&](std::optional<TodoTag> t, const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    added = t.value_or(tag);
  });
  ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  w.run(w.sync().addTodoTagSyncTask(*added, SyncOperationType::create));
  ASSERT_TRUE(w.drained());
  const std::optional<TodoTag> stored = w.tags().getTagById(added->id);
  ASSERT_TRUE(stored);
  ASSERT_FALSE(stored->remoteId.isEmpty());
  w.run(w.sync().addTodoTagSyncTask(*stored, SyncOperationType::update));
  ASSERT_TRUE(w.drained());
  const QList<Json> rows = w.pushedRows(kTagPushType);
  ASSERT_EQ(rows.size(), 2);
  for (const Json& row : rows) {
    EXPECT_EQ(row.value("client_id", std::string()), "cloud-7");
    EXPECT_EQ(json::parse(row.value("data", std::string())).value_or(Json()).value("id", std::string()), "cloud-7");
    EXPECT_FALSE(row.contains("reminders"));
  }
  EXPECT_EQ(rows[0].value("id", -1), 0);
  EXPECT_EQ(QString::number(rows[1].value("id", qint64(-1))), QString(stored->remoteId));
  EXPECT_EQ(stored->syncStatus, SyncStatus::synced);
}

}  // namespace
