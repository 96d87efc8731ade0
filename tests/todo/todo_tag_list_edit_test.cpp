#include "todo/account/todo_account_manager.h"
#include "todo/list/todo_list_edit.h"
#include "todo/tag/todo_tag_edit.h"
#include "todo/tag/todo_tag_items.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_test_support.h"

#include <gtest/gtest.h>

namespace tagliststest {

struct EditStore : TodoStore {
  EditStore() {
    EXPECT_EQ(waitFor([&](auto done) { tags().init(done); }), QString());
    EXPECT_EQ(waitFor([&](auto done) { accounts().init(done); }), QString());
    load();
  }
  TodoTagManager& tags() { return engine->get<TodoTagManager>(); }
  TodoAccountManager& accounts() { return engine->get<TodoAccountManager>(); }
  TodoTag tag(const QString& id, const QString& name) {
    TodoTagFields f;
    f.id = id;
    f.name = name;
    std::optional<TodoTag> stored;
    bool done = false;
    tags().addTag(TodoTag(f), true, [&](std::optional<TodoTag> t, const QString&) {
      stored = t;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return stored.value_or(TodoTag());
  }
  TodoTagEdit::SaveResult saveTag(const std::optional<TodoTag>& existing, const QString& name) {
    std::optional<TodoTagEdit::SaveResult> r;
    TodoTagEdit::save(tags(), existing, name, QColor(0xFFF44336), [&](TodoTagEdit::SaveResult x) { r = x; });
    EXPECT_TRUE(waitUntil([&] { return r.has_value(); }));
    return r.value_or(TodoTagEdit::SaveResult{});
  }
  QString deleteList(const TodoListItem& list, TodoListEdit::TodoDisposal d, const QString& target) {
    std::optional<QString> r;
    TodoListEdit::deleteList(*engine, manager(), accounts(), list, d, target, [&](QString e) { r = e; });
    EXPECT_TRUE(waitUntil([&] { return r.has_value(); }));
    return r.value_or("timeout");
  }
  TodoListItem list(const QString& accountId, const QString& id) {
    return *accounts().getListByAccountAndListId(accountId, id);
  }
};

}  // namespace tagliststest

using namespace tagliststest;

TEST(TodoTagEditTest, RenameRules) {
  EditStore s;
  // Names apart from the default tags, so both are created here.
  const TodoTag work = s.tag("a", "项目");
  const TodoTag home = s.tag("b", "家务");
  ASSERT_EQ(home.id, "b");
  EXPECT_EQ(TodoTagEdit::validateName("   "), "名称不能为空");
  const auto dup = s.saveTag(home, "项目");
  EXPECT_FALSE(dup.ok);
  EXPECT_EQ(dup.fieldError, "已存在同名标签，请使用其他名称");
  EXPECT_EQ(s.tags().getTagById(home.id)->name, "家务");
  // Its own name with spaces around is no rename.
  EXPECT_TRUE(s.saveTag(home, "  家务 ").ok);
  EXPECT_EQ(s.tags().getTagById(home.id)->name, "家务");
  // Letter case counts.
  s.tag("c", "Gym");
  EXPECT_TRUE(s.saveTag(home, "gym").ok);
  // A new tag with a taken name creates nothing.
  const int before = int(s.tags().getAllTags().size());
  EXPECT_TRUE(s.saveTag(std::nullopt, " 项目 ").ok);
  EXPECT_EQ(s.tags().getAllTags().size(), before);
  EXPECT_TRUE(s.saveTag(std::nullopt, "新标签").ok);
  EXPECT_EQ(s.tags().getAllTags().size(), before + 1);
  (void)work;
}

TEST(TodoTagEditTest, DeleteClearsTheTagFromEveryToDo) {
  EditStore s;
  ASSERT_EQ(s.tag("a", "出差").id, "a");
  TodoItem open = makeTodo("t1", "写报告");
  open.tagIds = {"a", "z"};
  TodoItem done = makeTodo("t2", "已交");
  done.tagIds = {"a"};
  done.isCompleted = true;
  s.add(open);
  s.add(done);
  s.add(makeTodo("t3", "无关"));
  s.sync->tasks.clear();
  std::optional<bool> ok;
  TodoTagEdit::remove(*s.engine, s.manager(), s.tags(), "a", [&](bool r) { ok = r; });
  ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
  EXPECT_TRUE(*ok);
  EXPECT_EQ(s.manager().getTodoById("t1")->tagIds, QStringList{"z"});
  EXPECT_TRUE(s.manager().getTodoById("t2")->tagIds.isEmpty());
  EXPECT_FALSE(s.tags().getTagById("a"));
  QStringList queued;
  for (const auto& [id, op] : s.sync->tasks) {
    queued << id;
    EXPECT_EQ(op, SyncOperationType::update);
  }
  queued.sort();
  EXPECT_EQ(queued, (QStringList{"t1", "t2"}));
}

TEST(TodoTagEditTest, SameNamedTagsAreOneChooserItem) {
  TodoTagFields a;
  a.id = "local";
  a.name = "阅读";
  a.color = 0xFFF44336;
  TodoTagFields b;
  b.id = "cloud-copy";
  b.cloudId = "srv-1";
  b.name = " 阅读 ";
  b.color = 0xFF2196F3;
  const auto items = buildGroupedTodoTagItems({TodoTag(a), TodoTag(b)});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->id(), "local");
  EXPECT_EQ(items[0]->color, QColor::fromRgba(0xFFF44336));
  EXPECT_EQ(items[0]->selectionIds(), (QStringList{"local", "cloud-copy", "srv-1"}));
}

TEST(TodoListEditTest, DeleteMovesOrDeletesItsToDos) {
  for (auto disposal : {TodoListEdit::TodoDisposal::move, TodoListEdit::TodoDisposal::remove}) {
    EditStore s;
    TodoItem a = makeTodo("a", "周报");
    a.listId = "work";
    TodoItem tip = makeTodo("tip_1", "欢迎");
    tip.listId = "work";
    s.add(a);
    s.add(tip);
    s.add(makeTodo("other", "别的"));
    s.sync->tasks.clear();
    const TodoListItem work = s.list("default_todo_account", "work");
    const auto target = TodoListEdit::defaultMoveTarget(s.accounts().getAccount("default_todo_account")->lists, "work");
    ASSERT_EQ(target, "inbox");
    EXPECT_EQ(s.deleteList(work, disposal, *target), QString());
    EXPECT_FALSE(s.accounts().getListByAccountAndListId("default_todo_account", "work"));
    if (disposal == TodoListEdit::TodoDisposal::move) {
      EXPECT_EQ(s.manager().getTodoById("a")->listId, "inbox");
      EXPECT_EQ(s.manager().getTodoById("tip_1")->listId, "inbox");
      ASSERT_EQ(s.sync->tasks.size(), 1);  // the welcome tip moves without a sync task
      EXPECT_EQ(s.sync->tasks[0].first, "a");
    } else {
      EXPECT_FALSE(s.manager().getTodoById("a"));
      EXPECT_TRUE(s.manager().getTodoById("other"));
    }
  }
}

TEST(TodoListEditTest, AListOfAnotherAccountIsDeletedFromItsOwnAccount) {
  EditStore s;
  TodoAccountItem second;
  second.id = "second_account";
  second.displayName = "工作账号";
  TodoListItemFields f;
  f.accountId = "second_account";
  f.id = "projects";
  f.name = "项目";
  second.lists = {TodoListItem(f)};
  ASSERT_EQ(waitFor([&](auto done) { s.accounts().addAccount(second, done); }), QString());
  TodoItem t = makeTodo("p1", "里程碑");
  t.listId = "projects";
  s.add(t);
  const TodoListItem projects = s.list("second_account", "projects");
  EXPECT_EQ(s.deleteList(projects, TodoListEdit::TodoDisposal::move, "inbox"), QString());
  EXPECT_FALSE(s.accounts().getListByAccountAndListId("second_account", "projects"));
  EXPECT_EQ(s.manager().getTodoById("p1")->listId, "inbox");
  // A list its account does not hold: nothing moves, and the failure is told.
  TodoItem u = makeTodo("p2", "留下");
  u.listId = "work";
  s.add(u);
  TodoListItem stray = s.list("default_todo_account", "work");
  stray.accountId = "second_account";
  EXPECT_EQ(s.deleteList(stray, TodoListEdit::TodoDisposal::remove, {}), "删除清单失败，请重试");
  EXPECT_TRUE(s.manager().getTodoById("p2"));
  // The inbox of the default account is never deleted.
  EXPECT_EQ(s.deleteList(s.list("default_todo_account", "inbox"), TodoListEdit::TodoDisposal::move, "work"),
            "删除清单失败，请重试");
}

TEST(TodoListEditTest, SaveAndNames) {
  EditStore s;
  EXPECT_EQ(TodoListEdit::validateName("  "), "名称不能为空");
  std::optional<QString> r;
  TodoListEdit::save(s.accounts(), "default_todo_account", std::nullopt, "  读书  ", QColor(0xFFF44336),
                     [&](QString e) { r = e; });
  ASSERT_TRUE(waitUntil([&] { return r.has_value(); }));
  EXPECT_EQ(*r, QString());
  bool found = false;
  const std::optional<TodoAccountItem> account = s.accounts().getAccount("default_todo_account");
  ASSERT_TRUE(account);
  for (const TodoListItem& l : account->lists) found = found || l.name == "读书";
  EXPECT_TRUE(found);
}

TEST(TodoListEditTest, NewListsFollowTheInboxAndTheListsBeforeThem) {
  EditStore s;
  QStringList before;
  for (const TodoListItem& l : s.accounts().getAllLists()) before << l.id;
  ASSERT_EQ(before.value(0), "inbox");
  for (const char* name : {"读书", "旅行"}) {
    std::optional<QString> r;
    TodoListEdit::save(s.accounts(), "default_todo_account", std::nullopt, QString::fromUtf8(name), QColor(0xFFF44336),
                       [&](QString e) { r = e; });
    ASSERT_TRUE(waitUntil([&] { return r.has_value(); }));
    ASSERT_EQ(*r, QString());
  }
  QStringList ids, names;
  for (const TodoListItem& l : s.accounts().getAllLists()) {
    ids << l.id;
    names << l.name;
  }
  EXPECT_EQ(ids.mid(0, before.size()), before);
  EXPECT_EQ(names.mid(before.size()), (QStringList{"读书", "旅行"}));
}
