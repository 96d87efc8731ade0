#include "support/maker_services/account.h"

namespace {

Json defaultSettings() { return Json{{"email_notify", 0}, {"sms_notify", 0}, {"weixin_notify", 0}, {"app_notify", 1}}; }
Json defaultTargets() { return Json{{"email_bound", true}, {"weixin_bound", true}, {"weixin_mp_subscribed", false}}; }

}  // namespace

AccountServiceEmulator::AccountServiceEmulator(MakerServices* shared, QByteArray token_)
    : ServiceFamily(shared), token(std::move(token_)), settings(defaultSettings()), notificationTargets(defaultTargets()) {
  services().route({}, QStringLiteral("/1.0/user"), [this](const EmuRequest& request, EmuReply& reply) { answer(request, reply); });
  services().addFamily(
      QStringLiteral("account"),
      [this] { return Json{{"settings", settings}, {"notification_targets", notificationTargets}, {"subscribed", subscribed}}; },
      [this] {
        settings = defaultSettings();
        notificationTargets = defaultTargets();
        subscribed = false;
      });
}

QList<Json> AccountServiceEmulator::settingsBodies() const {
  QList<Json> out;
  for (const EmuRequest& r : requests())
    if (r.path == QLatin1String("/1.0/user/update/settings")) out << r.json().value_or(Json());
  return out;
}

void AccountServiceEmulator::answer(const EmuRequest& request, EmuReply& reply) {
  if (stall) return reply.stall(false);
  const auto send = [&](int status, const QByteArray& body) { sendLater(reply, delayMs, status, body); };
  if (request.method != "POST") return send(405, R"({"errcode":405,"errmsg":"method not allowed"})");
  if (request.header("Authorization") != "Bearer " + token)
    return send(401, R"({"errcode":401,"errmsg":"登录已过期，请重新登录"})");
  if (request.path == QLatin1String("/1.0/user/update/settings")) {
    if (refuse) return send(200, json::dumpBytes(Json{{"errcode", 10001}, {"errmsg", refuse->toStdString()}}));
    const auto body = request.json();
    if (!body || !body->is_object() || body->empty()) return send(200, R"({"errcode":400,"errmsg":"bad body"})");
    for (auto it = body->begin(); it != body->end(); ++it) settings[it.key()] = it.value();
    return send(200, json::dumpBytes(Json{{"errcode", 0},
                                          {"data", Json{{"settings", settings}, {"notification_targets", notificationTargets}}}}));
  }
  if (request.path == QLatin1String("/1.0/user/weixin/mp/check_subscribe")) {
    notificationTargets["weixin_mp_subscribed"] = subscribed;
    return send(200, json::dumpBytes(Json{{"errcode", 0}, {"data", Json{{"notification_targets", notificationTargets}}}}));
  }
  send(404, R"({"errcode":404,"errmsg":"not found"})");
}
