#pragma once

#include "automation/calendar_server.h"

#include <QList>
#include <QString>

#include <functional>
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

  // Whether a sign-out runs (set by the session's install): no request is
  // served meanwhile, so no change lands between the account that leaves and
  // the next one. The caller is told to try again.
  std::function<bool()> isSigningOut;
  static constexpr const char* signingOutError = "正在退出账号，请稍后重试";

  [[nodiscard]] static Json unknownMethod() { return Json{{"success", false}, {"error", "Unknown method"}}; }

 private:
  QList<std::shared_ptr<AutomationMethodSet>> _sets;
};
