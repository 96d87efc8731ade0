#include "wiring/todo_install.h"

#include "app/home_page_hooks.h"
#include "app/main_window_messages.h"
#include "calendar/event/event_manager.h"
#include "calendar/server/calendar_server_dispatcher.h"
#include "calendar/server/todo_automation_methods.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"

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
}
