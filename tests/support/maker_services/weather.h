#pragma once

#include "time/date_time.h"
#include "weather/weather_info.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include "support/maker_services/maker_services.h"

#include <optional>

class Engine;

// The maker's weather service: GET
// "/1.0/weather/query" with lat+lng (the nearest catalogue city), cityid, city (by
// name) or nothing (the caller's "address" city); 401 without a known bearer
// token. Forecasts run seven days from a settable today, with 24 hourly rows and
// the living indices. Faults are scripted per request.
class WeatherServiceEmulator final : public QObject, public emu::ServiceFamily {
 public:
  enum class Fault {
    none,
    numbersForTexts,  // temperatures as JSON numbers: 25 and 25.0
    hourKey,          // hourly labels under "hour"
    dataNotList,      // "data" is an object
    emptyDays,        // "data": []
    pastDays,         // the week before today
    topLevelArray,
    notJson,
    status404,
    status500,
    noAnswer,         // reads the request, never answers
    cutConnection,    // answers half the body, then closes
    oversized,        // a body of several megabytes
  };
  struct Request {
    QString path;
    QMap<QString, QString> query;
    QByteArray appId;
    QByteArray authorization;
  };

  explicit WeatherServiceEmulator(MakerServices* shared = nullptr);
  // Tokens the service accepts ("Authorization: Bearer <token>").
  QSet<QString> tokens{QStringLiteral("token-1")};
  DateTime today = DateTime::local(2025, 10, 15);
  // The city of a request without a place (the caller's address).
  QString addressCityId = QStringLiteral("101020100");
  // Faults for the next requests, in order; then `fault` for all others.
  QList<Fault> nextFaults;
  Fault fault = Fault::none;
  int delayMs = 0;
  QList<Request> requests;
  // The description of every living index of a forecast.
  QString indexDesc = QStringLiteral("天气较好，适合户外活动。");

  // The reply body the service gives for a city today (no faults).
  [[nodiscard]] Json forecastFor(const CityItem& city, Fault fault = Fault::none) const;
  // The city catalogue of the app's assets, read at the first look and then
  // shared by every emulator of the process (a test program makes hundreds).
  [[nodiscard]] static const QList<CityItem>& cities();
  [[nodiscard]] std::optional<CityItem> cityById(const QString& id) const;

 private:
  void answer(const EmuRequest& emuRequest, EmuReply& reply);
};

// Puts a forecast of the given days into an engine's weather, as a popup window
// receives it from the main one: for screens that only read the weather.
void showTestForecast(Engine& engine, const QList<WeatherDay>& days);
// A day of a test forecast: date, description, icon key, low and high.
[[nodiscard]] WeatherDay testWeatherDay(const DateTime& date, const QString& wea, const QString& icon, int low, int high);
