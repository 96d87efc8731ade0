#include "weather/weather_manager.h"

#include "engine/engine.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(WeatherManager, DayForecastsByDateWithARevision) {
  Engine engine(Engine::Options{});
  auto& weather = engine.get<WeatherManager>();
  QSignalSpy revisions(&weather, &WeatherManager::weatherRevisionChanged);
  EXPECT_FALSE(weather.getWeatherForDate(DateTime::local(2025, 10, 15)));
  weather.setDayForecasts({DayWeather{DateTime::local(2025, 10, 15), "小雨", "rain", 13, 19}});
  // Any time of the day finds the day's forecast.
  const auto day = weather.getWeatherForDate(DateTime::local(2025, 10, 15, 18, 30));
  ASSERT_TRUE(day);
  EXPECT_EQ(day->tooltip(), "小雨 13° ~ 19°");
  EXPECT_FALSE(weather.getWeatherForDate(DateTime::local(2025, 10, 16)));
  weather.clearWeatherData();
  EXPECT_FALSE(weather.getWeatherForDate(DateTime::local(2025, 10, 15)));
  EXPECT_EQ(revisions.size(), 2);
  EXPECT_EQ(weather.weatherRevision(), 2);
}
