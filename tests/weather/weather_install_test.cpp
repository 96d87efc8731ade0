#include "wiring/weather_install.h"

#include "app/main_window_messages.h"
#include "engine/engine.h"
#include "platform/memory_preferences_store.h"
#include "support/event_loop.h"
#include "support/weather_service_emulator.h"
#include "user/user_manager.h"
#include "weather/weather_manager.h"

#include <gtest/gtest.h>

// Another window's "refreshWeatherData": the main window reloads the saved
// cities, fetches, raises the revision once more and then answers true; the
// popup data carry the weather. Signing out clears it.
TEST(WeatherInstall, RefreshMessagePopupDataAndSession) {
  WeatherServiceEmulator service;
  auto clock = std::make_shared<ManualClock>(DateTime::local(2025, 10, 15, 9).microsecondsSinceEpoch());
  auto prefs = std::make_shared<MemoryPreferencesStore>();
  const CityItem shanghai = *service.cityById("101020100");
  prefs->setString("weather_saved_cities_v2", json::dump(Json::array({shanghai.toJson()})));
  Engine engine(Engine::Options{.preferences = prefs, .clock = clock});
  auto& weather = engine.get<WeatherManager>();
  auto config = weather.serviceClient().config();
  config.baseUrl = service.baseUrl();
  weather.serviceClient().setConfig(config);
  auto& user = engine.get<UserManager>();
  user.currentUser = UserInfo{.id = 1};
  user.token = QStringLiteral("token-1");
  installWeather(engine);
  auto& messages = engine.get<MainWindowMessages>();
  QObject context;
  std::optional<CallResult> answer;
  messages.handle("refreshWeatherData", Json::object(), Reply(&context, [&answer](const CallResult& r) { answer = r; }));
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000));
  EXPECT_TRUE(answer->ok());
  EXPECT_EQ(answer->value, Json(true));
  ASSERT_EQ(service.requests.size(), 1);
  EXPECT_EQ(service.requests[0].query.value("cityid"), "101020100");
  EXPECT_EQ(weather.weatherRevision(), 2) << "the forecast, then the message's own step";
  EXPECT_EQ(messages.weatherRevision(), "2");
  const Json data = messages.getPopupData();
  EXPECT_EQ(data["weather"]["savedCities"].size(), 1u);
  EXPECT_TRUE(data["weather"]["weatherInfo"].is_object());
  // Signed out: the forecast goes at once.
  user.token.reset();
  user.notifyAuthStateChanged();
  EXPECT_FALSE(weather.weatherInfo());
}
