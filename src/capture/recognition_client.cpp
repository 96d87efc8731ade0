#include "capture/recognition_client.h"

#include "engine/engine.h"
#include "net/coro.h"
#include "net/http_client.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

constexpr qint64 kDefaultTokenLifetimeSeconds = 2'592'000;  // 30 days

QString withoutTrailingSlash(QString base) {
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

RecognitionClient::HttpReply replyOf(const net::HttpResponse& response, int timeoutMs) {
  RecognitionClient::HttpReply out;
  if (response.failure == net::Failure::timeout) {
    out.error = QStringLiteral("TimeoutException: Timeout after %1 ms").arg(timeoutMs);
  } else if (response.ok() || response.failure == net::Failure::httpStatus || response.failure == net::Failure::redirect) {
    out.status = response.status;
    out.body = response.body;
  } else {
    out.error = response.errorText;
  }
  return out;
}

net::HttpRequest httpRequestOf(const RecognitionClient::Request& r) {
  net::HttpRequest request;
  request.url = QUrl(r.url);
  for (const auto& [name, value] : r.headers) request.setHeader(name, value);
  if (r.postBody) {
    request.method = "POST";
    request.body = *r.postBody;
  }
  if (r.timeoutMs > 0) request.deadlineMs = r.timeoutMs;
  return request;
}

}  // namespace

RecognitionClient::RecognitionClient(Engine& engine, QString tokenType, QString failurePrefix, QObject* parent)
    : QObject(parent),
      services(RecognitionServices::fromOrigins()),
      _engine(engine),
      _tokenType(std::move(tokenType)),
      _failurePrefix(std::move(failurePrefix)) {}

QString RecognitionClient::valueText(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<QString>();
  return json::dump(value);
}

qint64 RecognitionClient::lifetimeSeconds(const Json& reply) {
  if (!reply.is_object()) return kDefaultTokenLifetimeSeconds;
  const auto it = reply.find("expires_in");
  if (it == reply.end()) return kDefaultTokenLifetimeSeconds;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_string()) {
    bool ok = false;
    const qint64 seconds = it->get<QString>().trimmed().toLongLong(&ok);
    if (ok) return seconds;
  }
  return kDefaultTokenLifetimeSeconds;
}

void RecognitionClient::send(const Request& r, QObject* context, std::function<void(HttpReply)> done) {
  net::HttpRequest request = httpRequestOf(r);
  const int timeoutMs = request.deadlineMs;
  _engine.get<net::HttpClient>().send(std::move(request), context, [timeoutMs, done](const net::HttpResponse& response) {
    done(replyOf(response, timeoutMs));
  });
}

void RecognitionClient::accessToken(QObject* context, std::function<void(TokenResult)> done) {
  QObject* owner = context ? context : this;
  tokenFlow(owner, [owner = QPointer<QObject>(owner), done = std::move(done)](const TokenResult& result) {
    if (owner) done(result);
  });
}

QCoro::Task<> RecognitionClient::tokenFlow(QPointer<QObject> context, std::function<void(TokenResult)> finished) {
  const QPointer<RecognitionClient> self(this);
  TokenResult result{std::nullopt, QStringLiteral("canceled")};
  // Every way out answers once: the token, a failure, or the abort's "canceled".
  const net::ScopeExit answer([&result, &finished] { finished(result); });
  const auto aborted = [&] { return !context || !self; };

  // Even a cached token is answered on a later turn. A null context always resumes.
  co_await net::yieldTurn(nullptr);
  if (aborted()) co_return;
  if (_accessToken && _engine.clock().nowMillis() <= _tokenExpiresAtMs) {
    result = {_accessToken, {}};
    co_return;
  }
  if (services.apiBaseUrl.isEmpty()) {
    result = {std::nullopt, QStringLiteral("未配置识别服务")};
    co_return;
  }
  Request token;
  token.url = withoutTrailingSlash(services.apiBaseUrl) + QStringLiteral("/1.0/baidu/token?type=") + _tokenType;
  token.timeoutMs = services.tokenTimeoutMs;
  net::HttpRequest request = httpRequestOf(token);
  const int timeoutMs = request.deadlineMs;
  QCoro::Task<net::HttpResponse> fetch = _engine.get<net::HttpClient>().fetch(std::move(request), context);
  const net::HttpResponse response = co_await fetch;
  if (aborted()) co_return;

  const HttpReply reply = replyOf(response, timeoutMs);
  if (!reply.error.isEmpty()) {
    result = {std::nullopt, reply.error};
    co_return;
  }
  if (reply.status != 200) {
    result = {std::nullopt, _failurePrefix + QString::number(reply.status) + QLatin1Char(' ') + QString::fromUtf8(reply.body)};
    co_return;
  }
  QString parseError;
  const std::optional<Json> value = json::parse(reply.body, &parseError);
  if (!value) {
    result = {std::nullopt, QStringLiteral("FormatException: ") + parseError};
    co_return;
  }
  // A reply without a token is not cached: the next use asks again.
  const QString fetched = value->is_object() && value->contains("access_token") && (*value)["access_token"].is_string()
                              ? (*value)["access_token"].get<QString>()
                              : QString();
  if (fetched.isEmpty()) {
    _accessToken.reset();
    _tokenExpiresAtMs = 0;
    result = {std::nullopt, {}};
    co_return;
  }
  _accessToken = fetched;
  // A lifetime past a century is taken as one, so the sum cannot overflow.
  const qint64 seconds = std::clamp<qint64>(lifetimeSeconds(*value), 0, 100LL * 366 * 86400);
  _tokenExpiresAtMs = _engine.clock().nowMillis() + seconds * 1000;
  result = {fetched, {}};
}

QString RecognitionClient::privateTempDir() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
  if (!_fallbackTemp) _fallbackTemp = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("oruvelia_XXXXXX")));
  return _fallbackTemp->isValid() ? _fallbackTemp->path() : QDir::tempPath();
}
