#include "todo/todo_window_bridge.h"

#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>

bool handleTodoWindowMessage(TodoManager& manager, const QString& method, const Json& args, const Reply& reply) {
  const auto answer = [reply](const QString& error) {
    reply(error.isEmpty() ? CallResult::success(true) : CallResult::failure(error));
  };
  const bool create = method == QLatin1String("createTodoFromPopup");
  if (create || method == QLatin1String("updateTodoFromPopup")) {
    std::optional<TodoItem> todo;
    try {
      if (args.is_object() && args.contains("todo")) todo = TodoItem::fromJson(args["todo"], manager.seriesContext());
    } catch (const std::exception& e) {
      reply(CallResult::failure(QString::fromUtf8(e.what())));
      return true;
    }
    if (!todo) {
      reply(CallResult::failure(QStringLiteral("todo missing")));
      return true;
    }
    if (create) manager.addTodo(*todo, answer);
    else manager.updateTodo(*todo, answer);
    return true;
  }
  if (method == QLatin1String("deleteTodoFromPopup")) {
    const QString id = json::getString(args, "id");
    if (id.isEmpty()) reply(CallResult::failure(QStringLiteral("id missing")));
    else manager.deleteTodo(id, answer);
    return true;
  }
  return false;
}
