#include "weather/weather_manager.h"

#include "engine/engine.h"
#include "platform/json_file_preferences_store.h"
#include "platform/geoclue_geolocation.h"
#include "support/event_loop.h"
#include "support/fake_geoclue.h"
#include "support/notification_server.h"
#include "support/stdout_capture.h"
#include "support/maker_services/weather.h"
#include "user/user_manager.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Fault = WeatherServiceEmulator::Fault;

// A main engine on a settable clock with real preferences in a temporary folder,
// a signed-in user and the emulated weather service.
struct WeatherWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<JsonFilePreferencesStore> prefs;
  std::unique_ptr<Engine> engine;
  WeatherServiceEmulator service;

  explicit WeatherWorld(bool signedIn = true) {
    clock->setMillis(DateTime::local(2025, 10, 15, 9, 0).millisecondsSinceEpoch());
    reopen();
    if (signedIn) signIn();
  }
  void reopen() {
    engine.reset();
    prefs = std::make_shared<JsonFilePreferencesStore>(dir.filePath("prefs.json"));
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .preferences = prefs, .clock = clock});
    auto config = weather().serviceClient().config();
    config.baseUrl = service.baseUrl();
    config.timeoutMs = 1500;
    weather().serviceClient().setConfig(config);
  }
  void signIn() {
    auto& user = engine->get<UserManager>();
    user.currentUser = UserInfo{.id = 1, .nickName = "u"};
    user.token = QStringLiteral("token-1");
  }
  WeatherManager& weather() { return engine->get<WeatherManager>(); }
  CityItem city(const char* id) { return *service.cityById(QString::fromLatin1(id)); }
  void advanceMinutes(int minutes) { clock->advanceMillis(qint64(minutes) * 60'000); }

  // Runs a refresh to its end.
  void fetch(bool force) {
    bool done = false;
    weather().fetchWeather(force, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  }
  void select(const CityItem& c) {
    bool done = false;
    weather().selectCity(c, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  }
  [[nodiscard]] QString shownCity() {
    const auto info = weather().weatherInfo();
    return info ? info->city : QString();
  }
};

}  // namespace

TEST(WeatherFetch, FreshForecastsCostNoRequestUntilTenMinutesOrMidnight) {
  WeatherWorld w;
  w.select(w.city("101020100"));
  ASSERT_EQ(w.service.requests.size(), 1);
  EXPECT_EQ(w.service.requests[0].query.value("cityid"), "101020100");
  EXPECT_EQ(w.service.requests[0].appId, "tavuri");
  EXPECT_EQ(w.service.requests[0].authorization, "Bearer token-1");
  EXPECT_EQ(w.shownCity(), "上海");
  ASSERT_TRUE(w.weather().getWeatherForDate(DateTime::local(2025, 10, 15, 18)));
  EXPECT_EQ(w.weather().getWeatherForDate(DateTime::local(2025, 10, 21))->date, "2025-10-21");
  EXPECT_FALSE(w.weather().getWeatherForDate(DateTime::local(2025, 10, 22)));
  w.advanceMinutes(5);
  w.fetch(false);
  EXPECT_EQ(w.service.requests.size(), 1);
  w.advanceMinutes(6);
  w.fetch(false);
  EXPECT_EQ(w.service.requests.size(), 2);
  // 23:59 → 00:01: a new day always asks.
  w.clock->setMillis(DateTime::local(2025, 10, 15, 23, 59).millisecondsSinceEpoch());
  w.fetch(true);
  const qsizetype before = w.service.requests.size();
  w.clock->setMillis(DateTime::local(2025, 10, 16, 0, 1).millisecondsSinceEpoch());
  w.fetch(false);
  EXPECT_EQ(w.service.requests.size(), before + 1);
}

TEST(WeatherFetch, ForcedCallsDuringARefreshFoldIntoOnePass) {
  WeatherWorld w;
  w.weather().gateStatus = WeatherGateStatus::bypassed;
  w.select(w.city("101020100"));
  w.service.requests.clear();
  w.service.delayMs = 300;
  bool done = false;
  w.weather().fetchWeather(true, [&done] { done = true; });
  for (int i = 0; i < 3; ++i) w.weather().fetchWeather(true);
  ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  EXPECT_EQ(w.service.requests.size(), 2);
  done = false;
  w.weather().fetchWeather(true, [&done] { done = true; });
  for (int i = 0; i < 3; ++i) w.weather().fetchWeather(false);
  ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  EXPECT_EQ(w.service.requests.size(), 3);
}

TEST(WeatherFetch, SignedOutOrUndecidedGateSendsNothing) {
  WeatherWorld w(/*signedIn=*/false);
  {
    StdoutCapture out;
    w.fetch(true);
    EXPECT_TRUE(out.text().contains("天气请求被门控阻止 (gate=WeatherGateStatus.pending, cities=0)")) << out.text().toStdString();
  }
  EXPECT_TRUE(w.weather().needsLoginForWeather());
  w.signIn();
  EXPECT_TRUE(w.weather().needsLocationPrompt());
  w.fetch(true);
  EXPECT_TRUE(w.service.requests.isEmpty());
  w.weather().gateStatus = WeatherGateStatus::denied;
  w.fetch(true);
  ASSERT_EQ(w.service.requests.size(), 1);
  EXPECT_TRUE(w.service.requests[0].query.isEmpty()) << "no place: the network address";
  EXPECT_EQ(w.shownCity(), "上海");
  EXPECT_EQ(w.weather().weatherSourceKey, "ip");
}

TEST(WeatherFetch, DeviceCoordinatesGoWithSixDecimalsAndFallBackToTheAddress) {
  WeatherWorld w;
  w.weather().deviceLat = 31.23041;
  w.weather().deviceLng = 121.47369;
  bool done = false;
  w.weather().activateStoredDeviceLocation(false, [&done] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  ASSERT_EQ(w.service.requests.size(), 1);
  EXPECT_EQ(w.service.requests[0].query.value("lat"), "31.230410");
  EXPECT_EQ(w.service.requests[0].query.value("lng"), "121.473690");
  EXPECT_EQ(w.weather().weatherSourceKey, "coords:31.2304,121.4737");
  EXPECT_TRUE(w.weather().getCachedWeatherSnapshot({.lat = 31.23041, .lng = 121.47369}));
  EXPECT_TRUE(w.weather().getCachedWeatherSnapshot({.cityName = QString("  上海 ")}));
  // The coordinates fail: one more request without a place stands for the location.
  w.service.nextFaults = {Fault::status500};
  w.service.addressCityId = "101010100";
  w.fetch(true);
  ASSERT_EQ(w.service.requests.size(), 3);
  EXPECT_TRUE(w.service.requests[2].query.isEmpty());
  EXPECT_EQ(w.shownCity(), "北京");
  EXPECT_EQ(w.weather().weatherSourceKey, "coords:31.2304,121.4737");
}

TEST(WeatherFetch, ASnapshotIsFoundByIdByNameAndByTheRepliedPlace) {
  WeatherWorld w;
  std::optional<WeatherInfo> got;
  bool done = false;
  w.weather().fetchWeatherSnapshot({.cityId = QString("101010100"), .cityName = QString("Peking")}, true,
                                   [&](std::optional<WeatherInfo> info) {
                                     got = std::move(info);
                                     done = true;
                                   });
  ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  ASSERT_TRUE(got);
  EXPECT_EQ(w.service.requests.last().query.keys(), QStringList{"cityid"});
  EXPECT_TRUE(w.weather().getCachedWeatherSnapshot({.cityId = QString("101010100")}));
  EXPECT_TRUE(w.weather().getCachedWeatherSnapshot({.cityName = QString(" PEKING ")}));
  EXPECT_TRUE(w.weather().getCachedWeatherSnapshot({.cityName = QString("北京")}));
  w.advanceMinutes(11);
  EXPECT_FALSE(w.weather().getCachedWeatherSnapshot({.cityId = QString("101010100")}));
}

// Every failing reply leaves the shown forecast as it was; an empty one too.
TEST(WeatherFetch, FaultyRepliesKeepThePreviousForecast) {
  const struct {
    Fault fault;
    const char* log;
  } cases[] = {
      {Fault::status500, "fetchWeatherSnapshot failed: 500 internal error"},
      {Fault::status404, "fetchWeatherSnapshot failed: 404 not found"},
      {Fault::notJson, "fetchWeatherSnapshot error: "},
      {Fault::topLevelArray, "fetchWeatherSnapshot error: "},
      {Fault::cutConnection, "fetchWeatherSnapshot error: "},
      {Fault::oversized, "fetchWeatherSnapshot error: reply too large"},
      {Fault::emptyDays, "获取的天气数据为空（days=[]），不更新显示"},
      {Fault::dataNotList, "获取的天气数据为空（days=[]），不更新显示"},
  };
  WeatherWorld w;
  w.select(w.city("101020100"));
  const auto before = w.weather().weatherInfo();
  ASSERT_TRUE(before);
  for (const auto& c : cases) {
    w.service.nextFaults = {c.fault};
    StdoutCapture out;
    w.fetch(true);
    EXPECT_TRUE(out.text().contains(QString::fromUtf8(c.log))) << int(c.fault) << out.text().toStdString();
    EXPECT_EQ(w.weather().weatherInfo(), before) << int(c.fault);
  }
}

TEST(WeatherFetch, ServiceFormsOfNumbersAndHourKeysAreRead) {
  WeatherWorld w;
  w.service.fault = Fault::numbersForTexts;
  w.select(w.city("101020100"));
  const auto today = w.weather().getWeatherForDate(DateTime::local(2025, 10, 15));
  ASSERT_TRUE(today);
  EXPECT_EQ(today->tem2, "12");
  EXPECT_TRUE(today->tem.endsWith(".0")) << today->tem.toStdString();
  w.service.fault = Fault::hourKey;
  w.fetch(true);
  EXPECT_EQ(w.weather().getWeatherForDate(DateTime::local(2025, 10, 15))->hours.value(9).hours, "09时");
  w.service.fault = Fault::pastDays;
  w.fetch(true);
  EXPECT_FALSE(w.weather().getWeatherForDate(DateTime::local(2025, 10, 15))) << "last week's days only";
}

// A request the service never answers ends at the time limit instead of
// holding every later refresh.
TEST(WeatherFetch, AHungRequestEndsAtTheTimeLimit) {
  WeatherWorld w;
  w.weather().gateStatus = WeatherGateStatus::bypassed;
  w.service.nextFaults = {Fault::noAnswer};
  bool done = false;
  StdoutCapture out;
  w.weather().selectCity(w.city("101020100"), [&done] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  EXPECT_TRUE(out.text().contains("获取天气失败"));
  EXPECT_FALSE(w.weather().weatherInfo());
  w.fetch(false);
  EXPECT_EQ(w.service.requests.size(), 2) << "the next refresh sends anew";
  EXPECT_EQ(w.shownCity(), "上海");
}

TEST(WeatherFetch, AReplyForAnAbandonedSourceOrSessionIsDropped) {
  WeatherWorld w;
  w.weather().gateStatus = WeatherGateStatus::bypassed;
  w.service.delayMs = 400;
  bool first = false;
  w.weather().selectCity(w.city("101020100"), [&first] { first = true; });
  QTest::qWait(50);
  w.select(w.city("101010100"));
  ASSERT_TRUE(waitUntil([&] { return first; }, 10000));
  ASSERT_TRUE(waitUntil([&] { return w.shownCity() == "北京"; }, 10000));
  QTest::qWait(500);
  EXPECT_EQ(w.shownCity(), "北京");
  // Signed out while a refresh runs: its late reply is not shown.
  bool done = false;
  w.weather().fetchWeather(true, [&done] { done = true; });
  QTest::qWait(50);
  w.engine->get<UserManager>().token.reset();
  w.weather().clearWeatherData();
  ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  EXPECT_FALSE(w.weather().weatherInfo());
}

TEST(WeatherFetch, AnEmptyAddressForecastIsNoFallback) {
  WeatherWorld w;
  w.service.fault = Fault::emptyDays;
  std::optional<LocationRequestResult> result;
  w.weather().gateStatus = WeatherGateStatus::granted;
  // No location service here: the address forecast would stand in, but it is empty.
  w.weather().requestDeviceLocation([&result](LocationRequestResult r) { result = r; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
  EXPECT_EQ(*result, LocationRequestResult::serviceDisabled);
  EXPECT_FALSE(w.weather().weatherInfo());
  EXPECT_FALSE(w.prefs->containsKey("weather_cache_json"));
  w.service.fault = Fault::none;
  result.reset();
  w.weather().requestDeviceLocation([&result](LocationRequestResult r) { result = r; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
  EXPECT_EQ(*result, LocationRequestResult::serviceDisabledWithIpFallback);
  EXPECT_EQ(w.shownCity(), "上海");
}

TEST(WeatherDiskCache, TodaysForecastComesBackAndYesterdaysWaits) {
  WeatherWorld w;
  w.select(w.city("101020100"));
  w.prefs->flush();
  {
    QFile file(w.dir.filePath("prefs.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto stored = json::parse(file.readAll());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["weather_cache_source_v1"], "id:101020100");
    EXPECT_TRUE(stored->contains("weather_cache_json"));
    EXPECT_TRUE(stored->contains("weather_cache_time_ms"));
  }
  w.advanceMinutes(20);
  w.reopen();
  w.signIn();
  w.weather().loadSavedCities();
  EXPECT_EQ(w.shownCity(), "上海");
  EXPECT_EQ(w.weather().selectedCity()->id, "101020100");
  w.weather().gateStatus = WeatherGateStatus::bypassed;
  w.fetch(false);
  EXPECT_EQ(w.service.requests.size(), 2) << "twenty minutes old: refreshed";
  w.prefs->flush();
  w.clock->setMillis(DateTime::local(2025, 10, 16, 8, 0).millisecondsSinceEpoch());
  w.reopen();
  StdoutCapture out;
  w.weather().loadSavedCities();
  EXPECT_TRUE(out.text().contains("磁盘天气缓存已跨日，跳过展示并等待刷新"));
  EXPECT_FALSE(w.weather().weatherInfo());
}

TEST(WeatherPopup, TheSnapshotCarriesTheStateToAnotherEngine) {
  WeatherWorld w;
  w.select(w.city("101020100"));
  w.select(w.city("101010100"));
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .clock = w.clock});
  popup.get<UserManager>().currentUser = UserInfo{.id = 1};
  popup.get<UserManager>().token = QStringLiteral("token-1");
  const Json snapshot = w.weather().exportPopupSnapshot();
  EXPECT_EQ(snapshot.size(), 10u);
  auto& mirror = popup.get<WeatherManager>();
  QSignalSpy revisions(&mirror, &WeatherManager::weatherRevisionChanged);
  mirror.applyPopupSnapshot(snapshot);
  EXPECT_EQ(revisions.size(), 1);
  EXPECT_EQ(mirror.weatherInfo(), w.weather().weatherInfo());
  EXPECT_EQ(mirror.savedCities().size(), 2);
  EXPECT_EQ(mirror.selectedCity()->id, "101010100");
  EXPECT_FALSE(mirror.needsLocationPrompt());
  EXPECT_EQ(mirror.getWeatherForDate(DateTime::local(2025, 10, 16)), w.weather().getWeatherForDate(DateTime::local(2025, 10, 16)));
  // The popup never asks the service itself.
  const qsizetype requests = w.service.requests.size();
  auto config = mirror.serviceClient().config();
  config.baseUrl = w.service.baseUrl();
  mirror.serviceClient().setConfig(config);
  bool done = false;
  mirror.fetchWeather(true, [&done] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
  drainEvents(100);
  EXPECT_EQ(w.service.requests.size(), requests);
  // Yesterday's snapshot leaves the popup without a forecast.
  Json old = snapshot;
  old["lastFetchAt"] = DateTime::local(2025, 10, 14, 20).millisecondsSinceEpoch();
  mirror.applyPopupSnapshot(old);
  EXPECT_FALSE(mirror.weatherInfo());
}

TEST(WeatherSources, SavedCitiesOrderAndSelection) {
  WeatherWorld w;
  const CityItem a = w.city("101010100"), b = w.city("101020100"), c = w.city("101280101");
  Json cities = Json::array({a.toJson(), b.toJson(), c.toJson()});
  w.prefs->setString("weather_saved_cities_v2", json::dump(cities));
  w.prefs->setInt("weather_selected_city_index", 2);
  w.prefs->setString("weather_source_order_v1", R"(["city:101020100","current","city:101010100","bogus"])");
  w.weather().loadSavedCities();
  EXPECT_EQ(w.weather().weatherSourceOrder,
            (QStringList{"city:101020100", "current", "city:101010100", "city:101280101"}));
  EXPECT_EQ(w.weather().savedCities(), (QList<CityItem>{b, a, c}));
  EXPECT_EQ(w.weather().selectedCity()->id, c.id);
  // Removing the selected last city selects the new last one; one before keeps the selection.
  w.weather().gateStatus = WeatherGateStatus::bypassed;
  w.weather().removeCity(c.id);
  EXPECT_EQ(w.weather().selectedCity()->id, a.id);
  w.weather().removeCity(b.id);
  EXPECT_EQ(w.weather().selectedCity()->id, a.id);
  // One city and "current" hidden: the last visible source stays.
  w.weather().setCurrentLocationSourceVisible(false);
  EXPECT_FALSE(w.weather().canRemoveVisibleWeatherSource());
  w.weather().removeCity(a.id);
  EXPECT_EQ(w.weather().savedCities().size(), 1);
}

TEST(WeatherSources, AtMostFiveCitiesAndReorderKeepsAHiddenCurrent) {
  WeatherWorld w;
  const char* ids[] = {"101010100", "101020100", "101280101", "101280601", "101040100", "101270101"};
  for (const char* id : ids) w.select(w.city(id));
  EXPECT_EQ(w.weather().savedCities().size(), 5);
  EXPECT_EQ(w.weather().selectedCity()->id, "101040100") << "a sixth city selects nothing";
  w.select(w.city("101020100"));
  EXPECT_EQ(w.weather().selectedCity()->id, "101020100");
  EXPECT_EQ(w.weather().savedCities().size(), 5);
  w.weather().setCurrentLocationSourceVisible(false);
  const int revision = w.weather().weatherRevision();
  w.weather().reorderWeatherSources(1, 1);
  w.weather().reorderWeatherSources(0, 9);
  EXPECT_EQ(w.weather().weatherRevision(), revision);
  w.weather().reorderWeatherSources(1, 0);
  EXPECT_EQ(w.weather().weatherSourceOrder.first(), "current");
  EXPECT_EQ(w.weather().orderedVisibleWeatherSourceKeys().first(), "city:101020100");
  EXPECT_EQ(w.weather().savedCities().first().id, "101020100");
  EXPECT_EQ(w.weather().selectedCity()->id, "101020100");
}

TEST(WeatherLocationPolicy, RecentPositionsAndMeaningfulMoves) {
  EXPECT_TRUE(WeatherLocationPolicy::isRecent(0, 120'000));
  EXPECT_FALSE(WeatherLocationPolicy::isRecent(0, 180'000));
  EXPECT_TRUE(WeatherLocationPolicy::hasMeaningfulChange(std::nullopt, 121.0, 31, 121));
  // About 800 m and 1500 m north.
  EXPECT_FALSE(WeatherLocationPolicy::hasMeaningfulChange(31.0, 121.0, 31.0072, 121.0));
  EXPECT_TRUE(WeatherLocationPolicy::hasMeaningfulChange(31.0, 121.0, 31.0135, 121.0));
}

// The location through GeoClue on a private bus: a move of 800 m keeps the stored
// point and costs no request; one of 1500 m stores the new point and asks anew.
TEST(WeatherLocation, SilentRefreshFollowsOnlyMeaningfulMoves) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  FakeGeoClue geoclue(bus.connect("geoclue"));
  WeatherWorld w;
  geoclue.timestampSeconds = w.clock->nowMillis() / 1000;
  w.weather().setGeolocation(
      std::make_shared<GeoClueGeolocation>(bus.connect("app"), "cn.morvane.tavurion", w.prefs.get()));
  geoclue.lat = 31.0;
  geoclue.lng = 121.0;
  std::optional<LocationRequestResult> result;
  w.weather().requestDeviceLocation([&result](LocationRequestResult r) { result = r; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 15000));
  EXPECT_EQ(*result, LocationRequestResult::granted);
  EXPECT_EQ(w.weather().gateStatus, WeatherGateStatus::granted);
  ASSERT_EQ(w.service.requests.size(), 1);
  EXPECT_EQ(w.service.requests[0].query.value("lat"), "31.000000");
  const auto refresh = [&w] {
    bool done = false;
    w.weather().refreshCurrentLocationWeather([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
  };
  geoclue.lat = 31.0072;  // about 800 m north
  refresh();
  EXPECT_EQ(w.weather().deviceLat, 31.0);
  EXPECT_EQ(w.service.requests.size(), 1);
  geoclue.lat = 31.0135;  // about 1500 m north
  refresh();
  EXPECT_EQ(w.weather().deviceLat, 31.0135);
  ASSERT_EQ(w.service.requests.size(), 2);
  EXPECT_EQ(w.service.requests[1].query.value("lat"), "31.013500");
}
