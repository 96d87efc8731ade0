#pragma once

#include "engine/automation_methods.h"

class Engine;

// The note methods of the automation server ("list_notes", "create_note", …),
// which the notes plug into the dispatcher when they install.
class NoteAutomationMethods final : public AutomationMethodTable {
 public:
  explicit NoteAutomationMethods(Engine& engine);
};
