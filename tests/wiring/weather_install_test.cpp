// The home page's location request: once the device was asked, every popup
// almanac window is told to show the weather again, one after the other.
#include "app/home_page_hooks.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "platform/geolocation.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "weather/weather_manager.h"
#include "wiring/install_subsystems.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct WeatherWindows {
  QTemporaryDir dir;
  WindowMessenger messenger;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<Engine> main;
  std::vector<std::unique_ptr<Engine>> popups;
  QStringList received;  // "<window> <method>", in arrival order

  WeatherWindows() {
    clock->setMillis(DateTime::local(2026, 5, 4, 9, 30).millisecondsSinceEpoch());
    main = std::make_unique<Engine>(Engine::Options{
        .kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(),
        .preferences = std::make_shared<MemoryPreferencesStore>(), .clock = clock, .messenger = &messenger});
    main->get<SettingsManager>().loadFromPrefs();
    installSubsystems(*main);
    main->get<WeatherManager>().setGeolocation(std::make_shared<NoGeolocation>());
  }
  // A popup window that answers "refreshWeatherData" as told.
  void addPopup(const QString& id, bool answersOk) {
    auto popup = std::make_unique<Engine>(Engine::Options{
        .kind = EngineKind::almanacPopup, .windowId = id, .dataDir = dir.path(),
        .preferences = std::make_shared<MemoryPreferencesStore>(Json{{"mainWindowId", "main"}}), .clock = clock,
        .messenger = &messenger});
    popup->setWindowMessageHandler([this, id, answersOk](const QString&, const QString& method, const Json&, Reply reply) {
      received << id + u' ' + method;
      reply(answersOk ? CallResult::success(true) : CallResult::failure(QStringLiteral("popup busy")));
    });
    popups.push_back(std::move(popup));
  }
  bool requestLocation() {
    bool done = false;
    main->get<HomePageHooks>().weatherRequestLocationCallback([&done] { done = true; });
    return waitUntil([&] { return done; }, 10000);
  }
};

TEST(WeatherInstall, ALocationRequestTellsEveryPopupWindowToRefreshItsWeather) {
  WeatherWindows w;
  w.addPopup(QStringLiteral("popup-1"), true);
  w.addPopup(QStringLiteral("popup-2"), true);
  ASSERT_TRUE(w.requestLocation());
  QStringList sorted = w.received;
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{"popup-1 refreshWeatherData", "popup-2 refreshWeatherData"}));
}

TEST(WeatherInstall, AFailedRefreshEndsTheRoundAndIsLogged) {
  WeatherWindows w;
  w.addPopup(QStringLiteral("popup-1"), false);
  w.addPopup(QStringLiteral("popup-2"), false);
  StdoutCapture out;
  ASSERT_TRUE(w.requestLocation());
  EXPECT_EQ(w.received.size(), 1) << "the round stops at the first failure";
  EXPECT_TRUE(out.text().contains(QStringLiteral("notifyPopupWeatherRefresh error: popup busy"))) << out.text().toStdString();
}

TEST(WeatherInstall, WithoutPopupWindowsTheRequestStillCompletes) {
  WeatherWindows w;
  ASSERT_TRUE(w.requestLocation());
  EXPECT_TRUE(w.received.isEmpty());
}

}  // namespace
