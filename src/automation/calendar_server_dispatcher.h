#pragma once

#include "automation/calendar_server.h"

#include <QList>
#include <QString>

#include <memory>

class Engine;

// Finds the method set that serves a request's method and runs it on the main
// loop; every request gets exactly one reply. The engine's service; every
// feature plugs its methods in when it installs.
class CalendarServerDispatcher final {
 public:
  explicit CalendarServerDispatcher(Engine&) {}

  void addMethodSet(std::shared_ptr<AutomationMethodSet> set);
  void removeMethodSet(const std::shared_ptr<AutomationMethodSet>& set);

  void dispatch(const Json& method, const Json& params, ServerReply reply);

  [[nodiscard]] static Json unknownMethod() { return Json{{"success", false}, {"error", "Unknown method"}}; }

 private:
  QList<std::shared_ptr<AutomationMethodSet>> _sets;
};
