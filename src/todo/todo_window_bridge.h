#pragma once

#include "engine/call_result.h"
#include "utils/json.h"

#include <QString>

#include <functional>

class Engine;
class TodoManager;

// The to-do messages between the popup window and the main window: only the
// main window writes to-dos, so the popup's manager sends every save and
// delete there ("createTodoFromPopup", "updateTodoFromPopup" with
// {"todo": the to-do's map}, "deleteTodoFromPopup" with {"id"}).

// The popup's side is `installTodoPopupProxies` (src/wiring/todo_install.h).

// The main window's side: carries out one of the three messages on its
// manager and answers once the change is stored. False for other methods.
bool handleTodoWindowMessage(TodoManager& manager, const QString& method, const Json& args, const Reply& reply);
