#include "todo/tag/todo_tag_edit.h"

#include "calendar/event/calendar_item.h"
#include "engine/engine.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_manager.h"
#include "todo/todo_store_ports.h"

#include <memory>

namespace TodoTagEdit {

std::optional<QString> validateName(const QString& name) {
  if (name.trimmed().isEmpty()) return QStringLiteral("名称不能为空");
  return std::nullopt;
}

void save(TodoTagManager& tags, const std::optional<TodoTag>& existing, const QString& name, const QColor& color,
          std::function<void(SaveResult)> done) {
  const QString trimmed = name.trimmed();
  const quint32 argb = color.rgba();
  auto failed = [done](const QString& error) {
    SaveResult r;
    if (error == QLatin1String(TodoTagManager::duplicateNameError))
      r.fieldError = QStringLiteral("已存在同名标签，请使用其他名称");
    else
      r.message = QStringLiteral("保存标签失败，请重试");
    done(r);
  };
  if (existing) {
    TodoTag changed = existing->copyWith({.name = trimmed, .color = argb});
    tags.updateTag(changed, true, [done, failed](const QString& error) {
      if (!error.isEmpty()) return failed(error);
      done(SaveResult{true, {}, {}});
    });
    return;
  }
  TodoTagFields f;
  f.id = newItemId();
  f.name = trimmed;
  f.color = argb;
  tags.addTag(TodoTag(f), true, [done, failed](std::optional<TodoTag> stored, const QString& error) {
    if (!error.isEmpty() || !stored) return failed(error);
    done(SaveResult{true, {}, {}});
  });
}

void remove(Engine& engine, TodoManager& todos, TodoTagManager& tags, const QString& tagId,
            std::function<void(bool ok)> done) {
  QList<TodoItem> carriers;
  for (const TodoPtr& t : todos.getAllTodos())
    if (t->tagIds.contains(tagId)) carriers << *t;
  auto step = std::make_shared<std::function<void(int)>>();
  Engine* e = &engine;
  *step = [e, &todos, &tags, carriers, tagId, done, step](int i) {
    if (i >= carriers.size()) {
      tags.deleteTag(tagId, true, [done, step](const QString& error) {
        done(error.isEmpty());
        *step = nullptr;  // breaks the cycle
      });
      return;
    }
    TodoItem changed = carriers[i];
    changed.tagIds.removeAll(tagId);
    TodoManager::UpdateOptions options;
    options.syncToServer = false;
    todos.updateTodo(changed, options, [e, changed, done, step, i](const QString& error) {
      if (!error.isEmpty()) {
        done(false);
        *step = nullptr;
        return;
      }
      const auto queue = e->get<TodoStorePorts>().syncQueue;
      if (queue && !TodoManager::isWelcomeTip(changed)) queue->addTodoSyncTask(changed, SyncOperationType::update, [](const QString&) {});
      (*step)(i + 1);
    });
  };
  (*step)(0);
}

}  // namespace TodoTagEdit
