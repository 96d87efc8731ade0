#pragma once

#include "weather/weather_info.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace net {
class HttpClient;
}

// The place a forecast is asked for: coordinates, else a city id, else a city
// name, else nothing (the service answers for the caller's network address).
struct WeatherPlace {
  std::optional<QString> cityId;
  std::optional<QString> cityName;
  std::optional<double> lat;
  std::optional<double> lng;
};

// The maker's weather service: one GET of "/1.0/weather/query" per forecast.
class WeatherServiceClient final : public QObject {
  Q_OBJECT

 public:
  struct Config {
    QString baseUrl;  // origin of the service; empty: no service
    QString appId = QStringLiteral("tavuri");
    int timeoutMs = 15000;            // the whole exchange, not only idle time
    qint64 maxBodyBytes = 2 << 20;    // a forecast is a few tens of kilobytes
    // The weather service's origin.
    [[nodiscard]] static Config fromBuild();
  };

  enum class Status { ok, unauthorized, httpError, error };
  struct Outcome {
    Status status = Status::error;
    int httpStatus = 0;
    QString body;   // for the log of a failed status
    QString error;  // for the log of an error
    std::optional<WeatherInfo> info;
  };

  WeatherServiceClient(net::HttpClient& http, Config config, QObject* parent = nullptr);

  [[nodiscard]] const Config& config() const { return _config; }
  void setConfig(Config config) { _config = std::move(config); }

  // The query of a place: "lat"/"lng" with six decimals, else "cityid", else "city", else none.
  [[nodiscard]] static QString buildQuery(const WeatherPlace& place);
  // Reads a reply body: a JSON object becomes a forecast; anything else is an error.
  [[nodiscard]] static std::optional<WeatherInfo> parseReply(const QByteArray& body, QString* error);

  // Sends one request; `done` runs exactly once, on a later turn of the event loop.
  // The request goes only over https or to this machine, so the bearer token never travels in clear.
  void query(const WeatherPlace& place, const std::optional<QString>& token, std::function<void(Outcome)> done);

 private:
  net::HttpClient& _http;
  Config _config;
};
