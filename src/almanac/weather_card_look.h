#pragma once

#include <QColor>
#include <QString>

class WeatherManager;
struct WeatherDay;
class DateTime;

// The almanac weather card's choice of state, colours and icons, without a screen.
namespace WeatherCardLook {

enum class State {
  forecast,
  noForecastInRange,
  noForecastOutOfRange,
  notConfigured,  // no weather service origin is set
  signIn,
  locationNeeded,
  locationDenied,
  noData
};

// The state for a card date; `day` receives the forecast day in the forecast state.
[[nodiscard]] State choose(const WeatherManager& weather, const DateTime& date, const DateTime& now, WeatherDay* day);
// The weather block's background for the hour's weather text (first matching row wins).
[[nodiscard]] QColor backgroundColor(const QString& weather, bool dark);
struct Icon {
  QString name;  // of the app's Material icons
  QColor color;
  bool operator==(const Icon&) const = default;
};
[[nodiscard]] Icon icon(const QString& weather);

}  // namespace WeatherCardLook
