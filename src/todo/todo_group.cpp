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

QList<TodoGroup> TodoGroupBuilder::buildGroups(const QList<TodoPtr>& todos) const {
  Filling filling(*this);
  for (const TodoPtr& todo : todos) filling.add(todo);
  return std::move(filling).take();
}

TodoGroupBuilder::Filling::Filling(const TodoGroupBuilder& builder)
    : _builder(builder), _groups(builder.emptyGroups()), _day(builder.groupingDay()) {
  for (qsizetype i = 0; i < _groups.size(); ++i) _at.insert(_groups[i].key, i);
}

void TodoGroupBuilder::Filling::add(const TodoPtr& todo) {
  for (const QString& key : _builder.groupKeysOf(*todo, _day)) _groups[_at.value(key)].todos << todo;
}

QList<TodoGroup> TodoGroupBuilder::Filling::take() && {
  _groups.removeIf([&](const TodoGroup& g) { return g.todos.isEmpty() && !_builder.keepsEmpty(g.key); });
  return std::move(_groups);
}

DateTime TodoGroupBuilder::today(Engine& engine) { return DateTime::now(engine.clock()).startOfDay(); }

QList<TodoGroup> DateTodoGroupBuilder::emptyGroups() const {
  static const char* titles[] = {"过期", "今天", "计划", "未计划"};
  QList<TodoGroup> groups(4);
  for (int i = 0; i < 4; ++i) {
    groups[i].key = QStringLiteral("date:") + QString::number(i);
    groups[i].title = QString::fromUtf8(titles[i]);
  }
  return groups;
}

QStringList DateTodoGroupBuilder::groupKeysOf(const TodoItem& todo, const DateTime& today) const {
  static const QStringList keys{QStringLiteral("date:0"), QStringLiteral("date:1"), QStringLiteral("date:2"),
                                QStringLiteral("date:3")};
  const auto date = localTodoScheduleDate(_engine, todo);
  if (!date) return {keys[3]};
  const qint64 d = today.calendarDaysTo(*date);
  return {keys[d < 0 ? 0 : d == 0 ? 1 : 2]};
}

namespace {
const TodoPriority kPriorityGroupOrder[] = {TodoPriority::high, TodoPriority::medium, TodoPriority::low, TodoPriority::none};
}

QList<TodoGroup> PriorityTodoGroupBuilder::emptyGroups() const {
  QList<TodoGroup> groups;
  for (int i = 0; i < 4; ++i)
    groups << TodoGroup{QStringLiteral("priority:") + QString::number(i),
                        TodoPriorityExt::toDescription(kPriorityGroupOrder[i]), {}, {}, {}};
  return groups;
}

QStringList PriorityTodoGroupBuilder::groupKeysOf(const TodoItem& todo, const DateTime&) const {
  static const QStringList keys{QStringLiteral("priority:0"), QStringLiteral("priority:1"), QStringLiteral("priority:2"),
                                QStringLiteral("priority:3")};
  for (int i = 0; i < 4; ++i)
    if (todo.priority == kPriorityGroupOrder[i]) return {keys[i]};
  return {};
}

ListTodoGroupBuilder::ListTodoGroupBuilder(const TodoAccountManager& accounts) : _accounts(accounts) {
  for (const TodoListItem& list : _accounts.getAllLists()) _known.insert(list.id);
}

QList<TodoGroup> ListTodoGroupBuilder::emptyGroups() const {
  QList<TodoGroup> groups;
  for (const TodoListItem& list : _accounts.getAllLists())
    groups << TodoGroup{QStringLiteral("list:") + list.id, list.name, {}, list.id, {}};
  groups << TodoGroup{QStringLiteral("list:__none"), QStringLiteral("未分组"), {}, {}, {}};
  return groups;
}

QStringList ListTodoGroupBuilder::groupKeysOf(const TodoItem& todo, const DateTime&) const {
  const QString list = todo.listId.isEmpty() ? QStringLiteral("inbox") : todo.listId;
  return {_known.contains(list) ? QStringLiteral("list:") + list : QStringLiteral("list:__none")};
}

bool ListTodoGroupBuilder::keepsEmpty(const QString& key) const { return key != QLatin1String("list:__none"); }

TagTodoGroupBuilder::TagTodoGroupBuilder(const TodoTagManager& tags) : _tags(tags) {
  for (const TodoTag& tag : _tags.getAllTags()) _known.insert(tag.id);
}

QList<TodoGroup> TagTodoGroupBuilder::emptyGroups() const {
  QList<TodoGroup> groups;
  for (const TodoTag& tag : _tags.getAllTags()) groups << TodoGroup{QStringLiteral("tag:") + tag.id, tag.name, {}, {}, tag.id};
  groups << TodoGroup{QStringLiteral("tag:__none"), QStringLiteral("无标签"), {}, {}, {}};
  return groups;
}

QStringList TagTodoGroupBuilder::groupKeysOf(const TodoItem& todo, const DateTime&) const {
  QStringList keys;
  for (const QString& id : todo.tagIds)
    if (_known.contains(id) && !keys.contains(QStringLiteral("tag:") + id)) keys << QStringLiteral("tag:") + id;
  if (keys.isEmpty()) keys << QStringLiteral("tag:__none");
  return keys;
}

bool TagTodoGroupBuilder::keepsEmpty(const QString& key) const { return key != QLatin1String("tag:__none"); }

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
