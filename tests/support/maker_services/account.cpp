#include "support/maker_services/account.h"

#include <QCryptographicHash>
#include <QDate>
#include <QUrl>
#include <QUrlQuery>

namespace {

Json defaultSettings() { return Json{{"email_notify", 0}, {"sms_notify", 0}, {"weixin_notify", 0}, {"app_notify", 1}}; }
Json defaultTargets() { return Json{{"email_bound", true}, {"weixin_bound", true}, {"weixin_mp_subscribed", false}}; }

QString accountMd5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QByteArray accountReply(qint64 code, const char* message, Json payload = Json::object()) {
  Json out{{"errcode", code}, {"errmsg", message}};
  for (auto it = payload.begin(); it != payload.end(); ++it) out[it.key()] = it.value();
  return json::dumpBytes(out);
}

}  // namespace

AccountServiceEmulator::AccountServiceEmulator(MakerServices* shared, QByteArray token_)
    : ServiceFamily(shared), token(std::move(token_)), _tokens(services().tokens) {
  resetState();
  services().route({}, QStringLiteral("/1.0/user"), [this](const EmuRequest& request, EmuReply& reply) { answer(request, reply); });
  services().addFamily(QStringLiteral("account"), [this] { return state(); }, [this] { resetState(); });
  services().route("GET", QStringLiteral("/connect"), [this](const EmuRequest& request, EmuReply& reply) {
    answerQrPage(request, reply);
  });
  services().addControl(QStringLiteral("/account/weixin/scan"), [this](const EmuRequest& request, EmuReply& reply) {
    const std::optional<Json> body = request.json();
    if (request.method != "POST" || !body || !body->is_object())
      return reply.sendJson(400, Json{{"error", "POST {\"weixin_id\", \"code\"?, \"state\"?}"}});
    const QString weixinId = json::getString(*body, "weixin_id");
    if (weixinId.isEmpty()) return reply.sendJson(400, Json{{"error", "weixin_id is needed"}});
    Scan scan;
    scan.code = json::getString(*body, "code");
    if (scan.code.isEmpty()) scan.code = issueWeixinCode(weixinId);
    else _weixinCodes.insert(scan.code, weixinId);
    if (body->contains("state")) scan.state = json::getString(*body, "state");
    pendingScan = scan;
    reply.sendJson(200, Json{{"scanned", true}});
  });
  services().addControl(QStringLiteral("/account/checkin"), [this](const EmuRequest& request, EmuReply& reply) {
    const std::optional<Json> body = request.json();
    if (request.method != "POST" || !body || !body->is_object())
      return reply.sendJson(400, Json{{"error", "POST {\"user_id\", \"dates\"?, \"cards\"?, \"today\"?, \"extra\"?}"}});
    Checkin& c = checkins[json::optInt(*body, "user_id").value_or(7)];
    if (body->contains("dates")) c.dates = json::toStringList((*body)["dates"]);
    std::sort(c.dates.begin(), c.dates.end());
    if (const auto cards = json::optInt(*body, "cards")) c.cards = int(*cards);
    if (body->contains("today")) checkinToday = json::getString(*body, "today");
    if (const auto it = body->find("extra"); it != body->end() && it->is_array())
      for (const Json& e : *it) leaderboardExtra << qMakePair(json::getString(e, "nick_name"), int(json::optInt(e, "best_streak").value_or(0)));
    reply.sendJson(200, Json{{"seeded", true}});
  });
}

QString AccountServiceEmulator::today() const {
  return checkinToday.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : checkinToday;
}

int AccountServiceEmulator::currentStreak(const QStringList& dates, const QString& today) {
  QDate cursor = QDate::fromString(today, Qt::ISODate);
  if (!dates.contains(today)) cursor = cursor.addDays(-1);
  int n = 0;
  while (dates.contains(cursor.toString(Qt::ISODate))) {
    ++n;
    cursor = cursor.addDays(-1);
  }
  return n;
}

int AccountServiceEmulator::bestStreak(const QStringList& dates) {
  int best = 0, run = 0;
  QDate previous;
  for (const QString& d : dates) {
    const QDate day = QDate::fromString(d, Qt::ISODate);
    run = previous.isValid() && previous.addDays(1) == day ? run + 1 : 1;
    best = std::max(best, run);
    previous = day;
  }
  return best;
}

QString AccountServiceEmulator::issueWeixinCode(const QString& weixinId) {
  const QString code = QStringLiteral("wxc-") + QString::number(++_serial);
  _weixinCodes.insert(code, weixinId);
  return code;
}

void AccountServiceEmulator::answerQrPage(const EmuRequest& request, EmuReply& reply) {
  if (request.path == u"/connect/poll") {
    if (!pendingScan) return reply.sendJson(200, Json{{"pending", true}});
    const Scan scan = *pendingScan;
    pendingScan.reset();
    const QString state = scan.state.value_or(request.queryValue(QStringLiteral("state")));
    QUrl target(request.queryValue(QStringLiteral("redirect_uri")));
    QUrlQuery query(target);
    query.addQueryItem(QStringLiteral("code"), scan.code);
    query.addQueryItem(QStringLiteral("state"), state);
    target.setQuery(query);
    return reply.sendJson(200, Json{{"location", json::toStd(target.toString(QUrl::FullyEncoded))}});
  }
  if (request.path != u"/connect/qrconnect") return reply.sendJson(404, Json{{"error", "not emulated"}});
  const QString redirect = request.queryValue(QStringLiteral("redirect_uri"));
  const QString state = request.queryValue(QStringLiteral("state"));
  // A stand-in QR code and a poll that follows a scripted scan.
  const auto js = [](const QString& text) { return QString::fromStdString(Json(json::toStd(text)).dump()); };
  const QString page = QStringLiteral(
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>QR</title></head>"
      "<body style=\"font-family:sans-serif;text-align:center;margin-top:48px;color:#333\">"
      "<div style=\"display:inline-grid;grid-template-columns:repeat(9,18px);gap:2px\" id=\"qr\"></div>"
      "<p>请使用手机扫描二维码登录</p><p style=\"color:#999;font-size:12px\">emulator</p>"
      "<script>var q=document.getElementById('qr');for(var i=0;i<81;i++){var c=document.createElement('div');"
      "c.style.height='18px';c.style.background=((i*7+(i>>2))%3)?'#222':'#fff';q.appendChild(c);}"
      "var redirect=%1,state=%2;function poll(){fetch('/connect/poll?redirect_uri='+encodeURIComponent(redirect)+"
      "'&state='+encodeURIComponent(state)).then(function(r){return r.json();}).then(function(j){"
      "if(j.location){window.location.href=j.location;}else{setTimeout(poll,400);}})"
      ".catch(function(){setTimeout(poll,1000);});}poll();</script></body></html>")
                           .arg(js(redirect), js(state));
  reply.send(200, page.toUtf8(), "text/html; charset=utf-8");
}

void AccountServiceEmulator::answerWeixin(const QString& path, const EmuRequest& request, std::optional<qint64> signedIn,
                                          EmuReply& reply) {
  const auto send = [&](const QByteArray& body) { sendLater(reply, delayMs, 200, body); };
  const QString code = request.queryValue(QStringLiteral("code"));
  if (code.isEmpty() || request.queryValue(QStringLiteral("state")).isEmpty())
    return send(accountReply(-1, "参数不正确"));
  if (!_weixinCodes.contains(code)) return send(accountReply(-16, "微信返回数据无效"));
  const QString weixinId = _weixinCodes.take(code);  // one-time
  User* holder = nullptr;
  for (User& u : _users)
    if (u.weixinId == weixinId) holder = &u;
  if (path == u"/weixin/web/bind") {
    if (!signedIn) return sendLater(reply, delayMs, 401, R"({"errcode":401,"errmsg":"登录已过期，请重新登录"})");
    if (holder && holder->id != *signedIn) return send(accountReply(-18, "微信账号已绑定其它用户"));
    for (User& u : _users)
      if (u.id == *signedIn) u.weixinId = weixinId;
    notificationTargets["weixin_bound"] = true;
    return send(accountReply(0, "ok"));
  }
  bool made = false;
  if (!holder) {
    qint64 id = 100;
    for (const User& u : _users) id = std::max(id, u.id + 1);
    holder = &addUser(id, {}, {}, {}, QStringLiteral("微信用户"));
    holder->weixinId = weixinId;
    made = true;
  }
  send(accountReply(0, "ok",
                    Json{{"token", issueToken(holder->id).toStdString()}, {"user_info", userInfo(*holder)},
                         {"created", weixinCreated.value_or(Json(made))}}));
}

void AccountServiceEmulator::resetState() {
  settings = defaultSettings();
  notificationTargets = defaultTargets();
  subscribed = false;
  _users.clear();
  _tokens.clear();
  // The start's token of user 7 reaches every family.
  if (!token.isEmpty()) _tokens.insert(token, 7);
  _codes.clear();
  _weixinCodes.clear();
  pendingScan.reset();
  checkins.clear();
  checkinToday.clear();
  leaderboardExtra.clear();
  addUser(7, QStringLiteral("13800138000"), QStringLiteral("lin@example.org"), QStringLiteral("secret-7"),
          QStringLiteral("小林"));
}

Json AccountServiceEmulator::state() const {
  Json users = Json::array();
  for (const User& u : _users)
    users.push_back(Json{{"id", u.id}, {"phone", json::toStd(u.phone)}, {"email", json::toStd(u.email)},
                         {"nick_name", json::toStd(u.nickName)}, {"has_password", !u.passwordMd5.isEmpty()}});
  Json tokens = Json::object();
  for (auto it = _tokens.begin(); it != _tokens.end(); ++it) tokens[it.key().toStdString()] = it.value();
  Json codes = Json::object();
  for (auto t = _codes.begin(); t != _codes.end(); ++t)
    for (auto f = t->begin(); f != t->end(); ++f) codes[json::toStd(t.key())][json::toStd(f.key())] = json::toStd(f.value());
  return Json{{"users", users}, {"tokens", tokens}, {"codes", codes}, {"settings", settings},
              {"notification_targets", notificationTargets}, {"subscribed", subscribed}};
}

AccountServiceEmulator::User& AccountServiceEmulator::addUser(qint64 id, const QString& phone, const QString& email,
                                                              const QString& password, const QString& nickName) {
  _users.append(User{id, phone, email, password.isEmpty() ? QString() : accountMd5(password), nickName, {}});
  return _users.last();
}

const AccountServiceEmulator::User* AccountServiceEmulator::user(qint64 id) const {
  for (const User& u : _users)
    if (u.id == id) return &u;
  return nullptr;
}

AccountServiceEmulator::User* AccountServiceEmulator::findBy(const QString& key, const QString& value) {
  if (value.isEmpty()) return nullptr;
  for (User& u : _users)
    if ((key == u"phone" ? u.phone : u.email) == value) return &u;
  return nullptr;
}

QString AccountServiceEmulator::issuedCode(const QString& target, const QString& from) const {
  return _codes.value(target).value(from);
}

bool AccountServiceEmulator::codeMatches(const QString& target, const QString& from, const QString& code) const {
  const QString issued = issuedCode(target, from);
  return !issued.isEmpty() && issued == code;
}

QByteArray AccountServiceEmulator::issueToken(qint64 userId) {
  const QByteArray issued = "tk-" + QByteArray::number(userId) + '-' + QByteArray::number(++_serial);
  _tokens.insert(issued, userId);
  return issued;
}

QList<EmuRequest> AccountServiceEmulator::requestsTo(const QString& path) const { return requestsUnder({path}); }

QList<Json> AccountServiceEmulator::settingsBodies() const {
  QList<Json> out;
  for (const EmuRequest& r : requests())
    if (r.path == QLatin1String("/1.0/user/update/settings")) out << r.json().value_or(Json());
  return out;
}

Json AccountServiceEmulator::userInfo(const User& u) const {
  return Json{{"id", u.id},
              {"nick_name", json::toStd(u.nickName)},
              {"headimgurl", ""},
              {"phone", json::toStd(u.phone)},
              {"phone_verified", u.phone.isEmpty() ? 0 : 1},
              {"email", json::toStd(u.email)},
              {"email_verified", !u.email.isEmpty()},
              {"qq", nullptr},
              {"create_time", 1700000000},
              {"login_time", "1700000500"},
              {"ip", "127.0.0.1"},
              {"device_id", "emu-device"},
              {"union_id", json::toStd(u.weixinId)},
              {"login_count", 3},
              {"has_password", !u.passwordMd5.isEmpty()}};
}

void AccountServiceEmulator::answer(const EmuRequest& request, EmuReply& reply) {
  if (stall) return reply.stall(false);
  const auto send = [&](int status, const QByteArray& body, int extraDelay = 0) {
    sendLater(reply, delayMs + extraDelay, status, body);
  };
  if (!scripted.isEmpty()) {
    const Raw raw = scripted.takeFirst();
    return sendLater(reply, delayMs, raw.status, raw.body, raw.contentType);
  }
  const QString path = request.path.mid(QStringLiteral("/1.0/user").size());
  const Json body = request.json().value_or(Json::object());
  const auto text = [&](const char* key) { return json::getString(body, key); };

  if (path == u"/weixin/web/login" && request.method == "GET") return answerWeixin(path, request, std::nullopt, reply);
  if (path == u"/weixin/web/bind" && request.method == "POST") {
    const QByteArray authorization = request.header("Authorization");
    const QByteArray presented = authorization.startsWith("Bearer ") ? authorization.mid(7) : QByteArray();
    const std::optional<qint64> holder = !presented.isEmpty() && presented == token ? std::optional<qint64>(7)
                                         : _tokens.contains(presented)              ? std::optional(_tokens.value(presented))
                                                                                    : std::nullopt;
    return answerWeixin(path, request, holder, reply);
  }

  // The calls of somebody not signed in.
  if (request.method == "GET" && (path == u"/check/phone" || path == u"/check/email")) {
    const bool phone = path == u"/check/phone";
    const QString value = request.queryValue(phone ? QStringLiteral("phone") : QStringLiteral("email"));
    if (findBy(phone ? QStringLiteral("phone") : QStringLiteral("email"), value))
      return send(200, phone ? accountReply(-9, "该手机号已注册") : accountReply(-8, "该邮箱已注册"));
    return send(200, accountReply(0, "ok"));
  }
  if (request.method == "POST" && (path == u"/sms_code" || path == u"/email_code")) {
    const QString target = text(path == u"/sms_code" ? "phone" : "email");
    const QString from = text("from");
    if (target.isEmpty() || from.isEmpty()) return send(200, accountReply(-1, "参数不正确"));
    _codes[target][from] = QString::number(100000 + (++_serial) * 7919 % 900000);
    return send(200, accountReply(0, "ok"));
  }
  if (request.method == "POST" && (path == u"/login/phone" || path == u"/login/email")) {
    const QString key = path == u"/login/phone" ? QStringLiteral("phone") : QStringLiteral("email");
    User* u = findBy(key, text(key == u"phone" ? "phone" : "email"));
    if (!u || u->passwordMd5.isEmpty() || u->passwordMd5 != text("password"))
      return send(200, accountReply(-3, "账号或密码错误"));
    return send(200, accountReply(0, "ok",
                                  Json{{"token", issueToken(u->id).toStdString()}, {"user_info", userInfo(*u)},
                                       {"notification_targets", notificationTargets}}));
  }
  if (request.method == "POST" && (path == u"/signup/phone" || path == u"/signup/email")) {
    const bool phone = path == u"/signup/phone";
    const QString target = text(phone ? "phone" : "email");
    if (findBy(phone ? QStringLiteral("phone") : QStringLiteral("email"), target))
      return send(200, phone ? accountReply(-9, "该手机号已注册") : accountReply(-8, "该邮箱已注册"));
    if (!codeMatches(target, QStringLiteral("1"), text("code")))
      return send(200, phone ? accountReply(-4, "验证码错误") : accountReply(-24, "邮箱验证码错误"));
    qint64 id = 100;
    for (const User& u : _users) id = std::max(id, u.id + 1);
    User& u = addUser(id, phone ? target : QString(), phone ? QString() : target, {});
    u.passwordMd5 = text("password");
    return send(200, accountReply(0, "ok",
                                  Json{{"token", issueToken(u.id).toStdString()}, {"user_info", userInfo(u)},
                                       {"notification_targets", notificationTargets}}));
  }
  if (request.method == "POST" && path == u"/update/password" && text("type") != u"password") {
    const QString target = text("account");
    User* u = findBy(text("type") == u"phone" ? QStringLiteral("phone") : QStringLiteral("email"), target);
    if (!u) return send(200, accountReply(-2, "账号不存在"));
    if (!codeMatches(target, QStringLiteral("3"), text("code"))) return send(200, accountReply(-4, "验证码错误"));
    u->passwordMd5 = text("password");
    Json payload = Json::object();
    if (passwordReplyToken) payload["token"] = issueToken(u->id).toStdString();
    return send(200, accountReply(0, "ok", payload));
  }

  // The calls that act for a signed-in user.
  const QByteArray authorization = request.header("Authorization");
  const QByteArray presented = authorization.startsWith("Bearer ") ? authorization.mid(7) : QByteArray();
  // `token` is user 7's for as long as it stands; changing it revokes the one before.
  const std::optional<qint64> holder =
      !presented.isEmpty() && presented == token ? std::optional<qint64>(7)
      : _tokens.contains(presented)              ? std::optional(_tokens.value(presented))
                                                 : std::nullopt;
  if (!holder) return send(401, R"({"errcode":401,"errmsg":"登录已过期，请重新登录"})");
  answerAuthorized(*holder, request, body, reply);
}

void AccountServiceEmulator::answerAuthorized(qint64 userId, const EmuRequest& request, const Json& body, EmuReply& reply) {
  const auto send = [&](int status, const QByteArray& bytes, int extraDelay = 0) {
    sendLater(reply, delayMs + extraDelay, status, bytes);
  };
  const QString path = request.path.mid(QStringLiteral("/1.0/user").size());
  const auto text = [&](const char* key) { return json::getString(body, key); };
  User* u = nullptr;
  for (User& candidate : _users)
    if (candidate.id == userId) u = &candidate;
  if (!u) return send(401, R"({"errcode":-13,"errmsg":"未授权访问"})");
  const QByteArray presented = request.header("Authorization").mid(7);

  if (request.method == "GET" && path == u"/info") {
    Json payload{{"user_info", userInfo(*u)}, {"notification_targets", notificationTargets}, {"settings", settings}};
    if (rotateOnRefresh && request.queryValue(QStringLiteral("refresh_token")) == u"1") {
      const QByteArray rotated = issueToken(u->id);
      payload["token"] = rotated.toStdString();
      if (revokeRotatedToken) _tokens.remove(presented);
      else if (presented == token) _tokens.insert(presented, 7);
      if (presented == token) token = rotated;
    }
    return send(200, accountReply(0, "ok", payload));
  }
  if (path.startsWith(u"/checkin")) return answerCheckin(*u, path, request, reply);
  if (request.method != "POST") return send(405, R"({"errcode":405,"errmsg":"method not allowed"})");
  if (path == u"/update/nickname") {
    if (!body.is_object() || !body.contains("nick_name") || !body["nick_name"].is_string())
      return send(200, accountReply(-1, "参数不正确"));
    u->nickName = text("nick_name");
    return send(200, accountReply(0, "ok"));
  }
  if (path == u"/unbind/phone" || path == u"/unbind/email" || path == u"/weixin/unbind")
    return answerUnbind(*u, path, body, reply);
  if (path == u"/delete") {
    if (u->passwordMd5.isEmpty()) return send(200, accountReply(-29, "请先设置密码后再进行此操作"));
    if (text("password") != u->passwordMd5) return send(200, accountReply(-3, "密码错误"));
    const qint64 gone = u->id;
    _users.removeIf([gone](const User& x) { return x.id == gone; });
    for (auto it = _tokens.begin(); it != _tokens.end();) it = it.value() == gone ? _tokens.erase(it) : std::next(it);
    if (gone == 7) token.clear();
    checkins.remove(gone);
    return send(200, accountReply(0, "ok"));
  }
  if (path == u"/update/settings") {
    if (refuse) return send(200, json::dumpBytes(Json{{"errcode", 10001}, {"errmsg", refuse->toStdString()}}));
    if (!body.is_object() || body.empty()) return send(200, R"({"errcode":400,"errmsg":"bad body"})");
    for (auto it = body.begin(); it != body.end(); ++it) settings[it.key()] = it.value();
    return send(200, accountReply(0, "ok", Json{{"settings", settings}, {"notification_targets", notificationTargets}}));
  }
  if (path == u"/weixin/mp/check_subscribe") {
    notificationTargets["weixin_mp_subscribed"] = subscribed;
    return send(200, accountReply(0, "ok", Json{{"notification_targets", notificationTargets}}));
  }
  if (path == u"/bind/phone" || path == u"/bind/email") {
    const bool phone = path == u"/bind/phone";
    const QString target = text(phone ? "phone" : "email");
    if (!codeMatches(target, QStringLiteral("4"), text("code")))
      return send(200, phone ? accountReply(-4, "验证码错误") : accountReply(-24, "邮箱验证码错误"));
    if (u->passwordMd5.isEmpty() && text("password").isEmpty())
      return send(200, accountReply(-29, "请先设置密码后再进行此操作"));
    (phone ? u->phone : u->email) = target;
    if (!text("password").isEmpty()) u->passwordMd5 = text("password");
    return send(200, accountReply(0, "ok"));
  }
  if (path == u"/update/password") {
    if (u->passwordMd5.isEmpty() || u->passwordMd5 != text("old_password"))
      return send(200, accountReply(-3, "账号或密码错误"), passwordReplyDelayMs);
    u->passwordMd5 = text("password");
    Json payload = Json::object();
    if (passwordReplyToken) {
      const QByteArray rotated = issueToken(u->id);
      payload["token"] = rotated.toStdString();
      _tokens.remove(presented);
      if (presented == token) token = rotated;
    }
    return send(200, accountReply(0, "ok", payload), passwordReplyDelayMs);
  }
  send(404, R"({"errcode":404,"errmsg":"not found"})");
}

void AccountServiceEmulator::answerUnbind(User& u, const QString& path, const Json& body, EmuReply& reply) {
  const auto send = [&](const QByteArray& bytes) { sendLater(reply, delayMs, 200, bytes); };
  int bound = 0;
  for (const QString& method : {u.phone, u.email, u.weixinId})
    if (!method.trimmed().isEmpty()) ++bound;
  if (path == u"/weixin/unbind") {
    if (u.weixinId.isEmpty()) return send(accountReply(-1, "未绑定微信"));
    if (bound <= 1) return send(accountReply(-28, "不能解绑最后一个绑定方式"));
    u.weixinId.clear();
    notificationTargets["weixin_bound"] = false;
    return send(accountReply(0, "ok"));
  }
  const bool phone = path == u"/unbind/phone";
  QString& target = phone ? u.phone : u.email;
  if (target.isEmpty()) return send(accountReply(-1, phone ? "未绑定手机号" : "未绑定邮箱"));
  if (bound <= 1) return send(accountReply(-28, "不能解绑最后一个绑定方式"));
  if (u.passwordMd5.isEmpty()) return send(accountReply(-29, "请先设置密码后再进行此操作"));
  if (!codeMatches(target, QStringLiteral("4"), json::getString(body, "code")))
    return send(phone ? accountReply(-4, "验证码错误") : accountReply(-24, "邮箱验证码错误"));
  _codes[target].remove(QStringLiteral("4"));  // one-time
  target.clear();
  return send(accountReply(0, "ok"));
}

void AccountServiceEmulator::answerCheckin(User& u, const QString& path, const EmuRequest& request, EmuReply& reply) {
  const auto send = [&](const QByteArray& bytes) { sendLater(reply, delayMs, 200, bytes); };
  Checkin& c = checkins[u.id];
  const QString day = today();
  const auto status = [&] {
    return Json{{"checked_today", c.dates.contains(day)},
                {"current_streak", currentStreak(c.dates, day)},
                {"best_streak", bestStreak(c.dates)},
                {"makeup_cards", c.cards},
                {"recent_dates", json::fromStringList(c.dates)},
                {"makeup_dates", Json::array()},
                {"total_days", c.dates.size()},
                {"rank", Json{{"position", 0}, {"percentile", 0}, {"total_users", checkins.size()}}}};
  };
  if (request.method == "GET" && path == u"/checkin/status") return send(accountReply(0, "ok", Json{{"data", status()}}));
  if (request.method == "POST" && path == u"/checkin") {
    if (!c.dates.contains(day)) {
      c.dates << day;
      std::sort(c.dates.begin(), c.dates.end());
      const int streak = currentStreak(c.dates, day);
      if (streak > 0 && streak % 30 == 0) ++c.cards;
    }
    return send(accountReply(0, "ok", Json{{"data", Json{{"checked_in", true}, {"current_streak", currentStreak(c.dates, day)},
                                                         {"best_streak", bestStreak(c.dates)}, {"makeup_cards", c.cards}}}}));
  }
  if (request.method == "POST" && path == u"/checkin/makeup") {
    const QString yesterday = QDate::fromString(day, Qt::ISODate).addDays(-1).toString(Qt::ISODate);
    if (c.cards < 1) return send(accountReply(-31, "没有可用的补签卡"));
    if (!c.dates.contains(day)) return send(accountReply(-32, "请先完成今天的签到"));
    if (c.dates.contains(yesterday)) return send(accountReply(-33, "昨天已签到，无需补签"));
    c.dates << yesterday;
    std::sort(c.dates.begin(), c.dates.end());
    --c.cards;
    return send(accountReply(0, "ok", Json{{"data", Json::object()}}));
  }
  if (request.method == "GET" && path == u"/checkin/leaderboard") {
    struct Entry {
      qint64 id;
      QString nick;
      int best;
    };
    QList<Entry> entries;
    for (auto it = checkins.begin(); it != checkins.end(); ++it)
      if (!it->dates.isEmpty()) {
        const User* holder = user(it.key());
        entries << Entry{it.key(), holder ? holder->nickName : QString(), bestStreak(it->dates)};
      }
    qint64 extraId = 100000;
    for (const auto& [nick, best] : leaderboardExtra) entries << Entry{++extraId, nick, best};
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.best > b.best; });
    Json top = Json::array();
    int position = 0;
    for (int i = 0; i < entries.size(); ++i) {
      if (i < 50)
        top.push_back(Json{{"user_id", entries[i].id}, {"nick_name", json::toStd(entries[i].nick)},
                           {"best_streak", entries[i].best}, {"rank", i + 1}});
      if (entries[i].id == u.id) position = i + 1;
    }
    const int total = int(entries.size());
    const double percentile = position > 0 && total > 0 ? 100.0 * (total - position) / total : 0;
    return send(accountReply(0, "ok", Json{{"data", Json{{"top_users", top},
                                                         {"my_rank", Json{{"position", position},
                                                                          {"best_streak", bestStreak(c.dates)},
                                                                          {"percentile", percentile},
                                                                          {"total_users", total}}}}}}));
  }
  sendLater(reply, delayMs, 404, R"({"errcode":404,"errmsg":"not found"})");
}
