#include "todo/todo_group.h"

#include "engine/engine.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_schedule_presentation.h"

#include <QSet>

QString todoGroupTypeText(TodoGroupType type) {
  static const char* names[] = {"date", "priority", "list", "tag", "board", "quadrant"};
  return QStringLiteral("TodoGroupType.") + QString::fromLatin1(names[int(type)]);
}

QList<TodoGroup> DateTodoGroupBuilder::buildGroups(const QList<TodoPtr>& todos) const {
  static const char* titles[] = {"过期", "今天", "计划", "未计划"};
  const DateTime today = DateTime::now(_engine.clock()).startOfDay();
  QList<TodoGroup> groups(4);
  for (int i = 0; i < 4; ++i) {
    groups[i].key = QStringLiteral("date:") + QString::number(i);
    groups[i].title = QString::fromUtf8(titles[i]);
  }
  for (const TodoPtr& todo : todos) {
    const auto date = localTodoScheduleDate(_engine, *todo);
    int g = 3;
    if (date) {
      const qint64 d = today.calendarDaysTo(*date);
      g = d < 0 ? 0 : d == 0 ? 1 : 2;
    }
    groups[g].todos << todo;
  }
  QList<TodoGroup> out;
  for (const TodoGroup& g : std::as_const(groups))
    if (!g.todos.isEmpty()) out << g;
  return out;
}

QList<TodoGroup> PriorityTodoGroupBuilder::buildGroups(const QList<TodoPtr>& todos) const {
  const TodoPriority order[] = {TodoPriority::high, TodoPriority::medium, TodoPriority::low, TodoPriority::none};
  QList<TodoGroup> groups;
  for (int i = 0; i < 4; ++i) {
    TodoGroup g{QStringLiteral("priority:") + QString::number(i), TodoPriorityExt::toDescription(order[i]), {}, {}, {}};
    for (const TodoPtr& todo : todos)
      if (todo->priority == order[i]) g.todos << todo;
    groups << g;
  }
  return groups;
}

QList<TodoGroup> ListTodoGroupBuilder::buildGroups(const QList<TodoPtr>& todos) const {
  QList<TodoGroup> groups;
  QSet<QString> known;
  const auto effective = [](const TodoItem& t) { return t.listId.isEmpty() ? QStringLiteral("inbox") : t.listId; };
  for (const TodoListItem& list : _accounts.getAllLists()) {
    known.insert(list.id);
    TodoGroup g{QStringLiteral("list:") + list.id, list.name, {}, list.id, {}};
    for (const TodoPtr& todo : todos)
      if (effective(*todo) == list.id) g.todos << todo;
    groups << g;
  }
  TodoGroup none{QStringLiteral("list:__none"), QStringLiteral("未分组"), {}, {}, {}};
  for (const TodoPtr& todo : todos)
    if (!known.contains(effective(*todo))) none.todos << todo;
  if (!none.todos.isEmpty()) groups << none;
  return groups;
}

QList<TodoGroup> TagTodoGroupBuilder::buildGroups(const QList<TodoPtr>& todos) const {
  QList<TodoGroup> groups;
  QSet<QString> known;
  for (const TodoTag& tag : _tags.getAllTags()) {
    known.insert(tag.id);
    TodoGroup g{QStringLiteral("tag:") + tag.id, tag.name, {}, {}, tag.id};
    for (const TodoPtr& todo : todos)
      if (todo->tagIds.contains(tag.id)) g.todos << todo;
    groups << g;
  }
  TodoGroup none{QStringLiteral("tag:__none"), QStringLiteral("无标签"), {}, {}, {}};
  for (const TodoPtr& todo : todos)
    if (std::none_of(todo->tagIds.begin(), todo->tagIds.end(), [&](const QString& id) { return known.contains(id); }))
      none.todos << todo;
  if (!none.todos.isEmpty()) groups << none;
  return groups;
}

std::unique_ptr<TodoGroupBuilder> todoGroupBuilderFor(TodoGroupType type, Engine& engine) {
  switch (type) {
    case TodoGroupType::date: return std::make_unique<DateTodoGroupBuilder>(engine);
    case TodoGroupType::priority: return std::make_unique<PriorityTodoGroupBuilder>();
    case TodoGroupType::list: return std::make_unique<ListTodoGroupBuilder>(engine.get<TodoAccountManager>());
    case TodoGroupType::tag: return std::make_unique<TagTodoGroupBuilder>(engine.get<TodoTagManager>());
    case TodoGroupType::board:
    case TodoGroupType::quadrant: break;
  }
  return nullptr;
}
