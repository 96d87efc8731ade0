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
  if (!parsed || !parsed->is_object() || parsed->value("scope", std::string()) != "cycle" ||
      !parsed->contains("reminders") || !parsed->at("reminders").is_array())
    return reject();
  const bool withdraw = parsed->value("withdraw_only", false);
  reminders[user] = withdraw ? Json::array() : parsed->at("reminders");
  reply.sendJson(200, Json{{"errcode", 0}, {"errmsg", ""}, {"reminder_scope", "cycle"},
                           {"inserted", reminders[user].size()}});
}

// The reminders service beyond the cycle report is not emulated yet.
void installReminderFamily(MakerServices& services) { emu::installNotEmulated(services, QStringLiteral("reminders"), {QStringLiteral("/1.0/reminders")}); }
