#pragma once

#include "todo/todo_item.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Engine;
class TodoAccountManager;
class TodoTagManager;

using TodoPtr = std::shared_ptr<TodoItem>;

// One group of the grouped list or board.
struct TodoGroup {
  QString key;  // "date:1", "priority:0", "list:<id>", "list:__none", "tag:<id>", "tag:__none"
  QString title;
  QList<TodoPtr> todos;  // in the order they came in
  std::optional<QString> listId;
  std::optional<QString> tagId;
};

// The grouping or view mode of the to-do list.
enum class TodoGroupType { date = 0, priority = 1, list = 2, tag = 3, board = 4, quadrant = 5 };
[[nodiscard]] QString todoGroupTypeText(TodoGroupType type);  // "TodoGroupType.date"

class TodoGroupBuilder {
 public:
  virtual ~TodoGroupBuilder() = default;
  [[nodiscard]] virtual QList<TodoGroup> buildGroups(const QList<TodoPtr>& todos) const = 0;
};

// 过期, 今天, 计划, 未计划 (only the groups that hold to-dos).
class DateTodoGroupBuilder final : public TodoGroupBuilder {
 public:
  explicit DateTodoGroupBuilder(Engine& engine) : _engine(engine) {}
  [[nodiscard]] QList<TodoGroup> buildGroups(const QList<TodoPtr>& todos) const override;

 private:
  Engine& _engine;
};

// Always four groups, high to none.
class PriorityTodoGroupBuilder final : public TodoGroupBuilder {
 public:
  [[nodiscard]] QList<TodoGroup> buildGroups(const QList<TodoPtr>& todos) const override;
};

// One group per list, then 未分组 for to-dos of lists no account has.
class ListTodoGroupBuilder final : public TodoGroupBuilder {
 public:
  explicit ListTodoGroupBuilder(const TodoAccountManager& accounts) : _accounts(accounts) {}
  [[nodiscard]] QList<TodoGroup> buildGroups(const QList<TodoPtr>& todos) const override;

 private:
  const TodoAccountManager& _accounts;
};

// One group per tag, then 无标签.
class TagTodoGroupBuilder final : public TodoGroupBuilder {
 public:
  explicit TagTodoGroupBuilder(const TodoTagManager& tags) : _tags(tags) {}
  [[nodiscard]] QList<TodoGroup> buildGroups(const QList<TodoPtr>& todos) const override;

 private:
  const TodoTagManager& _tags;
};

// The builder of a grouping; none for the board and the quadrants, which
// arrange their to-dos themselves.
[[nodiscard]] std::unique_ptr<TodoGroupBuilder> todoGroupBuilderFor(TodoGroupType type, Engine& engine);
