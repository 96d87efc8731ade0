#include "todo/weixin_create_defaults.h"

#include <gtest/gtest.h>

namespace {

namespace wcd = WeixinCreateDefaults;

CalendarCategory wxCategory(const QString& id, const QString& name, const QString& remoteId, bool enabled = true,
                          bool system = false) {
  CalendarCategory c(id, QStringLiteral("local"), name, enabled, true);
  c.remoteId = remoteId;
  c.isSystem = system;
  return c;
}

TodoListItem wxList(const QString& id, const QString& name, const QString& remoteId, bool system = false) {
  return TodoListItem(TodoListItemFields{.id = id, .name = name, .isSystem = system, .remoteId = remoteId});
}

QStringList wxIds(const auto& items) {
  QStringList out;
  for (const auto& i : items) out << i.id;
  return out;
}

TEST(WeixinCreateDefaults, CloudIdsReadAsPositiveNumbers) {
  EXPECT_EQ(wcd::remoteIdAsInt(QStringLiteral(" 42 ")), 42);
  EXPECT_EQ(wcd::remoteIdAsInt(QStringLiteral("0")), std::nullopt);
  EXPECT_EQ(wcd::remoteIdAsInt(QStringLiteral("-3")), std::nullopt);
  EXPECT_EQ(wcd::remoteIdAsInt(QStringLiteral("abc")), std::nullopt);
  EXPECT_EQ(wcd::remoteIdAsInt(QString()), std::nullopt);
}

TEST(WeixinCreateDefaults, CategoriesOfferTheDefaultFirstAndOnlySyncedOthers) {
  const QList<CalendarCategory> all = {wxCategory("work", "工作", "11"), wxCategory("unsynced", "草稿", ""),
                                       wxCategory("default_category_none", "默认", "", true, true),
                                       wxCategory("off", "关闭", "12", false), wxCategory("life", "生活", "13")};
  EXPECT_EQ(wxIds(wcd::eventCategories(all)), (QStringList{"default_category_none", "work", "life"}));
  EXPECT_EQ(wcd::findEventCategory(all, 13)->id, "life");
  EXPECT_EQ(wcd::findEventCategory(all, 12)->id, "default_category_none") << "a disabled one is not offered";
  EXPECT_EQ(wcd::findEventCategory(all, 0)->id, "default_category_none");
  EXPECT_EQ(wcd::eventCategoryPickerValue(wcd::findEventCategory(all, 11)), "remote:11");
  EXPECT_EQ(wcd::eventCategoryPickerValue(wcd::findEventCategory(all, 0)), "default") << "the default has no cloud id";
  EXPECT_EQ(wcd::eventCategoryPickerValue(std::nullopt), "default");

  // A disabled default is not offered, yet it is still the current one.
  QList<CalendarCategory> disabledDefault = all;
  disabledDefault[2].isEnabled = false;
  EXPECT_EQ(wxIds(wcd::eventCategories(disabledDefault)), (QStringList{"work", "life"}));
  EXPECT_EQ(wcd::findEventCategory(disabledDefault, 99)->id, "default_category_none");
  // A second default (a system "默认" elsewhere) is left out.
  QList<CalendarCategory> twoDefaults = all;
  twoDefaults << wxCategory("other_default", " 默认 ", "14", true, true);
  EXPECT_EQ(wxIds(wcd::eventCategories(twoDefaults)), (QStringList{"default_category_none", "work", "life"}));
}

TEST(WeixinCreateDefaults, ListsFindByCloudIdThenByTrimmedName) {
  const QList<TodoListItem> all = {wxList("a", "工作", "21"), wxList("inbox", "收集箱", "", true), wxList("b", "工作", ""),
                                   wxList("c", "学习", "")};
  EXPECT_EQ(wxIds(wcd::todoLists(all)), (QStringList{"inbox", "a", "b", "c"}));
  EXPECT_EQ(wcd::currentTodoList(all, 21, {})->id, "a");
  EXPECT_EQ(wcd::currentTodoList(all, 99, QStringLiteral("学习"))->id, "inbox") << "a stored id wins over the name";
  EXPECT_EQ(wcd::currentTodoList(all, 0, QStringLiteral("工作 "))->id, "a") << "the first offered one of a name";
  EXPECT_EQ(wcd::currentTodoList(all, 0, QStringLiteral("学习"))->id, "c");
  EXPECT_EQ(wcd::currentTodoList(all, 0, QStringLiteral("  "))->id, "inbox");
  EXPECT_EQ(wcd::currentTodoList(all, 0, QStringLiteral("不存在"))->id, "inbox");
  EXPECT_EQ(wcd::todoListPickerValue(wcd::currentTodoList(all, 21, {})), "remote:21");
  EXPECT_EQ(wcd::todoListPickerValue(wcd::currentTodoList(all, 0, QStringLiteral("学习"))), "local:c");
  EXPECT_EQ(wcd::todoListPickerValue(std::nullopt), "default");
  EXPECT_EQ(wcd::findTodoListById(all, QStringLiteral("c"))->name, "学习");
  EXPECT_EQ(wcd::findTodoListById(all, QStringLiteral(" ")), std::nullopt);

  // No inbox at all: nothing is current and the pickers fall back to "收集箱".
  const QList<TodoListItem> noInbox = {wxList("x", "项目", "")};
  EXPECT_EQ(wcd::currentTodoList(noInbox, 0, {}), std::nullopt);
  EXPECT_EQ(wcd::findTodoList(noInbox, 0), std::nullopt);
}

TEST(WeixinCreateDefaults, PriorityLabels) {
  const struct {
    int stored;
    int normalized;
    const char* label;
  } cases[] = {{0, 0, "无"}, {1, 1, "低"}, {2, 2, "中"}, {3, 3, "高"}, {7, 0, "无"}, {-1, 0, "无"}};
  for (const auto& c : cases) {
    EXPECT_EQ(wcd::normalizedPriority(c.stored), c.normalized) << c.stored;
    EXPECT_EQ(wcd::priorityLabel(wcd::normalizedPriority(c.stored)), QString::fromUtf8(c.label)) << c.stored;
  }
}

}  // namespace
