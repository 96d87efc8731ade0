#pragma once

#include "calendar/event/todo_item.h"

#include <QHash>
#include <QList>
#include <QSet>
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

// Puts to-dos into the groups of one grouping, keeping their order. A to-do's
// groups depend on it alone (and the day), so a change of one to-do moves its
// rows alone (TodoListModel::update).
class TodoGroupBuilder {
 public:
  virtual ~TodoGroupBuilder() = default;
  [[nodiscard]] QList<TodoGroup> buildGroups(const QList<TodoPtr>& todos) const;
  // buildGroups a few to-dos at a time: each added in order, then the groups taken.
  class Filling {
   public:
    explicit Filling(const TodoGroupBuilder& builder);
    void add(const TodoPtr& todo);
    [[nodiscard]] QList<TodoGroup> take() &&;

   private:
    const TodoGroupBuilder& _builder;
    QList<TodoGroup> _groups;
    QHash<QString, qsizetype> _at;
    DateTime _day;
  };
  // The keys of the groups `todo` goes into on the day that starts at `today` (a tag group for each of its tags).
  [[nodiscard]] virtual QStringList groupKeysOf(const TodoItem& todo, const DateTime& today) const = 0;
  // Whether buildGroups keeps the group of that key when it holds no to-do.
  [[nodiscard]] virtual bool keepsEmpty(const QString& key) const = 0;
  // The start of the engine's day, as the groups read it.
  [[nodiscard]] static DateTime today(Engine& engine);

 protected:
  // Every group the grouping can show, in order, without to-dos.
  [[nodiscard]] virtual QList<TodoGroup> emptyGroups() const = 0;
  [[nodiscard]] virtual DateTime groupingDay() const { return {}; }
};

// 过期, 今天, 计划, 未计划 (only the groups that hold to-dos).
class DateTodoGroupBuilder final : public TodoGroupBuilder {
 public:
  explicit DateTodoGroupBuilder(Engine& engine) : _engine(engine) {}
  [[nodiscard]] QStringList groupKeysOf(const TodoItem& todo, const DateTime& today) const override;
  [[nodiscard]] bool keepsEmpty(const QString&) const override { return false; }

 protected:
  [[nodiscard]] QList<TodoGroup> emptyGroups() const override;
  [[nodiscard]] DateTime groupingDay() const override { return today(_engine); }

 private:
  Engine& _engine;
};

// Always four groups, high to none.
class PriorityTodoGroupBuilder final : public TodoGroupBuilder {
 public:
  [[nodiscard]] QStringList groupKeysOf(const TodoItem& todo, const DateTime& today) const override;
  [[nodiscard]] bool keepsEmpty(const QString&) const override { return true; }

 protected:
  [[nodiscard]] QList<TodoGroup> emptyGroups() const override;
};

// One group per list, then 未分组 for to-dos of lists no account has.
class ListTodoGroupBuilder final : public TodoGroupBuilder {
 public:
  explicit ListTodoGroupBuilder(const TodoAccountManager& accounts);
  [[nodiscard]] QStringList groupKeysOf(const TodoItem& todo, const DateTime& today) const override;
  [[nodiscard]] bool keepsEmpty(const QString& key) const override;

 protected:
  [[nodiscard]] QList<TodoGroup> emptyGroups() const override;

 private:
  const TodoAccountManager& _accounts;
  QSet<QString> _known;
};

// One group per tag, then 无标签.
class TagTodoGroupBuilder final : public TodoGroupBuilder {
 public:
  explicit TagTodoGroupBuilder(const TodoTagManager& tags);
  [[nodiscard]] QStringList groupKeysOf(const TodoItem& todo, const DateTime& today) const override;
  [[nodiscard]] bool keepsEmpty(const QString& key) const override;

 protected:
  [[nodiscard]] QList<TodoGroup> emptyGroups() const override;

 private:
  const TodoTagManager& _tags;
  QSet<QString> _known;
};

// The builder of a grouping; none for the board and the quadrants, which
// arrange their to-dos themselves.
[[nodiscard]] std::unique_ptr<TodoGroupBuilder> todoGroupBuilderFor(TodoGroupType type, Engine& engine);
