#include "automation/calendar_server_dispatcher.h"

void CalendarServerDispatcher::addMethodSet(std::shared_ptr<AutomationMethodSet> set) {
  if (set && !_sets.contains(set)) _sets << std::move(set);
}

void CalendarServerDispatcher::removeMethodSet(const std::shared_ptr<AutomationMethodSet>& set) {
  _sets.removeAll(set);
}

void CalendarServerDispatcher::dispatch(const Json& method, const Json& params, ServerReply reply) {
  auto answered = std::make_shared<bool>(false);
  ServerReply once = [answered, reply = std::move(reply)](Json value) {
    if (*answered) return;
    *answered = true;
    reply(std::move(value));
  };
  try {
    if (!method.is_string()) return once(unknownMethod());
    const QString name = QString::fromStdString(method.get<std::string>());
    std::shared_ptr<AutomationMethodSet> set;
    for (const auto& candidate : _sets)
      if (candidate->serves(name)) set = candidate;
    if (!set) return once(unknownMethod());
    if (isSigningOut && isSigningOut()) return once(Automation::failure(QString::fromUtf8(signingOutError)));
    // A request without params reaches its set as an empty object.
    const Json effective = params.is_null() ? Json::object() : params;
    if (!effective.is_object() && !set->takesAnyParams(name))
      throw AutomationError(QStringLiteral("params must be a JSON object, not ") + QString::fromUtf8(effective.type_name()));
    set->call(name, effective, once);
  } catch (const InvalidParams& refused) {
    once(Automation::invalidParams(refused));
  } catch (const std::exception& error) {
    once(Automation::failure(QString::fromUtf8(error.what())));
  }
}
