#include "weather/weather_manager.h"

QString DayWeather::tooltip() const {
  return text + QStringLiteral(" %1° ~ %2°").arg(tempLow).arg(tempHigh);
}

std::optional<DayWeather> WeatherManager::getWeatherForDate(const DateTime& date) const {
  const auto it = _days.constFind(DateTime::daysFromCivil(date.year(), date.month(), date.day()));
  if (it == _days.cend()) return std::nullopt;
  return *it;
}

void WeatherManager::setDayForecasts(const QList<DayWeather>& days) {
  _days.clear();
  for (const DayWeather& d : days) _days.insert(DateTime::daysFromCivil(d.date.year(), d.date.month(), d.date.day()), d);
  Q_EMIT weatherRevisionChanged(++_revision);
}

void WeatherManager::clearWeatherData() {
  _days.clear();
  Q_EMIT weatherRevisionChanged(++_revision);
}
