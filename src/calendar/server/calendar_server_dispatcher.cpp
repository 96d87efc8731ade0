#include "calendar/server/calendar_server_dispatcher.h"

#include <QHash>

namespace {

using AutomationHandler = void (*)(Engine&, const Json&, ServerReply&);

template <Json (*f)(Engine&, const Json&)>
void answer(Engine& engine, const Json& params, ServerReply& reply) {
  reply(f(engine, params));
}
template <void (*f)(Engine&, const Json&, ServerReply)>
void answerLater(Engine& engine, const Json& params, ServerReply& reply) {
  f(engine, params, reply);
}

// The methods of the events and the calendar; the names are compared exactly.
// Other features add theirs as method sets.
const QHash<QString, AutomationHandler>& automationHandlers() {
  static const QHash<QString, AutomationHandler> table = {
      {QStringLiteral("list_events"), &answer<&CalendarServer::handleListEvents>},
      {QStringLiteral("list_event_calendars"),
       [](Engine& engine, const Json&, ServerReply& reply) { reply(CalendarServer::handleListEventCalendars(engine)); }},
      {QStringLiteral("get_event"), &answer<&CalendarServer::handleGetEvent>},
      {QStringLiteral("create_event"), &answerLater<&CalendarServer::handleCreateEvent>},
      {QStringLiteral("update_event"), &answerLater<&CalendarServer::handleUpdateEvent>},
      {QStringLiteral("delete_event"), &answerLater<&CalendarServer::handleDeleteEvent>},
      {QStringLiteral("batch_create_events"), &answerLater<&CalendarServer::handleBatchCreateEvents>},
      {QStringLiteral("batch_delete_events"), &answerLater<&CalendarServer::handleBatchDeleteEvents>},
      {QStringLiteral("count_workdays"), &answer<&CalendarServer::handleCountWorkdays>},
      {QStringLiteral("get_work_state"), &answer<&CalendarServer::handleGetWorkState>},
      {QStringLiteral("list_special_workdays"), &answer<&CalendarServer::handleListSpecialWorkdays>},
      {QStringLiteral("solar_to_lunar"), &answer<&CalendarServer::handleSolarToLunar>},
      {QStringLiteral("lunar_to_solar"), &answer<&CalendarServer::handleLunarToSolar>},
  };
  return table;
}

}  // namespace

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
    const AutomationHandler handler = automationHandlers().value(name);
    std::shared_ptr<AutomationMethodSet> set;
    if (!handler) {
      for (const auto& candidate : _sets)
        if (candidate->serves(name)) set = candidate;
      if (!set) return once(unknownMethod());
    }
    // A method set's request without params reaches its set as an empty object.
    const Json effective = set && params.is_null() ? Json::object() : params;
    if (!effective.is_object() && name != QLatin1String("list_event_calendars"))
      throw AutomationError(QStringLiteral("params must be a JSON object, not ") + QString::fromUtf8(effective.type_name()));
    if (handler)
      handler(_engine, effective, once);
    else
      set->call(name, effective, once);
  } catch (const std::exception& error) {
    once(CalendarServer::failure(QString::fromUtf8(error.what())));
  }
}
