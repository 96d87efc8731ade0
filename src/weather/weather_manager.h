#pragma once

#include "utils/date_time.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class Engine;

// One day's forecast as the calendar shows it.
struct DayWeather {
  DateTime date;     // date only
  QString text;      // "多云"
  QString icon;      // condition key: sunny, cloudy, overcast, rain, snow, thunder, fog
  int tempLow = 0;
  int tempHigh = 0;
  bool operator==(const DayWeather&) const = default;
  // "多云 18° ~ 26°"
  [[nodiscard]] QString tooltip() const;
};

// The cached day forecasts of the weather service, one per engine. Fetching is
// the weather service's own; until it exists nothing fills the cache, and the
// calendar shows no weather.
class WeatherManager final : public QObject {
  Q_OBJECT

 public:
  explicit WeatherManager(Engine&) {}

  // The cached forecast of a date, or none.
  [[nodiscard]] std::optional<DayWeather> getWeatherForDate(const DateTime& date) const;
  // Replaces the cached forecasts and bumps the revision.
  void setDayForecasts(const QList<DayWeather>& days);
  // Drops the cached weather and bumps the revision.
  void clearWeatherData();
  [[nodiscard]] int weatherRevision() const { return _revision; }

 Q_SIGNALS:
  void weatherRevisionChanged(int revision);

 private:
  QHash<qint64, DayWeather> _days;  // by day number
  int _revision = 0;
};
