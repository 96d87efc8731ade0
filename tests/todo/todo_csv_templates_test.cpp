#include "todo/account/todo_account_manager.h"
#include "todo/common_reminder/common_reminder_templates.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_form_defaults.h"
#include "todo/todo_csv.h"

#include "todo/todo_test_support.h"

#include <gtest/gtest.h>

namespace {

struct Csv : ::testing::Test {
  TodoStore s;
  TodoTagManager& tags() { return s.engine->get<TodoTagManager>(); }
  TodoAccountManager& accounts() { return s.engine->get<TodoAccountManager>(); }
  void SetUp() override {
    ASSERT_EQ(waitFor([&](auto d) { tags().init(d); }), QString());
    ASSERT_EQ(waitFor([&](auto d) { accounts().init(d); }), QString());
  }
  QString exportText(const QList<TodoItem>& todos) { return TodoCsv::exportTodos(todos, tags(), accounts()); }
  QList<TodoItem> parse(const QString& text) { return TodoCsv::parse(text, tags(), accounts()); }
};

TEST_F(Csv, ExportQuotesAndFormats) {
  TodoItem a = makeTodo("a", "a,b", at(2026, 3, 1, 9, 5));
  a.description = QStringLiteral("他说\"好\"");
  a.listId = "work";
  a.tagIds = {"default_tag_work", "missing", "default_tag_family"};
  a.priority = TodoPriority::high;
  TodoItem b = makeTodo("b", "全天", at(2026, 3, 1));
  b.allDay = true;
  b.updateCachedFields();
  const QString text = exportText({a, b, makeTodo("c", "无日期")});
  const QStringList lines = text.split("\r\n");
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "待办,优先级,截止日期,全天,清单,标签,星标,已完成,备注");
  EXPECT_EQ(lines[1], "\"a,b\",高,2026-03-01 09:05,否,工作,工作;家庭,否,否,\"他说\"\"好\"\"\"");
  EXPECT_EQ(lines[2], "全天,无,2026-03-01,是,,,否,否,");
  EXPECT_EQ(lines[3], "无日期,无,,否,,,否,否,");
}

// Titles with commas, quotes and line breaks, and formula-like cells, come back whole.
TEST_F(Csv, RoundTripOfAwkwardTexts) {
  const QStringList titles = {"a,b", "他说\"好\"", "第一行\n第二行", "=SUM(A1:A3)", "-5 度", "@提及", "+1"};
  QList<TodoItem> todos;
  for (const QString& t : titles) {
    TodoItem todo = makeTodo({}, t, at(2026, 3, 2, 8, 30));
    todo.description = t + QStringLiteral("\r\n备注");
    todo.isCompleted = true;
    todo.priority = TodoPriority::medium;
    todos << todo;
  }
  const QString text = exportText(todos);
  EXPECT_TRUE(text.contains("'=SUM(A1:A3)"));  // a spreadsheet shows it as text
  const QList<TodoItem> back = parse(QChar(0xFEFF) + text);
  ASSERT_EQ(back.size(), titles.size());
  for (int i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(back[i].title, titles[i]);
    EXPECT_EQ(back[i].description, titles[i] + QStringLiteral("\r\n备注"));
    EXPECT_NE(back[i].id, todos[i].id);
    EXPECT_TRUE(back[i].isCompleted);
    EXPECT_EQ(back[i].priority, TodoPriority::medium);
    EXPECT_FALSE(back[i].completedAt);
    EXPECT_EQ(back[i].start, at(2026, 3, 2, 8, 30));
  }
}

TEST_F(Csv, ParseTable) {
  const auto first = parse("title,dueDate\nx,2026-03-01\ny,2026-03-01 09:05\n");
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0].start, at(2026, 3, 1));
  EXPECT_EQ(first[1].start, at(2026, 3, 1, 9, 5));
  EXPECT_EQ(first[0].listId, "inbox");  // the first list
  EXPECT_EQ(first[0].priority, TodoPriority::none);
  EXPECT_THROW((void)parse("名称,日期\n"), TodoCsvParseException);
  EXPECT_THROW((void)parse("名称,日期\nx,y"), TodoCsvParseException);
  EXPECT_TRUE(parse("名称,日期").isEmpty());
  EXPECT_TRUE(parse("待办,全天\n").isEmpty());
  const auto rows = parse("待办,全天,星标,标签\n  ,是,是,\n   \nA,TRUE,true,工作; 家庭;未知\nB, 是,1,");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].allDay);
  EXPECT_FALSE(rows[0].star);
  EXPECT_EQ(rows[0].tagIds, (QStringList{"default_tag_work", "default_tag_family"}));
  EXPECT_FALSE(rows[1].allDay);
  EXPECT_TRUE(rows[1].star);
}

// --- templates ---

TEST(CommonReminders, CatalogueAndDrafts) {
  const auto featured = CommonReminderTemplates::featured();
  ASSERT_EQ(featured.size(), 5);
  EXPECT_EQ(featured.first().id, "credit_card_payment");
  EXPECT_EQ(featured.last().id, "weekly_review");
  EXPECT_EQ(CommonReminderTemplates::byId("vehicle_renewal")->id, "vehicle_insurance");
  EXPECT_FALSE(CommonReminderTemplates::byId("nope"));
  EXPECT_EQ(CommonReminderTemplates::all().size(), 18);

  const auto card = *CommonReminderTemplates::byId("credit_card_payment");
  for (int year : {2025, 2024}) {
    const auto draft = CommonReminderTemplates::buildSuggestedDraft(std::nullopt, card, at(year, 1, 31, 15));
    EXPECT_EQ(draft.firstDate, at(year, 2, year == 2024 ? 29 : 28));
    EXPECT_EQ(std::get<MonthlyDay>(*draft.recurrence->monthlyType()).days, QList<int>{year == 2024 ? 29 : 28});
    ASSERT_EQ(draft.reminders.size(), 2);
    EXPECT_EQ(draft.reminders[0].trigger.offset, std::chrono::hours(3 * 24 - 9));
  }
  // Wednesday 7 May 2025: the Wednesday a week later, weekly on Wednesday.
  const auto review = CommonReminderTemplates::buildSuggestedDraft(std::nullopt, *CommonReminderTemplates::byId("weekly_review"),
                                                                   at(2025, 5, 7, 22));
  EXPECT_EQ(review.firstDate, at(2025, 5, 14));
  EXPECT_EQ(*review.recurrence->byWeekdays(), QList<Weekday>{Weekday::we});
  ASSERT_EQ(review.reminders.size(), 1);
  EXPECT_EQ(review.reminders[0].trigger.type, ReminderTriggerType::afterStart);
  EXPECT_EQ(review.reminders[0].trigger.offset, std::chrono::hours(9));
  const auto id = CommonReminderTemplates::buildSuggestedDraft(std::nullopt, *CommonReminderTemplates::byId("id_card_renewal"),
                                                               at(2025, 5, 7, 22));
  EXPECT_EQ(id.firstDate, at(2025, 5, 7));
  EXPECT_FALSE(id.recurrence);
  EXPECT_EQ(id.reminders.size(), 3);
  const auto dental = CommonReminderTemplates::buildSuggestedDraft(std::nullopt, *CommonReminderTemplates::byId("dental_cleaning"),
                                                                   at(2025, 5, 15, 10));
  EXPECT_EQ(dental.firstDate, at(2025, 11, 15));
  EXPECT_EQ(dental.recurrence->interval(), 6);
  const auto insurance = CommonReminderTemplates::buildSuggestedDraft(at(2025, 4, 3, 18), *CommonReminderTemplates::byId("vehicle_insurance"),
                                                                      at(2025, 1, 1));
  EXPECT_EQ(insurance.firstDate, at(2025, 4, 3));
  EXPECT_EQ(*insurance.recurrence->byMonths(), QList<Month>{Month::apr});
  EXPECT_EQ(CommonReminderTemplates::buildDraft(at(2025, 4, 3), card, "   ").title, "信用卡还款");
}

TEST(CommonReminders, DefaultTagMerging) {
  EXPECT_EQ(mergeTodoDefaultTagIds({"a", "", "a"}, {"b"}, false), QStringList{"a"});
  EXPECT_EQ(mergeTodoDefaultTagIds({"a", "", "a"}, {"b"}, true), (QStringList{"b", "a"}));
  EXPECT_EQ(mergeTodoDefaultTagIds({}, {"b", "b"}, true), QStringList{"b"});
  EXPECT_EQ(mergeTodoDefaultTagIds({"b"}, {"b", "c"}, true), (QStringList{"b", "c"}));
}

}  // namespace
