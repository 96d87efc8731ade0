#include "user/user_manager.h"

#include "engine/engine.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

#ifndef ORUVELIA_ACCOUNT_API_BASE_URL
#define ORUVELIA_ACCOUNT_API_BASE_URL ""
#endif
#ifndef ORUVELIA_DEMO_ACCOUNT_PASSWORD
#define ORUVELIA_DEMO_ACCOUNT_PASSWORD ""
#endif

constexpr int kRequestTimeoutMs = 15000;

// The service puts its code under "errcode" (older replies: "error") and its text
// under "errmsg" (or "message").
ApiResult parseReply(int httpStatus, const QByteArray& body) {
  const auto json = json::parse(body);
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

}  // namespace

UserManager::Config UserManager::Config::fromBuild() {
  return {QStringLiteral(ORUVELIA_ACCOUNT_API_BASE_URL), QStringLiteral(ORUVELIA_DEMO_ACCOUNT_PASSWORD)};
}

UserManager::UserManager(Engine&, Config config)
    : _config(std::move(config)), _network(new QNetworkAccessManager(this)) {}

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

  QString base = _config.apiBaseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QNetworkRequest request(QUrl(base + QStringLiteral("/1.0/user/update/password")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  request.setTransferTimeout(kRequestTimeoutMs);
  Json body = Json::object();
  body["type"] = "password";
  body["old_password"] = md5Hex(oldPassword);
  body["password"] = md5Hex(newPassword);
  QNetworkReply* reply = _network->post(request, json::dumpBytes(body));
  connect(reply, &QNetworkReply::finished, this, [reply, done] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0) {
      done(ApiResult::failure(reply->error() == QNetworkReply::OperationCanceledError ||
                                      reply->error() == QNetworkReply::TimeoutError
                                  ? QStringLiteral("请求超时，请稍后重试")
                                  : QStringLiteral("网络连接失败，请检查网络")));
      return;
    }
    done(parseReply(status, reply->readAll()));
  });
}

Json UserManager::exportPopupSnapshot() const {
  Json user = nullptr;
  if (currentUser)
    user = Json{{"id", currentUser->id},
                {"nickName", currentUser->nickName.toStdString()},
                {"email", currentUser->email.toStdString()},
                {"phone", currentUser->phone.toStdString()},
                {"headUrl", currentUser->headUrl.toStdString()}};
  return Json{{"hasToken", token && !token->isEmpty()},
              {"isDemoSession", isDemoSession},
              {"isSessionExpired", isSessionExpired},
              {"currentUser", user}};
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
    currentUser = info;
  }
  notifyAuthStateChanged();
}
