#pragma once

#include "calendar/server/calendar_server.h"

#include <QList>
#include <QString>

#include <memory>

class Engine;

// A group of automation methods that another feature serves (the to-dos, for
// one), plugged into the dispatcher by that feature.
class AutomationMethodSet {
 public:
  virtual ~AutomationMethodSet() = default;
  [[nodiscard]] virtual bool serves(const QString& method) const = 0;
  // Answers exactly once through `reply`; may throw (the dispatcher answers
  // the failure).
  virtual void call(const QString& method, const Json& params, ServerReply reply) = 0;
};

// Finds the handler of a request's method and runs it on the main loop; every
// request gets exactly one reply. The engine's service.
class CalendarServerDispatcher final {
 public:
  explicit CalendarServerDispatcher(Engine& engine) : _engine(engine) {}

  void addMethodSet(std::shared_ptr<AutomationMethodSet> set);
  void removeMethodSet(const std::shared_ptr<AutomationMethodSet>& set);

  void dispatch(const Json& method, const Json& params, ServerReply reply);

  [[nodiscard]] static Json unknownMethod() { return Json{{"success", false}, {"error", "Unknown method"}}; }

 private:
  Engine& _engine;
  QList<std::shared_ptr<AutomationMethodSet>> _sets;
};
