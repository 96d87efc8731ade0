#include "almanac/weather_card_look.h"

#include "weather/weather_info.h"
#include "weather/weather_manager.h"

#include <initializer_list>

namespace WeatherCardLook {

namespace {

bool weatherTextHasAny(const QString& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.contains(QString::fromUtf8(w))) return true;
  return false;
}

}  // namespace

State choose(const WeatherManager& weather, const DateTime& date, const DateTime& now, WeatherDay* day) {
  const auto info = weather.weatherInfo();
  if (info && !info->days.isEmpty()) {
    const QString key = QStringLiteral("%1-%2-%3")
                            .arg(date.year(), 4, 10, QLatin1Char('0'))
                            .arg(date.month(), 2, 10, QLatin1Char('0'))
                            .arg(date.day(), 2, 10, QLatin1Char('0'));
    for (const WeatherDay& d : info->days) {
      if (d.date != key) continue;
      if (day) *day = d;
      return State::forecast;
    }
    return isWithinWeatherForecastRange(date, now) ? State::noForecastInRange : State::noForecastOutOfRange;
  }
  if (!weather.serviceConfigured()) return State::notConfigured;
  if (weather.needsLoginForWeather()) return State::signIn;
  if (weather.gateStatus == WeatherGateStatus::pending) return State::locationNeeded;
  if (weather.gateStatus == WeatherGateStatus::denied) return State::locationDenied;
  return State::noData;
}

QColor backgroundColor(const QString& t, bool dark) {
  auto pick = [dark](quint32 d, quint32 l) { return QColor::fromRgba(dark ? d : l); };
  if (t.contains(QStringLiteral("晴")) && !t.contains(QStringLiteral("多云"))) return pick(0xFF2A5A7F, 0xFFDEEEFD);
  if (weatherTextHasAny(t, {"热"})) return pick(0xFF3B4E2A, 0xFFDEEEFD);
  if (weatherTextHasAny(t, {"雪", "冰雹"})) return pick(0xFF37474F, 0xFFF1F8FE);
  if (weatherTextHasAny(t, {"雷", "暴雨"})) return pick(0xFF252B30, 0xFFE0E6F0);
  if (weatherTextHasAny(t, {"雨"})) return pick(0xFF2C3E50, 0xFFE5EAF5);
  if (weatherTextHasAny(t, {"多云"})) return pick(0xFF3A4A5A, 0xFFEEF0F3);
  if (weatherTextHasAny(t, {"阴"})) return pick(0xFF353D44, 0xFFE8EAED);
  if (weatherTextHasAny(t, {"雾", "霾"})) return pick(0xFF3E4A4E, 0xFFECEDF0);
  if (weatherTextHasAny(t, {"沙", "尘"})) return pick(0xFF3D3530, 0xFFF0E8DC);
  if (weatherTextHasAny(t, {"云"})) return pick(0xFF3A4A5A, 0xFFF0F2F5);
  return pick(0xFF37474F, 0xFFEEF0F2);
}

Icon icon(const QString& t) {
  if (weatherTextHasAny(t, {"晴"})) return {QStringLiteral("wb_sunny_filled"), QColor(0xFFFFB74Du)};
  if (weatherTextHasAny(t, {"云"})) return {QStringLiteral("cloud_filled"), QColor(0xFF90A4AEu)};
  if (weatherTextHasAny(t, {"雨"})) return {QStringLiteral("water_drop_filled"), QColor(0xFF64B5F6u)};
  if (weatherTextHasAny(t, {"雪"})) return {QStringLiteral("ac_unit"), QColor(0xFF81D4FAu)};
  if (weatherTextHasAny(t, {"雾", "霾"})) return {QStringLiteral("cloud_queue"), QColor(0xFFB0BEC5u)};
  return {QStringLiteral("wb_cloudy"), QColor(0xFF90A4AEu)};
}

}  // namespace WeatherCardLook
