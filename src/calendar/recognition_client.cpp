#include "calendar/recognition_client.h"

#include "engine/engine.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr qint64 kDefaultTokenLifetimeSeconds = 2'592'000;  // 30 days

QString withoutTrailingSlash(QString base) {
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

}  // namespace

RecognitionClient::RecognitionClient(Engine& engine, QString tokenType, QString failurePrefix, QObject* parent)
    : QObject(parent),
      services(RecognitionServices::fromBuild()),
      _engine(engine),
      _tokenType(std::move(tokenType)),
      _failurePrefix(std::move(failurePrefix)),
      _network(new QNetworkAccessManager(this)) {}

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
  const bool hasContext = context != nullptr;
  const QPointer<QObject> guard(context);
  QNetworkRequest request{QUrl(r.url)};
  for (const auto& [name, value] : r.headers) request.setRawHeader(name, value);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = r.postBody ? _network->post(request, *r.postBody) : _network->get(request);
  auto timedOut = std::make_shared<bool>(false);
  if (r.timeoutMs > 0) {
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
      *timedOut = true;
      reply->abort();
    });
    timer->start(r.timeoutMs);
  }
  if (hasContext) connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);
  const int timeoutMs = r.timeoutMs;
  connect(reply, &QNetworkReply::finished, this, [reply, guard, hasContext, timedOut, timeoutMs, done] {
    reply->deleteLater();
    if (hasContext && !guard) return;
    HttpReply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timedOut) {
      out.error = QStringLiteral("TimeoutException: Timeout after %1 ms").arg(timeoutMs);
    } else if (status.isValid()) {
      out.status = status.toInt();
      out.body = reply->readAll();
    } else {
      out.error = reply->errorString();
    }
    done(std::move(out));
  });
}

void RecognitionClient::accessToken(QObject* context, std::function<void(TokenResult)> done) {
  QObject* owner = context ? context : this;
  const auto answerLater = [owner, done](TokenResult result) {
    QTimer::singleShot(0, owner, [done, result] { done(result); });
  };
  if (_accessToken && _engine.clock().nowMillis() <= _tokenExpiresAtMs) return answerLater({_accessToken, {}});
  if (services.apiBaseUrl.isEmpty()) return answerLater({std::nullopt, QStringLiteral("未配置识别服务")});
  Request request;
  request.url = withoutTrailingSlash(services.apiBaseUrl) + QStringLiteral("/1.0/baidu/token?type=") + _tokenType;
  request.timeoutMs = services.tokenTimeoutMs;
  send(request, owner, [this, done](HttpReply reply) {
    if (!reply.error.isEmpty()) return done({std::nullopt, reply.error});
    if (reply.status != 200)
      return done({std::nullopt, _failurePrefix + QString::number(reply.status) + QLatin1Char(' ') +
                                     QString::fromUtf8(reply.body)});
    QString parseError;
    const std::optional<Json> value = json::parse(reply.body, &parseError);
    if (!value) return done({std::nullopt, QStringLiteral("FormatException: ") + parseError});
    // A reply without a token is not cached: the next use asks again.
    const QString token = value->is_object() && value->contains("access_token") && (*value)["access_token"].is_string()
                              ? (*value)["access_token"].get<QString>()
                              : QString();
    if (token.isEmpty()) {
      _accessToken.reset();
      _tokenExpiresAtMs = 0;
      return done({std::nullopt, {}});
    }
    _accessToken = token;
    // A lifetime past a century is taken as one, so the sum cannot overflow.
    const qint64 seconds = std::clamp<qint64>(lifetimeSeconds(*value), 0, 100LL * 366 * 86400);
    _tokenExpiresAtMs = _engine.clock().nowMillis() + seconds * 1000;
    done({token, {}});
  });
}

QString RecognitionClient::privateTempDir() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
  if (!_fallbackTemp) _fallbackTemp = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("oruvelia_XXXXXX")));
  return _fallbackTemp->isValid() ? _fallbackTemp->path() : QDir::tempPath();
}
