#include "support/maker_services/families.h"
#include "support/maker_services/sync.h"

// The cycle reminders' report, as the sync emulator's users send it.
void SyncServiceEmulator::report(qint64 user, const EmuRequest& request, EmuReply& reply) {
  const Fault fault = reportFaults.isEmpty() ? Fault::none : reportFaults.takeFirst();
  if (answerFault(fault, QStringLiteral("冲突"), reply)) return;
  const auto reject = [&] {
    reply.sendJson(200, Json{{"errcode", -1}, {"errmsg", "参数错误"}});
  };
  const auto parsed = request.json();
  if (parsed && parsed->is_object() && !parsed->contains("scope")) return reminderSet(user, request, reply);
  if (!parsed || !parsed->is_object() || parsed->value("scope", std::string()) != "cycle" ||
      !parsed->contains("reminders") || !parsed->at("reminders").is_array())
    return reject();
  const bool withdraw = parsed->value("withdraw_only", false);
  reminders[user] = withdraw ? Json::array() : parsed->at("reminders");
  reply.sendJson(200, Json{{"errcode", 0}, {"errmsg", ""}, {"reminder_scope", "cycle"},
                           {"inserted", reminders[user].size()}});
}

// The user's reminder set: reports, replacements and cancellations.
void SyncServiceEmulator::reminderSet(qint64 user, const EmuRequest& request, EmuReply& reply) {
  const ReminderFault fault = reminderFaults.isEmpty() ? ReminderFault::none : reminderFaults.takeFirst();
  if (fault == ReminderFault::conflict)
    return reply.sendJson(200, Json{{"errcode", 409}, {"errmsg", "冲突"}});
  const auto parsed = request.json();
  if (!parsed || !parsed->is_object()) return reply.sendJson(200, Json{{"errcode", -1}, {"errmsg", "参数错误"}});
  Json& set = serverReminders[user];
  if (!set.is_object()) set = Json::object();
  const auto clientOf = [](const Json& row) {
    return row.is_object() && row.contains("client_id") && row.at("client_id").is_string()
               ? row.at("client_id").get<std::string>()
               : std::string();
  };
  const Json rows = parsed->value("reminders", Json::array());
  if (request.path == QLatin1String("/1.0/reminders/cancel_all")) {
    set = Json::object();
    return reply.sendJson(200, Json{{"errcode", 0}, {"errmsg", ""}});
  }
  if (request.path == QLatin1String("/1.0/reminders/cancel_batch")) {
    for (const Json& id : parsed->value("client_ids", Json::array()))
      if (id.is_string()) set.erase(id.get<std::string>());
    return reply.sendJson(200, Json{{"errcode", 0}, {"errmsg", ""}});
  }
  if (!rows.is_array()) return reply.sendJson(200, Json{{"errcode", -1}, {"errmsg", "参数错误"}});
  Json grouped = Json::object();
  for (const Json& row : rows) grouped[clientOf(row)].push_back(row);
  if (request.path == QLatin1String("/1.0/reminders/replace_all")) {
    set = grouped;
    Json body{{"errcode", 0}, {"errmsg", ""}, {"inserted", rows.size()}};
    if (parsed->contains("device_id") && fault != ReminderFault::noRouteInserted) body["route_inserted"] = rows.size();
    return reply.sendJson(200, body);
  }
  for (auto it = grouped.begin(); it != grouped.end(); ++it) set[it.key()] = it.value();
  Json data = Json::array();
  for (const Json& row : rows)
    data.push_back(Json{{"client_id", clientOf(row)}, {"trigger_time", row.value("trigger_time", Json())},
                        {"status", "ok"}, {"route_status", "ok"}});
  if (fault == ReminderFault::wrongTriggerTime && !data.empty())
    data[0]["trigger_time"] = data[0]["trigger_time"].is_number_integer() ? Json(data[0]["trigger_time"].get<qint64>() + 1)
                                                                          : Json(1);
  reply.sendJson(200, Json{{"errcode", 0}, {"errmsg", ""}, {"data", data}});
}

// Paths of the reminders service the sync emulator does not serve.
void installReminderFamily(MakerServices& services) { emu::installNotEmulated(services, QStringLiteral("reminders"), {QStringLiteral("/1.0/reminders")}); }
