#include "todo/account/todo_account_manager.h"
#include "todo/list/todo_complete_control.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_board_model.h"
#include "todo/todo_csv_transfer.h"
#include "todo/todo_filter_notifier.h"
#include "todo/todo_completion.h"
#include "todo/todo_list_model.h"
#include "todo/todo_quick_date.h"
#include "todo/todo_selection.h"
#include "todo/todo_view_state.h"

#include "engine/background.h"
#include "engine/preferences_store.h"
#include "todo/todo_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace todo_views {

TodoTag tag(const QString& id, const QString& name, int order = 0) {
  return TodoTag(TodoTagFields{.id = id, .name = name, .color = 0xFF336699, .sortOrder = order});
}

TodoItem todo(const QString& id, const QString& title, std::function<void(TodoItemFields&)> edit = {}) {
  TodoItemFields f;
  f.id = id;
  f.title = title;
  f.createdAt = at(2025, 4, 1);
  if (edit) edit(f);
  return TodoItem(f);
}

// A loaded store with tags 项目(t1) 学习(t2) 生活(t3) and the built-in lists inbox, work, personal.
struct ViewStore : TodoStore {
  ViewStore() {
    load();
    EXPECT_EQ(waitFor([&](auto d) { engine->get<TodoTagManager>().init(d); }), QString());
    EXPECT_EQ(waitFor([&](auto d) { engine->get<TodoAccountManager>().init(d); }), QString());
    for (const auto& t : {tag("t1", "项目", 1), tag("t2", "学习", 2), tag("t3", "生活", 3)})
      EXPECT_EQ(waitFor([&](auto d) { engine->get<TodoTagManager>().addTag(t, false, [d](auto, QString e) { d(e); }); }),
                QString());
  }
  TodoFilterNotifier& filter() { return manager().filterNotifier; }
  SettingsManager& settings() { return engine->get<SettingsManager>(); }
};

struct FilterStep {
  const char* type;
  const char* value;
  bool additive;
  const char* expected;  // serialised filter after the step
  bool notifies;
};

TEST(TodoFilterNotifier, SidebarUpdatesKeepOrReplaceListAndTags) {
  ViewStore s;
  const FilterStep steps[] = {
      {"list", "work", false, "all|L:work", true},
      {"quick", "today", false, "today|L:work", true},          // a view keeps the list
      {"quick", "today", false, "today|L:work", false},         // the same filter: nobody hears
      {"list", "work", false, "today", true},                   // the selected list again clears it
      {"tag", "t1", false, "today|T:t1", true},
      {"tag", "t1", false, "today", true},                      // the only tag tapped again
      {"tag", "t1", true, "today|T:t1", true},
      {"tag", "t2", true, "today|T:t1,t2", true},               // additive appends
      {"tag", "t3", false, "today|T:t3", true},                 // single replaces any selection
      {"tag", "t2", true, "today|T:t3,t2", true},
      {"tag", "t3", true, "today|T:t2", true},                  // additive removes
      {"other", "x", false, "today|T:t2", false},
  };
  QSignalSpy heard(&s.filter(), &TodoFilterNotifier::changed);
  for (const auto& step : steps) {
    const int before = int(heard.size());
    s.filter().update(step.type, step.value, step.additive);
    EXPECT_EQ(s.filter().value().serialize(), step.expected) << step.type << " " << step.value;
    EXPECT_EQ(heard.size() - before, step.notifies ? 1 : 0) << step.type << " " << step.value;
  }
}

TEST(TodoFilterNotifier, MatchModeStoredOnlyWhenItChanges) {
  ViewStore s;
  ASSERT_TRUE(s.settings().get(Setting::todoTagMatchAll));
  EXPECT_EQ(s.filter().value().tagMatchMode(), TagMatchMode::all);
  QSignalSpy heard(&s.filter(), &TodoFilterNotifier::changed);
  s.filter().updateTagMatchMode(TagMatchMode::all);
  EXPECT_EQ(heard.size(), 0);
  EXPECT_FALSE(s.settings().hasPendingSave());
  s.filter().updateTagMatchMode(TagMatchMode::any);
  EXPECT_EQ(heard.size(), 1);
  EXPECT_FALSE(s.settings().get(Setting::todoTagMatchAll));
  EXPECT_TRUE(s.settings().hasPendingSave());
  // New filters take the stored default.
  EXPECT_EQ(s.filter().makeFilter("all").tagMatchMode(), TagMatchMode::any);
}

TEST(TodoFilterNotifier, RestoreSilentlyTellsNobody) {
  ViewStore s;
  QSignalSpy heard(&s.filter(), &TodoFilterNotifier::changed);
  s.filter().restoreSilently("star", QString("inbox"), {"a", "", "a", "b"});
  EXPECT_EQ(heard.size(), 0);
  EXPECT_EQ(s.filter().value().serialize(), "star|L:inbox|T:a,b");
}

struct CacheCase {
  const char* text;
  const char* restored;  // serialised; "" when the text reads as nothing
};

TEST(TodoFilter, ViewCacheForms) {
  const CacheCase cases[] = {
      {"today|T:a,a,,b|T:c", "today|T:a,b,c"},
      {"star|L:inbox|T:x", "star|L:inbox|T:x"},
      {"plan|L:a|L:b", "plan|L:b"},  // a later list wins
      {"all|T:", "all"},
      {"all|Z:zz", "all"},
      {"quick/star", "star"},
      {"list/work", "all|L:work"},
      {"tag/t9", "all|T:t9"},
      {"other/x", ""},
      {"quick/star/extra", ""},  // two "/": nothing
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto r = TodoFilter::parseViewCache(c.text);
    const QString got = r ? TodoFilter(r->id, r->listId, r->tagIds, TagMatchMode::all).serialize() : QString();
    EXPECT_EQ(got, c.restored) << c.text;
  }
}

TEST(TodoFilter, CopyWithTellsAbsentFromNone) {
  const TodoFilter f("all", QString("work"), {"a", "b"}, TagMatchMode::any);
  EXPECT_EQ(f.copyWith().serialize(), "all|L:work|T:a,b");
  EXPECT_EQ(f.copyWith(std::nullopt).serialize(), "all|T:a,b");
  EXPECT_EQ(f.copyWith({}, std::nullopt).serialize(), "all|L:work");
  EXPECT_EQ(f.copyWith({}, QStringList{"c", "c", ""}).serialize(), "all|L:work|T:c");
  EXPECT_EQ(f.copyWith({}, {}, std::nullopt).tagMatchMode(), TagMatchMode::any);
  EXPECT_TRUE(f.matchesSelectedTags({"a"}));
  EXPECT_FALSE(f.copyWith({}, {}, TagMatchMode::all).matchesSelectedTags({"a"}));
  EXPECT_EQ(todoViewTitle("unknown"), "待办");
}

TEST(TodoPageViewState, RestoresThenWritesHalfASecondAfterTheLastChange) {
  ViewStore s;
  auto& st = s.settings();
  st.set(Setting::todoGroupTypeCache, "bogus");
  st.set(Setting::todoBoardLayoutCache, "overview");
  st.set(Setting::todoBoardColumnSortCache, "nope");
  st.set(Setting::todoViewCache, "today|T:t1,t1,,t2|T:t3");
  {
    TodoPageViewState view(*s.engine, s.filter());
    EXPECT_EQ(view.groupType(), TodoGroupType::priority);
    EXPECT_EQ(view.boardLayout(), TodoBoardLayout::overview);
    EXPECT_EQ(view.boardColumnSort(), TodoBoardColumnSort::manual);
    EXPECT_EQ(s.filter().value().serialize(), "today|T:t1,t2,t3");
    view.setGroupType(TodoGroupType::quadrant);
    s.filter().update("list", "work");
    EXPECT_TRUE(view.hasPendingWrite());
    EXPECT_EQ(st.get(Setting::todoViewCache), "today|T:t1,t1,,t2|T:t3");  // not yet
    QTRY_VERIFY_WITH_TIMEOUT(!view.hasPendingWrite(), 5000);
    EXPECT_EQ(st.get(Setting::todoViewCache), "today|L:work|T:t1,t2,t3");
    EXPECT_EQ(st.get(Setting::todoGroupTypeCache), "quadrant");
    QTRY_COMPARE_WITH_TIMEOUT(s.engine->preferences().getString("todo_view_cache").value_or(""),
                              QString("today|L:work|T:t1,t2,t3"), 5000);
    // Disposed within the wait: the newer filter is not written.
    s.filter().update("list", "work");
    EXPECT_TRUE(view.hasPendingWrite());
  }
  QTest::qWait(700);
  EXPECT_EQ(st.get(Setting::todoViewCache), "today|L:work|T:t1,t2,t3");
}

TEST(TodoPageViewState, BoardBecomesDateBelow820) {
  EXPECT_EQ(TodoPageLayout::effectiveGroupType(TodoGroupType::board, 700), TodoGroupType::date);
  EXPECT_EQ(TodoPageLayout::effectiveGroupType(TodoGroupType::board, 819.5), TodoGroupType::date);
  EXPECT_EQ(TodoPageLayout::effectiveGroupType(TodoGroupType::board, 820), TodoGroupType::board);
  EXPECT_EQ(TodoPageLayout::effectiveGroupType(TodoGroupType::quadrant, 700), TodoGroupType::quadrant);
}

TEST(TodoFilterBanner, TextsOfListTagsModeAndKeyword) {
  ViewStore s;
  auto& accounts = s.engine->get<TodoAccountManager>();
  auto& tags = s.engine->get<TodoTagManager>();
  const TodoFilter f("today", QString("work"), {"t1", "t2", "gone"}, TagMatchMode::any);
  const QString work = accounts.getListByAccountAndListId("default_todo_account", "work")->name;
  EXPECT_EQ(buildActiveTodoFilterText(f, "", accounts, tags),
            "今天 · 清单:" + work + " · 标签:项目 或 学习 等3个 · 包含任一");
  EXPECT_EQ(buildTagFilterLabel(TodoFilter("all", std::nullopt, {"gone", "t2"}, TagMatchMode::all), tags),
            "未知标签 且 学习");
  // A list that is gone drops out; the keyword is quoted.
  EXPECT_EQ(buildActiveTodoFilterText(TodoFilter("x", QString("nope"), {}, TagMatchMode::all), "买菜", accounts, tags),
            "待办 · 关键字:\"买菜\"");
  EXPECT_FALSE(hasTodoFilters(TodoFilter("all", std::nullopt, {}, TagMatchMode::all), ""));
}

// --- filter, sort, group on the stored to-dos ---

TEST(TodoListModel, FilterSortGroupOnTheStore) {
  ViewStore s;
  s.add(todo("a", "Alpha", [](auto& f) { f.start = at(2025, 4, 30, 10); f.priority = TodoPriority::low; }));  // overdue
  s.add(todo("b", "Bravo", [](auto& f) { f.start = at(2025, 5, 1, 8); f.listId = "work"; f.tagIds = {"t1"}; }));
  s.add(todo("c", "Charlie", [](auto& f) {
    f.listId = "nolist";
    f.priority = TodoPriority::high;
    f.checklist = {ChecklistItem{.content = "buy MILK"}};
  }));
  s.add(todo("d", "Delta", [](auto& f) { f.start = at(2025, 5, 9); f.allDay = true; f.tagIds = {"t1", "t2"}; }));
  s.add(todo("e", "Echo", [](auto& f) { f.isCompleted = true; f.completedAt = at(2025, 4, 30); }));
  auto& m = s.manager();
  const auto filter = [&](const char* id, std::optional<QString> list = std::nullopt, QStringList tags = {}) {
    return TodoFilter(id, list, tags, TagMatchMode::all);
  };
  const auto ids = [&](const TodoFilter& f, const QString& kw = {}, TodoGroupType g = TodoGroupType::date) {
    return idsOf(TodoListModel::getFilteredTodos(*s.engine, m, f, kw, g, false));
  };
  EXPECT_EQ(ids(filter("all")), (QStringList{"a", "b", "d", "c"}));
  EXPECT_EQ(ids(filter("all"), {}, TodoGroupType::priority), (QStringList{"c", "a", "b", "d"}));
  EXPECT_EQ(ids(filter("today")), (QStringList{"a", "b"}));
  EXPECT_EQ(ids(filter("completed")), (QStringList{"e"}));
  EXPECT_EQ(ids(filter("all"), "milk"), (QStringList{"c"}));  // in a sub-task, any case
  EXPECT_EQ(ids(filter("all", QString("inbox"))), (QStringList{"a", "d"}));  // empty list id is the inbox
  EXPECT_EQ(ids(filter("inbox")), (QStringList{"a", "d", "e"}));
  EXPECT_EQ(ids(filter("all", std::nullopt, {"t1", "t2"})), (QStringList{"d"}));
  EXPECT_EQ(ids(TodoFilter("all", std::nullopt, {"t1", "t2"}, TagMatchMode::any)), (QStringList{"b", "d"}));

  const auto c = TodoListModel::compute(*s.engine, m, filter("all"), {}, TodoGroupType::date, false);
  QStringList titles;
  for (const auto& g : c.groups) titles << g.title + ":" + idsOf(g.todos).join(",");
  EXPECT_EQ(titles, (QStringList{"过期:a", "今天:b", "计划:d", "未计划:c"}));
  const auto byTag = TodoListModel::compute(*s.engine, m, filter("all"), {}, TodoGroupType::tag, false);
  QStringList tagGroups;
  for (const auto& g : byTag.groups)
    if (!g.todos.isEmpty()) tagGroups << g.key + ":" + idsOf(g.todos).join(",");
  EXPECT_EQ(tagGroups, (QStringList{"tag:t1:b,d", "tag:t2:d", "tag:__none:a,c"}));
  const auto byList = TodoListModel::compute(*s.engine, m, filter("all"), {}, TodoGroupType::list, false);
  EXPECT_EQ(byList.groups.last().title, "未分组");
  EXPECT_EQ(idsOf(byList.groups.last().todos), QStringList{"c"});
  // Board and quadrants have no groups.
  EXPECT_TRUE(TodoListModel::compute(*s.engine, m, filter("all"), {}, TodoGroupType::board, false).groups.isEmpty());
}

TodoGroup group(const QString& key, const QString& title, std::optional<QString> list = std::nullopt,
                std::optional<QString> tagId = std::nullopt) {
  return TodoGroup{key, title, {}, list, tagId};
}

TEST(TodoListModel, DropsPerGrouping) {
  ViewStore s;
  const DateTime now = at(2025, 5, 1, 9);
  const TodoItem t = todo("x", "x", [](auto& f) {
    f.start = at(2025, 5, 6, 14, 30);
    f.tagIds = {"t1", "t2"};
    f.listId = "work";
    f.priority = TodoPriority::medium;
  });
  using G = TodoGroupType;
  const auto drop = [&](G type, const TodoGroup& target, TodoListModel::DragSource source = {"src", std::nullopt}) {
    return TodoListModel::todoAfterGroupDrop(*s.engine, t, type, target, source, now);
  };
  EXPECT_FALSE(drop(G::list, group("list:__none", "未分组")));
  EXPECT_EQ(drop(G::list, group("list:personal", "个人", QString("personal")))->listId, "personal");
  EXPECT_FALSE(drop(G::list, group("src", "same", QString("personal"))));  // its own group
  // 无标签 removes only the source tag; from 无标签 only adds.
  EXPECT_EQ(drop(G::tag, group("tag:__none", "无标签"), {"tag:t1", QString("t1")})->tagIds, QStringList{"t2"});
  EXPECT_EQ(drop(G::tag, group("tag:t3", "生活", {}, QString("t3")), {"tag:__none", std::nullopt})->tagIds,
            (QStringList{"t1", "t2", "t3"}));
  EXPECT_EQ(drop(G::tag, group("tag:t3", "生活", {}, QString("t3")), {"tag:t1", QString("t1")})->tagIds,
            (QStringList{"t2", "t3"}));
  EXPECT_EQ(drop(G::priority, group("priority:0", "高优先级"))->priority, TodoPriority::high);
  const auto unplanned = drop(G::date, group("date:3", "未计划"));
  EXPECT_FALSE(unplanned->start);
  const auto overdue = drop(G::date, group("date:0", "过期"));
  EXPECT_EQ(overdue->start->plain(), at(2025, 4, 30, 14, 30).plain());  // yesterday, same time of day
  // A completed to-do changes nothing.
  EXPECT_FALSE(TodoListModel::todoAfterGroupDrop(*s.engine, t.copyWith({.isCompleted = true}), G::priority,
                                                 group("priority:0", "高优先级"), {"src", {}}, now));
}

TEST(TodoListModel, ReorderInsideAGroupClampsToTheOpenOnes) {
  const auto p = [](const char* id, bool done = false) {
    return std::make_shared<TodoItem>(todo(id, id, [done](auto& f) { f.isCompleted = done; }));
  };
  const QList<TodoPtr> g{p("a"), p("b"), p("c"), p("z", true)};
  EXPECT_EQ(idsOf(*TodoListModel::reorderWithinGroup(g, 0, 9)), (QStringList{"b", "c", "a"}));
  EXPECT_EQ(idsOf(*TodoListModel::reorderWithinGroup(g, 2, 0)), (QStringList{"c", "a", "b"}));
  EXPECT_FALSE(TodoListModel::reorderWithinGroup(g, 3, 0));
  TodoGroup target{"k", "t", g, {}, {}};
  EXPECT_EQ(idsOf(TodoListModel::orderAfterGroupDrop(target, p("b"))), (QStringList{"a", "c", "b"}));
}

TEST(TodoQuadrants, PartitionDropAndInsertion) {
  using P = TodoPriority;
  const auto p = [](const char* id, P prio, bool done = false) {
    return std::make_shared<TodoItem>(todo(id, id, [=](auto& f) {
      f.priority = prio;
      f.isCompleted = done;
    }));
  };
  const QList<TodoPtr> list{p("h1", P::high), p("m1", P::medium), p("h2", P::high), p("n1", P::none), p("n2", P::none, true)};
  const auto parts = TodoListModel::partition(list);
  EXPECT_EQ(idsOf(parts[0]), (QStringList{"h1", "h2"}));
  EXPECT_EQ(idsOf(parts[3]), (QStringList{"n1", "n2"}));
  EXPECT_EQ(TodoListModel::quadrants()[2].title, "不重要但紧急");
  // Manual order off: another quadrant changes the priority, its own is refused.
  EXPECT_FALSE(TodoListModel::quadrantAccepts(*list[1], P::medium, false));
  const auto up = TodoListModel::planQuadrantDrop(list[1], P::high, std::nullopt, list, false);
  ASSERT_TRUE(up && up->changed);
  EXPECT_EQ(up->changed->priority, P::high);
  EXPECT_FALSE(up->order);
  EXPECT_FALSE(TodoListModel::planQuadrantDrop(list[1], P::medium, std::nullopt, list, false));
  // Manual order on: where it was dropped, the whole quadrant renumbered.
  const auto placed = TodoListModel::planQuadrantDrop(list[1], P::high, QString("h2"), list, true);
  EXPECT_EQ(idsOf(*placed->order), (QStringList{"h1", "m1", "h2"}));
  // Just before itself, or before its follower: nothing.
  EXPECT_FALSE(TodoListModel::planQuadrantDrop(list[0], P::high, QString("h1"), list, true));
  EXPECT_FALSE(TodoListModel::planQuadrantDrop(list[0], P::high, QString("h2"), list, true));
  EXPECT_EQ(idsOf(*TodoListModel::planQuadrantDrop(list[0], P::high, std::nullopt, list, true)->order),
            (QStringList{"h2", "h1"}));
  // Not listed any more: ignored.
  EXPECT_FALSE(TodoListModel::planQuadrantDrop(p("gone", P::low), P::high, std::nullopt, list, true));
  const QList<TodoListModel::RowSpan> rows{{"a", 0, 40}, {"b", 40, 80}};
  EXPECT_EQ(TodoListModel::insertionAt(rows, 10), QString("a"));
  EXPECT_EQ(TodoListModel::insertionAt(rows, 30), QString("b"));
  EXPECT_FALSE(TodoListModel::insertionAt(rows, 70));
  EXPECT_EQ(TodoListModel::quadrantAutoScrollStep(5, 0, 400), -8);
  EXPECT_EQ(TodoListModel::quadrantAutoScrollStep(200, 0, 400), 0);
  EXPECT_EQ(TodoListModel::quadrantAutoScrollStep(390, 0, 400), 8);
}

// --- board ---

QStringList columnIds(const QList<TodoBoard::Column>& cs) {
  QStringList out;
  for (const auto& c : cs) out << c.id;
  return out;
}

TEST(TodoBoard, FeedbackChipsOfADraggedCard) {
  struct Case {
    const char* name;
    std::function<void(TodoItemFields&)> edit;
    QStringList chips;
  };
  const Case cases[] = {
      {"plain", [](TodoItemFields&) {}, {}},
      {"dated", [](TodoItemFields& f) { f.start = at(2025, 3, 5, 9); }, {"3月5日"}},
      {"everything",
       [](TodoItemFields& f) {
         f.start = at(2025, 12, 24);
         f.tagIds = {"a", "b"};
         f.description = QString("  带上发票 ");
       },
       {"12月24日", "2 个标签", "备注"}},
      {"blank note", [](TodoItemFields& f) { f.description = QString("   "); }, {}},
  };
  for (const Case& c : cases) {
    TodoItemFields f;
    f.id = "x";
    f.title = "x";
    c.edit(f);
    QStringList texts;
    for (const auto& chip : TodoBoard::feedbackChips(TodoItem(f))) texts << chip.text;
    EXPECT_EQ(texts, c.chips) << c.name;
  }
}

TEST(TodoBoard, ColumnsByListAndByTag) {
  ViewStore s;
  const auto lists = s.engine->get<TodoAccountManager>().getAllLists();
  const auto tags = s.engine->get<TodoTagManager>().getAllTags();
  const auto p = [](const char* id, const char* list, QStringList tagIds = {}) {
    return std::make_shared<TodoItem>(todo(id, id, [=](auto& f) {
      f.listId = list;
      f.tagIds = tagIds;
    }));
  };
  const TodoFilter none("all", std::nullopt, {}, TagMatchMode::all);
  const QList<TodoPtr> known{p("a", ""), p("b", "work", {"t1"})};
  EXPECT_EQ(columnIds(TodoBoard::listColumns(known, lists, none)), (QStringList{"inbox", "work", "personal"}));
  const QList<TodoPtr> orphan = known + QList<TodoPtr>{p("c", "gone", {"t1", "t2"})};
  const auto withOrphan = TodoBoard::listColumns(orphan, lists, none);
  EXPECT_EQ(withOrphan.last().id, TodoBoard::ungroupedId);
  EXPECT_EQ(idsOf(withOrphan.last().todos), QStringList{"c"});
  const auto inboxView = TodoBoard::listColumns(orphan, lists, TodoFilter("inbox", std::nullopt, {}, TagMatchMode::all));
  EXPECT_EQ(columnIds(inboxView), QStringList{"inbox"});
  EXPECT_FALSE(inboxView.first().canReorder);
  // By tag: only used tags, a to-do in each of its tags, 无标签 for the rest.
  const auto byTag = TodoBoard::tagColumns(orphan, tags, none);
  EXPECT_EQ(columnIds(byTag), (QStringList{"tag:t1", "tag:t2", TodoBoard::untaggedId}));
  EXPECT_EQ(idsOf(byTag[0].todos), (QStringList{"b", "c"}));
  EXPECT_EQ(columnIds(TodoBoard::tagColumns({p("a", "")}, tags, none)).size(), tags.size() + 1);  // nothing tagged
  const auto one = TodoBoard::tagColumns(orphan, tags, TodoFilter("all", std::nullopt, {"t1"}, TagMatchMode::all));
  EXPECT_EQ(columnIds(one), QStringList{"t1"});
  EXPECT_FALSE(one.first().canReorder);
  const auto unknown = TodoBoard::tagColumns(orphan, tags, TodoFilter("all", std::nullopt, {"zz"}, TagMatchMode::all));
  EXPECT_EQ(unknown.first().title, "未知标签");
  EXPECT_FALSE(unknown.first().acceptsDrop);
  const auto any = TodoBoard::tagColumns(orphan, tags, TodoFilter("all", std::nullopt, {"t1", "t2"}, TagMatchMode::any));
  EXPECT_EQ(any.size(), 1);
  EXPECT_EQ(any.first().title, "项目 或 学习（包含任一）");
  const auto allOf = TodoBoard::tagColumns(orphan, tags,
                                           TodoFilter("all", std::nullopt, {"t1", "t2", "t3", "zz"}, TagMatchMode::all));
  EXPECT_EQ(allOf.first().title, "项目 且 学习 等3个（同时包含）");
  EXPECT_EQ(allOf.first().id, "__filtered_tags_all__");
}

TEST(TodoBoard, SortTemporaryOrderChipsAndFocus) {
  const auto col = [](const char* id, const char* title, int count, bool primary = true) {
    TodoBoard::Column c;
    c.id = id;
    c.title = title;
    c.stableId = QString(id);
    c.canCreate = c.acceptsDrop = primary;
    c.kind = primary ? TodoBoard::ColumnKind::list : TodoBoard::ColumnKind::ungrouped;
    for (int i = 0; i < count; ++i) c.todos << std::make_shared<TodoItem>(todo(QString::number(i), "x"));
    return c;
  };
  const QList<TodoBoard::Column> cs{col("a", "乙", 3), col("u", "未分组", 9, false), col("b", " 甲", 5), col("c", "甲", 5)};
  EXPECT_EQ(columnIds(TodoBoard::sortColumns(cs, TodoBoardColumnSort::count)), (QStringList{"b", "c", "a", "u"}));
  // By code unit: 乙 (U+4E59) before 甲 (U+7532); " 甲" ties with "甲" and falls to the stable id.
  EXPECT_EQ(columnIds(TodoBoard::sortColumns(cs, TodoBoardColumnSort::title)), (QStringList{"a", "b", "c", "u"}));
  EXPECT_EQ(columnIds(TodoBoard::applyTemporaryOrder(cs, {"c", "gone", "u"})), (QStringList{"c", "u", "a", "b"}));
  TodoBoard::State st;
  st.toggleVisibleColumn("a", cs);
  EXPECT_EQ(columnIds(st.filterVisible(cs)), QStringList{"a"});
  st.toggleVisibleColumn("b", cs);
  EXPECT_EQ(columnIds(st.filterVisible(cs)), (QStringList{"a", "b"}));
  st.toggleVisibleColumn("a", cs);
  st.toggleVisibleColumn("b", cs);
  EXPECT_EQ(st.filterVisible(cs).size(), 4);
  st.toggleFocus("zz");  // hidden: no effect, kept
  EXPECT_FALSE(st.resolveFocused(cs));
  st.toggleFocus("a");
  EXPECT_EQ(st.resolveFocused(cs)->id, "a");
  st.toggleFocus("a");
  EXPECT_FALSE(st.focusedColumnId);
  EXPECT_EQ(TodoBoard::moveBeforeTarget({"a", "b", "c"}, "c", "a"), (QStringList{"c", "a", "b"}));
  EXPECT_EQ(TodoBoard::moveBeforeTarget({"a", "b", "c"}, "a", "c"), (QStringList{"b", "a", "c"}));
  EXPECT_EQ(TodoBoard::moveBeforeTarget({"a", "b", "c"}, "a", "zz"), (QStringList{"a", "b", "c"}));
}

TEST(TodoBoard, TracksMasonryAndAutoScroll) {
  EXPECT_EQ(TodoBoard::trackCount(1000, TodoBoardLayout::lane, 5, false), 3);
  EXPECT_EQ(TodoBoard::trackCount(1000, TodoBoardLayout::overview, 5, false), 2);
  EXPECT_EQ(TodoBoard::trackCount(1000, TodoBoardLayout::lane, 1, false), 1);
  EXPECT_EQ(TodoBoard::trackCount(1000, TodoBoardLayout::lane, 5, true), 1);
  const auto placed = TodoBoard::masonry({100, 50, 70, 30}, 3, 1000);
  EXPECT_EQ(placed[0].track, 0);
  EXPECT_EQ(placed[1].track, 1);
  EXPECT_EQ(placed[2].track, 2);
  EXPECT_EQ(placed[3].track, 1);  // the shortest
  EXPECT_DOUBLE_EQ(placed[3].y, 12 + 50 + 12);
  EXPECT_DOUBLE_EQ(TodoBoard::autoScrollStep(44, 600), -9);
  EXPECT_DOUBLE_EQ(TodoBoard::autoScrollStep(0, 600), -18);
  EXPECT_DOUBLE_EQ(TodoBoard::autoScrollStep(300, 600), 0);
  EXPECT_DOUBLE_EQ(TodoBoard::autoScrollStep(556, 600), 9);
}

TEST(TodoBoard, CardDropsAndRenumbering) {
  using TodoBoard::Column;
  const auto p = [](const char* id, const char* list, QStringList tags = {}) {
    return std::make_shared<TodoItem>(todo(id, id, [=](auto& f) {
      f.listId = list;
      f.tagIds = tags;
    }));
  };
  Column a, b, untagged;
  a.id = "tag:A";
  a.kind = TodoBoard::ColumnKind::tag;
  a.entityId = "A";
  a.tagIds = {"A"};
  a.acceptsDrop = true;
  b = a;
  b.id = "tag:B";
  b.entityId = "B";
  b.tagIds = {"B"};
  untagged.id = TodoBoard::untaggedId;
  untagged.kind = TodoBoard::ColumnKind::untagged;
  untagged.acceptsDrop = true;
  const auto ac = p("x", "", {"A", "C"});
  const auto drag = TodoBoard::cardDrag(ac, a, TodoBoardGroupBy::tag);
  EXPECT_EQ(drag.sourceTagIds, QStringList{"A"});
  EXPECT_TRUE(TodoBoard::canAcceptCard(drag, b, TodoBoardGroupBy::tag, false, false));
  EXPECT_FALSE(TodoBoard::canAcceptCard(drag, a, TodoBoardGroupBy::tag, false, false));  // own column, no manual order
  EXPECT_TRUE(TodoBoard::canAcceptCard(drag, a, TodoBoardGroupBy::tag, true, false));
  EXPECT_FALSE(TodoBoard::canAcceptCard(drag, b, TodoBoardGroupBy::tag, false, true));  // selection mode
  EXPECT_EQ(TodoBoard::todoAfterCardDrop(drag, *ac, b, TodoBoardGroupBy::tag)->tagIds, (QStringList{"C", "B"}));
  EXPECT_EQ(TodoBoard::todoAfterCardDrop(drag, *ac, untagged, TodoBoardGroupBy::tag)->tagIds, QStringList{"C"});
  const auto ab = p("y", "", {"A", "B"});
  EXPECT_EQ(TodoBoard::todoAfterCardDrop(TodoBoard::cardDrag(ab, a, TodoBoardGroupBy::tag), *ab, b, TodoBoardGroupBy::tag)->tagIds,
            QStringList{"B"});
  EXPECT_EQ(TodoBoard::dropHint(untagged, TodoBoardGroupBy::tag), "松手移除当前标签");
  // By list: the inbox column refuses a to-do with an empty list id; 未分组 takes nothing.
  Column inbox;
  inbox.id = "inbox";
  inbox.kind = TodoBoard::ColumnKind::list;
  inbox.entityId = "inbox";
  inbox.acceptsDrop = true;
  Column ungrouped;
  ungrouped.id = TodoBoard::ungroupedId;
  ungrouped.kind = TodoBoard::ColumnKind::ungrouped;
  ungrouped.acceptsDrop = true;
  const auto plain = p("z", "");
  Column work = inbox;
  work.id = "work";
  work.entityId = QString("work");
  const auto fromWork = TodoBoard::cardDrag(plain, work, TodoBoardGroupBy::list);
  EXPECT_FALSE(TodoBoard::canAcceptCard(fromWork, inbox, TodoBoardGroupBy::list, false, false));
  EXPECT_FALSE(TodoBoard::canAcceptCard(fromWork, ungrouped, TodoBoardGroupBy::list, false, false));
  // Manual order: P, Q, R; R dropped on Q gives P, R, Q; P on the empty space gives Q, R, P.
  Column col = work;
  const auto P = p("P", "work"), Q = p("Q", "work"), R = p("R", "work");
  col.todos = {P, Q, R, p("done", "work")};
  col.todos.last()->isCompleted = true;
  const auto lookup = [&](const QString& id) -> TodoPtr {
    for (const auto& t : col.todos)
      if (t->id == id) return t;
    return nullptr;
  };
  EXPECT_EQ(idsOf(TodoBoard::orderAfterCardDrop(col, R, QString("Q"), lookup)), (QStringList{"P", "R", "Q"}));
  EXPECT_EQ(idsOf(TodoBoard::orderAfterCardDrop(col, P, std::nullopt, lookup)), (QStringList{"Q", "R", "P"}));
  EXPECT_EQ(TodoBoard::metaLabel(todo("m", "m", [](auto& f) { f.start = at(2025, 3, 5, 9); })), QString("3月5日"));
}

TEST(TodoBoard, SectionsByScheduleOrOneRun) {
  ViewStore s;
  const DateTodoGroupBuilder dates(*s.engine);
  const QList<TodoPtr> todos{std::make_shared<TodoItem>(todo("a", "a", [](auto& f) { f.start = at(2025, 5, 1, 10); })),
                             std::make_shared<TodoItem>(todo("b", "b")),
                             std::make_shared<TodoItem>(todo("c", "c", [](auto& f) { f.isCompleted = true; }))};
  QStringList titles;
  for (const auto& sec : TodoBoard::sections(todos, false, dates)) titles << sec.title;
  EXPECT_EQ(titles, (QStringList{"今天", "未计划", "已完成"}));
  const auto manual = TodoBoard::sections(todos, true, dates);
  ASSERT_EQ(manual.size(), 1);
  EXPECT_EQ(manual.first().title, "");
  EXPECT_EQ(manual.first().todos.size(), 3);
}

// --- selection and batch ---

TEST(TodoSelection, CountsOnlyListedIdsAndCopiesInViewOrder) {
  const auto p = [](const char* id) { return std::make_shared<TodoItem>(todo(id, QString("T") + id)); };
  const QList<TodoPtr> listed{p("A"), p("B"), p("C")};
  TodoSelection sel;
  sel.enterWith("C");
  sel.toggle("A");
  sel.toggle("hidden");  // selected, then hidden by the search
  sel.toggle("B");
  const auto n = sel.count(listed);
  EXPECT_EQ(n.selected, 3);
  EXPECT_TRUE(n.all());  // the hidden id does not count
  EXPECT_EQ(TodoBatch::copyText(sel.selectedTodos(listed)), "TA\nTB\nTC");
  sel.clearKeepingMode();
  EXPECT_TRUE(sel.isActive());
  sel.toggle("A");
  sel.toggle("A");
  EXPECT_FALSE(sel.isActive());  // the last one deselected
  sel.selectAll({});
  EXPECT_FALSE(sel.isActive());
}

TEST(TodoBatch, TagEditSharedValues) {
  const auto p = [](const char* id, QStringList tags, TodoPriority prio, const char* list) {
    return std::make_shared<TodoItem>(todo(id, id, [=](auto& f) {
      f.tagIds = tags;
      f.priority = prio;
      f.listId = list;
    }));
  };
  const QList<TodoPtr> sel{p("1", {"x", "y"}, TodoPriority::high, "a"), p("2", {"x", "z"}, TodoPriority::high, "b")};
  const QStringList common = TodoBatch::commonTags(sel);
  EXPECT_EQ(common, QStringList{"x"});
  const auto edit = TodoBatch::tagEdit(common, {"w"});
  EXPECT_EQ(TodoBatch::tagsAfterEdit(sel[0]->tagIds, edit.added, edit.removed), (QStringList{"y", "w"}));
  EXPECT_EQ(TodoBatch::tagsAfterEdit(sel[1]->tagIds, edit.added, edit.removed), (QStringList{"z", "w"}));
  EXPECT_TRUE(TodoBatch::tagEdit(common, common).isEmpty());
  EXPECT_EQ(TodoBatch::sharedPriority(sel), TodoPriority::high);
  EXPECT_FALSE(TodoBatch::sharedListId(sel));
}

TEST(TodoBatch, AFailedWriteStopsThereAndNamesTheUnwritten) {
  ViewStore s;
  for (const char* id : {"a", "b", "c", "d"}) s.add(todo(id, id));
  QList<TodoPtr> todos;
  for (const char* id : {"a", "b", "c", "d"}) todos << s.manager().getTodoById(id);
  QStringList tried;
  int written = -1;
  QStringList unwritten;
  QString error;
  TodoBatch::run(
      todos,
      [&](const TodoItem& t, std::function<void(const QString&)> done) {
        tried << t.id;
        if (t.id == "c") return done("disk full");
        s.manager().updateTodo(t.copyWith({.priority = TodoPriority::high}), done);
      },
      [&](int n, QStringList u, QString e) {
        written = n;
        unwritten = u;
        error = e;
      });
  ASSERT_TRUE(waitUntil([&] { return written >= 0; }));
  EXPECT_EQ(tried, (QStringList{"a", "b", "c"}));  // nothing after the failure
  EXPECT_EQ(written, 2);
  EXPECT_EQ(unwritten, (QStringList{"c", "d"}));
  EXPECT_EQ(error, "disk full");
  EXPECT_EQ(s.manager().getTodoById("b")->priority, TodoPriority::high);
  EXPECT_EQ(s.manager().getTodoById("d")->priority, TodoPriority::none);
  TodoSelection sel;
  for (const char* id : {"a", "b", "c", "d"}) sel.toggle(id);
  sel.enter();
  sel.keepOnly(unwritten);
  EXPECT_EQ(sel.ids(), (QStringList{"c", "d"}));
  EXPECT_TRUE(sel.isActive());
}

// --- CSV files ---

TEST(TodoCsvTransfer, BytesNamesAndExtension) {
  ViewStore s;
  auto& tags = s.engine->get<TodoTagManager>();
  auto& accounts = s.engine->get<TodoAccountManager>();
  const QByteArray bytes = TodoCsvTransfer::exportBytes(
      {todo("a", "买菜", [](auto& f) { f.tagIds = {"t1"}; f.listId = "work"; }), todo("b", "b")}, tags, accounts);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.contains("\r\n"));
  EXPECT_FALSE(bytes.endsWith("\n"));
  EXPECT_EQ(TodoCsvTransfer::suggestedFileName(at(2025, 3, 5, 23)), "待办_20250305.csv");
  EXPECT_EQ(TodoCsvTransfer::withCsvExtension("/tmp/x"), "/tmp/x.csv");
  EXPECT_EQ(TodoCsvTransfer::withCsvExtension("/tmp/x.CSV"), "/tmp/x.CSV.csv");
  EXPECT_EQ(TodoCsvTransfer::withCsvExtension("/tmp/x.csv"), "/tmp/x.csv");
}

TEST(TodoCsvTransfer, ReadsEnglishHeadersRefusesNoTitleAndReportsMissingFiles) {
  ViewStore s;
  QTemporaryDir dir;
  const auto write = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  const auto tags = s.engine->get<TodoTagManager>().getAllTags();
  const auto lists = s.engine->get<TodoAccountManager>().getAllLists();
  const auto english = TodoCsvTransfer::readFile(
      write("en.csv", "\xEF\xBB\xBFtitle,priority,due,allDay,list,tags,star,completed,notes\r\n"
                      "Call mum,高,2025-05-02 10:00,否,nowhere,项目;unknown,是,否,hi\r\n,,,,,,,,\r\n"),
      tags, lists);
  ASSERT_EQ(english.outcome, TodoCsvTransfer::ReadOutcome::ok) << english.error.toStdString();
  ASSERT_EQ(english.todos.size(), 1);
  EXPECT_EQ(english.todos[0].title, "Call mum");
  EXPECT_EQ(english.todos[0].listId, lists.first().id);  // an unknown list: the first one
  EXPECT_EQ(english.todos[0].tagIds, QStringList{"t1"});
  EXPECT_EQ(TodoCsvTransfer::readFile(write("header.csv", "待办,优先级\r\n"), tags, lists).todos.size(), 0);
  EXPECT_EQ(TodoCsvTransfer::readFile(write("notitle.csv", "优先级,清单\r\n高,x\r\n"), tags, lists).outcome,
            TodoCsvTransfer::ReadOutcome::missingTitleColumn);
  EXPECT_EQ(TodoCsvTransfer::readFile(dir.filePath("none.csv"), tags, lists).outcome,
            TodoCsvTransfer::ReadOutcome::missingFile);
  EXPECT_EQ(TodoCsvTransfer::readFile(write("latin1.csv", "待办\r\n\xff\xfe\r\n"), tags, lists).outcome,
            TodoCsvTransfer::ReadOutcome::failed);
}

TEST(TodoCsvTransfer, LargeFileIsReadOffTheEventLoop) {
  ViewStore s;
  QTemporaryDir dir;
  const QString path = dir.filePath("big.csv");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("待办,备注\r\n");
    const QByteArray row = "第一行任务标题,一些备注文字一些备注文字一些备注文字一些备注文字一些备注\r\n";
    QByteArray chunk;
    for (int i = 0; i < 2000; ++i) chunk += row;
    // As large as an import takes: just under its limit.
    while (f.size() + chunk.size() <= TodoCsvTransfer::maxFileBytes) f.write(chunk);
  }
  QObject context;
  bool done = false;
  qsizetype count = 0;
  runInBackground(
      &context,
      [path, tags = s.engine->get<TodoTagManager>().getAllTags(), lists = s.engine->get<TodoAccountManager>().getAllLists()] {
        return TodoCsvTransfer::readFile(path, tags, lists);
      },
      [&](TodoCsvTransfer::ReadResult r) {
        count = r.todos.size();
        done = true;
      });
  // The loop keeps turning while the worker reads and parses.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(20);
  ASSERT_TRUE(waitUntil([&] { return done; }, 120000));
  EXPECT_GT(count, 60000);
  EXPECT_GT(ticks, 1);
}

// Rows are bounded as bytes are: a file of short rows (a million in 6.9 MB) is
// refused with the bound named, read no further than it; at the bound it imports.
TEST(TodoCsvTransfer, AFileOfMoreToDosThanTheBoundIsRefusedNamingIt) {
  ViewStore s;
  QTemporaryDir dir;
  const auto tags = s.engine->get<TodoTagManager>().getAllTags();
  const auto lists = s.engine->get<TodoAccountManager>().getAllLists();
  const struct {
    qsizetype rows;
    bool taken;
  } cases[] = {{TodoCsvTransfer::maxTodos, true}, {TodoCsvTransfer::maxTodos + 1, false}, {1000000, false}};
  // The rows "t0000" to "t9999" over and over, seven bytes each.
  QByteArray rows;
  for (int i = 0; i < 10000; ++i) rows += "t" + QByteArray::number(i).rightJustified(4, '0') + "\r\n";
  for (const auto& c : cases) {
    const QString path = dir.filePath(QStringLiteral("rows-%1.csv").arg(c.rows));
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      QByteArray text = "待办\r\n";
      text.reserve(qsizetype(c.rows) * 7 + 8);
      for (qsizetype left = c.rows; left > 0; left -= 10000) text += rows.left(std::min<qsizetype>(left, 10000) * 7);
      text += "\r\n\r\n";  // blank lines are no to-dos
      f.write(text);
    }
    SCOPED_TRACE(c.rows);
    const auto read = TodoCsvTransfer::readFile(path, tags, lists);
    if (c.taken) {
      EXPECT_EQ(read.outcome, TodoCsvTransfer::ReadOutcome::ok) << read.error.toStdString();
      EXPECT_EQ(read.todos.size(), c.rows);
    } else {
      EXPECT_EQ(read.outcome, TodoCsvTransfer::ReadOutcome::tooLarge);
      EXPECT_EQ(read.error, QStringLiteral("一次最多导入 100000 条待办，请拆分文件后重试。"));
      EXPECT_TRUE(read.todos.isEmpty());
    }
  }
}

TEST(TodoCsvTransfer, AddsEveryRowInOneWrite) {
  ViewStore s;
  int added = -1;
  TodoCsvTransfer::addAll(*s.engine, {todo("n1", "one"), todo("n2", "two")}, [&](int n, QString e) {
    EXPECT_EQ(e, QString());
    added = n;
  });
  ASSERT_TRUE(waitUntil([&] { return added >= 0; }));
  EXPECT_EQ(added, 2);
  EXPECT_TRUE(storedTodo(s.dir.path(), "n2"));
}

// --- completion control ---

TEST(TodoCompleteControl, IdsOccurrencesAndTapSquare) {
  EXPECT_EQ(TodoCompleteControl::baseTodoId("abc__2024-03-05"), "abc");
  EXPECT_EQ(TodoCompleteControl::effectiveInstanceStart("abc__2024-03-05", std::nullopt)->plain(), at(2024, 3, 5).plain());
  EXPECT_FALSE(TodoCompleteControl::effectiveInstanceStart("abc__x__2024-03-05", std::nullopt));
  EXPECT_FALSE(TodoCompleteControl::effectiveInstanceStart("abc__notadate", std::nullopt));
  EXPECT_EQ(TodoCompleteControl::effectiveHitSize(20, 10), 20);
  EXPECT_EQ(TodoCompleteControl::effectiveHitSize(20, 36), 36);
  EXPECT_EQ(TodoCompleteControl::effectiveHitSize(20, std::nullopt), 20);
}

TEST(TodoCompleteControl, DoubleClickCompletesOnce) {
  ViewStore s;
  s.add(todo("w", "weekly", [](auto& f) {
    f.start = at(2025, 4, 28, 9);
    f.recurrence = EventRecurrence(FrequencyType::weekly);
  }));
  TodoCompletionGuard guard;
  int started = 0;
  int finished = 0;
  const auto tap = [&] {
    return guard.run("w", [&](std::function<void()> done) {
      ++started;
      const TodoPtr t = s.manager().getTodoById("w");
      toggleCompleted(*s.engine, s.manager(), *t, {}, [&, done](bool, QString) {
        ++finished;
        done();
      });
    });
  };
  EXPECT_TRUE(tap());
  EXPECT_FALSE(tap());  // the second click of a double click, while the first runs
  ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
  EXPECT_EQ(started, 1);
  ASSERT_TRUE(s.manager().getTodoById("w")->repeatOffsetDate);
  EXPECT_EQ(s.manager().getTodoById("w")->repeatOffsetDate->day(), 28);
  EXPECT_TRUE(tap());  // answered: the next tap counts again
  ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
}

}  // namespace todo_views

namespace todo_views {

// A weekly series on Wednesdays 09:00–10:00 that began on `first`, done up to
// the Wednesday before `monday`, seen on `monday`: "明天" picks Tuesday and the
// next open occurrence is that Wednesday.
struct WeeklySeries {
  ViewStore s;
  TodoItem display = todo("none", "none");
  QuickDatePickerResult tuesday;
  WeeklySeries(const DateTime& first, const DateTime& monday) {
    s.clock->setMicros(DateTime::local(monday.year(), monday.month(), monday.day(), 9).microsecondsSinceEpoch());
    s.add(todo("w", "周会", [&](auto& f) {
      f.start = DateTime::local(first.year(), first.month(), first.day(), 9);
      f.end = DateTime::local(first.year(), first.month(), first.day(), 10);
      f.recurrence = EventRecurrence(FrequencyType::weekly);
      const DateTime lastWednesday = monday.addDays(-5);
      f.repeatOffsetDate = DateTime::local(lastWednesday.year(), lastWednesday.month(), lastWednesday.day(), 9);
      f.tagIds = {"t1"};
      f.priority = TodoPriority::high;
      f.star = true;
    }));
    display = buildDisplayTodoForInteraction(*s.manager().getTodoById("w"), s.manager().seriesContext());
    tuesday.date = monday.addDays(1);
  }
  bool apply(std::optional<SeriesScope> scope, QuickDatePickerResult answer) {
    bool changed = false;
    bool done = false;
    TodoQuickDate::apply(s.manager(), display, answer, scope, [&](bool c, QString e) {
      EXPECT_EQ(e, QString());
      changed = c;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return changed;
  }
  bool apply(std::optional<SeriesScope> scope) { return apply(scope, tuesday); }
  TodoPtr master() { return s.manager().getTodoById("w"); }
  TodoPtr detached() {
    for (const TodoPtr& t : s.manager().getAllTodos())
      if (t->id != "w") return t;
    return nullptr;
  }
};

QString ymdhm(const std::optional<DateTime>& d) {
  return d ? QString::asprintf("%04d-%02d-%02d %02d:%02d", d->year(), d->month(), d->day(), d->hour(), d->minute())
           : QStringLiteral("none");
}

struct SeriesDates {
  const char* name;
  DateTime first;
  DateTime monday;
};
// The second crosses New York's spring clock change (9 March 2025) between
// the series' start and the moved occurrence.
const SeriesDates kSeries[] = {
    {"May", at(2025, 4, 16), at(2025, 5, 5)},
    {"ClockChange", at(2025, 2, 26), at(2025, 3, 10)},
};

TEST(TodoQuickDate, SingleExcludesTheDayAndAddsTheTodoInOneWrite) {
  for (const auto& c : kSeries) {
    WeeklySeries w(c.first, c.monday);
    const DateTime wed = c.monday.addDays(2), tue = c.monday.addDays(1);
    ASSERT_EQ(w.display.id, "w__" + QString::asprintf("%04d-%02d-%02d", wed.year(), wed.month(), wed.day())) << c.name;
    ASSERT_TRUE(w.apply(SeriesScope::single));
    ASSERT_TRUE(w.master()->exDates);
    EXPECT_EQ(w.master()->exDates->size(), 1);
    EXPECT_EQ(ymdhm(w.master()->exDates->first()), ymdhm(DateTime::local(wed.year(), wed.month(), wed.day(), 9))) << c.name;
    const TodoPtr t = w.detached();
    ASSERT_TRUE(t);
    EXPECT_EQ(ymdhm(t->start), ymdhm(DateTime::local(tue.year(), tue.month(), tue.day(), 9))) << c.name;
    EXPECT_EQ(ymdhm(t->end), ymdhm(DateTime::local(tue.year(), tue.month(), tue.day(), 10))) << c.name;
    EXPECT_FALSE(t->recurrence);
    EXPECT_EQ(t->title, "周会");
    EXPECT_EQ(t->tagIds, QStringList{"t1"});
    EXPECT_EQ(t->priority, TodoPriority::high);
    EXPECT_TRUE(t->star);
    EXPECT_TRUE(storedTodo(w.s.dir.path(), t->id));
  }
}

TEST(TodoQuickDate, FutureEndsTheSeriesOnTheCalendarDayBeforeAndStartsANewOne) {
  for (const auto& c : kSeries) {
    WeeklySeries w(c.first, c.monday);
    const DateTime tue = c.monday.addDays(1);
    ASSERT_TRUE(w.apply(SeriesScope::future));
    const auto& rule = *w.master()->recurrence;
    ASSERT_TRUE(rule.until()) << c.name;
    // The old series keeps last Wednesday and stops before this one.
    const DateTime until = *rule.until();
    const DateTime lastWed = c.monday.addDays(-5);
    EXPECT_GE(until.plain().calendarDaysTo(c.monday.addDays(2).plain()), 1) << ymdhm(until).toStdString();
    EXPECT_LE(lastWed.plain().calendarDaysTo(until.plain()), 6) << ymdhm(until).toStdString();
    EXPECT_GE(lastWed.plain().calendarDaysTo(until.plain()), 0) << ymdhm(until).toStdString();
    const TodoPtr next = w.detached();
    ASSERT_TRUE(next);
    EXPECT_EQ(ymdhm(next->start), ymdhm(DateTime::local(tue.year(), tue.month(), tue.day(), 9))) << c.name;
    ASSERT_TRUE(next->recurrence);
    EXPECT_EQ(next->recurrence->frequency(), FrequencyType::weekly);
    EXPECT_FALSE(next->isCompleted);
  }
}

TEST(TodoQuickDate, AllMovesTheSeriesByTheOccurrencesOffset) {
  for (const auto& c : kSeries) {
    WeeklySeries w(c.first, c.monday);
    const TodoItem before = *w.master();
    ASSERT_TRUE(w.apply(SeriesScope::all));
    const TodoPtr m = w.master();
    const DateTime day = c.first.addDays(-1);
    EXPECT_EQ(ymdhm(m->start), ymdhm(DateTime::local(day.year(), day.month(), day.day(), 9))) << c.name;
    EXPECT_EQ(ymdhm(m->end), ymdhm(DateTime::local(day.year(), day.month(), day.day(), 10))) << c.name;
    const DateTime offset = before.repeatOffsetDate->addDays(-1);
    EXPECT_EQ(ymdhm(m->repeatOffsetDate), ymdhm(offset)) << c.name;
    EXPECT_FALSE(w.detached());
  }
}

// "future" from an occurrence of a series that has no start of its own still
// ends the series; the picked day goes to a single new to-do.
TEST(TodoQuickDate, FutureOfASeriesWithoutAStartEndsItAndAddsOneTodo) {
  ViewStore s;
  s.add(todo("w", "周会", [](auto& f) { f.recurrence = EventRecurrence(FrequencyType::weekly); }));
  TodoItem display = *s.manager().getTodoById("w");
  display.id = "w__2025-05-07";
  display.recurrence.reset();
  display.start = at(2025, 5, 7);
  display.allDay = true;
  bool done = false, changed = false;
  TodoQuickDate::apply(s.manager(), display, QuickDatePickerResult{false, at(2025, 5, 9)}, SeriesScope::future,
                       [&](bool c, QString) {
                         changed = c;
                         done = true;
                       });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(changed);
  ASSERT_TRUE(s.manager().getTodoById("w")->recurrence);
  EXPECT_TRUE(s.manager().getTodoById("w")->recurrence->until());
  TodoPtr added;
  for (const TodoPtr& t : s.manager().getAllTodos())
    if (t->id != "w") added = t;
  ASSERT_TRUE(added);
  EXPECT_EQ(ymdhm(added->start), ymdhm(at(2025, 5, 9)));
  EXPECT_FALSE(added->recurrence);
}

TEST(TodoQuickDate, ClearedAndPlainTodos) {
  {
    WeeklySeries w(at(2025, 4, 16), at(2025, 5, 5));
    ASSERT_TRUE(w.apply(SeriesScope::all, QuickDatePickerResult{true, std::nullopt}));
    EXPECT_FALSE(w.master()->start);
    EXPECT_FALSE(w.master()->recurrence);
    EXPECT_TRUE(w.master()->reminders.value_or(QList<EventReminder>{}).isEmpty());
  }
  {
    WeeklySeries w(at(2025, 4, 16), at(2025, 5, 5));
    EXPECT_FALSE(w.apply(std::nullopt));  // the scope question cancelled: nothing written
    EXPECT_FALSE(w.master()->exDates);
    ASSERT_TRUE(w.apply(SeriesScope::single, QuickDatePickerResult{true, std::nullopt}));
    EXPECT_TRUE(w.master()->recurrence);
    EXPECT_FALSE(w.detached()->start);
  }
  ViewStore s;
  s.add(todo("span", "span", [](auto& f) {
    f.start = at(2025, 5, 2);
    f.end = at(2025, 5, 4);
    f.allDay = true;
  }));
  s.add(todo("timed", "timed", [](auto& f) { f.start = at(2025, 5, 2, 15, 45); }));
  const auto applyPlain = [&](const char* id, const DateTime& day) {
    bool done = false;
    TodoQuickDate::apply(s.manager(), *s.manager().getTodoById(id),
                         QuickDatePickerResult{false, day}, std::nullopt, [&](bool, QString) { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
  };
  applyPlain("span", at(2025, 5, 3));
  EXPECT_EQ(ymdhm(s.manager().getTodoById("span")->start), ymdhm(at(2025, 5, 3)));
  EXPECT_FALSE(s.manager().getTodoById("span")->end);  // a single day now
  const auto length = [&] {
    const TodoPtr t = s.manager().getTodoById("timed");
    return t->end ? t->end->microsecondsSinceEpoch() - t->start->microsecondsSinceEpoch() : -1;
  };
  const qint64 before = length();
  applyPlain("timed", at(2025, 5, 9));
  EXPECT_EQ(ymdhm(s.manager().getTodoById("timed")->start), ymdhm(at(2025, 5, 9, 15, 45)));
  EXPECT_EQ(length(), before);  // its time of day and its length (or no end) stay
}

}  // namespace todo_views

namespace todo_views {

TEST(TodoListModel, SwipeSettlesOpenClosedOrFull) {
  struct Case {
    double offset;
    double expected;
    bool full;
  } cases[] = {
      {20, 0, false},     // less than half of two leading actions
      {70, 136, false},   // past half: open on both
      {600, 0, true},     // past three quarters of an 800 row: the first leading action
      {-90, 0, false},    // less than half of three trailing actions (102)
      {-110, -204, false},
      {-700, -204, false},  // no full swipe to the trailing side
  };
  for (const auto& c : cases) {
    const auto s = TodoListModel::settleSwipe(c.offset, 800, 2, 3);
    EXPECT_EQ(s.offset, c.expected) << c.offset;
    EXPECT_EQ(s.fullSwipe, c.full) << c.offset;
  }
}

}  // namespace todo_views

// --- a change brought into a computation ---

namespace todo_views {

// Forty to-dos over the four date groups, the priorities, the lists and the
// tags; five of them (undated) completed.
struct MixedStore : ViewStore {
  MixedStore() {
    for (int i = 0; i < 40; ++i)
      add(todo(QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("任务 %1").arg(i), [i](auto& f) {
        if (i % 4 == 0) f.start = at(2025, 4, 20 + i % 9, 8);   // overdue
        if (i % 4 == 1) f.start = at(2025, 5, 1, 7 + i % 10);   // today
        if (i % 4 == 2) f.start = at(2025, 5, 3 + i % 20, 10);  // planned
        f.priority = TodoPriority(i % 4);
        f.star = i % 5 == 0;
        f.listId = QList<QString>{"", "work", "personal"}[i % 3];
        if (i % 3 == 1) f.tagIds = {"t1"};
        if (i % 6 == 2) f.tagIds = {"t1", "t2"};
        f.createdAt = at(2025, 4, 1).addSeconds(i % 7);  // some created alike: the id decides
        if (i % 8 == 7) {
          f.isCompleted = true;
          f.completedAt = at(2025, 4, 30, i % 3);
        }
      }));
  }
  TodoItem held(const QString& id) { return *manager().getTodoById(id); }
};

QStringList groupsOf(const QList<TodoGroup>& groups) {
  QStringList out;
  for (const TodoGroup& g : groups) out << g.key + ":" + idsOf(g.todos).join(",");
  return out;
}

struct ChangeCase {
  const char* name;
  const char* view;
  std::optional<QString> list;
  QStringList tags;
  const char* keyword;
  TodoGroupType groupType;
  std::function<void(MixedStore&)> change;
};



// A change brought into the computation one to-do at a time ends where a
// computation afresh on the same data ends, and its edits turn the groups it
// had into the new ones.
TEST(TodoListModel, AChangeBroughtInEqualsTheComputationAfresh) {
  const ChangeCase cases[] = {
      {"moved from 过期 to 计划", "all", {}, {}, "", TodoGroupType::date,
       [](MixedStore& s) { s.update(s.held("x04").copyWith({.start = at(2025, 5, 6, 9)})); }},
      {"moved from 今天 to 未计划", "all", {}, {}, "", TodoGroupType::date,
       [](MixedStore& s) {
         TodoItem t = s.held("x05");
         t.start.reset();
         s.update(t);
       }},
      {"completed", "all", {}, {}, "", TodoGroupType::date,
       [](MixedStore& s) { s.update(s.held("x09").copyWith({.isCompleted = true, .completedAt = at(2025, 5, 1, 9)})); }},
      {"completed, in the completed view", "completed", {}, {}, "", TodoGroupType::date,
       [](MixedStore& s) { s.update(s.held("x03").copyWith({.isCompleted = true, .completedAt = at(2025, 5, 1, 9)})); }},
      {"deleted", "all", {}, {}, "", TodoGroupType::date,
       [](MixedStore& s) { ASSERT_EQ(waitFor([&](auto d) { s.manager().deleteTodo("x10", d); }), QString()); }},
      {"added", "all", {}, {}, "", TodoGroupType::date,
       [](MixedStore& s) { s.add(todo("new", "新任务", [](auto& f) { f.start = at(2025, 5, 1, 12); })); }},
      {"another priority", "all", {}, {}, "", TodoGroupType::priority,
       [](MixedStore& s) { s.update(s.held("x06").copyWith({.priority = TodoPriority::high})); }},
      {"starred, in the starred view", "star", {}, {}, "", TodoGroupType::date,
       [](MixedStore& s) { s.update(s.held("x08").copyWith({.star = true})); }},
      {"to another list, under a list filter", "all", QString("work"), {}, "", TodoGroupType::list,
       [](MixedStore& s) { s.update(s.held("x01").copyWith({.listId = QString("personal")})); }},
      {"a second tag, grouped by tag", "all", {}, {}, "", TodoGroupType::tag,
       [](MixedStore& s) { s.update(s.held("x01").copyWith({.tagIds = QStringList{"t1", "t3"}})); }},
      {"the tag taken, under a tag filter", "all", {}, {"t1"}, "", TodoGroupType::tag,
       [](MixedStore& s) { s.update(s.held("x04").copyWith({.tagIds = QStringList{}})); }},
      {"a title the keyword finds", "all", {}, {}, "3", TodoGroupType::date,
       [](MixedStore& s) { s.update(s.held("x08").copyWith({.title = QString("任务 8（第3次）")})); }},
      {"several at once, one due today", "today", {}, {}, "", TodoGroupType::date,
       [](MixedStore& s) {
         s.update(s.held("x02").copyWith({.start = at(2025, 5, 1, 6)}));
         s.update(s.held("x17").copyWith({.start = at(2025, 5, 2, 6)}));
         ASSERT_EQ(waitFor([&](auto d) { s.manager().deleteTodo("x21", d); }), QString());
       }},
  };
  for (const ChangeCase& k : cases) {
    SCOPED_TRACE(k.name);
    MixedStore s;
    const TodoFilter filter(k.view, k.list, k.tags, TagMatchMode::all);
    TodoListModel::Computation c = TodoListModel::compute(*s.engine, s.manager(), filter, k.keyword, k.groupType, false);
    QList<QStringList> rows;
    for (const TodoGroup& g : std::as_const(c.groups)) rows << idsOf(g.todos);
    k.change(s);
    const auto edits = TodoListModel::update(*s.engine, s.manager(), c, filter, k.keyword, k.groupType, false);
    ASSERT_TRUE(edits.has_value());
    EXPECT_FALSE(edits->isEmpty());
    const auto afresh = TodoListModel::compute(*s.engine, s.manager(), filter, k.keyword, k.groupType, false);
    EXPECT_EQ(idsOf(c.todos), idsOf(afresh.todos));
    EXPECT_EQ(groupsOf(c.groups), groupsOf(afresh.groups));
    for (const TodoListModel::GroupEdit& e : *edits) {
      if (e.inserted) rows[e.group].insert(e.index, e.inserted->id);
      else rows[e.group].removeAt(e.index);
    }
    QList<QStringList> expected;
    for (const TodoGroup& g : afresh.groups) expected << idsOf(g.todos);
    EXPECT_EQ(rows, expected);
  }
}

// A list worked out a few to-dos a call (its sort in stretches, merged) is
// the list sorted at once from the store's display order, in every view and
// grouping, and it leaves that order unsorted: a long list's opening holds
// no turn of the loop for one sort of every to-do.
TEST(TodoListModel, AComputationInSlicesEqualsOneSortOfTheStoresOrder) {
  struct Case {
    const char* view;
    std::optional<QString> list;
    QStringList tags;
    const char* keyword;
    TodoGroupType groupType;
    bool customSort;
  };
  const Case cases[] = {
      {"all", {}, {}, "", TodoGroupType::date, false},
      {"all", {}, {}, "", TodoGroupType::date, true},
      {"all", {}, {}, "", TodoGroupType::priority, false},
      {"all", {}, {}, "", TodoGroupType::priority, true},
      {"today", {}, {}, "", TodoGroupType::date, false},
      {"plan", {}, {}, "", TodoGroupType::date, false},
      {"star", {}, {}, "", TodoGroupType::priority, false},
      {"completed", {}, {}, "", TodoGroupType::date, false},
      {"inbox", {}, {}, "", TodoGroupType::date, false},
      {"all", QString("work"), {}, "", TodoGroupType::list, false},
      {"all", {}, {"t1"}, "", TodoGroupType::tag, false},
      {"all", {}, {}, "1", TodoGroupType::date, false},
  };
  for (const Case& k : cases) {
    for (const qsizetype perCall : {qsizetype(1), qsizetype(3), qsizetype(7)}) {
      SCOPED_TRACE(std::string(k.view) + " " + std::to_string(int(k.groupType)) + (k.customSort ? " custom" : "") + " " +
                   k.keyword + " by " + std::to_string(perCall));
      MixedStore s;
      const TodoFilter filter(k.view, k.list, k.tags, TagMatchMode::all);
      const int sorts = s.manager().sortCount();
      TodoListModel::StagedComputation staged(*s.engine, s.manager(), filter, k.keyword, k.groupType, k.customSort);
      int calls = 1;
      while (!staged.advance(perCall)) ++calls;
      const TodoListModel::Computation c = std::move(staged).take();
      EXPECT_EQ(s.manager().sortCount(), sorts);
      EXPECT_GT(calls, 40 / perCall);
      const auto atOnce = TodoListModel::getFilteredTodos(*s.engine, s.manager(), filter, k.keyword, k.groupType, k.customSort);
      // The display order was still to be sorted: reading it sorts it.
      EXPECT_EQ(s.manager().sortCount(), sorts + 1);
      ASSERT_FALSE(atOnce.isEmpty());
      EXPECT_EQ(idsOf(c.todos), idsOf(atOnce));
      const auto whole = TodoListModel::compute(*s.engine, s.manager(), filter, k.keyword, k.groupType, k.customSort);
      EXPECT_EQ(groupsOf(c.groups), groupsOf(whole.groups));
    }
  }
}

// What a change cannot bring in one to-do at a time is worked out afresh:
// another filter, keyword or grouping, a group that appears, a new day.
TEST(TodoListModel, AChangeOfFilterOrGroupsAsksForAComputationAfresh) {
  MixedStore s;
  const TodoFilter all("all", std::nullopt, {}, TagMatchMode::all);
  const auto fresh = [&] { return TodoListModel::compute(*s.engine, s.manager(), all, {}, TodoGroupType::date, false); };
  {
    auto c = fresh();
    EXPECT_FALSE(TodoListModel::update(*s.engine, s.manager(), c, TodoFilter("star", std::nullopt, {}, TagMatchMode::all), {},
                                       TodoGroupType::date, false));
    c = fresh();
    EXPECT_FALSE(TodoListModel::update(*s.engine, s.manager(), c, all, "任务", TodoGroupType::date, false));
    c = fresh();
    EXPECT_FALSE(TodoListModel::update(*s.engine, s.manager(), c, all, {}, TodoGroupType::priority, false));
    c = fresh();
    const auto unchanged = TodoListModel::update(*s.engine, s.manager(), c, all, {}, TodoGroupType::date, false);
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_TRUE(unchanged->isEmpty());
  }
  {
    // Every undated to-do gets a day: 未计划 goes.
    auto c = fresh();
    for (const TodoPtr& t : s.manager().getAllTodos())
      if (!t->start) s.update(t->copyWith({.start = at(2025, 5, 8, 9)}));
    EXPECT_FALSE(TodoListModel::update(*s.engine, s.manager(), c, all, {}, TodoGroupType::date, false));
  }
  {
    auto c = fresh();
    s.clock->advanceMillis(24LL * 3600 * 1000);
    s.update(s.held("x03").copyWith({.title = QString("改过")}));
    EXPECT_FALSE(TodoListModel::update(*s.engine, s.manager(), c, all, {}, TodoGroupType::date, false));
  }
}

// The store keeps its display order by moving a changed to-do alone: its
// order equals a sort afresh, and nothing is sorted again.
TEST(TodoManager, AChangeMovesItsTodoInTheSortedOrderAlone) {
  MixedStore s;
  auto& m = s.manager();
  const auto sortedAfresh = [&] {
    QList<TodoPtr> open;
    for (const TodoPtr& t : m.getAllTodos())
      if (!t->isCompleted) open << t;
    TodoListModel::sortForGroupType(*s.engine, open, TodoGroupType::date, false);
    return idsOf(open);
  };
  ASSERT_EQ(idsOf(m.getAllMainTodos()), sortedAfresh());
  const int sorts = m.sortCount();
  s.update(s.held("x04").copyWith({.start = at(2025, 5, 6, 9)}));
  s.update(s.held("x09").copyWith({.isCompleted = true, .completedAt = at(2025, 5, 1, 9)}));
  s.update(s.held("x11").copyWith({.priority = TodoPriority::high, .star = true}));
  ASSERT_EQ(waitFor([&](auto d) { m.deleteTodo("x10", d); }), QString());
  s.add(todo("new", "新任务", [](auto& f) { f.start = at(2025, 5, 1, 12); }));
  EXPECT_EQ(idsOf(m.getAllMainTodos()), sortedAfresh());
  EXPECT_EQ(m.sortCount(), sorts);
  const auto changed = m.changedSince(0);
  EXPECT_FALSE(changed.has_value());  // before the load
}

// Many new to-dos at once (a batch, an import's slices, beside ones held
// already) are merged into the display order: it equals a sort afresh, the
// completed order too, and nothing is sorted again.
TEST(TodoManager, ManyNewTodosAtOnceAreMergedIntoTheSortedOrder) {
  for (const int count : {65, 400, 6000}) {
    SCOPED_TRACE(count);
    MixedStore s;
    auto& m = s.manager();
    const auto sortedAfresh = [&](bool completed) {
      QList<TodoPtr> some;
      for (const TodoPtr& t : m.getAllTodos())
        if (t->isCompleted == completed) some << t;
      TodoListModel::sortForGroupType(*s.engine, some, TodoGroupType::date, false);
      return idsOf(some);
    };
    ASSERT_EQ(idsOf(m.getAllMainTodos()), sortedAfresh(false));
    const int sorts = m.sortCount();
    QList<TodoItem> batch;
    for (int i = 0; i < count; ++i)
      batch << todo(QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("新任务 %1").arg(i), [i](auto& f) {
        if (i % 3 == 0) f.start = at(2025, 4, 20 + i % 20, 8 + i % 9);
        if (i % 3 == 1) f.start = at(2025, 5 + i % 4, 1 + i % 27, 7);
        f.priority = TodoPriority(i % 4);
        f.star = i % 7 == 0;
        if (i % 9 == 4) {
          f.isCompleted = true;
          f.completedAt = at(2025, 4, 28 + i % 3, 9);
        }
      });
    ASSERT_EQ(waitFor([&](auto d) { m.saveTodosTogether(batch, {}, {}, d); }), QString());
    ASSERT_EQ(m.getAllTodos().size(), 40 + count);
    EXPECT_EQ(idsOf(m.getAllMainTodos()), sortedAfresh(false));
    EXPECT_EQ(idsOf(m.getCompletedMainTodos()), sortedAfresh(true));
    EXPECT_EQ(m.sortCount(), sorts);
  }
}

}  // namespace todo_views
