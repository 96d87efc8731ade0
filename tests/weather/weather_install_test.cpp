#include "wiring/weather_install.h"

#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"
#include "support/maker_services/weather.h"
#include "user/user_manager.h"
#include "weather/weather_manager.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// A main window's engine on the weather service emulator, Shanghai saved.
struct MainWithShanghaiSaved {
  WeatherServiceEmulator service;
  Engine engine{Engine::Options{
      .preferences = savedShanghai(service),
      .clock = std::make_shared<ManualClock>(DateTime::local(2025, 10, 15, 9).microsecondsSinceEpoch())}};
  WeatherManager& weather = engine.get<WeatherManager>();
  UserManager& user = engine.get<UserManager>();

  MainWithShanghaiSaved() {
    auto config = weather.serviceClient().config();
    config.baseUrl = service.baseUrl();
    weather.serviceClient().setConfig(config);
  }
  static std::shared_ptr<MemoryPreferencesStore> savedShanghai(const WeatherServiceEmulator& service) {
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    prefs->setString("weather_saved_cities_v2", json::dump(Json::array({service.cityById("101020100")->toJson()})));
    return prefs;
  }
};

}  // namespace

// Another window's "refreshWeatherData": the main window reloads the saved
// cities, fetches, raises the revision once more and then answers true; the
// popup data carry the weather. Signing out clears it.
TEST(WeatherInstall, RefreshMessagePopupDataAndSession) {
  MainWithShanghaiSaved w;
  auto& [service, engine, weather, user] = w;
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

// The assembled main window fetches with the signed-in account's token, only once
// the weather cycle runs (consent given, home page shown), follows a change of
// account, and after sign-out keeps nothing that was still on its way and asks
// the service for nothing more.
TEST(WeatherInstall, FetchesWithTheSignedInTokenAndStopsAtSignOut) {
  MainWithShanghaiSaved w;
  auto& [service, engine, weather, user] = w;
  service.tokens.insert(QStringLiteral("token-2"));
  const CityItem beijing = *service.cityById("101010100");
  installWeather(engine);
  const auto signIn = [&user](const char* token) {
    user.currentUser = UserInfo{.id = 1};
    user.token = QString::fromLatin1(token);
    user.notifyAuthStateChanged();
  };

  signIn("token-1");
  drainEvents(300);
  EXPECT_TRUE(service.requests.isEmpty()) << "nothing before consent and the home page";

  auto& root = engine.get<RootAppState>();
  root.acceptPolicies();
  Q_EMIT root.homePageRequested();
  ASSERT_TRUE(waitUntil([&] { return weather.weatherInfo().has_value(); }, 10000));
  ASSERT_EQ(service.requests.size(), 1);
  EXPECT_EQ(service.requests[0].authorization, "Bearer token-1");
  EXPECT_EQ(service.requests[0].query.value("cityid"), "101020100");

  signIn("token-2");
  ASSERT_TRUE(waitUntil([&] { return service.requests.size() == 2; }, 10000)) << "another account refreshes at once";
  EXPECT_EQ(service.requests[1].authorization, "Bearer token-2");
  drainEvents(100);

  // Signed out while the refresh and a page's request for another city are under way.
  service.delayMs = 400;
  weather.fetchWeather(true);
  std::optional<std::optional<WeatherInfo>> pageAnswer;
  weather.fetchWeatherSnapshot({.cityId = beijing.id}, false,
                               [&pageAnswer](std::optional<WeatherInfo> info) { pageAnswer = std::move(info); });
  ASSERT_TRUE(waitUntil([&] { return service.requests.size() == 4; }, 10000));
  user.token.reset();
  user.currentUser.reset();
  user.notifyAuthStateChanged();
  EXPECT_FALSE(weather.weatherInfo()) << "cleared at once";
  ASSERT_TRUE(waitUntil([&] { return pageAnswer.has_value(); }, 10000));
  drainEvents(200);
  EXPECT_FALSE(*pageAnswer) << "a reply for the ended session is not handed on";
  EXPECT_FALSE(weather.getCachedWeatherSnapshot({.cityId = beijing.id})) << "nor cached";
  EXPECT_FALSE(weather.weatherInfo()) << "nor shown";

  service.delayMs = 0;
  Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  weather.fetchWeather(true);
  drainEvents(300);
  EXPECT_EQ(service.requests.size(), 4) << "signed out: no further request";
}
