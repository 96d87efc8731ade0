#include "todo/todo_group.h"
#include "todo/todo_schedule_presentation.h"

#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_test_support.h"
#include "time/time_zone_database.h"

#include <gtest/gtest.h>

namespace {

// Today is Thursday 1 May 2025, 09:00, in the device zone (Asia/Shanghai).
const DateTime kNow = at(2025, 5, 1, 9);
const TodoSeriesContext kCtx{kNow, {}};

TodoPtr todo(const QString& id, std::optional<DateTime> start = std::nullopt, bool allDay = false) {
  TodoItemFields f;
  f.id = id;
  f.title = id;
  f.start = start;
  f.allDay = allDay;
  f.createdAt = DateTime::utc(2025, 1, 1);
  return std::make_shared<TodoItem>(f, kCtx);
}

QStringList sortedIds(Engine& engine, QList<TodoPtr> list, bool custom = false, bool byPriority = false) {
  std::sort(list.begin(), list.end(), [&](const TodoPtr& a, const TodoPtr& b) {
    return (byPriority ? compareTodosForPriorityGroup(engine, *a, *b, custom)
                       : compareTodosForDateGroup(engine, *a, *b, custom)) < 0;
  });
  return idsOf(list);
}

struct Ordering : ::testing::Test {
  TodoStore s;
  Engine& engine() { return *s.engine; }
  void SetUp() override { s.clock->setMicros(kNow.microsecondsSinceEpoch()); }
};

TEST_F(Ordering, ByDateTable) {
  struct Case {
    const char* name;
    QList<TodoPtr> todos;
    QStringList expected;
    bool custom = false;
  };
  auto starredLate = todo("starred", at(2025, 5, 1, 8));
  starredLate->star = true;
  starredLate->priority = TodoPriority::high;
  auto ordered0 = todo("order0", at(2025, 5, 20));
  auto ordered5 = starredLate;
  ordered5->order = 5;
  auto newer = todo("newer");
  newer->createdAt = DateTime::utc(2025, 2, 1);
  auto sameSecondBigRemote = todo("z-remote");
  sameSecondBigRemote->remoteId = "42";
  auto done1 = todo("doneEarly");
  done1->isCompleted = true;
  done1->completedAt = DateTime::utc(2025, 4, 1);
  auto done2 = todo("doneLate");
  done2->isCompleted = true;
  done2->completedAt = DateTime::utc(2025, 4, 20);
  const QList<Case> cases = {
      {"near, undated, far", {todo("in40", at(2025, 6, 10)), todo("undated"), todo("in10", at(2025, 5, 11))},
       {"in10", "undated", "in40"}},
      {"overdue before today", {todo("today", at(2025, 5, 1, 10)), todo("overdue", at(2025, 4, 29, 10))},
       {"overdue", "today"}},
      {"completed last, latest first", {done1, todo("open"), done2}, {"open", "doneLate", "doneEarly"}},
      {"all-day before timed", {todo("timed", at(2025, 5, 3, 8)), todo("allday", at(2025, 5, 3), true)},
       {"allday", "timed"}},
      {"minutes", {todo("0930", at(2025, 5, 3, 9, 30)), todo("0905", at(2025, 5, 3, 9, 5))}, {"0905", "0930"}},
      {"custom order first", {ordered5, ordered0}, {"order0", "starred"}, true},
      {"newer first, then the larger remote id", {todo("a"), newer, sameSecondBigRemote}, {"newer", "z-remote", "a"}},
      {"30 days is near, 31 far", {todo("d31", at(2025, 6, 1)), todo("undated2"), todo("d30", at(2025, 5, 31))},
       {"d30", "undated2", "d31"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sortedIds(engine(), c.todos, c.custom), c.expected);
  }
}

TEST_F(Ordering, ByPriorityComparesPriorityBeforeDate) {
  auto high = todo("high", at(2025, 5, 20));
  high->priority = TodoPriority::high;
  EXPECT_EQ(sortedIds(engine(), {todo("soon", at(2025, 5, 2)), high}, false, true), (QStringList{"high", "soon"}));
  EXPECT_EQ(sortedIds(engine(), {todo("soon", at(2025, 5, 2)), high}), (QStringList{"soon", "high"}));
}

TEST_F(Ordering, LabelsTable) {
  struct Case {
    TodoPtr t;
    bool todayOnly;
    QString label;
  };
  const QList<Case> cases = {
      {todo("a", at(2025, 5, 1, 7, 5)), false, "今天 07:05"},
      {todo("b", at(2025, 5, 1, 7, 5)), true, "07:05"},
      {todo("c", at(2025, 5, 2, 9, 5)), true, "明天 09:05"},
      {todo("d", at(2025, 5, 4, 8)), false, "5月4日 08:00"},
      {todo("e", at(2027, 1, 9), true), false, "2027年1月9日"},
      {todo("f", at(2025, 4, 29), true), false, "前天"},
      {todo("g"), false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(formatTodoScheduleLabel(engine(), *c.t, kNow, std::nullopt, c.todayOnly), c.label);
}

TEST_F(Ordering, DateAndPriorityGroups) {
  DateTodoGroupBuilder dates(engine());
  EXPECT_TRUE(dates.buildGroups({}).isEmpty());
  const auto groups = dates.buildGroups({todo("later", at(2025, 5, 9)), todo("none"), todo("past", at(2025, 4, 1)),
                                         todo("now", at(2025, 5, 1, 20))});
  QStringList titles;
  for (const auto& g : groups) titles << g.title + ":" + idsOf(g.todos).join(',');
  EXPECT_EQ(titles, (QStringList{"过期:past", "今天:now", "计划:later", "未计划:none"}));
  const auto priorities = PriorityTodoGroupBuilder().buildGroups({});
  ASSERT_EQ(priorities.size(), 4);
  EXPECT_EQ(priorities[0].title, "高优先级");
  EXPECT_EQ(priorities[3].key, "priority:3");
  EXPECT_FALSE(todoGroupBuilderFor(TodoGroupType::board, engine()));
}

TEST_F(Ordering, ListAndTagGroups) {
  ASSERT_EQ(waitFor([&](auto d) { engine().get<TodoAccountManager>().init(d); }), QString());
  ASSERT_EQ(waitFor([&](auto d) { engine().get<TodoTagManager>().init(d); }), QString());
  auto inbox = todo("inbox-todo");
  auto orphan = todo("orphan");
  orphan->listId = "gone";
  auto tagged = todo("tagged");
  tagged->tagIds = {"default_tag_work", "default_tag_family"};
  auto lostTag = todo("lostTag");
  lostTag->tagIds = {"deleted"};
  const auto lists = ListTodoGroupBuilder(engine().get<TodoAccountManager>()).buildGroups({inbox, orphan});
  ASSERT_EQ(lists.size(), 4);
  EXPECT_EQ(idsOf(lists[0].todos), QStringList{"inbox-todo"});
  EXPECT_EQ(lists[3].key, "list:__none");
  EXPECT_EQ(lists[3].title, "未分组");
  const auto tags = TagTodoGroupBuilder(engine().get<TodoTagManager>()).buildGroups({tagged, lostTag});
  ASSERT_EQ(tags.size(), 4);
  EXPECT_EQ(idsOf(tags[0].todos), QStringList{"tagged"});
  EXPECT_EQ(idsOf(tags[2].todos), QStringList{"tagged"});
  EXPECT_EQ(tags[3].title, "无标签");
  EXPECT_EQ(idsOf(tags[3].todos), QStringList{"lostTag"});
}

TEST_F(Ordering, DroppingOntoDateGroups) {
  TodoItemFields f;
  f.title = "meeting";
  f.start = at(2025, 4, 20, 14, 30);
  f.end = at(2025, 4, 20, 15, 30);
  f.startTimezone = TimeZoneDatabase::deviceZoneId();  // 14:30 on the device's clock
  const TodoItem t(f, kCtx);
  const TodoItem planned = moveTodoToDateGroup(engine(), t, "计划", kNow);
  EXPECT_EQ(planned.start, at(2025, 5, 2, 14, 30));
  EXPECT_EQ(planned.end, at(2025, 5, 2, 15, 30));
  EXPECT_EQ(planned.startTimezone, QString());
  const TodoItem unplanned = moveTodoToDateGroup(engine(), t, "未计划", kNow);
  EXPECT_FALSE(unplanned.start);
  EXPECT_FALSE(unplanned.end);
}

}  // namespace
