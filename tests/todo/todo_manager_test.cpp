#include "todo/todo_manager.h"
#include "net/server_clock.h"
#include "utils/sqlite_database.h"

#include "engine/window_messenger.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_completion.h"
#include "todo/todo_database.h"
#include "todo/todo_calendar_source.h"
#include "todo/todo_test_support.h"
#include "todo/todo_window_bridge.h"
#include "wiring/todo_install.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

TodoItem repeating(const QString& id, const DateTime& start, FrequencyType f = FrequencyType::daily,
                   std::optional<int> count = std::nullopt) {
  TodoItemFields fields;
  fields.id = id;
  fields.title = id;
  fields.start = start;
  fields.recurrence = EventRecurrence(f, {.count = count});
  return TodoItem(fields);
}

TEST(TodoManager, AddWritesRowThenMemoryAndQueuesOnce) {
  TodoStore s;
  s.load();
  auto& m = s.manager();
  TodoItem t = makeTodo("a", "A", at(2025, 5, 2, 9));
  t.reminders = QList<EventReminder>{EventReminder()};
  s.add(t);
  const TodoPtr held = m.getTodoById("a");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->categoryId, "default_category_todo");
  EXPECT_TRUE(held->needsCloudSync);
  EXPECT_EQ(held->createdAt, DateTime::now(*s.clock));
  EXPECT_EQ(s.sync->tasks, (QList<std::pair<QString, SyncOperationType>>{{"a", SyncOperationType::create}}));
  EXPECT_EQ(s.eventPorts.notifications->created, QStringList{"a"});
  EXPECT_EQ(s.reminders->reported, QStringList{"a"});
  EXPECT_EQ(s.widgets->updates, 2);  // the load's change, then the add's
  EXPECT_EQ(s.eventPorts.usage->features, QStringList{"create_todo"});
  // Adding a held id again replaces it without a second create.
  s.add(makeTodo("a", "A2"));
  EXPECT_EQ(s.sync->tasks.size(), 1);
  s.open();
  s.load();
  EXPECT_EQ(s.manager().getTodoById("a")->title, "A2");
}

TEST(TodoManager, UpdateOfAnUnknownIdWritesNothing) {
  TodoStore s;
  s.load();
  // The load's own burst first, however late a busy machine delivers it.
  ASSERT_TRUE(waitUntil([&] { return s.manager().changeCounter.value() == 1; }));
  s.update(makeTodo("ghost", "G"));
  EXPECT_TRUE(s.sync->tasks.isEmpty());
  EXPECT_EQ(s.manager().todoCount(), 0);
  drainEvents(80);
  EXPECT_EQ(s.manager().changeCounter.value(), 1);  // only the load's burst
}

TEST(TodoManager, CompletionReportsAndWelcomeTipsStayLocal) {
  TodoStore s;
  s.load();
  s.add(makeTodo("a", "A"));
  TodoItem done = *s.manager().getTodoById("a");
  done.isCompleted = true;
  s.update(done);
  EXPECT_EQ(s.eventPorts.usage->actions, QStringList{"action_todo_complete"});
  s.add(makeTodo("tip_1", "欢迎"));
  TodoItem tip = *s.manager().getTodoById("tip_1");
  tip.isCompleted = true;
  tip.tagIds = {"default_tag_work"};
  s.update(tip);
  EXPECT_FALSE(s.manager().getTodoById("tip_1")->needsCloudSync);
  EXPECT_EQ(s.eventPorts.usage->actions.size(), 1);
  for (const auto& [id, op] : s.sync->tasks) EXPECT_NE(id, "tip_1");
  EXPECT_TRUE(s.manager().getUnsyncedTodos().size() == 1);
}

// Temporary managers keep to memory: no row, no sync task.
TEST(TodoManager, TemporaryManagersQueueNothing) {
  TodoStore s;
  TodoManager temp(*s.engine, {.isTemp = true});
  EXPECT_EQ(waitFor([&](auto d) { temp.addTodo(makeTodo("p", "P"), d); }), QString());
  TodoItem changed = *temp.getTodoById("p");
  changed.title = "P2";
  EXPECT_EQ(waitFor([&](auto d) { temp.updateTodo(changed, d); }), QString());
  EXPECT_EQ(waitFor([&](auto d) { temp.deleteTodo("p", d); }), QString());
  EXPECT_TRUE(s.sync->tasks.isEmpty());
  EXPECT_EQ(s.widgets->updates, 0);
}

TEST(TodoManager, DeleteRemovesTheRowBeforeMemoryAndTheCloud) {
  TodoStore s;
  s.load();
  TodoItem t = makeTodo("a", "A", at(2025, 5, 2, 9));
  t.remoteId = "r1";
  s.add(t);
  ASSERT_EQ(waitFor([&](auto d) { s.manager().deleteTodo("a", d); }), QString());
  EXPECT_FALSE(s.manager().getTodoById("a"));
  EXPECT_FALSE(s.manager().getTodoByRemoteId("r1"));
  EXPECT_EQ(s.sync->tasks.last(), std::make_pair(QString("a"), SyncOperationType::remove));
  EXPECT_EQ(s.reminders->cancelled, QStringList{"a"});
  EXPECT_EQ(s.eventPorts.usage->events, QStringList{"delete_todo"});
  s.open();
  s.load();
  EXPECT_EQ(s.manager().todoCount(), 0);
}

// Additions, changes and deletions given together are written in one
// transaction: a row the file refuses leaves every to-do as it was, in memory,
// in the file and in the sync queue; once the file takes it, all of them land
// and only then reach the queue.
TEST(TodoManager, ChangesTogetherLandAllOrNone) {
  TodoStore s;
  s.load();
  auto& m = s.manager();
  s.add(makeTodo("kept", "旧标题", at(2025, 5, 2, 9)));
  s.add(makeTodo("gone", "G", at(2025, 5, 3, 9)));
  {
    auto raw = SqliteDatabase::open(s.dir.filePath("todos.db"));
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec(
        "CREATE TRIGGER refuse_new BEFORE INSERT ON todos WHEN NEW.id = 'new2' BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
  }
  s.sync->tasks.clear();
  TodoItem renamed = *m.getTodoById("kept");
  renamed.title = "新标题";
  const QList<TodoItem> added{makeTodo("new1", "N1"), makeTodo("new2", "N2")};
  EXPECT_NE(waitFor([&](auto d) { m.saveTodosTogether(added, {renamed}, {"gone"}, d); }), QString());
  EXPECT_FALSE(m.getTodoById("new1"));
  EXPECT_EQ(m.getTodoById("kept")->title, "旧标题");
  EXPECT_TRUE(m.getTodoById("gone"));
  EXPECT_TRUE(s.sync->tasks.isEmpty());
  EXPECT_FALSE(storedTodo(s.dir.path(), "new1"));
  EXPECT_EQ(storedTodo(s.dir.path(), "kept")->title, "旧标题");
  EXPECT_TRUE(storedTodo(s.dir.path(), "gone"));

  {
    auto raw = SqliteDatabase::open(s.dir.filePath("todos.db"));
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec("DROP TRIGGER refuse_new"));
  }
  EXPECT_EQ(waitFor([&](auto d) { m.saveTodosTogether(added, {renamed}, {"gone"}, d); }), QString());
  EXPECT_TRUE(m.getTodoById("new1"));
  EXPECT_TRUE(m.getTodoById("new2"));
  EXPECT_EQ(m.getTodoById("kept")->title, "新标题");
  EXPECT_FALSE(m.getTodoById("gone"));
  using Op = SyncOperationType;
  EXPECT_EQ(s.sync->tasks, (QList<std::pair<QString, Op>>{
                               {"new1", Op::create}, {"new2", Op::create}, {"kept", Op::update}, {"gone", Op::remove}}));
  s.open();
  s.load();
  EXPECT_EQ(s.manager().todoCount(), 3);
  EXPECT_EQ(s.manager().getTodoById("kept")->title, "新标题");
}

TEST(TodoManager, BulkDeleteHintsRangesUpToTwentyThenEverything) {
  for (int n : {20, 21}) {
    SCOPED_TRACE(n);
    TodoStore s;
    s.load();
    QStringList ids;
    for (int i = 0; i < n; ++i) {
      s.add(makeTodo(QString::number(i), "t", at(2025, 5, 2 + i % 20, 9)));
      ids << QString::number(i);
    }
    // The calendar's to-do source hears of the delete through the store's change.
    TodoCalendarSource source(s.manager());
    source.connectTo(s.engine->get<EventManager>());
    ASSERT_EQ(waitFor([&](auto d) { s.manager().deleteTodos(ids, d); }), QString());
    const auto hint = source.consumeCalendarRefreshHint();
    EXPECT_EQ(hint.fullRefresh, n > 20);
    EXPECT_EQ(hint.ranges.size(), n > 20 ? 0 : n);
    EXPECT_EQ(s.manager().todoCount(), 0);
  }
}

TEST(TodoManager, ReorderSkipsUnchangedAndCompleted) {
  TodoStore s;
  s.load();
  for (const char* id : {"a", "b", "c"}) s.add(makeTodo(id, id));
  TodoItem c = *s.manager().getTodoById("c");
  c.isCompleted = true;
  s.update(c);
  const int before = s.sync->tasks.size();
  QList<TodoPtr> order{s.manager().getTodoById("b"), s.manager().getTodoById("a"), s.manager().getTodoById("c")};
  ASSERT_EQ(waitFor([&](auto d) { s.manager().reorderTodos(order, d); }), QString());
  EXPECT_EQ(s.manager().getTodoById("b")->order, 0);
  EXPECT_EQ(s.manager().getTodoById("a")->order, 1);
  EXPECT_EQ(s.manager().getTodoById("c")->order, 0);  // completed: skipped
  EXPECT_EQ(s.sync->tasks.size(), before + 1);        // "b" kept its 0
  const int after = s.sync->tasks.size();
  ASSERT_EQ(waitFor([&](auto d) { s.manager().reorderTodos(order, d); }), QString());
  EXPECT_EQ(s.sync->tasks.size(), after);  // nothing to change, nothing written
}

TEST(TodoManager, OccurrenceLookupAndListQueries) {
  TodoStore s;
  s.load();
  auto& m = s.manager();
  TodoItem series = repeating("s", at(2025, 3, 1, 9, 30));
  series.repeatOffsetDate = at(2025, 3, 13);
  s.add(series);
  const TodoPtr occ = m.getTodoById("s__2025-03-14");
  ASSERT_TRUE(occ);
  EXPECT_EQ(occ->start, at(2025, 3, 14, 9, 30));
  EXPECT_FALSE(occ->recurrence);
  EXPECT_FALSE(occ->isCompleted);
  EXPECT_TRUE(m.getTodoById("s__2025-03-12")->isCompleted);
  EXPECT_FALSE(m.getTodoById("s__notadate"));
  EXPECT_FALSE(m.getTodoById("s__2025-03-14__x"));
  s.add(makeTodo("undated", "U"));
  EXPECT_FALSE(m.getTodoById("undated__2025-03-14"));

  TodoItem inInbox = makeTodo("i", "I");
  TodoItem doneInbox = makeTodo("j", "J");
  doneInbox.isCompleted = true;
  s.add(inInbox);
  s.add(doneInbox);
  EXPECT_TRUE(idsOf(m.getTodosByListId("inbox")).contains("j"));
  EXPECT_EQ(m.getCountByListId("inbox"), 3);  // s, undated, i: the open ones
}

// The sidebar's counts, made in one pass, are the sizes of the lists they
// stand for, over to-dos of every kind (open and done, starred, dated before,
// on and after today, undated, repeating, in the inbox and in lists, with tags
// and a tag named twice).
TEST(TodoManager, TheSidebarsCountsAreTheSizesOfTheirLists) {
  TodoStore s;
  s.load();
  QRandomGenerator rng(20270102);
  const QStringList lists{"", "inbox", "work", "home"};
  const QStringList tags{"default_tag_work", "t1", "t2"};
  for (int i = 0; i < 80; ++i) {
    const int when = rng.bounded(4);  // undated, before, on, after today (1 May)
    std::optional<DateTime> start;
    if (when == 1) start = at(2025, 4, 1 + rng.bounded(30), 10);
    if (when == 2) start = at(2025, 5, 1, rng.bounded(24));
    if (when == 3) start = at(2025, 5, 2 + rng.bounded(20), 10);
    TodoItem t = makeTodo(QStringLiteral("c%1").arg(i), QStringLiteral("待办 %1").arg(i), start);
    t.listId = lists[rng.bounded(int(lists.size()))];
    for (const QString& tag : tags)
      if (rng.bounded(3) == 0) t.tagIds << tag;
    if (rng.bounded(8) == 0 && !t.tagIds.isEmpty()) t.tagIds << t.tagIds.first();
    t.star = rng.bounded(3) == 0;
    t.isCompleted = rng.bounded(4) == 0;
    if (start && rng.bounded(5) == 0) t.recurrence = EventRecurrence(FrequencyType::weekly);
    s.add(t);
  }
  auto& m = s.manager();
  const TodoManager::Counts c = m.counts();
  EXPECT_EQ(c.today, m.getTodayTodos().size());
  EXPECT_EQ(c.plan, m.getPlanTodos().size());
  EXPECT_EQ(c.star, m.getStarTodos().size());
  EXPECT_EQ(c.allMain, m.getAllMainTodos().size());
  EXPECT_EQ(c.completedMain, m.getCompletedMainTodos().size());
  EXPECT_GT(c.today, 0);
  EXPECT_GT(c.completedMain, 0);
  for (const QString& list : QStringList{"inbox", "work", "home", "none"}) {
    int open = 0;
    for (const TodoPtr& t : m.getTodosByListId(list)) open += t->isCompleted ? 0 : 1;
    EXPECT_EQ(c.openByList.value(list), open) << list.toStdString();
  }
  for (const QString& tag : tags) {
    int open = 0;
    for (const TodoPtr& t : m.getAllMainTodos()) open += t->tagIds.contains(tag) ? 1 : 0;
    EXPECT_EQ(c.openByTag.value(tag), open) << tag.toStdString();
  }
}

// Index after a random series of mutations = index after reload.
TEST(TodoManager, SeededMutationsMatchAReload) {
  TodoStore s;
  s.load();
  QRandomGenerator rng(20251216);
  QStringList ids;
  for (int step = 0; step < 120; ++step) {
    const int kind = rng.bounded(4);
    if (kind == 0 || ids.isEmpty()) {
      const QString id = QStringLiteral("t%1").arg(step);
      TodoItem t = makeTodo(id, QStringLiteral("待办 %1").arg(step), rng.bounded(2) ? std::optional(at(2025, 5, 1 + rng.bounded(28), rng.bounded(24))) : std::nullopt);
      t.priority = TodoPriority(rng.bounded(4));
      t.tagIds = rng.bounded(2) ? QStringList{"default_tag_work"} : QStringList{};
      if (rng.bounded(4) == 0) t.recurrence = EventRecurrence(FrequencyType::weekly);
      s.add(t);
      ids << id;
    } else if (kind == 1) {
      TodoItem t = *s.manager().getTodoById(ids[rng.bounded(int(ids.size()))]);
      t.title += QStringLiteral("*");
      t.isCompleted = rng.bounded(2);
      t.star = rng.bounded(2);
      s.update(t);
    } else if (kind == 2) {
      const QString id = ids.takeAt(rng.bounded(int(ids.size())));
      ASSERT_EQ(waitFor([&](auto d) { s.manager().deleteTodo(id, d); }), QString());
    } else {
      QList<TodoPtr> all = s.manager().getAllMainTodos();
      std::reverse(all.begin(), all.end());
      ASSERT_EQ(waitFor([&](auto d) { s.manager().reorderTodos(all, d); }), QString());
    }
  }
  QMap<QString, Json> before;
  for (const TodoPtr& t : s.manager().getAllTodos()) before.insert(t->id, t->toJson());
  const QStringList sortedBefore = idsOf(s.manager().getAllMainTodos());
  s.open();
  s.load();
  QMap<QString, Json> after;
  for (const TodoPtr& t : s.manager().getAllTodos()) after.insert(t->id, t->toJson());
  EXPECT_EQ(before.keys(), after.keys());
  for (const QString& id : before.keys()) EXPECT_EQ(before[id], after[id]) << id.toStdString();
  EXPECT_EQ(idsOf(s.manager().getAllMainTodos()), sortedBefore);
}

TEST(TodoManager, SavingANewTagRecordsItsUse) {
  TodoStore s;
  ASSERT_EQ(waitFor([&](auto d) { s.engine->get<TodoTagManager>().init(d); }), QString());
  s.load();
  TodoItem t = makeTodo("a", "A");
  t.tagIds = {"default_tag_work"};
  s.add(t);
  ASSERT_TRUE(waitUntil([&] { return !s.sync->tagTasks.isEmpty(); }));
  const auto work = s.engine->get<TodoTagManager>().getTagById("default_tag_work");
  EXPECT_FALSE(work->isSystem);
  EXPECT_TRUE(work->lastUsedAt);
  const int tagTasks = s.sync->tagTasks.size();
  s.update(*s.manager().getTodoById("a"));
  drainEvents(50);
  EXPECT_EQ(s.sync->tagTasks.size(), tagTasks);  // no new tag: nothing recorded
}

// --- cloud operations ---

TEST(TodoManager, ServerUpsertRules) {
  TodoStore s;
  s.load();
  auto& m = s.manager();
  TodoItem local = makeTodo("l", "本地");
  local.remoteId = "r1";
  s.add(local);
  const auto upsert = [&](const TodoItem& t) {
    bool applied = false, done = false;
    m.upsertFromServer(t, Json::object(), [&](bool a, QString) {
      applied = a;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return applied;
  };
  TodoItem pulled = makeTodo("server", "服务器");
  pulled.remoteId = "r1";
  EXPECT_FALSE(upsert(pulled));  // the local edit awaits upload
  bool acked = false;
  m.acknowledgeCloudSave("l", [](const TodoItem&) { return true; }, "r1", [] { return false; },
                         [&](TodoPtr stored, QString) { acked = stored != nullptr; });
  ASSERT_TRUE(waitUntil([&] { return acked; }));
  EXPECT_FALSE(m.getTodoById("l")->needsCloudSync);
  EXPECT_EQ(m.getTodoById("l")->syncStatus, SyncStatus::synced);
  // The pulled copy is the later write in the server's order, whatever its
  // stamp says against the local one's (with the server's time known too).
  s.engine->get<net::ServerClock>().observe(DateTime::now(s.engine->clock()));
  for (const int seconds : {-60, 60}) {
    pulled.title = QStringLiteral("服务器 %1").arg(seconds);
    pulled.updatedAt = m.getTodoById("l")->updatedAt->addSeconds(seconds);
    EXPECT_TRUE(upsert(pulled));
    EXPECT_EQ(m.getTodoById("l")->title, pulled.title);
  }
  s.sync->pendingRemoteIds.insert("r2");
  TodoItem queued = makeTodo("q", "q");
  queued.remoteId = "r2";
  EXPECT_FALSE(upsert(queued));
  TodoItem clash = makeTodo("l", "同号");
  clash.remoteId = "r3";
  EXPECT_TRUE(upsert(clash));
  EXPECT_NE(m.getTodoByRemoteId("r3")->id, "l");
  const int tasks = s.sync->tasks.size();
  ASSERT_EQ(waitFor([&](auto d) { m.deleteByRemoteId("r1", d); }), QString());
  EXPECT_FALSE(m.getTodoById("l"));
  EXPECT_EQ(s.sync->tasks.size(), tasks);  // a pulled delete is not echoed
}

TEST(TodoManager, AcknowledgementOfAStaleUploadKeepsTheEditPending) {
  TodoStore s;
  s.load();
  s.add(makeTodo("a", "A"));
  bool done = false;
  s.manager().acknowledgeCloudSave("a", [](const TodoItem&) { return false; }, "r9", [] { return false; },
                                   [&](TodoPtr, QString) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(s.manager().getTodoById("a")->remoteId, "r9");
  EXPECT_TRUE(s.manager().getTodoById("a")->needsCloudSync);
  EXPECT_EQ(s.manager().getTodoById("a")->syncStatus, SyncStatus::pending);
}

TEST(TodoManager, WelcomeTipsGoOnceARealToDoArrives) {
  TodoStore s;
  s.load();
  s.add(makeTodo("tip_1", "欢迎"));
  bool removed = true, done = false;
  s.manager().clearWelcomeTipsIfRealTodosExist([&](bool r, QString) {
    removed = r;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(removed);
  s.add(makeTodo("real", "R"));
  done = false;
  s.manager().clearWelcomeTipsIfRealTodosExist([&](bool r, QString) {
    removed = r;
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(removed);
  EXPECT_FALSE(s.manager().getTodoById("tip_1"));
}

// --- completing ---

TEST(TodoCompletion, EarlierOpenOccurrencesAskAndSplitAtomically) {
  TodoStore s;
  s.clock->setMicros(at(2025, 5, 6, 12).microsecondsSinceEpoch());
  s.load();
  TodoItem series = repeating("s", at(2025, 5, 1, 9));
  series.remoteId = "r-s";
  series.repeatOffsetDate = at(2025, 5, 3, 9);
  series.tagIds = {"t"};
  s.add(series);
  // "将之前未完成的全部设置为完成"
  bool changed = false, finished = false;
  int asked = 0;
  TodoToggleOptions options;
  options.occurrenceDate = at(2025, 5, 5, 9);
  options.askAboutEarlierOccurrences = [&](auto answer) {
    ++asked;
    answer(EarlierOpenOccurrencesChoice::completeAllEarlier);
  };
  toggleCompleted(*s.engine, s.manager(), *s.manager().getTodoById("s"), options, [&](bool c, QString) {
    changed = c;
    finished = true;
  });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(s.manager().getTodoById("s")->repeatOffsetDate, at(2025, 5, 5, 9));

  // Reopening 5 May goes back to the end of 4 May.
  finished = false;
  options.askAboutEarlierOccurrences = nullptr;
  toggleCompleted(*s.engine, s.manager(), *s.manager().getTodoById("s"), options, [&](bool, QString) { finished = true; });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_EQ(s.manager().getTodoById("s")->repeatOffsetDate, at(2025, 5, 4, 23, 59).addSeconds(59));

  // "跳过之前所有未完成的" on 6 May (5 May open): split.
  finished = false;
  options.occurrenceDate = at(2025, 5, 6, 9);
  options.askAboutEarlierOccurrences = [&](auto answer) { answer(EarlierOpenOccurrencesChoice::skipEarlier); };
  toggleCompleted(*s.engine, s.manager(), *s.manager().getTodoById("s"), options, [&](bool, QString) { finished = true; });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  // The old part ends through 5 May (a date-only end, as every split makes it).
  EXPECT_EQ(s.manager().getTodoById("s")->recurrence->until(), at(2025, 5, 5));
  TodoPtr added;
  for (const TodoPtr& t : s.manager().getAllTodos())
    if (t->id != "s") added = t;
  ASSERT_TRUE(added);
  EXPECT_EQ(added->start, at(2025, 5, 6, 9));
  EXPECT_EQ(added->repeatOffsetDate, at(2025, 5, 6, 9));
  EXPECT_EQ(added->remoteId, "");  // a new to-do for the cloud
  EXPECT_EQ(added->tagIds, QStringList{"t"});
  EXPECT_EQ(s.manager().getTodoByRemoteId("r-s")->id, "s");
  EXPECT_EQ(s.sync->tasks.last(), std::make_pair(added->id, SyncOperationType::create));
  s.open();
  s.load();
  EXPECT_EQ(s.manager().todoCount(), 2);

  // Cancelling changes nothing.
  finished = false;
  options.askAboutEarlierOccurrences = [&](auto answer) { answer(EarlierOpenOccurrencesChoice::cancel); };
  options.occurrenceDate = at(2025, 5, 9, 9);
  const Json before = s.manager().getTodoById(added->id)->toJson();
  toggleCompleted(*s.engine, s.manager(), *s.manager().getTodoById(added->id), options, [&](bool c, QString) {
    changed = c;
    finished = true;
  });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_FALSE(changed);
  EXPECT_EQ(s.manager().getTodoById(added->id)->toJson(), before);
}

TEST(TodoCompletion, LastOccurrenceFinishesTheSeriesAndOneOffsToggle) {
  TodoStore s;
  s.clock->setMicros(at(2025, 5, 3, 12).microsecondsSinceEpoch());
  s.load();
  TodoItem series = repeating("s", at(2025, 5, 1, 9), FrequencyType::daily, 3);
  series.repeatOffsetDate = at(2025, 5, 2, 9);
  s.add(series);
  bool finished = false;
  toggleCompleted(*s.engine, s.manager(), *s.manager().getTodoById("s"), {}, [&](bool, QString) { finished = true; });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_TRUE(s.manager().getTodoById("s")->isCompleted);
  EXPECT_EQ(s.manager().getTodoById("s")->completedAt, DateTime::now(*s.clock));

  s.add(makeTodo("one", "一次"));
  finished = false;
  toggleCompleted(*s.engine, s.manager(), *s.manager().getTodoById("one"), {}, [&](bool, QString) { finished = true; });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_TRUE(s.manager().getTodoById("one")->isCompleted);
  EXPECT_TRUE(s.manager().getTodoById("one")->completedAt);
  const int sounds = s.sounds.size();
  finished = false;
  toggleCompleted(*s.engine, s.manager(), *s.manager().getTodoById("one"), {}, [&](bool, QString) { finished = true; });
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_FALSE(s.manager().getTodoById("one")->completedAt);
  EXPECT_EQ(s.sounds.size(), sounds);  // reopening plays nothing
  EXPECT_EQ(s.sounds.last(), "audio/todo/ding.m4a");
}

// --- two engines: only the main window writes ---

TEST(TodoManager, PopupSendsItsChangesToTheMainWindow) {
  WindowMessenger messenger;
  TodoStore main(&messenger);
  main.load();
  main.engine->setWindowMessageHandler([&](const QString&, const QString& method, const Json& args, Reply reply) {
    if (!handleTodoWindowMessage(main.manager(), method, args, reply)) reply(CallResult::notImplemented());
  });
  TodoStore popup(&messenger);
  popup.open(EngineKind::almanacPopup);
  auto& pm = popup.engine->get<TodoManager>();
  const QString mainId = main.engine->windowId();
  const auto snapshot = [&] {
    QList<TodoItem> copies;
    for (const TodoPtr& t : main.manager().getAllTodos()) copies << TodoItem::fromJson(t->toJson());
    pm.loadFromList(copies);
  };
  installTodoPopupProxies(*popup.engine, pm, [&] { return mainId; }, snapshot);

  EXPECT_EQ(waitFor([&](auto d) { pm.addTodo(makeTodo("p1", "来自弹窗", at(2025, 5, 2, 9)), d); }), QString());
  ASSERT_TRUE(main.manager().getTodoById("p1"));
  EXPECT_TRUE(pm.getTodoById("p1"));
  TodoItem changed = *pm.getTodoById("p1");
  changed.title = "改了";
  EXPECT_EQ(waitFor([&](auto d) { pm.updateTodo(changed, d); }), QString());
  EXPECT_EQ(main.manager().getTodoById("p1")->title, "改了");
  EXPECT_EQ(waitFor([&](auto d) { pm.deleteTodo("p1", d); }), QString());
  EXPECT_FALSE(main.manager().getTodoById("p1"));
  EXPECT_FALSE(pm.getTodoById("p1"));
  // Only the main window queued: the popup's own queue saw nothing.
  EXPECT_EQ(main.sync->tasks.size(), 3);
  EXPECT_TRUE(popup.sync->tasks.isEmpty());
  main.open();
  main.load();
  EXPECT_EQ(main.manager().todoCount(), 0);
}

}  // namespace
