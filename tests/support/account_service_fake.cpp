#include "support/account_service_fake.h"

AccountServiceFake::AccountServiceFake(QByteArray token_)
    : token(std::move(token_)),
      settings(Json{{"email_notify", 0}, {"sms_notify", 0}, {"weixin_notify", 0}, {"app_notify", 1}}),
      notificationTargets(Json{{"email_bound", true}, {"weixin_bound", true}, {"weixin_mp_subscribed", false}}),
      _server(std::make_unique<LocalHttpServer>([this](const LocalHttpServer::Request& r) { return answer(r); })) {}

QList<Json> AccountServiceFake::settingsBodies() const {
  QList<Json> out;
  for (const auto& r : _server->requests)
    if (r.path == "/1.0/user/update/settings") out << json::parse(r.body).value_or(Json());
  return out;
}

LocalHttpServer::Response AccountServiceFake::answer(const LocalHttpServer::Request& request) {
  LocalHttpServer::Response response;
  response.delayMs = delayMs;
  if (stall) {
    response.hold = true;
    return response;
  }
  if (request.method != "POST") return {405, R"({"errcode":405,"errmsg":"method not allowed"})"};
  if (request.header("Authorization") != "Bearer " + token) {
    response.status = 401;
    response.body = R"({"errcode":401,"errmsg":"登录已过期，请重新登录"})";
    return response;
  }
  if (request.path == "/1.0/user/update/settings") {
    if (refuse) {
      response.body = json::dumpBytes(Json{{"errcode", 10001}, {"errmsg", refuse->toStdString()}});
      return response;
    }
    const auto body = json::parse(request.body);
    if (!body || !body->is_object() || body->empty()) {
      response.body = R"({"errcode":400,"errmsg":"bad body"})";
      return response;
    }
    for (auto it = body->begin(); it != body->end(); ++it) settings[it.key()] = it.value();
    response.body = json::dumpBytes(
        Json{{"errcode", 0}, {"data", Json{{"settings", settings}, {"notification_targets", notificationTargets}}}});
    return response;
  }
  if (request.path == "/1.0/user/weixin/mp/check_subscribe") {
    notificationTargets["weixin_mp_subscribed"] = subscribed;
    response.body = json::dumpBytes(Json{{"errcode", 0}, {"data", Json{{"notification_targets", notificationTargets}}}});
    return response;
  }
  return {404, R"({"errcode":404,"errmsg":"not found"})"};
}
