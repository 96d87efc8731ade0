#include "wiring/todo_install.h"

#include "app/home_page_hooks.h"
#include "app/main_window_messages.h"
#include "calendar/event/event_manager.h"
#include "calendar/server/calendar_server_dispatcher.h"
#include "calendar/server/todo_automation_methods.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "todo/todo_window_bridge.h"
#include "utils/log.h"

#include <QPointer>

void installTodos(Engine& engine) {
  // Repeats that skip work days or holidays read the engine's statutory table, as events do.
  engine.get<TodoManager>().workStateProvider = [&engine]() -> WorkStateLookup {
    const auto& events = engine.get<EventManager>();
    return events.workStateProvider ? events.workStateProvider() : WorkStateLookup{};
  };
  engine.get<CalendarServerDispatcher>().addMethodSet(std::make_shared<TodoAutomationMethods>(engine));
  auto& messages = engine.get<MainWindowMessages>();
  messages.setHandler(QStringLiteral("showTodoDetail"), [&engine, &messages](const Json& args, Reply reply) {
    if (const auto id = json::optString(args, "todoId"))
      messages.later(MainWindowMessages::detailDelayMs, [&engine, id = *id] {
        auto& hooks = engine.get<HomePageHooks>();
        if (hooks.showTodoDetailCallback) hooks.showTodoDetailCallback(id);
      });
    reply(CallResult::success(true));
  });
  // Only the main window writes to-dos: the popup window sends its changes here.
  auto& todos = engine.get<TodoManager>();
  for (const char* method : {"createTodoFromPopup", "updateTodoFromPopup", "deleteTodoFromPopup"})
    messages.setHandler(QString::fromLatin1(method), [&todos, method = QString::fromLatin1(method)](const Json& args, Reply reply) {
      handleTodoWindowMessage(todos, method, args, reply);
    });
}

void installTodoPopupProxies(Engine& popup, TodoManager& manager, std::function<QString()> mainWindowId,
                             std::function<void()> afterSend) {
  Engine* engine = &popup;
  manager.saveProxy = [engine, mainWindowId, afterSend](const TodoItem& todo, bool isUpdate, TodoManager::Done done) {
    const QString to = mainWindowId ? mainWindowId() : QString();
    if (to.isEmpty()) return done(QStringLiteral("no main window"));
    engine->sendWindowMessage(to, isUpdate ? QStringLiteral("updateTodoFromPopup") : QStringLiteral("createTodoFromPopup"),
                              Json{{"todo", todo.toJson()}}, [afterSend, done](const CallResult& result) {
                                if (!result.ok()) logLine(QStringLiteral("sendTodoToMain error: ") + result.error);
                                done(result.ok() ? QString() : result.error);
                                if (afterSend) afterSend();
                              });
  };
  manager.deleteProxy = [engine, mainWindowId, afterSend](const QString& id, TodoManager::Done done) {
    const QString to = mainWindowId ? mainWindowId() : QString();
    if (to.isEmpty()) return done(QStringLiteral("no main window"));
    engine->sendWindowMessage(to, QStringLiteral("deleteTodoFromPopup"), Json{{"id", id.toStdString()}},
                              [afterSend, done](const CallResult& result) {
                                if (!result.ok()) logLine(QStringLiteral("sendTodoDeleteToMain error: ") + result.error);
                                done(result.ok() ? QString() : result.error);
                                if (afterSend) afterSend();
                              });
  };
}
