#pragma once

#include "todo/list/todo_list_item.h"

#include <QList>
#include <QString>

#include <optional>

enum class TodoAccountType { local = 0, iosReminder = 1, outlook = 2, other = 3 };

// A to-do account and its lists, in stored order.
struct TodoAccountItem {
  QString id;
  TodoAccountType type = TodoAccountType::local;
  QString displayName;
  std::optional<QString> email;
  QList<TodoListItem> lists;

  // {"id", "type", "displayName", "email", "lists" (JSON text of the lists' maps)}.
  [[nodiscard]] Json toMap() const;
  // Throws TodoFormatError on a malformed row.
  static TodoAccountItem fromMap(const Json& map);

  bool operator==(const TodoAccountItem&) const = default;
};
