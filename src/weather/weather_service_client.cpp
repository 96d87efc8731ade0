#include "weather/weather_service_client.h"
#include "build_settings.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

namespace {

bool mayCarryToken(const QUrl& url) {
  if (url.scheme() == QLatin1String("https")) return true;
  const QString host = url.host();
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

QString decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
  const qsizetype at = contentType.toLower().indexOf("charset=");
  if (at >= 0) {
    QByteArray name = contentType.mid(at + 8);
    if (const qsizetype semi = name.indexOf(';'); semi >= 0) name.truncate(semi);
    QStringDecoder decoder(name.trimmed().replace('"', ""));
    if (decoder.isValid()) return decoder.decode(bytes);
  }
  return QString::fromUtf8(bytes);
}

}  // namespace

WeatherServiceClient::Config WeatherServiceClient::Config::fromBuild() {
  Config c;
  c.baseUrl = QStringLiteral(ORUVELIA_WEATHER_API_BASE_URL);
  return c;
}

WeatherServiceClient::WeatherServiceClient(Config config, QObject* parent)
    : QObject(parent), _config(std::move(config)), _network(new QNetworkAccessManager(this)) {}

QString WeatherServiceClient::buildQuery(const WeatherPlace& place) {
  QUrlQuery query;
  const auto add = [&query](const char* key, const QString& value) {
    query.addQueryItem(QString::fromLatin1(key), QString::fromUtf8(QUrl::toPercentEncoding(value)));
  };
  if (place.lat && place.lng) {
    add("lat", QString::number(*place.lat, 'f', 6));
    add("lng", QString::number(*place.lng, 'f', 6));
  } else if (place.cityId && !place.cityId->isEmpty()) {
    add("cityid", *place.cityId);
  } else if (place.cityName && !place.cityName->isEmpty()) {
    add("city", *place.cityName);
  }
  return query.toString(QUrl::FullyEncoded);
}

std::optional<WeatherInfo> WeatherServiceClient::parseReply(const QByteArray& body, QString* error) {
  QString parseError;
  const auto value = json::parse(body, &parseError);
  if (!value) {
    if (error) *error = QStringLiteral("FormatException: ") + parseError;
    return std::nullopt;
  }
  if (!value->is_object()) {
    if (error) *error = QStringLiteral("reply is not a JSON object");
    return std::nullopt;
  }
  return WeatherInfo::fromJson(*value);
}

void WeatherServiceClient::query(const WeatherPlace& place, const std::optional<QString>& token,
                                 std::function<void(Outcome)> done) {
  auto finish = std::make_shared<std::function<void(Outcome)>>(std::move(done));
  const auto fail = [this, finish](QString error) {
    QTimer::singleShot(0, this, [finish, error = std::move(error)] {
      (*finish)(Outcome{.status = Status::error, .error = error});
    });
  };
  if (_config.baseUrl.isEmpty()) {
    fail(QStringLiteral("no weather service address is set"));
    return;
  }
  QUrl url(_config.baseUrl + QStringLiteral("/1.0/weather/query"));
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    fail(QStringLiteral("invalid weather service address"));
    return;
  }
  const QString q = buildQuery(place);
  if (!q.isEmpty()) url.setQuery(q, QUrl::StrictMode);
  QNetworkRequest request(url);
  request.setRawHeader("X-App-Id", _config.appId.toUtf8());
  if (token && !token->isEmpty() && mayCarryToken(url))
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = _network->get(request);
  // One limit on the whole exchange: a server that trickles bytes never holds a refresh.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  auto timedOut = std::make_shared<bool>(false);
  connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  });
  timer->start(_config.timeoutMs);
  const qint64 maxBytes = _config.maxBodyBytes;
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes, tooLarge](qint64 received, qint64 total) {
    if (received > maxBytes || total > maxBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [reply, finish, timedOut, tooLarge] {
    reply->deleteLater();
    Outcome out;
    if (*timedOut) {
      out.error = QStringLiteral("TimeoutException: no answer within the time limit");
      (*finish)(out);
      return;
    }
    if (*tooLarge) {
      out.error = QStringLiteral("reply too large");
      (*finish)(out);
      return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      out.error = reply->errorString();
      (*finish)(out);
      return;
    }
    out.httpStatus = status.toInt();
    const QByteArray bytes = reply->readAll();
    if (reply->error() != QNetworkReply::NoError && out.httpStatus == 0) {
      out.error = reply->errorString();
      (*finish)(out);
      return;
    }
    if (out.httpStatus == 401) {
      out.status = Status::unauthorized;
    } else if (out.httpStatus == 200) {
      if (reply->error() != QNetworkReply::NoError) {
        out.error = reply->errorString();  // cut off mid-body
      } else if ((out.info = parseReply(bytes, &out.error))) {
        out.status = Status::ok;
      }
    } else {
      out.status = Status::httpError;
      out.body = decodeBody(bytes, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    }
    (*finish)(out);
  });
}
