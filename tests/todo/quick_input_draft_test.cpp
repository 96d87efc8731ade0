#include "todo/account/todo_account_manager.h"
#include "todo/quick_input_draft.h"
#include "todo/tag/todo_tag_manager.h"
#include "settings/settings_manager.h"
#include "todo/todo_test_support.h"

#include <gtest/gtest.h>

namespace quickdrafttest {

struct QuickStore : TodoStore {
  QuickStore() {
    EXPECT_EQ(waitFor([&](auto done) { engine->get<TodoAccountManager>().init(done); }), QString());
    EXPECT_EQ(waitFor([&](auto done) { engine->get<TodoTagManager>().init(done); }), QString());
    load();
  }
  bool submit(QuickInputDraft& d, const QuickInputFilter& f) {
    std::optional<bool> r;
    d.submit(f, [&](bool ok) { r = ok; });
    EXPECT_TRUE(waitUntil([&] { return r.has_value(); }));
    return r.value_or(false);
  }
  TodoItem only() {
    const auto all = manager().getAllTodos();
    EXPECT_EQ(all.size(), 1);
    return all.isEmpty() ? TodoItem() : *all.first();
  }
};

}  // namespace quickdrafttest

using namespace quickdrafttest;

TEST(QuickInputDraftTest, RecognisedMeetingTomorrowAfternoon) {
  QuickStore s;
  QuickInputDraft d(*s.engine, s.manager(), {});
  d.setText("明天下午3点开会");
  ASSERT_TRUE(d.hasDate);
  ASSERT_TRUE(s.submit(d, {}));
  const TodoItem t = s.only();
  EXPECT_EQ(t.title, "开会");
  EXPECT_EQ(t.start, at(2025, 5, 2, 15));
  EXPECT_EQ(t.end, at(2025, 5, 2, 16));
  EXPECT_FALSE(t.allDay);
  EXPECT_EQ(t.listId, "inbox");
  // The draft is cleared for the next one.
  EXPECT_FALSE(d.hasDate);
  EXPECT_TRUE(d.text().isEmpty());
}

TEST(QuickInputDraftTest, ViewsAndFilters) {
  struct Case {
    const char* name;
    QuickInputFilter filter;
    const char* text;
    bool dated;
    const char* list;
    const char* hint;
  };
  const Case cases[] = {
      {"today", {QStringLiteral("today"), std::nullopt, {}}, "买牛奶", true, "inbox", "＋ 添加任务到“今天”，回车即可创建"},
      {"today in a list", {QStringLiteral("today"), QStringLiteral("work"), {}}, "写周报", true, "work",
       "＋ 添加任务到“今天”，回车即可创建"},
      {"list", {QStringLiteral("all"), QStringLiteral("work"), {}}, "写周报", false, "work", "＋ 添加任务到清单“工作”，回车即可创建"},
      {"unknown list", {QStringLiteral("all"), QStringLiteral("gone"), {}}, "x", false, "gone", "＋ 添加任务到清单“清单”，回车即可创建"},
      {"star", {QStringLiteral("star"), std::nullopt, {}}, "读书", false, "inbox", "＋ 添加任务到“收集箱”，回车即可创建"},
      {"completed", {QStringLiteral("completed"), std::nullopt, {}}, "读书", false, "inbox", "＋ 添加任务到“收集箱”，回车即可创建"},
  };
  for (const Case& c : cases) {
    QuickStore s;
    QuickInputDraft d(*s.engine, s.manager(), c.filter.tagIds);
    d.applyFilter(c.filter);
    EXPECT_EQ(d.hint(c.filter), QString::fromUtf8(c.hint)) << c.name;
    d.setText(QString::fromUtf8(c.text));
    ASSERT_TRUE(s.submit(d, c.filter)) << c.name;
    const TodoItem t = s.only();
    EXPECT_EQ(t.start.has_value(), c.dated) << c.name;
    if (c.dated) {
      EXPECT_TRUE(t.allDay) << c.name;
      EXPECT_TRUE(t.start->isSameDate(at(2025, 5, 1))) << c.name;
    }
    EXPECT_EQ(t.listId, QString::fromUtf8(c.list)) << c.name;
    EXPECT_FALSE(t.star) << c.name;
    EXPECT_FALSE(t.isCompleted) << c.name;
  }
}

TEST(QuickInputDraftTest, DateWordsAloneAndKeptDates) {
  QuickStore s;
  QuickInputDraft d(*s.engine, s.manager(), {});
  d.setText("明天");
  ASSERT_TRUE(d.hasDate);
  // Deleting the words keeps the date found.
  d.setText("明天交");
  d.setText("交");
  EXPECT_TRUE(d.hasDate);
  d.setText("明天");
  ASSERT_TRUE(s.submit(d, {}));
  const TodoItem t = s.only();
  EXPECT_EQ(t.title, "明天");
  EXPECT_TRUE(t.start->isSameDate(at(2025, 5, 2)));
  // Blank text does nothing.
  d.setText("   ");
  EXPECT_FALSE(s.submit(d, {}));
}

TEST(QuickInputDraftTest, TagHints) {
  QuickStore s;
  auto& tags = s.engine->get<TodoTagManager>();
  QStringList ids;
  for (const char* name : {"甲一", "乙二", "丙三"}) {
    TodoTagFields f;
    f.id = QString::fromUtf8(name);
    f.name = QString::fromUtf8(name);
    bool done = false;
    tags.addTag(TodoTag(f), true, [&](std::optional<TodoTag>, const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ids << f.id;
  }
  QuickInputDraft d(*s.engine, s.manager(), {});
  EXPECT_EQ(d.hint({QStringLiteral("all"), std::nullopt, {ids[0], ids[1]}}), "＋ 添加任务到标签“甲一、乙二”，回车即可创建");
  EXPECT_EQ(d.hint({QStringLiteral("all"), std::nullopt, ids}), "＋ 添加任务到标签“所选3个标签”，回车即可创建");
  EXPECT_EQ(d.hint({QStringLiteral("all"), std::nullopt, {"nope"}}), "＋ 添加任务到标签“未知标签”，回车即可创建");
  // The filter's tags preset the chosen tags, replacing a choice made before.
  s.engine->get<SettingsManager>().set(Setting::formTagsMode, "default");
  d.selectedTags = {ids[2]};
  d.setPresetTags({ids[0]});
  EXPECT_EQ(d.selectedTags, QStringList{ids[0]});
}
