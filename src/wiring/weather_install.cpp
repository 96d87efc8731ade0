#include "wiring/weather_install.h"

#include "app/home_page_hooks.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "common/app_foreground.h"
#include "common/ui/ov_navigator.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "platform/geoclue_geolocation.h"
#include "user/user_manager.h"
#include "utils/log.h"
#include "weather/ui/weather_app_widget.h"
#include "weather/weather_manager.h"

#include <QTimer>

namespace {

// Tells each popup almanac window to show the weather again ("refreshWeatherData"),
// one after the other, each answer awaited; a failure ends the round.
void notifyPopupWeatherRefresh(Engine& engine, std::function<void()> done) {
  WindowMessenger* messenger = engine.messenger();
  const QStringList popups =
      messenger ? messenger->windowIdsOfKind(QStringLiteral("almanac_popup")) : QStringList();
  auto next = std::make_shared<std::function<void(qsizetype)>>();
  *next = [&engine, popups, done = std::move(done), next](qsizetype i) {
    if (i >= popups.size()) {
      const auto finished = done;
      *next = nullptr;  // ends the cycle this function is part of
      if (finished) finished();
      return;
    }
    engine.sendWindowMessage(popups[i], QStringLiteral("refreshWeatherData"), nullptr,
                             [next, i, count = popups.size()](const CallResult& result) {
                               if (!*next) return;
                               if (!result.ok())
                                 logLine(QStringLiteral("notifyPopupWeatherRefresh error: ") + result.error);
                               (*next)(result.ok() ? i + 1 : count);
                             });
  };
  (*next)(0);
}

// The main window's weather cycle: once the home page shows and the user has
// accepted the policies (no request goes out before), the saved cities, the
// location gate and a forced fetch; then the current location every 7200 s and
// whenever the app comes back to the foreground.
class WeatherAutoRefresh final : public QObject {
 public:
  explicit WeatherAutoRefresh(Engine& engine) : _engine(engine) {
    _timer.setInterval(7200 * 1000);
    connect(&_timer, &QTimer::timeout, this, [this] { manager().refreshCurrentLocationWeather(); });
  }

  void homePageShown() {
    _homeShown = true;
    maybeStart();
  }
  void maybeStart() {
    if (_started || !_homeShown || !_engine.get<RootAppState>().policiesAccepted()) return;
    _started = true;
    auto& weather = manager();
    weather.loadSavedCities([this, &weather] {
      weather.initLocationGate([&weather] { weather.fetchWeather(true); });
    });
    _timer.start();
    onAppForeground(this, [this] { manager().refreshCurrentLocationWeather(); });
  }

 private:
  WeatherManager& manager() { return _engine.get<WeatherManager>(); }

  Engine& _engine;
  QTimer _timer;
  bool _homeShown = false;
  bool _started = false;
};

void setWeatherMessages(Engine& engine) {
  auto& weather = engine.get<WeatherManager>();
  auto& messages = engine.get<MainWindowMessages>();
  messages.sources.weather = [&weather] { return weather.exportPopupSnapshot(); };
  messages.sources.weatherRevision = [&weather] { return qint64(weather.weatherRevision()); };
  // Another window changed the cities: reload them and refresh, then answer.
  messages.setHandler(QStringLiteral("refreshWeatherData"), [&weather](const Json&, Reply reply) {
    weather.loadSavedCities([&weather, reply] {
      weather.initLocationGate([&weather, reply] {
        weather.fetchWeather(true, [&weather, reply] {
          weather.bumpWeatherRevision();
          reply(CallResult::success(true));
        });
      });
    });
  });
  // The popup's city manager changes the sources here: this window's manager
  // stores and fetches, and the answer carries the state the popup then shows.
  messages.setHandler(QStringLiteral("updateWeatherSources"), [&weather](const Json& args, Reply reply) {
    weather.applyWeatherSourceChange(args, [reply](Json answer) { reply(CallResult::success(std::move(answer))); });
  });
  // The popup window follows every change of the weather.
  auto& root = engine.get<RootAppState>();
  QObject::connect(&weather, &WeatherManager::weatherRevisionChanged, &root,
                   [&root] { root.schedulePopupRefresh(/*weatherOnly=*/true); });
}

// The service answers a signed-in account only: each request carries the session's
// token as the manager reads it from `UserManager` when it sends. Signing out clears
// the forecast and ends the manager's session, so replies still on their way are
// dropped, and the manager's gate sends nothing more until the next sign-in.
void setWeatherSession(Engine& engine) {
  auto& weather = engine.get<WeatherManager>();
  auto& user = engine.get<UserManager>();
  QObject::connect(&user.authStateVersion, &ChangeCounter::changed, &weather, [&weather, &user] {
    if (!user.isLoggedIn()) weather.clearWeatherData();
    else weather.fetchWeather(true);
  });
  auto& refresh = engine.get<WeatherAutoRefresh>();
  auto& root = engine.get<RootAppState>();
  QObject::connect(&root, &RootAppState::homePageRequested, &refresh, [&refresh] { refresh.homePageShown(); });
  QObject::connect(&root, &RootAppState::policiesAcceptedChanged, &refresh, [&refresh] { refresh.maybeStart(); });
  engine.get<HomePageHooks>().weatherRequestLocationCallback = [&engine, &weather](std::function<void()> done) {
    weather.requestDeviceLocation([&engine, done = std::move(done)](LocationRequestResult) {
      notifyPopupWeatherRefresh(engine, done);
    });
  };
}

// The weather page: the popover's entry pushes it as a full page over the home
// page's workspace, as "weather_full" does; the id "weather" opens it in a dialog.
void setWeatherScreens(Engine& engine) {
  auto& screens = engine.get<ShellScreens>();
  const auto page = [&engine](const std::optional<DateTime>& date, std::optional<int>) -> QWidget* {
    return new WeatherAppWidget(engine, date);
  };
  const auto open = [&engine] {
    QObject* home = engine.get<HomePageHooks>().homePage;
    auto* navigator = home ? home->findChild<OvNavigator*>() : nullptr;
    if (navigator) navigator->push(new WeatherAppWidget(engine));
  };
  screens.tools.append({.id = QStringLiteral("weather"),
                        .icon = QStringLiteral("wb_sunny_outlined"),
                        .label = QStringLiteral("天气预报"),
                        .accent = QColor(0xFF03A9F4u),
                        .title = QStringLiteral("天气预报"),
                        .dialogSize = QSize(720, 640),
                        .openFromPopover = open,
                        .page = page});
  screens.tools.append({.id = QStringLiteral("weather_full"),
                        .icon = QStringLiteral("wb_sunny_outlined"),
                        .label = QStringLiteral("天气预报"),
                        .accent = QColor(0xFF03A9F4u),
                        .title = QStringLiteral("天气预报"),
                        .listed = false,
                        .open = open,
                        .page = page});
}

}  // namespace

void installWeatherPopupProxies(Engine& popup, std::function<QString()> mainWindowId,
                                std::function<QString()> storedMainWindowId, std::function<void()> afterSend) {
  Engine* engine = &popup;
  popup.get<WeatherManager>().notifyMainWindowOfSourceChange = [engine, storedMainWindowId](WeatherManager::Done done) {
    const QString to = storedMainWindowId ? storedMainWindowId() : QString();
    if (to.isEmpty()) return done();
    engine->sendWindowMessage(to, QStringLiteral("refreshWeatherData"), nullptr, [done](const CallResult& result) {
      if (!result.ok()) logLine(QStringLiteral("notifyCrossWindowWeatherChanged error: ") + result.error);
      done();
    });
  };
  popup.get<WeatherManager>().sendWeatherSourceChangeToMain =
      [engine, mainWindowId, afterSend](Json change, WeatherManager::WeatherSourceAnswer answer) {
        const QString to = mainWindowId ? mainWindowId() : QString();
        if (to.isEmpty()) return answer(std::nullopt);
        engine->sendWindowMessage(to, QStringLiteral("updateWeatherSources"), std::move(change),
                                  [answer, afterSend](const CallResult& result) {
                                    if (!result.ok()) logLine(QStringLiteral("updateWeatherSources error: ") + result.error);
                                    answer(result.ok() ? std::optional<Json>(result.value) : std::nullopt);
                                    if (afterSend) afterSend();
                                  });
      };
}

void installWeather(Engine& engine) {
  if (!engine.isMain()) return;
  // The device location: GeoClue2 on the system bus, when the desktop runs it.
  engine.get<WeatherManager>().setGeolocation(std::make_shared<GeoClueGeolocation>(
      QDBusConnection::systemBus(), QStringLiteral("cn.morvane.tavurion"), &engine.preferences()));
  setWeatherMessages(engine);
  setWeatherSession(engine);
  setWeatherScreens(engine);
}
