#pragma once

#include "engine/automation_methods.h"

class Engine;

// The to-do methods of the automation server ("list_todos", "create_todo", …),
// which the to-dos plug into the dispatcher when they install.
class TodoAutomationMethods final : public AutomationMethodTable {
 public:
  explicit TodoAutomationMethods(Engine& engine);
};
