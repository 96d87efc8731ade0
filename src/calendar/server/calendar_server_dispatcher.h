#pragma once

#include "calendar/server/calendar_server.h"

#include <QHash>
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
  // True for a method that takes params of any kind; every other one is
  // refused params that are not a JSON object.
  [[nodiscard]] virtual bool takesAnyParams(const QString&) const { return false; }
};

// A method set that names each of its methods once, beside its handler (its
// names are compared exactly).
class AutomationMethodTable : public AutomationMethodSet {
 public:
  using Handler = void (*)(Engine&, const Json& params, ServerReply& reply);
  struct Method {
    Handler handler = nullptr;
    bool anyParams = false;
  };
  using Methods = QHash<QString, Method>;
  // `methods` outlives the set (a table of the feature's own).
  AutomationMethodTable(Engine& engine, const Methods& methods) : _engine(engine), _methods(methods) {}

  [[nodiscard]] bool serves(const QString& method) const override { return _methods.contains(method); }
  void call(const QString& method, const Json& params, ServerReply reply) override {
    if (const Handler handler = _methods.value(method).handler) handler(_engine, params, reply);
  }
  [[nodiscard]] bool takesAnyParams(const QString& method) const override { return _methods.value(method).anyParams; }

 private:
  Engine& _engine;
  const Methods& _methods;
};

// A table's handler made of a handler that answers at once, and of one that
// answers through the reply it is given.
template <Json (*f)(Engine&, const Json&)>
void answerNow(Engine& engine, const Json& params, ServerReply& reply) {
  reply(f(engine, params));
}
template <void (*f)(Engine&, const Json&, ServerReply)>
void answerLater(Engine& engine, const Json& params, ServerReply& reply) {
  f(engine, params, reply);
}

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
