#include "todo/account/todo_account_database.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_database.h"
#include "todo/tag/todo_tag_manager.h"

#include "todo/todo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

QStringList names(const QList<TodoTag>& tags) {
  QStringList out;
  for (const auto& t : tags) out << t.name;
  return out;
}

TodoTag tag(const QString& id, const QString& name, int order = 0) {
  return TodoTag(TodoTagFields{.id = id, .name = name, .color = 0xFF000000, .sortOrder = order});
}

TodoTagManager& tags(TodoStore& s) { return s.engine->get<TodoTagManager>(); }

TEST(TodoTags, DefaultsOnceAndADeletedDefaultStaysGone) {
  TodoStore s;
  ASSERT_EQ(waitFor([&](auto done) { tags(s).init(done); }), QString());
  EXPECT_EQ(names(tags(s).getAllTags()), (QStringList{"工作", "个人", "家庭"}));
  ASSERT_EQ(waitFor([&](auto done) { tags(s).deleteTag("default_tag_family", true, done); }), QString());
  EXPECT_EQ(s.sync->tagTasks.last(), std::make_pair(QString("default_tag_family"), SyncOperationType::remove));
  s.open();  // restart
  ASSERT_EQ(waitFor([&](auto done) { tags(s).init(done); }), QString());
  EXPECT_EQ(names(tags(s).getAllTags()), (QStringList{"工作", "个人"}));
  auto db = SqliteDatabase::open(QDir(s.dir.path()).filePath("todo_tag.db"));
  bool flag = false;
  (void)db->query("SELECT value FROM todo_tag_meta WHERE key = 'defaults_initialized'", {},
                  [&](const SqliteStatement& st) { flag = st.int64(0) == 1; });
  EXPECT_TRUE(flag);
}

TEST(TodoTags, AddsRenamesAndOrders) {
  TodoStore s;
  ASSERT_EQ(waitFor([&](auto done) { tags(s).init(done); }), QString());
  std::optional<TodoTag> stored;
  bool done = false;
  tags(s).addTag(tag("n1", " 工作 "), true, [&](std::optional<TodoTag> t, QString) {
    stored = t;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(stored->id, "default_tag_work");  // the existing tag, nothing stored
  EXPECT_EQ(tags(s).getAllTags().size(), 3);
  EXPECT_EQ(tags(s).nextSortOrder(), 3);
  done = false;
  tags(s).addTag(tag("n2", "学习", 99), false, [&](std::optional<TodoTag> t, QString) {
    stored = t;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(stored->sortOrder, 99);  // without sync it keeps its own order
  EXPECT_EQ(tags(s).nextSortOrder(), 100);
  TodoTag renamed = *tags(s).getTagById("n2");
  renamed.name = "个人";
  EXPECT_EQ(waitFor([&](auto d) { tags(s).updateTag(renamed, true, d); }), TodoTagManager::duplicateNameError);
  TodoTag work = *tags(s).getTagById("default_tag_work");
  work.name = "工作 ";
  EXPECT_EQ(waitFor([&](auto d) { tags(s).updateTag(work, true, d); }), QString());
  EXPECT_EQ(tags(s).getTagById("default_tag_work")->name, "工作");
  EXPECT_FALSE(tags(s).getTagById("default_tag_work")->isSystem);
  EXPECT_FALSE(tags(s).getTagById(""));
}

TEST(TodoTags, PickerOrderAndReaders) {
  TodoTag used1h = tag("a", "a", 5), usedYesterday = tag("b", "b", 4), never1 = tag("c", "c", 1), never2 = tag("d", "d", 0);
  used1h.lastUsedAt = DateTime::utc(2025, 5, 1, 8);
  usedYesterday.lastUsedAt = DateTime::utc(2025, 4, 30, 9);
  QList<TodoTag> list{never1, usedYesterday, never2, used1h};
  std::sort(list.begin(), list.end(), [](const TodoTag& x, const TodoTag& y) { return TodoTag::comparePickerOrder(x, y) < 0; });
  EXPECT_EQ(names(list), (QStringList{"a", "b", "d", "c"}));
  EXPECT_EQ(TodoTag::fromJson(Json{{"id", "x"}, {"name", "x"}, {"color", "4280391411"}}).color, 0xFF2196F3u);
  EXPECT_EQ(TodoTag::fromJson(Json{{"id", "x"}, {"name", "x"}, {"color", ""}}).color, 0xFF9E9E9Eu);
  EXPECT_TRUE(used1h.toJson()["lastUsedAt"].get<std::string>().ends_with("Z"));
}

TEST(TodoTags, OldFilesUpgrade) {
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("todo_tag.db");
    {
      auto db = SqliteDatabase::open(path);
      ASSERT_TRUE(db->exec("CREATE TABLE todo_tags (id TEXT PRIMARY KEY, remoteId TEXT, name TEXT NOT NULL, color "
                           "INTEGER, sortOrder INTEGER, isSystem INTEGER DEFAULT 0, lastUsedAt TEXT, createdAt TEXT, "
                           "updatedAt TEXT, deletedAt TEXT, syncStatus INTEGER DEFAULT 0, syncRetryCount INTEGER "
                           "DEFAULT 0, lastSyncAttempt TEXT, syncError TEXT)"));
      if (version == 2) {
        ASSERT_TRUE(db->exec("CREATE TABLE todo_tag_meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)"));
      }
      ASSERT_TRUE(db->setUserVersion(version));
    }
    TodoTagDatabase db(path);
    EXPECT_EQ(waitFor([&](auto done) { db.initializeDefaults(_defaultTags(), false, done); }), QString());
    bool done = false;
    QList<TodoTag> got;
    db.getAllTags([&](QList<TodoTag> t, QStringList, QString) {
      got = t;
      done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Version 1 counts as initialised: no defaults appear. Version 2 without
    // the mark gets them in its empty table.
    EXPECT_EQ(got.size(), version == 1 ? 0 : 3);
    EXPECT_TRUE(SqliteDatabase::open(path)->columnNames("todo_tags").contains("cloudId"));
  }
}

TEST(TodoTags, LogoutPurge) {
  TodoStore s;
  ASSERT_EQ(waitFor([&](auto done) { tags(s).init(done); }), QString());
  TodoTag user = tag("u", "用户");
  user.remoteId = "r1";
  TodoTag local = tag("l", "本地");
  for (const TodoTag& t : {user, local})
    ASSERT_EQ(waitFor([&](auto d) { tags(s).addTag(t, false, [d](auto, QString e) { d(e); }); }), QString());
  TodoTag work = *tags(s).getTagById("default_tag_work");
  work.remoteId = "r2";
  ASSERT_EQ(waitFor([&](auto d) { tags(s).updateTag(work, false, d); }), QString());
  ASSERT_EQ(waitFor([&](auto d) { tags(s).purgeSyncedDataForLogout(false, {}, d); }), QString());
  EXPECT_FALSE(tags(s).getTagById("u"));
  EXPECT_EQ(tags(s).getTagById("default_tag_work")->remoteId, "");
  EXPECT_TRUE(tags(s).getTagById("l"));
}

// --- lists and accounts ---

TodoAccountManager& accounts(TodoStore& s) { return s.engine->get<TodoAccountManager>(); }

QStringList listIds(const QList<TodoListItem>& lists) {
  QStringList out;
  for (const auto& l : lists) out << l.id;
  return out;
}

TodoListItem list(const QString& id, int order, std::optional<QString> parent = std::nullopt) {
  return TodoListItem(TodoListItemFields{.accountId = "default_todo_account", .id = id, .name = id, .sortOrder = order,
                                         .parentId = parent});
}

TEST(TodoLists, BuiltInContentAndInboxRepair) {
  TodoStore s;
  ASSERT_EQ(waitFor([&](auto done) { accounts(s).init(done); }), QString());
  ASSERT_EQ(accounts(s).getAllAccounts().size(), 1);
  EXPECT_EQ(accounts(s).getAllAccounts()[0].displayName, "我的待办");
  EXPECT_EQ(listIds(accounts(s).getAllLists()), (QStringList{"inbox", "work", "personal"}));
  // An account row that lost its inbox gets one first at the next start.
  TodoAccountItem account = *accounts(s).getAccount("default_todo_account");
  account.lists.removeFirst();
  ASSERT_EQ(waitFor([&](auto d) { s.engine->get<TodoAccountDatabase>().updateAccount(account, d); }), QString());
  s.open();
  ASSERT_EQ(waitFor([&](auto done) { accounts(s).init(done); }), QString());
  EXPECT_EQ(listIds(accounts(s).getAccount("default_todo_account")->lists), (QStringList{"inbox", "work", "personal"}));
}

TEST(TodoLists, AddUpdateDeleteAndReparent) {
  TodoStore s;
  auto& m = accounts(s);
  ASSERT_EQ(waitFor([&](auto done) { m.init(done); }), QString());
  TodoListItem parent = list("p", 5);
  parent.cloudId = "cloud-p";
  ASSERT_EQ(waitFor([&](auto d) { m.addList(parent, true, d); }), QString());
  ASSERT_EQ(waitFor([&](auto d) { m.addList(list("c1", 6, QString("cloud-p")), true, d); }), QString());
  ASSERT_EQ(waitFor([&](auto d) { m.addList(list("c2", 6, QString("p")), true, d); }), QString());
  ASSERT_EQ(waitFor([&](auto d) { m.addList(list("p", 9), true, d); }), QString());  // same id: nothing
  EXPECT_EQ(m.getListByAccountAndListId("default_todo_account", "p")->sortOrder, 5);
  EXPECT_EQ(m.getListByAccountAndListId("default_todo_account", "cloud-p")->id, "p");
  EXPECT_EQ(s.sync->listTasks.size(), 3);

  TodoListItem work = *m.getListByAccountAndListId("default_todo_account", "work");
  ASSERT_EQ(waitFor([&](auto d) { m.updateList(work, false, d); }), QString());
  EXPECT_TRUE(m.getListByAccountAndListId("default_todo_account", "work")->isSystem);
  ASSERT_EQ(waitFor([&](auto d) { m.updateList(work, true, d); }), QString());
  EXPECT_FALSE(m.getListByAccountAndListId("default_todo_account", "work")->isSystem);
  EXPECT_EQ(s.sync->listTasks.last(), std::make_pair(QString("work"), SyncOperationType::create));

  bool deleted = true;
  bool done = false;
  m.deleteList("default_todo_account", "inbox", true, [&](bool d, QString) {
    deleted = d;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(deleted);
  done = false;
  m.deleteList("default_todo_account", "p", true, [&](bool d, QString) {
    deleted = d;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(m.getListByAccountAndListId("default_todo_account", "c1")->parentId);
  EXPECT_FALSE(m.getListByAccountAndListId("default_todo_account", "c2")->parentId);
  EXPECT_EQ(s.sync->listTasks.last(), std::make_pair(QString("p"), SyncOperationType::remove));
  s.open();  // stored, not only in memory
  ASSERT_EQ(waitFor([&](auto done) { accounts(s).init(done); }), QString());
  EXPECT_FALSE(accounts(s).getListByAccountAndListId("default_todo_account", "p"));
}

TEST(TodoLists, ServerUpsertAndLogout) {
  TodoStore s;
  auto& m = accounts(s);
  ASSERT_EQ(waitFor([&](auto done) { m.init(done); }), QString());
  TodoListItem mine = list("mine", 3);
  mine.remoteId = "r-mine";
  ASSERT_EQ(waitFor([&](auto d) { m.addList(mine, false, d); }), QString());
  ASSERT_EQ(waitFor([&](auto d) { m.addList(list("local", 4), false, d); }), QString());
  TodoListItem pulled = list("server-id", 3);
  pulled.remoteId = "r-mine";
  pulled.name = "改名";
  ASSERT_EQ(waitFor([&](auto d) { m.upsertFromServer(pulled, d); }), QString());
  EXPECT_EQ(m.getListByAccountAndListId("default_todo_account", "mine")->name, "改名");
  TodoListItem stranger = pulled;
  stranger.accountId = "nobody";
  EXPECT_EQ(waitFor([&](auto d) { m.upsertFromServer(stranger, d); }), QStringLiteral("待办清单所属账号尚未就绪：nobody"));
  TodoListItem inbox = *m.getListByAccountAndListId("default_todo_account", "inbox");
  inbox.remoteId = "r-inbox";
  ASSERT_EQ(waitFor([&](auto d) { m.updateList(inbox, false, d); }), QString());
  ASSERT_EQ(waitFor([&](auto d) { m.purgeSyncedDataForLogout({}, false, d); }), QString());
  EXPECT_FALSE(m.getListByAccountAndListId("default_todo_account", "mine"));
  EXPECT_EQ(m.getListByAccountAndListId("default_todo_account", "inbox")->remoteId, "");
  EXPECT_TRUE(m.getListByAccountAndListId("default_todo_account", "local"));
  EXPECT_TRUE(TodoListItem::fromMap(Json{{"id", "x"}, {"name", "x"}, {"isSystem", "1"}, {"color", "blue"}}).isSystem);
  EXPECT_EQ(TodoListItem::fromMap(Json{{"id", "x"}, {"name", "x"}, {"color", "blue"}}).color, 0xFF2196F3u);
}

}  // namespace
