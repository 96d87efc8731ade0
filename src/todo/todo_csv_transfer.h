#pragma once

#include "calendar/event/todo_item.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class Engine;
class TodoAccountManager;
class TodoListItem;
class TodoManager;
class TodoTag;
class TodoTagManager;

// The to-do CSV file as the page and selection mode write and read it: the
// suggested name, the extension rule, the bytes (a byte-order mark, then the
// CSV text), and the reading and parsing of a chosen file, which runs on a
// worker so that a large file never stalls the window.
namespace TodoCsvTransfer {

// "待办_20250305.csv"
[[nodiscard]] QString suggestedFileName(const DateTime& now);
// A path that does not end in ".csv" (case-sensitive) gets ".csv" appended.
[[nodiscard]] QString withCsvExtension(const QString& path);
[[nodiscard]] QByteArray exportBytes(const QList<TodoItem>& todos, const TodoTagManager& tags,
                                     const TodoAccountManager& accounts);
// Replaces the file atomically; the error text, empty on success. Worker-safe.
[[nodiscard]] QString writeFile(const QString& path, const QByteArray& bytes);

// The largest file an import reads (as the other CSV imports), and the most
// to-dos it takes from one: a file of short rows holds a million in its bytes.
inline constexpr qint64 maxFileBytes = 10 * 1024 * 1024;
inline constexpr qsizetype maxTodos = 100000;

enum class ReadOutcome { ok, missingFile, missingTitleColumn, tooLarge, failed };
struct ReadResult {
  ReadOutcome outcome = ReadOutcome::ok;
  QString error;  // for `failed` and `tooLarge` (the latter names the limit, of bytes or of to-dos)
  QList<TodoItem> todos;
};
// Reads the file (at most `maxFileBytes`, refused unread past them) as UTF-8 and parses it against copies of the tags and
// lists; a file of more than `maxTodos` to-dos is refused as it is read. Shares nothing with the caller: runs on a worker.
[[nodiscard]] ReadResult readFile(const QString& path, const QList<TodoTag>& tags, const QList<TodoListItem>& lists);

// Adds the to-dos to the engine's store in one transaction: all of them or, on
// a failed write, none (added is then 0). An import the app does not live to
// finish leaves none behind, and the next start says so (ImportJournal).
void addAll(Engine& engine, const QList<TodoItem>& todos, std::function<void(int added, QString error)> done);

}  // namespace TodoCsvTransfer
