#pragma once

#include "calendar/event/todo_item.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class QWidget;

// Where the to-do CSV flows ask for files; a slot left empty uses the
// standard dialog. Tests answer through these.
struct TodoCsvDialogs {
  explicit TodoCsvDialogs(Engine&) {}
  using PathDone = std::function<void(std::optional<QString> path)>;
  std::function<void(QWidget* context, const QString& suggestedName, PathDone done)> pickSavePath;
  std::function<void(QWidget* context, PathDone done)> pickOpenPath;
};

// Export: the save dialog ("导出待办", only .csv), the file written on a
// worker, then "已保存" or "导出失败：…". `done(saved)`; nothing when cancelled.
void exportTodosToCsv(Engine& engine, QWidget* context, const QList<TodoItem>& todos, std::function<void(bool saved)> done = {});
// Import: the open dialog, "正在导入..." while a worker reads and parses the
// file, the to-dos added one after another, then "已导入 N 条待办" or the
// error. `done` after a success.
void importTodosFromCsv(Engine& engine, QWidget* context, std::function<void()> done = {});
