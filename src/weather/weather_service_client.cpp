#include "weather/weather_service_client.h"
#include "net/http_client.h"
#include "net/service_origins.h"

#include <QTimer>
#include <QUrlQuery>

WeatherServiceClient::Config WeatherServiceClient::Config::fromBuild() {
  Config c;
  c.baseUrl = net::serviceOrigin(net::Service::weather).origin;
  return c;
}

WeatherServiceClient::WeatherServiceClient(net::HttpClient& http, Config config, QObject* parent)
    : QObject(parent), _http(http), _config(std::move(config)) {}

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
  net::HttpRequest request;
  request.url = url;
  request.setHeader("X-App-Id", _config.appId.toUtf8());
  // The layer sends nothing over plain http to a host off this machine, so the token never travels in clear.
  if (token && !token->isEmpty()) request.setHeader("Authorization", "Bearer " + token->toUtf8());
  // One limit on the whole exchange: a server that trickles bytes never holds a refresh.
  request.deadlineMs = _config.timeoutMs;
  request.maxBodyBytes = _config.maxBodyBytes;
  _http.send(std::move(request), this, [finish](const net::HttpResponse& response) {
    Outcome out;
    const bool answered = response.ok() || response.failure == net::Failure::httpStatus ||
                          response.failure == net::Failure::redirect;
    if (response.failure == net::Failure::timeout) {
      out.error = QStringLiteral("TimeoutException: no answer within the time limit");
    } else if (response.failure == net::Failure::tooLarge) {
      out.error = QStringLiteral("reply too large");
    } else if (!answered) {
      out.error = response.errorText;  // no answer, or cut off mid-body
    } else if ((out.httpStatus = response.status) == 401) {
      out.status = Status::unauthorized;
    } else if (response.status != 200) {
      out.status = Status::httpError;
      out.body = response.bodyText();
    } else if ((out.info = parseReply(response.body, &out.error))) {
      out.status = Status::ok;
    }
    (*finish)(out);
  });
}
