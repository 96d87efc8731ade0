#pragma once

#include "automation/calendar_server_dispatcher.h"

class Engine;

// The methods of the events, the work days and the lunar calendar of the
// automation server ("list_events", "count_workdays", "solar_to_lunar", …),
// which the calendar plugs into the dispatcher when it installs.
class EventAutomationMethods final : public AutomationMethodTable {
 public:
  explicit EventAutomationMethods(Engine& engine);
};
