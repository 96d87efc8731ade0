#pragma once

#include "calendar/event/calendar_category.h"
#include "todo/list/todo_list_item.h"

#include <QList>
#include <QString>

#include <optional>

// Where the account service files events and to-dos created through the WeChat
// official account: the stored cloud ids matched to the user's own categories and
// lists, with the built-in default category and the inbox as fallbacks.
namespace WeixinCreateDefaults {

// The cloud id text trimmed and read as a number; none when not one or below 1.
[[nodiscard]] std::optional<qint64> remoteIdAsInt(const QString& remoteId);

[[nodiscard]] bool isDefaultEventCategory(const CalendarCategory& category);
[[nodiscard]] std::optional<CalendarCategory> defaultEventCategory(const QList<CalendarCategory>& categories);
// The enabled, writable categories: the default first, then those with a cloud id.
[[nodiscard]] QList<CalendarCategory> eventCategories(const QList<CalendarCategory>& all);
// The offered category with the stored cloud id, else the default over all.
[[nodiscard]] std::optional<CalendarCategory> findEventCategory(const QList<CalendarCategory>& all, qint64 storedId);
// "remote:" and the cloud id, or "default".
[[nodiscard]] QString eventCategoryPickerValue(const std::optional<CalendarCategory>& category);

[[nodiscard]] bool isDefaultTodoList(const TodoListItem& list);
[[nodiscard]] std::optional<TodoListItem> defaultTodoList(const QList<TodoListItem>& lists);
// The default list first, then every other list (no cloud id needed).
[[nodiscard]] QList<TodoListItem> todoLists(const QList<TodoListItem>& all);
[[nodiscard]] std::optional<TodoListItem> findTodoList(const QList<TodoListItem>& all, qint64 storedId);
[[nodiscard]] std::optional<TodoListItem> findTodoListByName(const QList<TodoListItem>& all, const QString& name);
[[nodiscard]] std::optional<TodoListItem> findTodoListById(const QList<TodoListItem>& all, const QString& id);
// The current list of a stored id and name.
[[nodiscard]] std::optional<TodoListItem> currentTodoList(const QList<TodoListItem>& all, qint64 storedId,
                                                         const QString& storedName);
// "default", "remote:" and the cloud id, or "local:" and the list's id.
[[nodiscard]] QString todoListPickerValue(const std::optional<TodoListItem>& list);

// 0..3 as stored; anything else 0.
[[nodiscard]] int normalizedPriority(int stored);
[[nodiscard]] QString priorityLabel(int priority);

}  // namespace WeixinCreateDefaults
