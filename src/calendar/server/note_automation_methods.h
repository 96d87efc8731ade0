#pragma once

#include "calendar/server/calendar_server_dispatcher.h"

class Engine;

// The note methods of the automation server ("list_notes", "create_note", …),
// which the notes plug into the dispatcher when they install.
class NoteAutomationMethods final : public AutomationMethodSet {
 public:
  explicit NoteAutomationMethods(Engine& engine) : _engine(engine) {}

  [[nodiscard]] bool serves(const QString& method) const override;
  void call(const QString& method, const Json& params, ServerReply reply) override;

 private:
  Engine& _engine;
};
