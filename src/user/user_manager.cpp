#include "user/user_manager.h"

#include "engine/engine.h"
#include "platform/preferences_store.h"
#include "utils/log.h"
#include "utils/json.h"
#include "net/http_client.h"
#include "net/service_origins.h"
#include "build_settings.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// The service puts its code under "errcode" (older replies: "error") and its text
// under "errmsg" (or "message").
ApiResult parseReply(int httpStatus, const std::optional<Json>& json) {
  if (!json || !json->is_object()) {
    if (httpStatus >= 400) return ApiResult::failure(QStringLiteral("服务器错误（%1）").arg(httpStatus), httpStatus);
    return ApiResult::failure(QStringLiteral("服务器返回数据格式错误"));
  }
  std::optional<qint64> code = json::optInt(*json, "errcode");
  if (!code) code = json::optInt(*json, "error");
  std::optional<QString> message = json::optString(*json, "errmsg");
  if (!message) message = json::optString(*json, "message");
  if (httpStatus >= 400 && (!code || *code == 0)) code = httpStatus;
  const int errCode = int(code.value_or(0));
  return {errCode == 0, errCode, message, *json};
}

// An answer of the service, or no answer: then none.
bool answered(const net::HttpResponse& response) {
  return response.ok() || response.failure == net::Failure::httpStatus || response.failure == net::Failure::badJson;
}

}  // namespace

UserManager::Config UserManager::Config::fromBuild() {
  return {net::serviceOrigin(net::Service::account).origin, QStringLiteral(ORUVELIA_DEMO_ACCOUNT_PASSWORD)};
}

UserManager::UserManager(Engine& engine, Config config) : _engine(engine), _config(std::move(config)) {}

UserManager::~UserManager() = default;

QString UserManager::md5Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void UserManager::updatePasswordByOld(const QString& newPassword, const QString& oldPassword,
                                      std::function<void(const ApiResult&)> done) {
  const auto answerLater = [this, done](ApiResult result) {
    QTimer::singleShot(0, this, [done, result] { done(result); });
  };
  if (isDemoSession) {
    const bool right = !_config.demoPassword.isEmpty() && newPassword == _config.demoPassword &&
                       oldPassword == _config.demoPassword;
    answerLater(right ? ApiResult::ok() : ApiResult::failure(QStringLiteral("演示账号不支持修改密码")));
    return;
  }
  if (!token || token->isEmpty()) return answerLater(ApiResult::failure(QStringLiteral("未登录或登录已过期，请重新登录"), 401));
  if (_config.apiBaseUrl.isEmpty()) return answerLater(ApiResult::failure(QStringLiteral("未配置账号服务")));

  Json body = Json::object();
  body["type"] = "password";
  body["old_password"] = md5Hex(oldPassword);
  body["password"] = md5Hex(newPassword);
  postJson(QStringLiteral("/user/update/password"), body, [done](const net::HttpResponse& response) {
    if (!answered(response)) {
      done(ApiResult::failure(response.failure == net::Failure::timeout ? QStringLiteral("请求超时，请稍后重试")
                                                                         : QStringLiteral("网络连接失败，请检查网络")));
      return;
    }
    done(parseReply(response.status, response.json));
  });
}

void UserManager::postJson(const QString& path, const Json& body, std::function<void(net::HttpResponse)> done) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = QUrl(apiUrl(path));
  request.body = json::dumpBytes(body);
  request.setHeader("Content-Type", "application/json");
  request.setHeader("Authorization", "Bearer " + token.value_or(QString()).toUtf8());
  request.deadlineMs = requestTimeoutMs;
  request.expectJson = true;
  _engine.get<net::HttpClient>().send(std::move(request), this, std::move(done));
}

Json UserManager::exportPopupSnapshot() const {
  Json user = nullptr;
  if (currentUser)
    user = Json{{"id", currentUser->id},
                {"nickName", currentUser->nickName.toStdString()},
                {"email", currentUser->email.toStdString()},
                {"phone", currentUser->phone.toStdString()},
                {"headUrl", currentUser->headUrl.toStdString()},
                {"weixinId", currentUser->weixinId.toStdString()}};
  return Json{{"hasToken", token && !token->isEmpty()},
              {"isDemoSession", isDemoSession},
              {"isSessionExpired", isSessionExpired},
              {"currentUser", user},
              {"userSettings", userSettings ? userSettings->toJson() : Json(nullptr)},
              {"notificationTargets", notificationTargets ? notificationTargets->toJson() : Json(nullptr)}};
}

void UserManager::applyPopupSnapshot(const Json& snapshot) {
  if (!snapshot.is_object()) return;
  isDemoSession = json::optBool(snapshot, "isDemoSession") == true;
  isSessionExpired = json::optBool(snapshot, "isSessionExpired") == true;
  const bool hasToken = json::optBool(snapshot, "hasToken") == true;
  token = hasToken || isDemoSession ? std::optional(QStringLiteral("__popup__")) : std::nullopt;
  currentUser.reset();
  if (const auto it = snapshot.find("currentUser"); it != snapshot.end() && it->is_object()) {
    UserInfo info;
    info.id = json::optInt(*it, "id").value_or(0);
    info.nickName = json::getString(*it, "nickName");
    info.email = json::getString(*it, "email");
    info.phone = json::getString(*it, "phone");
    info.headUrl = json::getString(*it, "headUrl");
    info.weixinId = json::getString(*it, "weixinId");
    currentUser = info;
  }
  userSettings.reset();
  notificationTargets.reset();
  if (const auto it = snapshot.find("userSettings"); it != snapshot.end() && it->is_object())
    userSettings = UserRemoteSettings::fromJson(*it);
  if (const auto it = snapshot.find("notificationTargets"); it != snapshot.end() && it->is_object())
    notificationTargets = UserNotificationTargets::fromJson(*it);
  notifyAuthStateChanged();
}

std::optional<DateTime> UserManager::getBirthday() const {
  const auto text = _engine.preferences().getString(QString::fromLatin1(kBirthdayIsoKey));
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(text->trimmed());
  if (!parsed) return std::nullopt;
  const DateTime local = parsed->toLocal();
  return DateTime::local(local.year(), local.month(), local.day());
}

std::optional<DateTime> UserManager::_dateInfoToSolar(const DateInfo& info) {
  if (!info.isLunar) {
    if (info.year < 1 || info.month < 1 || info.month > 12 || info.day < 1 ||
        info.day > DateTime::daysInMonth(info.year, info.month))
      return std::nullopt;
    return DateTime::local(info.year, info.month, info.day);
  }
  const auto solar = lunar_date::toSolar(info);
  if (!solar || solar->year < 1) return std::nullopt;
  return DateTime::local(solar->year, solar->month, solar->day);
}

void UserManager::setBirthday(const std::optional<DateInfo>& info, std::function<void(bool ok)> done) {
  auto& prefs = _engine.preferences();
  const QString isoKey = QString::fromLatin1(kBirthdayIsoKey);
  const QString infoKey = QString::fromLatin1(kBirthdayInfoKey);
  auto finish = [this, done = std::move(done)](bool ok) {
    birthdayRevision.increment();
    if (done) done(ok);
  };
  if (!info) {
    prefs.remove(isoKey);
    prefs.remove(infoKey, finish);
    return;
  }
  if (const auto solar = _dateInfoToSolar(*info)) {
    prefs.setString(isoKey, solar->toIso8601());
  }
  const Json picked{{"year", info->year}, {"month", info->month}, {"day", info->day}, {"isLunar", info->isLunar},
                    {"isLeapMonth", info->isLeapMonth}};
  prefs.setString(infoKey, json::dump(picked), finish);
}

QString UserManager::apiUrl(const QString& path) const {
  QString base = _config.apiBaseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString tail = path;
  while (tail.startsWith(QLatin1Char('/'))) tail.remove(0, 1);
  return base + QStringLiteral("/1.0/") + tail;
}

void UserManager::answerLater(std::function<void(const ApiResult&)> done, ApiResult result) {
  QTimer::singleShot(0, this, [done = std::move(done), result = std::move(result)] {
    if (done) done(result);
  });
}

void UserManager::postAuthorized(const QString& path, const Json& body, std::function<void(const ApiResult&)> done) {
  if (!token || token->isEmpty()) return answerLater(std::move(done), ApiResult::failure(QStringLiteral("未登录"), -1));
  if (_config.apiBaseUrl.isEmpty()) return answerLater(std::move(done), ApiResult::failure(QStringLiteral("未配置账号服务")));
  const QString sentWith = *token;
  postJson(path, body, [this, sentWith, done = std::move(done)](const net::HttpResponse& response) {
    // The answer belongs to the session that asked; a later sign-in or sign-out wins.
    if (!token || *token != sentWith) {
      done(ApiResult::failure(QStringLiteral("登录状态已变化，忽略旧响应")));
      return;
    }
    if (!answered(response)) {
      done(ApiResult::failure(response.failure == net::Failure::timeout ? QStringLiteral("请求超时，请稍后重试")
                                                                         : QStringLiteral("网络连接失败，请稍后重试")));
      return;
    }
    const int status = response.status;
    ApiResult result = parseReply(status, response.json);
    if (status == 401 || result.errCode == 401) {
      result.success = false;
      result.errCode = 401;
      if (!result.message) result.message = QStringLiteral("未登录或登录已过期，请重新登录");
      isSessionExpired = true;
      pendingSessionExpiredMessage = result.message;
      notifyAuthStateChanged();
    }
    done(result);
  });
}

Json UserManager::SettingsUpdate::toJson() const {
  Json body = Json::object();
  const auto flag = [](bool v) { return v ? 1 : 0; };
  if (appNotify) body["app_notify"] = flag(*appNotify);
  if (emailNotify) body["email_notify"] = flag(*emailNotify);
  if (weixinNotify) body["weixin_notify"] = flag(*weixinNotify);
  if (birthday) body["birthday"] = birthday->toStdString();
  if (birthdayIsLunar) body["birthday_is_lunar"] = flag(*birthdayIsLunar);
  if (weixinCreateEventCategoryRemoteId) body["weixin_create_event_category_remote_id"] = *weixinCreateEventCategoryRemoteId;
  if (weixinCreateTodoListRemoteId) body["weixin_create_todo_list_remote_id"] = *weixinCreateTodoListRemoteId;
  if (weixinCreateTodoListName) body["weixin_create_todo_list_name"] = weixinCreateTodoListName->toStdString();
  if (weixinCreateTodoPriority) body["weixin_create_todo_priority"] = *weixinCreateTodoPriority;
  return body;
}

void UserManager::updateUserSettings(const SettingsUpdate& update, std::function<void(const ApiResult&)> done) {
  const Json body = update.toJson();
  if (isDemoSession && currentUser) {
    // The demo account has no service: the values are kept here alone.
    Json merged = userSettings ? userSettings->toJson() : Json{{"app_notify", 1}};
    for (auto it = body.begin(); it != body.end(); ++it) merged[it.key()] = it.value();
    userSettings = UserRemoteSettings::fromJson(merged);
    Q_EMIT remoteSettingsArrived(*userSettings);
    return answerLater(std::move(done), ApiResult::ok(userSettings->toJson()));
  }
  if (!isLoggedIn()) return answerLater(std::move(done), ApiResult::failure(QStringLiteral("未登录"), -1));
  if (body.empty()) return answerLater(std::move(done), ApiResult::failure(QStringLiteral("无可更新字段"), -1));
  postAuthorized(QStringLiteral("/user/update/settings"), body, [this, done = std::move(done)](ApiResult result) {
    if (!result.success) return done(result);
    const Json data = result.data.contains("data") && result.data["data"].is_object() ? result.data["data"] : result.data;
    if (const auto t = data.find("notification_targets"); t != data.end() && !t->is_null()) {
      if (t->is_object()) notificationTargets = UserNotificationTargets::fromJson(*t);
      else logLine(QStringLiteral("解析 notificationTargets 失败: ") + QString::fromStdString(t->dump()));
    }
    const auto settings = data.find("settings");
    if (settings == data.end() || settings->is_null()) return done(ApiResult::failure(QStringLiteral("返回缺少 settings")));
    if (!settings->is_object())
      return done(ApiResult::failure(QStringLiteral("解析返回设置失败:") + QStringLiteral("settings 不是对象")));
    userSettings = UserRemoteSettings::fromJson(*settings);
    Q_EMIT remoteSettingsArrived(*userSettings);
    done(ApiResult::ok(userSettings->toJson()));
  });
}

void UserManager::checkWeixinMpSubscribe(std::function<void(bool)> done) {
  if (!token || token->isEmpty()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    return;
  }
  postAuthorized(QStringLiteral("user/weixin/mp/check_subscribe"), Json::object(),
                 [this, done = std::move(done)](const ApiResult& result) {
                   if (!result.success) return done(false);
                   const Json data =
                       result.data.contains("data") && result.data["data"].is_object() ? result.data["data"] : result.data;
                   if (const auto t = data.find("notification_targets"); t != data.end() && t->is_object())
                     notificationTargets = UserNotificationTargets::fromJson(*t);
                   done(notificationTargets && notificationTargets->weixinMpSubscribed);
                 });
}

void UserManager::ensureLogin(QWidget* context, std::function<void(bool)> done) {
  if (isLoggedIn()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(true); });
    return;
  }
  const SignInPanel panel = signInPanel ? signInPanel() : SignInPanel{};
  if (!panel) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    return;
  }
  if (isSessionExpired && showSignInMessage) {
    showSignInMessage(context, pendingSessionExpiredMessage.value_or(QStringLiteral("未登录或登录已过期，请重新登录")));
    pendingSessionExpiredMessage.reset();
  }
  QPointer<UserManager> self(this);
  panel(context, [self, done = std::move(done)] { done(self && self->isLoggedIn()); });
}
