#pragma once

#include "engine/automation_methods.h"

class Engine;

// The tracking-record methods of the automation server ("list_records",
// "create_record", …), which the records plug into the dispatcher when they install.
class RecordAutomationMethods final : public AutomationMethodTable {
 public:
  explicit RecordAutomationMethods(Engine& engine);
};
