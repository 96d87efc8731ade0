#include "accounts/caldav/caldav_request.h"

#include "accounts/caldav/caldav_client.h"
#include "engine/engine.h"
#include "net/http_auth.h"
#include "net/secret_mask.h"
#include "utils/log.h"

#include "build_settings.h"

#include <algorithm>

namespace {

// The build's host, unless the environment names another.
QString caldavHostSetting(const char* name, const char* built) {
  const QByteArray fromEnvironment = qgetenv(name);
  return QString::fromUtf8(fromEnvironment.isNull() ? QByteArray(built) : fromEnvironment).trimmed();
}

}  // namespace

CalDavSettings::CalDavSettings(Engine&)
    : wpsHost(caldavHostSetting("ORUVELIA_CALDAV_WPS_HOST", ORUVELIA_CALDAV_WPS_HOST)),
      dingTalkHost(caldavHostSetting("ORUVELIA_CALDAV_DINGTALK_HOST", ORUVELIA_CALDAV_DINGTALK_HOST)) {}

namespace caldav_request {

std::optional<net::HttpRequest> build(const QByteArray& method, const QString& url, int deadlineMs) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return std::nullopt;
  net::HttpRequest request;
  request.method = method;
  request.url = parsed;
  request.deadlineMs = deadlineMs;
  request.maxBodyBytes = qint64(64) << 20;  // a listing of tens of thousands of resources
  request.allowPlainHttp = true;            // the user typed http:// for a server of their own
  return request;
}

QCoro::Task<net::HttpResponse> send(Engine& engine, const net::HttpRequest& requestIn, const QString& user,
                                    const QString& password) {
  const net::HttpRequest request = requestIn;
  auto& settings = engine.get<CalDavSettings>();
  net::HttpCredentials credentials;
  credentials.user = user;
  credentials.password = password;
  credentials.scheme = CalDavClient::_isWpsUrl(engine, request.url.toString()) ? net::AuthScheme::digest
                                                                                : net::AuthScheme::basic;
  credentials.clientNonce = settings.digestClientNonce;
  net::HttpClient& client = engine.get<net::HttpClient>();
  QCoro::Task<net::HttpResponse> exchange = net::fetchAuthenticated(client, request, credentials);
  co_return co_await exchange;
}

std::optional<RedirectTarget> redirectTarget(const net::HttpResponse& answer, const QString& serverBase,
                                             const QUrl& from, const QString& who) {
  const QString location = QString::fromUtf8(answer.header("location")).trimmed();
  if (location.isEmpty()) return std::nullopt;
  if (location.contains(QLatin1String("http://")) || location.contains(QLatin1String("https://"))) {
    const QUrl target(location);
    if (!net::sameOrigin(from, target)) {
      logLine(who + QStringLiteral(" redirect to another origin not followed: ") + net::maskedUrl(target));
      return std::nullopt;
    }
    return RedirectTarget{location, QString()};
  }
  return RedirectTarget{serverBase, location};
}

int requestDeadline(Engine& engine, int remainingMs) {
  const int limit = engine.get<CalDavSettings>().requestTimeoutMs;
  return remainingMs > 0 ? std::min(limit, remainingMs) : limit;
}

}  // namespace caldav_request
