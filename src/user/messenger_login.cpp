#include "user/messenger_login.h"

#include "build_settings.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "net/http_client.h"
#include "net/secret_mask.h"
#include "net/service_origins.h"
#include "platform/device_identity.h"
#include "sync/error_codes.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace messenger {

namespace {

QString messengerText(const char* text) { return QString::fromUtf8(text); }

// The build's value, unless the environment variable of the same name is set.
QString messengerBuildSetting(const char* name, const char* built) {
  const QString text = qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString::fromUtf8(built);
  return text.trimmed();
}

// The path of `url` as segments; a trailing "/" adds no empty segment.
QStringList messengerPathSegments(const QUrl& url) {
  QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts;
}

// A query value or path part as text: decoded only when it holds an escape.
QString messengerDecoded(QStringView part) {
  return part.contains(u'%') ? QUrl::fromPercentEncoding(part.toUtf8()) : part.toString();
}

// The service's code: an integer, else its text read as an integer, else -9999.
int messengerReplyCode(const Json& reply) {
  const auto it = reply.find("errcode");
  if (it == reply.end() || it->is_null()) return -9999;
  if (it->is_number_integer()) return int(it->get<qint64>());
  bool ok = false;
  int code = -9999;
  if (it->is_string()) code = json::toQ(it->get<std::string>()).trimmed().toInt(&ok);
  else if (it->is_number()) code = QString::fromStdString(it->dump()).toInt(&ok);
  return ok ? code : -9999;
}

}  // namespace

MessengerSettings MessengerSettings::fromBuild(const QString& redirectUri) {
  MessengerSettings s;
  s.appId = messengerBuildSetting("ORUVELIA_WX_APP_ID", ORUVELIA_WX_APP_ID);
  s.qrOrigin = net::serviceOrigin(net::Service::weixinQr).origin;
  s.redirectUri = redirectUri.trimmed();
  return s;
}

QString newState() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  QString out;
  for (const quint32 w : words) out += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
  return out;
}

QString qrPageAddress(const MessengerSettings& settings, const QString& state) {
  const auto component = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
  QString origin = settings.qrOrigin;
  while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
  return origin + QStringLiteral("/connect/qrconnect?appid=") + component(settings.appId) +
         QStringLiteral("&redirect_uri=") + component(settings.redirectUri) +
         QStringLiteral("&response_type=code&scope=snsapi_login&state=") + component(state) +
         QStringLiteral("#wechat_redirect");
}

RedirectMatcher::RedirectMatcher(const QString& redirectUri, const QString& expectedState) : _state(expectedState) {
  const QUrl redirect(redirectUri);
  if (!redirect.isValid() || redirect.host().isEmpty()) return;
  _valid = true;
  _port = redirect.port(-1);
  _segments = messengerPathSegments(redirect);
  _prefix = redirect
                .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePort | QUrl::RemovePath | QUrl::RemoveQuery |
                          QUrl::RemoveFragment)
                .toString(QUrl::FullyEncoded);
}

// The address is read by hand, not by QUrl: a dialog asks for every navigation,
// and the parts compared here are plain (scheme, host, port, path segments,
// two query values).
RedirectDecision RedirectMatcher::decide(const QString& address, bool busy, const QSet<QString>& handled) const {
  if (!_valid) return {};
  // The scheme and host must come first and whole: "…example.com.evil.net" and a
  // user part ("…example.com@evil.net") stop here.
  if (!address.startsWith(_prefix, Qt::CaseInsensitive)) return {};
  qsizetype at = _prefix.size();
  const qsizetype end = address.size();
  int port = -1;
  if (at < end && address.at(at) == u':') {
    qsizetype digits = at + 1;
    while (digits < end && address.at(digits).isDigit() && address.at(digits).unicode() < 128) ++digits;
    if (digits == at + 1) return {};
    bool ok = false;
    port = address.mid(at + 1, digits - at - 1).toInt(&ok);
    if (!ok) return {};
    at = digits;
  }
  if (port != _port) return {};
  if (at < end && !QStringLiteral("/?#").contains(address.at(at))) return {};
  const qsizetype queryAt = address.indexOf(u'?', at);
  const qsizetype fragmentAt = address.indexOf(u'#', at);
  const qsizetype pathEnd = std::min(queryAt < 0 ? end : queryAt, fragmentAt < 0 ? end : fragmentAt);
  const QStringView path = QStringView(address).mid(at, pathEnd - at);
  qsizetype segment = 0;
  for (const QStringView part : path.tokenize(u'/', Qt::SkipEmptyParts)) {
    if (segment == _segments.size()) break;  // below the redirect's path: still its redirect
    if (part.contains(u'%') ? QUrl::fromPercentEncoding(part.toUtf8()) != _segments.at(segment)
                            : part != _segments.at(segment))
      return {};
    ++segment;
  }
  if (segment < _segments.size()) return {};
  QString code, state;
  bool hasCode = false;
  if (queryAt >= 0 && (fragmentAt < 0 || queryAt < fragmentAt)) {
    const qsizetype queryEnd = fragmentAt < 0 ? end : fragmentAt;
    const QStringView query = QStringView(address).mid(queryAt + 1, queryEnd - queryAt - 1);
    for (const QStringView item : query.tokenize(u'&', Qt::SkipEmptyParts)) {
      const qsizetype eq = item.indexOf(u'=');
      const QStringView key = eq < 0 ? item : item.left(eq);
      const QStringView value = eq < 0 ? QStringView() : item.mid(eq + 1);
      if (key == u"code" && !hasCode) {
        code = messengerDecoded(value);
        hasCode = true;
      } else if (key == u"state" && state.isNull()) {
        state = messengerDecoded(value);
        if (state.isNull()) state = QStringLiteral("");
      }
    }
  }
  if (code.isEmpty()) return {};
  if (state != _state) return {};
  if (busy || handled.contains(code)) return {RedirectVerdict::swallow, {}};
  return {RedirectVerdict::exchange, code};
}

RedirectDecision decideRedirect(const QString& address, const QString& redirectUri, const QString& expectedState,
                                bool busy, const QSet<QString>& handled) {
  return RedirectMatcher(redirectUri, expectedState).decide(address, busy, handled);
}

MessengerLogin::MessengerLogin(Engine& engine) : _engine(engine) {}

QCoro::Task<ExchangeOutcome> MessengerLogin::exchange(const QString& code_, const QString& state_, bool bindMode,
                                                      std::optional<qint64> bindUserId) {
  const QString code = code_, state = state_;
  QPointer<MessengerLogin> self(this);
  auto& users = _engine.get<UserManager>();
  const QString timeoutText = bindMode ? messengerText("微信绑定超时，请重试") : messengerText("微信登录超时，请重试");
  if (users.config().apiBaseUrl.isEmpty()) co_return ExchangeOutcome{false, messengerText("未配置账号服务"), true};
  const auto sameUser = [&users, bindUserId] {
    return users.isLoggedIn() && users.currentUser && bindUserId && users.currentUser->id == *bindUserId;
  };
  if (bindMode && !sameUser()) co_return ExchangeOutcome{false, messengerText("请先登录账号"), true};

  net::Answer<QString> deviceId(
      [this](std::function<void(QString)> done) { _engine.get<DeviceIdentity>().getDeviceUniqueId(done); });
  const QString device = co_await deviceId;
  if (!self) co_return ExchangeOutcome{};

  net::HttpRequest request;
  QUrl url(users.apiUrl(bindMode ? QStringLiteral("/user/weixin/web/bind") : QStringLiteral("/user/weixin/web/login")));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
  query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
  query.addQueryItem(QStringLiteral("version"), QStringLiteral("desktop"));
  query.addQueryItem(QStringLiteral("device_id"), QString::fromLatin1(QUrl::toPercentEncoding(device)));
  url.setQuery(query);
  request.url = url;
  request.method = bindMode ? "POST" : "GET";
  if (bindMode && users.token && !users.token->isEmpty())
    request.setHeader("Authorization", "Bearer " + users.token->toUtf8());
  request.deadlineMs = timeoutMs;
  request.maxBodyBytes = UserManager::maxReplyBytes;
  request.expectJson = true;
  const quint64 generation = users.sessionGeneration();
  QCoro::Task<net::HttpResponse> fetch = _engine.get<net::HttpClient>().fetch(request, this);
  const net::HttpResponse response = co_await fetch;
  if (!self) co_return ExchangeOutcome{};

  if (response.failure == net::Failure::timeout) co_return ExchangeOutcome{false, timeoutText, true};
  if (response.status == 0)  // no answer at all: the error, never the address with its code
    co_return ExchangeOutcome{false, messengerText("异常: ") + net::maskedText(response.errorText), true};
  if (response.status != 200)
    co_return ExchangeOutcome{false, messengerText("网络错误(") + QString::number(response.status) + u')', true};
  if (!response.json || !response.json->is_object()) co_return ExchangeOutcome{false, messengerText("响应解析失败"), true};
  const Json& reply = *response.json;
  if (const int errcode = messengerReplyCode(reply); errcode != 0)
    co_return ExchangeOutcome{false, humanReadableError(errcode), true};

  if (bindMode) {
    // The session may have changed while the binding ran: what was bound is then not ours to show.
    if (users.sessionGeneration() != generation || !sameUser())
      co_return ExchangeOutcome{false, messengerText("登录状态已变化，请重新绑定"), true};
    QCoro::Task<ApiResult> refresh = users.fetchUserInfo(std::nullopt, true);
    co_await refresh;
    if (!self) co_return ExchangeOutcome{};
    co_return ExchangeOutcome{true, messengerText("绑定成功"), false};
  }

  const auto token = reply.find("token");
  const auto userInfo = reply.find("user_info");
  if (token == reply.end() || token->is_null() || userInfo == reply.end() || userInfo->is_null())
    co_return ExchangeOutcome{false, messengerText("数据不完整"), true};
  if (!userInfo->is_object()) co_return ExchangeOutcome{false, messengerText("异常: user_info 不是对象"), true};
  const auto created = reply.find("created");
  const bool newAccount = created != reply.end() && created->is_boolean() && created->get<bool>();
  logLine(QStringLiteral("[WxDialog] login ok, bindMode=false, created=") +
          (created == reply.end() ? QStringLiteral("null") : json::toQ(created->dump())) +
          QStringLiteral(", isNewUser=") + (newAccount ? u"true" : u"false"));
  const QString tokenText = token->is_string() ? json::toQ(token->get<std::string>()) : json::toQ(token->dump());
  QCoro::Task<std::optional<UserInfo>> apply = users.applyWeixinLogin(tokenText, *userInfo);
  const std::optional<UserInfo> user = co_await apply;
  if (!self) co_return ExchangeOutcome{};
  if (!user) co_return ExchangeOutcome{};  // the session said why already
  if (newAccount) logLine(QStringLiteral("[WxDialog] new user detected, scheduling complete-profile dialog"));
  co_return ExchangeOutcome{true, newAccount ? messengerText("注册成功") : messengerText("登录成功"), false, newAccount};
}

}  // namespace messenger
