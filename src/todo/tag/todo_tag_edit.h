#pragma once

#include "todo/tag/todo_tag.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class TodoManager;
class TodoTagManager;

// What the tag dialog writes: a new or renamed tag, and a tag's removal from
// every to-do that carries it before the tag itself goes.
namespace TodoTagEdit {

// "名称不能为空" for a blank name, else none.
[[nodiscard]] std::optional<QString> validateName(const QString& name);

struct SaveResult {
  bool ok = false;
  // Shown under the name ("已存在同名标签，请使用其他名称"); empty for other failures.
  QString fieldError;
  // Shown as a message ("保存标签失败，请重试").
  QString message;
};
// A new tag (none given) with a fresh id, or the given one renamed and recoloured.
// A new name another tag already has chooses that tag instead of a new one.
void save(TodoTagManager& tags, const std::optional<TodoTag>& existing, const QString& name, const QColor& color,
          std::function<void(SaveResult)> done);

// Takes the tag off every to-do (each stored and queued for the cloud as an
// update), then deletes the tag.
void remove(Engine& engine, TodoManager& todos, TodoTagManager& tags, const QString& tagId,
            std::function<void(bool ok)> done);

}  // namespace TodoTagEdit
