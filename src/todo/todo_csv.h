#pragma once

#include "calendar/event/todo_item.h"

#include <QList>
#include <QString>

#include <stdexcept>

class TodoAccountManager;
class TodoListItem;
class TodoTag;
class TodoTagManager;

class TodoCsvParseException : public std::runtime_error {
 public:
  explicit TodoCsvParseException(const QString& message) : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
  [[nodiscard]] QString toString() const { return QStringLiteral("TodoCsvParseException: ") + message; }
};

// Error of TodoCsv::parse for a text of more to-dos than it was asked to take.
class TodoCsvTooManyRows : public std::runtime_error {
 public:
  explicit TodoCsvTooManyRows(qsizetype limit) : std::runtime_error("too many to-dos"), limit(limit) {}
  qsizetype limit;
};

// To-dos as CSV: 待办,优先级,截止日期,全天,清单,标签,星标,已完成,备注. Lists and
// tags travel by name. Cells follow the app's CSV rules: quoted when they
// hold a comma, a quote or a line break (so multi-line titles and
// descriptions come back whole), and a cell a spreadsheet would run as a
// formula is written with a leading apostrophe that reading takes off again.
class TodoCsv final {
 public:
  // The CSV text: records joined by CR LF, no byte-order mark.
  [[nodiscard]] static QString exportTodos(const QList<TodoItem>& todos, const TodoTagManager& tags,
                                           const TodoAccountManager& accounts);
  // New to-dos in file order; nothing is saved. Throws TodoCsvParseException
  // when the title column is missing. A malformed record is skipped and named
  // in `problems` ("第 3 行：…，已跳过").
  static QList<TodoItem> parse(const QString& text, const TodoTagManager& tags, const TodoAccountManager& accounts,
                               QStringList* problems = nullptr);
  // The same against copies of the tags and lists (display order), for a worker
  // thread. Throws TodoCsvTooManyRows, the rest of the text unread and no to-do
  // made, at a to-do past `maxTodos` (none: no bound).
  static QList<TodoItem> parse(const QString& text, const QList<TodoTag>& tags, const QList<TodoListItem>& lists,
                               QStringList* problems = nullptr, qsizetype maxTodos = -1);

  [[nodiscard]] static std::optional<DateTime> _parseDt(const QString& text);
};
