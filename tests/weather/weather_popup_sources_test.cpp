// The city manager in the popup window beside a real main window: a change goes
// to the main window as a message, the main window's manager stores and fetches
// it, and the popup shows what the main window answered. The popup itself never
// writes the preferences and never asks the weather service.
#include "app/main_window_messages.h"
#include "app/theme/theme_provider.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "platform/json_file_preferences_store.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/maker_services/weather.h"
#include "user/user_manager.h"
#include "weather/ui/city_manage_page.h"
#include "weather/weather_manager.h"
#include "wiring/install_subsystems.h"
#include "wiring/popup_install.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char* const kShanghai = "101020100";
const char* const kBeijing = "101010100";

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Json storedPreferences(const QString& path) { return json::parse(fileBytes(path)).value_or(Json::object()); }

QStringList storedCityIds(const Json& prefs) {
  QStringList ids;
  const auto cities = json::parse(QString::fromStdString(prefs.value("weather_saved_cities_v2", std::string("[]"))));
  if (cities && cities->is_array())
    for (const Json& c : *cities) ids << CityItem::fromJson(c).id;
  return ids;
}

QStringList cityIds(const QList<CityItem>& cities) {
  QStringList ids;
  for (const CityItem& c : cities) ids << c.id;
  return ids;
}

void signIn(Engine& engine) {
  auto& user = engine.get<UserManager>();
  user.currentUser = UserInfo{.id = 1, .nickName = "u"};
  user.token = QStringLiteral("token-1");
}

// A main engine wired as the app wires it, its preferences in a file, and a popup
// engine with a read-only copy of them, as the host gives it.
struct MainAndPopup {
  QTemporaryDir dir;
  WindowMessenger messenger;
  WeatherServiceEmulator service;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<JsonFilePreferencesStore> mainStore;
  std::shared_ptr<MemoryPreferencesStore> popupStore;
  std::unique_ptr<Engine> main, popup;

  MainAndPopup() {
    clock->setMillis(DateTime::local(2025, 10, 15, 9, 30).millisecondsSinceEpoch());
    mainStore = std::make_shared<JsonFilePreferencesStore>(prefsPath());
    mainStore->setString(QStringLiteral("mainWindowId"), QStringLiteral("main"));
    main = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(),
                                                    .preferences = mainStore, .clock = clock, .messenger = &messenger});
    main->get<SettingsManager>().loadFromPrefs();
    installSubsystems(*main);
    main->get<MainWindowMessages>().install();
    auto config = mainWeather().serviceClient().config();
    config.baseUrl = service.baseUrl();
    config.timeoutMs = 3000;
    mainWeather().serviceClient().setConfig(config);
    signIn(*main);
    bool done = false;
    mainWeather().selectCity(*service.cityById(QString::fromLatin1(kShanghai)), [&done] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }, 30000));
    // Wiring and signing in changed settings, whose save waits out its debounce
    // and could land after a test's snapshot of the file: it is written now.
    bool saved = false;
    main->get<SettingsManager>().saveToPrefs([&saved] { saved = true; });
    EXPECT_TRUE(waitUntil([&] { return saved; }, 30000));
    mainStore->flush();

    popupStore = std::make_shared<MemoryPreferencesStore>(storedPreferences(prefsPath()));
    popup = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup",
                                                     .dataDir = dir.path(), .preferences = popupStore, .clock = clock,
                                                     .messenger = &messenger});
    popup->get<SettingsManager>().preferencesReadOnly = true;
    popup->get<ThemeProvider>().setAnimationsEnabled(false);
    installPopupWindow(*popup);
    signIn(*popup);
    popupWeather().applyPopupSnapshot(mainWeather().exportPopupSnapshot());
  }
  QString prefsPath() const { return dir.filePath(QStringLiteral("prefs.json")); }
  WeatherManager& mainWeather() { return main->get<WeatherManager>(); }
  WeatherManager& popupWeather() { return popup->get<WeatherManager>(); }
  Json mainFile() {
    mainStore->flush();
    return storedPreferences(prefsPath());
  }
};

}  // namespace

// Adding a city in the popup's manager: one request, by the main window; the city
// is in the main window's file; the popup lists it and shows its forecast. A move
// costs no request and a removal one, each stored by the main window alone. After
// each, the popup's notice has the main window read its sources again and fetch
// once more.
TEST(WeatherPopupSources, TheMainWindowStoresAndFetchesWhatThePopupsManagerChanges) {
  MainAndPopup t;
  ASSERT_EQ(t.service.requests.size(), 1);
  const Json popupPrefsBefore = t.popupStore->values();
  CityManagePage page(*t.popup, false);
  page.resize(520, 620);
  page.show();
  drainEvents(100);
  EXPECT_EQ(page.rowKeys(), (QStringList{"current", QStringLiteral("city:") + kShanghai}));
  ASSERT_EQ(t.service.requests.size(), 1) << "opening the manager in the popup asks nothing";

  page.openPicker();
  auto* picker = page.findChild<CityPickerPage*>();
  ASSERT_TRUE(picker);
  Q_EMIT picker->picked({CityPickerResult::Type::city, *t.service.cityById(QString::fromLatin1(kBeijing))});
  ASSERT_TRUE(waitUntil([&] { return t.popupWeather().savedCities().size() == 2; }, 10000));
  ASSERT_EQ(t.service.requests.size(), 2);
  EXPECT_EQ(t.service.requests[1].query.value("cityid"), kBeijing);
  Json stored = t.mainFile();
  EXPECT_EQ(storedCityIds(stored), (QStringList{kShanghai, kBeijing}));
  EXPECT_EQ(stored.value("weather_selected_city_index", -1), 1);
  EXPECT_EQ(t.popupWeather().selectedCity()->id, kBeijing);
  ASSERT_TRUE(t.popupWeather().weatherInfo());
  EXPECT_EQ(t.popupWeather().weatherInfo()->city, "北京");
  const QStringList added{"current", QStringLiteral("city:") + kShanghai, QStringLiteral("city:") + kBeijing};
  EXPECT_EQ(page.rowKeys(), added);
  ASSERT_TRUE(waitUntil([&] { return t.service.requests.size() >= 3; }, 10000));
  drainEvents(800);  // the main window's own refresh notice to the popup asks the service nothing
  EXPECT_EQ(t.service.requests.size(), 3);

  // Beijing before Shanghai: stored as the main window's order, no request.
  page.moveRow(2, 1);
  const QStringList moved{"current", QStringLiteral("city:") + kBeijing, QStringLiteral("city:") + kShanghai};
  ASSERT_TRUE(waitUntil([&] { return page.rowKeys() == moved; }, 10000));
  stored = t.mainFile();
  EXPECT_EQ(json::toStringList(*json::parse(QString::fromStdString(stored.value("weather_source_order_v1", std::string())))),
            moved);
  EXPECT_EQ(storedCityIds(stored), (QStringList{kBeijing, kShanghai}));
  ASSERT_TRUE(waitUntil([&] { return t.service.requests.size() >= 4; }, 10000));
  drainEvents(800);
  EXPECT_EQ(t.service.requests.size(), 4);

  // Hiding the location and removing Shanghai.
  page.setEditing(true);
  page.removeRow(QStringLiteral("city:") + kShanghai);
  ASSERT_TRUE(waitUntil([&] { return t.popupWeather().savedCities().size() == 1; }, 10000));
  EXPECT_EQ(storedCityIds(t.mainFile()), QStringList{kBeijing});
  ASSERT_TRUE(waitUntil([&] { return t.service.requests.size() >= 6; }, 10000));
  drainEvents(800);
  EXPECT_EQ(t.service.requests.size(), 6);
  t.popupWeather().setCurrentLocationSourceVisible(false);
  ASSERT_TRUE(waitUntil([&] { return page.rowKeys() == QStringList{QStringLiteral("city:") + kBeijing}; }, 10000));
  EXPECT_EQ(t.mainFile().value("weather_show_current_location_source", true), false);

  drainEvents(800);
  EXPECT_EQ(t.service.requests.size(), 6);
  EXPECT_EQ(t.popupStore->values(), popupPrefsBefore) << "the popup wrote its own preferences";
}

// A change made in the popup's manager asks the main window named by
// "mainWindowId" to read its sources again, and waits for its answer; without
// that name the change still goes to the main window, and no notice follows.
TEST(WeatherPopupSources, AChangeAsksTheMainWindowNamedInThePreferencesToRefresh) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named);
    MainAndPopup t;
    if (!named) t.popupStore->remove(QStringLiteral("mainWindowId"));
    QStringList heard;
    t.main->get<MainWindowMessages>().setHandler(QStringLiteral("refreshWeatherData"),
                                                 [&heard, &t](const Json&, Reply reply) {
                                                   // The change itself is stored before the notice comes.
                                                   heard << QString::number(t.mainWeather().savedCities().size());
                                                   reply(CallResult::success(true));
                                                 });
    CityManagePage page(*t.popup, false);
    page.show();
    drainEvents(100);
    page.openPicker();
    auto* picker = page.findChild<CityPickerPage*>();
    ASSERT_TRUE(picker);
    Q_EMIT picker->picked({CityPickerResult::Type::city, *t.service.cityById(QString::fromLatin1(kBeijing))});
    ASSERT_TRUE(waitUntil([&] { return t.mainWeather().savedCities().size() == 2; }, 10000));
    if (named) ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }, 10000));
    drainEvents(300);
    EXPECT_EQ(heard, named ? QStringList{"2"} : QStringList{});
  }
}

// A main window that takes the popup's messages and never answers: whatever the
// popup's manager is asked, the preferences file stays as it was and the service
// hears nothing. The popup here even holds the main window's own store, so any
// write of its would land in the file.
TEST(WeatherPopupSources, ThePopupWritesNothingWhenTheMainWindowDoesNotAnswer) {
  QTemporaryDir dir;
  WindowMessenger messenger;
  WeatherServiceEmulator service;
  const QString path = dir.filePath(QStringLiteral("prefs.json"));
  auto store = std::make_shared<JsonFilePreferencesStore>(path);
  const CityItem shanghai = *service.cityById(QString::fromLatin1(kShanghai));
  const CityItem beijing = *service.cityById(QString::fromLatin1(kBeijing));
  store->setString(QStringLiteral("mainWindowId"), QStringLiteral("main"));
  store->setString(QStringLiteral("weather_saved_cities_v2"), json::dump(Json::array({shanghai.toJson(), beijing.toJson()})));
  store->setString(QStringLiteral("weather_gate_status"), QStringLiteral("pending"));
  store->setString(QStringLiteral("weather_device_lat"), QStringLiteral("31.2304"));
  store->setString(QStringLiteral("weather_device_lng"), QStringLiteral("121.4737"));
  store->flush();
  const QByteArray before = fileBytes(path);
  ASSERT_FALSE(before.isEmpty());

  Engine main(Engine::Options{.kind = EngineKind::main, .windowId = "main", .messenger = &messenger});
  QStringList received;
  messenger.setHandler(QStringLiteral("main"), [&received](const QString&, const QString& method, const Json& args, Reply) {
    received << method + u' ' + json::optString(args, "action").value_or(QString());
  });
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup", .dataDir = dir.path(),
                               .preferences = store, .messenger = &messenger});
  popup.get<SettingsManager>().preferencesReadOnly = true;
  popup.get<ThemeProvider>().setAnimationsEnabled(false);
  installPopupWindow(popup);
  signIn(popup);
  auto& weather = popup.get<WeatherManager>();
  auto config = weather.serviceClient().config();
  config.baseUrl = service.baseUrl();
  weather.serviceClient().setConfig(config);
  weather.applyPopupSnapshot(Json{{"savedCities", Json::array({shanghai.toJson(), beijing.toJson()})},
                                  {"selectedCityIndex", 0},
                                  {"gateStatus", "pending"},
                                  {"deviceLat", 31.2304},
                                  {"deviceLng", 121.4737}});

  CityManagePage page(popup, false);
  page.show();
  drainEvents(50);
  page.tapRow(QStringLiteral("city:") + kBeijing);
  page.moveRow(0, 2);
  page.setEditing(true);
  page.removeRow(QStringLiteral("city:") + kShanghai);
  page.removeRow(QStringLiteral("current"));
  page.setEditing(false);
  page.tapRow(QStringLiteral("current"));
  weather.setCurrentLocationSourceVisible(false);
  weather.clearStoredDeviceLocation();
  weather.clearDeviceLocation();
  weather.requestDeviceLocation([](LocationRequestResult) {});
  weather.requestDeviceCoordsForSelection([](LocationRequestResult) {});
  weather.initLocationGate();
  weather.refreshCurrentLocationWeather();
  drainEvents(500);

  store->flush();
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_TRUE(service.requests.isEmpty());
  EXPECT_EQ(cityIds(weather.savedCities()), (QStringList{kShanghai, kBeijing})) << "nothing changes without an answer";
  EXPECT_EQ(weather.selectedCity()->id, kShanghai);
  // Each change went to the main window, by name.
  for (const char* action : {"selectCity", "reorderWeatherSources", "removeCity", "activateStoredDeviceLocation",
                             "setCurrentLocationSourceVisible", "clearStoredDeviceLocation", "clearDeviceLocation",
                             "requestDeviceLocation", "requestDeviceCoordsForSelection"})
    EXPECT_TRUE(received.contains(QStringLiteral("updateWeatherSources ") + QLatin1String(action))) << action;
  // Besides the changes, only asks that change nothing there: the notice that has
  // the main window read its sources again, and the popup's own data request.
  const QStringList asks{QStringLiteral("refreshWeatherData "), QStringLiteral("getPopupData ")};
  for (const QString& message : received)
    EXPECT_TRUE(message.startsWith(QStringLiteral("updateWeatherSources ")) || asks.contains(message))
        << message.toStdString();
}

// A change the main window cannot read is refused and changes nothing.
TEST(WeatherPopupSources, TheMainWindowRefusesChangesItCannotRead) {
  MainAndPopup t;
  const Json before = t.mainFile();
  auto& messages = t.main->get<MainWindowMessages>();
  const Json cases[] = {
      Json::object(),
      Json{{"action", "formatDisk"}},
      Json{{"action", "selectCity"}},
      Json{{"action", "selectCity"}, {"city", Json{{"cityZh", "北京"}}}},
      Json{{"action", "removeCity"}, {"id", 7}},
      Json{{"action", "reorderWeatherSources"}, {"from", 0}},
      Json{{"action", "setCurrentLocationSourceVisible"}, {"visible", "no"}},
  };
  QObject context;
  for (const Json& change : cases) {
    std::optional<CallResult> answer;
    messages.handle("updateWeatherSources", change, Reply(&context, [&answer](const CallResult& r) { answer = r; }));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000)) << change.dump();
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value, (Json{{"success", false}, {"error", "invalid_args"}})) << change.dump();
  }
  EXPECT_EQ(t.mainFile(), before);
  EXPECT_EQ(t.service.requests.size(), 1);
}
