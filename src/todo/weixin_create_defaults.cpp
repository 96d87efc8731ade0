#include "todo/weixin_create_defaults.h"

namespace WeixinCreateDefaults {

std::optional<qint64> remoteIdAsInt(const QString& remoteId) {
  bool ok = false;
  const qint64 value = remoteId.trimmed().toLongLong(&ok);
  if (!ok || value < 1) return std::nullopt;
  return value;
}

bool isDefaultEventCategory(const CalendarCategory& c) {
  return c.id == u"default_category_none" || (c.isSystem && c.name.trimmed() == u"默认");
}

std::optional<CalendarCategory> defaultEventCategory(const QList<CalendarCategory>& categories) {
  for (const auto& c : categories)
    if (c.id == u"default_category_none") return c;
  for (const auto& c : categories)
    if (c.isSystem && c.name.trimmed() == u"默认") return c;
  return std::nullopt;
}

QList<CalendarCategory> eventCategories(const QList<CalendarCategory>& all) {
  QList<CalendarCategory> kept;
  for (const auto& c : all)
    if (c.isEnabled && c.isWritable) kept << c;
  QList<CalendarCategory> out;
  if (const auto d = defaultEventCategory(kept)) out << *d;
  for (const auto& c : kept)
    if (!isDefaultEventCategory(c) && remoteIdAsInt(c.remoteId)) out << c;
  return out;
}

std::optional<CalendarCategory> findEventCategory(const QList<CalendarCategory>& all, qint64 storedId) {
  if (storedId >= 1)
    for (const auto& c : eventCategories(all))
      if (remoteIdAsInt(c.remoteId) == storedId) return c;
  return defaultEventCategory(all);
}

QString eventCategoryPickerValue(const std::optional<CalendarCategory>& category) {
  if (category)
    if (const auto id = remoteIdAsInt(category->remoteId)) return QStringLiteral("remote:%1").arg(*id);
  return QStringLiteral("default");
}

bool isDefaultTodoList(const TodoListItem& l) {
  return l.id == u"inbox" || (l.isSystem && l.name.trimmed() == u"收集箱");
}

std::optional<TodoListItem> defaultTodoList(const QList<TodoListItem>& lists) {
  for (const auto& l : lists)
    if (l.id == u"inbox") return l;
  for (const auto& l : lists)
    if (l.isSystem && l.name.trimmed() == u"收集箱") return l;
  return std::nullopt;
}

QList<TodoListItem> todoLists(const QList<TodoListItem>& all) {
  QList<TodoListItem> out;
  if (const auto d = defaultTodoList(all)) out << *d;
  for (const auto& l : all)
    if (!isDefaultTodoList(l)) out << l;
  return out;
}

std::optional<TodoListItem> findTodoList(const QList<TodoListItem>& all, qint64 storedId) {
  if (storedId >= 1)
    for (const auto& l : todoLists(all))
      if (remoteIdAsInt(l.remoteId) == storedId) return l;
  return defaultTodoList(all);
}

std::optional<TodoListItem> findTodoListByName(const QList<TodoListItem>& all, const QString& name) {
  const QString wanted = name.trimmed();
  if (wanted.isEmpty()) return defaultTodoList(all);
  for (const auto& l : todoLists(all))
    if (l.name.trimmed() == wanted) return l;
  return defaultTodoList(all);
}

std::optional<TodoListItem> findTodoListById(const QList<TodoListItem>& all, const QString& id) {
  if (id.trimmed().isEmpty()) return std::nullopt;
  for (const auto& l : todoLists(all))
    if (l.id == id) return l;
  return std::nullopt;
}

std::optional<TodoListItem> currentTodoList(const QList<TodoListItem>& all, qint64 storedId, const QString& storedName) {
  return storedId >= 1 ? findTodoList(all, storedId) : findTodoListByName(all, storedName);
}

QString todoListPickerValue(const std::optional<TodoListItem>& list) {
  if (!list) return QStringLiteral("default");
  if (const auto id = remoteIdAsInt(list->remoteId)) return QStringLiteral("remote:%1").arg(*id);
  return QStringLiteral("local:") + list->id;
}

int normalizedPriority(int stored) { return stored >= 0 && stored <= 3 ? stored : 0; }

QString priorityLabel(int priority) {
  switch (priority) {
    case 1: return QStringLiteral("低");
    case 2: return QStringLiteral("中");
    case 3: return QStringLiteral("高");
    default: return QStringLiteral("无");
  }
}

}  // namespace WeixinCreateDefaults
