// The to-do catalogue from the cloud: lists and tags, their deletions, the
// unsent local edits that win over them, and the end of the first stage.

#include "sync/sync_pull_world.h"

#include "sync/legacy/legacy_todo_reader.h"
#include "sync/pull/todo_catalog_pull_steps.h"

#include <gtest/gtest.h>

namespace {

const QString kTodoAccount = QStringLiteral("default_todo_account");

// The world with the catalogue's pushes held: queued list and tag changes
// stay unsent.
struct CatalogPullWorld : SyncPullWorld {
  CatalogPullWorld() {
    sync().setProcessor(SyncEntityType::todoList, {});
    sync().setProcessor(SyncEntityType::todoTag, {});
    sync().setProcessor(SyncEntityType::todo, {});
  }
  std::optional<TodoListItem> list(const QString& id) {
    for (const TodoListItem& l : engine->get<TodoAccountManager>().getAllLists())
      if (l.id == id) return l;
    return std::nullopt;
  }
  std::optional<TodoListItem> listOfRemote(const QString& remoteId) {
    for (const TodoListItem& l : engine->get<TodoAccountManager>().getAllLists())
      if (l.remoteId == remoteId) return l;
    return std::nullopt;
  }
  void addList(const QString& id, const QString& name, bool queued) {
    TodoListItemFields f;
    f.accountId = kTodoAccount;
    f.id = id;
    f.name = name;
    bool done = false;
    engine->get<TodoAccountManager>().addList(TodoListItem(f), false, [&](const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The queue as the store's port fills it: a create waiting to be sent.
    if (queued) sync().addTodoListSyncTask(TodoListItem(f), SyncOperationType::create);
  }
  void addTag(const QString& id, const QString& name, std::optional<DateTime> lastUsed = std::nullopt) {
    TodoTagFields f;
    f.id = id;
    f.name = name;
    f.lastUsedAt = lastUsed;
    bool done = false;
    engine->get<TodoTagManager>().addTag(TodoTag(f), false, [&](std::optional<TodoTag>, const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  QString addTodo(const QString& title, const QString& listId, const QStringList& tagIds = {}) {
    TodoItem todo;
    todo.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    todo.title = title;
    todo.listId = listId;
    todo.tagIds = tagIds;
    bool done = false;
    engine->get<TodoManager>().addTodo(todo, [&](const QString&) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return todo.id;
  }
  TodoPtr todo(const QString& id) { return engine->get<TodoManager>().getTodoById(id); }
};

}  // namespace

// Each list row shape ends as the table says; the reason of the report is
// the first retained row's.
TEST(SyncPullTodoLists, RowShapes) {
  CatalogPullWorld w;
  w.start();
  w.addList(QStringLiteral("local_a"), QStringLiteral("本地"), false);
  const Json cases = SyncPullWorld::fixture(QStringLiteral("todo_list_rows.json"));
  QList<qint64> ids;
  for (const Json& c : cases) {
    auto& row = w.server.seedRow(7, 9, c.contains("object") ? json::dump(c.at("object")) : QString());
    if (c.contains("data")) row.data = json::toQ(c.at("data").get<std::string>());
    ids.append(row.id);
  }
  w.pull();
  const QSet<QString> staged = w.staged(ServerDataType::todoList);
  std::optional<QString> firstReason;
  for (int i = 0; i < int(cases.size()); ++i) {
    const Json& c = cases[i];
    const std::string name = c.at("case").get<std::string>();
    const QString remote = QString::number(ids[i]);
    const QString outcome = json::toQ(c.at("outcome").get<std::string>());
    if (outcome == QLatin1String("applied")) {
      const auto list = w.listOfRemote(remote);
      ASSERT_TRUE(list) << name;
      EXPECT_FALSE(staged.contains(remote)) << name;
      EXPECT_EQ(list->syncStatus, SyncStatus::synced) << name;
      const Json expect = c.value("expect", Json::object());
      if (expect.contains("id")) { EXPECT_EQ(list->id, json::toQ(expect["id"].get<std::string>())) << name; }
      if (expect.contains("cloudId")) { EXPECT_EQ(list->cloudId, json::toQ(expect["cloudId"].get<std::string>())) << name; }
      if (expect.contains("system")) { EXPECT_EQ(list->isSystem, expect["system"].get<bool>()) << name; }
    } else {
      EXPECT_TRUE(staged.contains(remote)) << name;
      EXPECT_FALSE(w.listOfRemote(remote)) << name;
      if (outcome == QLatin1String("retained") && !firstReason)
        firstReason = json::toQ(c.at("reason").get<std::string>()).replace(QStringLiteral("{id}"), remote);
    }
  }
  ASSERT_TRUE(firstReason);
  EXPECT_EQ(w.runner().lastPullError(),
            QStringLiteral("部分待办列表暂未处理，原始数据已保留，下次同步重新检查：") + *firstReason);
  EXPECT_EQ(w.cursor(ServerDataType::todoList), w.server.serverTime);
  EXPECT_EQ(w.meta(QStringLiteral("todo_catalog_tombstones_v1_9")), 1);
  EXPECT_FALSE(w.meta(QStringLiteral("todo_catalog_identity_repair_v1"))) << "a retained list row keeps the repair";
}

// A deleted list goes with its to-dos moving to the inbox; one with an unsent
// create stays and keeps it, now without remote id; the inbox never goes.
// A clean first stage ends the catalogue repair.
TEST(SyncPullTodoLists, DeletionsAndUnsentEdits) {
  CatalogPullWorld w;
  w.start();
  w.addList(QStringLiteral("gone"), QStringLiteral("将删"), false);
  w.addList(QStringLiteral("kept"), QStringLiteral("有改动"), true);
  const QString moved = w.addTodo(QStringLiteral("在将删里"), QStringLiteral("gone"));
  const QString stays = w.addTodo(QStringLiteral("在保留里"), QStringLiteral("kept"));
  w.server.seedRow(7, 9, json::dump(Json{{"id", "gone"}}), 1);
  w.server.seedRow(7, 9, json::dump(Json{{"id", "kept"}}), 1);
  w.server.seedRow(7, 9, json::dump(Json{{"id", "inbox"}}), 1);
  w.pull();
  EXPECT_FALSE(w.list(QStringLiteral("gone")));
  EXPECT_EQ(w.todo(moved)->listId, QStringLiteral("inbox"));
  ASSERT_TRUE(w.list(QStringLiteral("kept")));
  EXPECT_EQ(w.todo(stays)->listId, QStringLiteral("kept"));
  const SyncQueueEntryPtr entry = w.entry(SyncEntityType::todoList, QStringLiteral("kept"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->operationType, SyncOperationType::create);
  EXPECT_TRUE(entry->remoteId.value_or(QString()).isEmpty());
  EXPECT_TRUE(w.list(QStringLiteral("inbox")));
  EXPECT_TRUE(w.staged(ServerDataType::todoList).isEmpty());
  EXPECT_TRUE(w.runner().lastPullSucceeded());
  EXPECT_EQ(w.meta(QStringLiteral("todo_catalog_identity_repair_v1")), 1);
}

// A pulled list with an unsent local change: the change is laid back over it
// and its entry now names the server's row.
TEST(SyncPullTodoLists, AnUnsentEditWins) {
  CatalogPullWorld w;
  w.start();
  w.addList(QStringLiteral("mine"), QStringLiteral("本地名"), true);
  const qint64 id = w.server.seedRow(7, 9, json::dump(Json{{"id", "mine"}, {"name", "云端名"}})).id;
  w.pull();
  const auto list = w.list(QStringLiteral("mine"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->name, QStringLiteral("本地名"));
  EXPECT_EQ(list->remoteId, QString::number(id));
  const SyncQueueEntryPtr entry = w.entry(SyncEntityType::todoList, QStringLiteral("mine"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->operationType, SyncOperationType::update);
  EXPECT_EQ(entry->remoteId, QString::number(id));
}

// Tag rows: a tag object, a bare name (a JSON text or an object's name) that
// becomes "tag_<id>" with the name's colour or merges into a local tag of that
// name, an empty name, a wrong kind; deletions drop the tag from to-dos.
TEST(SyncPullTodoTags, RowsAndDeletions) {
  CatalogPullWorld w;
  w.start();
  w.addTag(QStringLiteral("local_imp"), QStringLiteral("重要"));
  w.addTag(QStringLiteral("old"), QStringLiteral("旧"));
  const QString tagged = w.addTodo(QStringLiteral("带标签"), QString(), {QStringLiteral("old"), QStringLiteral("local_imp")});
  const qint64 object = w.server.seedRow(7, 10, json::dump(Json{{"id", "t_obj"}, {"name", "对象标签"}, {"color", "4281558681"}})).id;
  const qint64 bare = w.server.seedRow(7, 10, QStringLiteral("\"工作\"")).id;
  const qint64 merged = w.server.seedRow(7, 10, json::dump(Json{{"name", "重要"}})).id;
  const qint64 noName = w.server.seedRow(7, 10, json::dump(Json{{"id", "x"}})).id;
  const qint64 wrong = w.server.seedRow(7, 10, json::dump(Json{{"id", 5}, {"name", "数字"}})).id;
  const qint64 notJson = w.server.seedRow(7, 10, QStringLiteral("工作")).id;
  w.server.seedRow(7, 10, json::dump(Json{{"id", "old"}}), 1);
  w.pull();
  auto& tags = w.engine->get<TodoTagManager>();
  ASSERT_TRUE(tags.getTagById(QStringLiteral("t_obj")));
  EXPECT_EQ(tags.getTagById(QStringLiteral("t_obj"))->remoteId, QString::number(object));
  const auto work = tags.getTagById(QStringLiteral("tag_") + QString::number(bare));
  ASSERT_TRUE(work);
  EXPECT_EQ(work->name, QStringLiteral("工作"));
  EXPECT_EQ(work->color, 0xFF9C27B0u);
  EXPECT_EQ(work->sortOrder, 0);
  const auto important = tags.getTagById(QStringLiteral("local_imp"));
  ASSERT_TRUE(important);
  EXPECT_EQ(important->remoteId, QString::number(merged)) << "merged into the local tag of that name";
  EXPECT_FALSE(tags.getTagById(QStringLiteral("old")));
  EXPECT_EQ(w.todo(tagged)->tagIds, QStringList{QStringLiteral("local_imp")});
  const QSet<QString> staged = w.staged(ServerDataType::todoTag);
  EXPECT_EQ(staged, (QSet<QString>{QString::number(noName), QString::number(wrong), QString::number(notJson)}));
  ASSERT_TRUE(w.runner().lastPullError());
  EXPECT_EQ(*w.runner().lastPullError(), QStringLiteral("部分待办标签暂未处理，原始数据已保留，下次同步重新检查：标签 remoteId=") +
                                           QString::number(noName) + QStringLiteral(" 缺少名称"));
}

// A later local use of a tag goes back up as an update; the same or an
// earlier one does not.
TEST(SyncPullTodoTags, ALaterLocalUseGoesUp) {
  CatalogPullWorld w;
  w.start();
  w.addTag(QStringLiteral("used"), QStringLiteral("常用"), DateTime::utc(2026, 5, 1, 9));
  w.addTag(QStringLiteral("same"), QStringLiteral("同时"), DateTime::utc(2026, 4, 1, 9));
  w.server.seedRow(7, 10, json::dump(Json{{"id", "used"}, {"name", "常用"}, {"lastUsedAt", "2026-04-01T09:00:00.000Z"}}));
  w.server.seedRow(7, 10, json::dump(Json{{"id", "same"}, {"name", "同时"}, {"lastUsedAt", "2026-04-01T09:00:00.000Z"}}));
  w.pull();
  const SyncQueueEntryPtr up = w.entry(SyncEntityType::todoTag, QStringLiteral("used"));
  ASSERT_TRUE(up);
  EXPECT_EQ(up->operationType, SyncOperationType::update);
  EXPECT_FALSE(w.entry(SyncEntityType::todoTag, QStringLiteral("same")));
}

// The colour of a name is fixed: the same on every run and device.
TEST(SyncPullTodoTags, NameColoursAreFixed) {
  EXPECT_EQ(legacy::generateColorFromName(QStringLiteral("工作")), 0xFF9C27B0u);
  EXPECT_EQ(legacy::generateColorFromName(QStringLiteral("a")), 0xFFF58B2Au);
  EXPECT_EQ(legacy::generateColorFromName(QStringLiteral("重要")), 0xFFA2ADBCu);
  EXPECT_EQ(legacy::generateColorFromName(QStringLiteral("😀")), 0xFF72B7F2u);
  EXPECT_EQ(legacy::generateColorFromName(QStringLiteral("Zz")), 0xFFDE584Du);
}
