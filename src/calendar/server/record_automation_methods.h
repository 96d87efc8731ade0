#pragma once

#include "calendar/server/calendar_server_dispatcher.h"

class Engine;

// The tracking-record methods of the automation server ("list_records",
// "create_record", …), which the records plug into the dispatcher when they install.
class RecordAutomationMethods final : public AutomationMethodSet {
 public:
  explicit RecordAutomationMethods(Engine& engine) : _engine(engine) {}

  [[nodiscard]] bool serves(const QString& method) const override;
  void call(const QString& method, const Json& params, ServerReply reply) override;

 private:
  Engine& _engine;
};
