#include "weather/weather_manager.h"

#include "engine/engine.h"
#include "net/http_client.h"
#include "platform/geolocation.h"
#include "engine/preferences_store.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

const QString kCacheJson = QStringLiteral("weather_cache_json");
const QString kCacheSource = QStringLiteral("weather_cache_source_v1");
const QString kCacheTime = QStringLiteral("weather_cache_time_ms");
const QString kUseDevice = QStringLiteral("weather_use_device_location");
const QString kShowCurrent = QStringLiteral("weather_show_current_location_source");
const QString kDeviceLat = QStringLiteral("weather_device_lat");
const QString kDeviceLng = QStringLiteral("weather_device_lng");
const QString kGate = QStringLiteral("weather_gate_status");
const QString kCities = QStringLiteral("weather_saved_cities_v2");
const QString kSelected = QStringLiteral("weather_selected_city_index");
const QString kOrder = QStringLiteral("weather_source_order_v1");
const QString kCurrent = QStringLiteral("current");
const QString kCityPrefix = QStringLiteral("city:");

constexpr int kPositionTimeoutMs = 10000;

// The shortest text that reads back to the value ("31.23041").
QString shortestText(double value) { return QString::fromStdString(Json(value).dump()); }

bool isSameLocalDate(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

// Keeps the keys that are no slot in place and fills the slots, in order, with
// `fill`; a slot left without a key is dropped, keys left over go to the end.
QStringList refillSlots(const QStringList& order, const std::function<bool(const QString&)>& isSlot,
                        const QStringList& fill) {
  QStringList out;
  qsizetype next = 0;
  for (const QString& key : order) {
    if (!isSlot(key)) out.append(key);
    else if (next < fill.size()) out.append(fill[next++]);
  }
  while (next < fill.size()) out.append(fill[next++]);
  return out;
}

const char* const kLocationResultNames[] = {
    "granted",         "serviceDisabled",         "serviceDisabledWithIpFallback",
    "permissionDenied", "permissionDeniedWithIpFallback", "permissionDeniedForever",
    "permissionDeniedForeverWithIpFallback", "failed", "failedWithIpFallback"};

QString locationResultName(LocationRequestResult result) {
  return QString::fromLatin1(kLocationResultNames[int(result)]);
}

// A name no result has (no answer from the main window) reads as a failure.
LocationRequestResult locationResultFromName(const QString& name) {
  for (int i = 0; i < int(std::size(kLocationResultNames)); ++i)
    if (name == QLatin1String(kLocationResultNames[i])) return LocationRequestResult(i);
  return LocationRequestResult::failed;
}

PreferencesStore::Done logOnFailure(const char* operation) {
  return [operation](bool ok) {
    if (!ok) logLine(QString::fromLatin1(operation) + QStringLiteral(" error: the preferences could not be written"));
  };
}

}  // namespace

bool WeatherLocationPolicy::isRecent(qint64 positionMillis, qint64 nowMillis) {
  return std::llabs(nowMillis - positionMillis) <= 120'000;
}

bool WeatherLocationPolicy::hasMeaningfulChange(std::optional<double> lat, std::optional<double> lng, double newLat,
                                                double newLng) {
  if (!lat || !lng) return true;
  const double d = Geolocation::distanceBetween(*lat, *lng, newLat, newLng);
  return !std::isnan(d) && d >= 1000;
}

WeatherManager::WeatherManager(Engine& engine)
    : _engine(engine), _client(new WeatherServiceClient(engine.get<net::HttpClient>(), WeatherServiceClient::Config::fromBuild(), this)),
      _geolocation(std::make_shared<NoGeolocation>()) {}

WeatherManager::~WeatherManager() = default;

void WeatherManager::setGeolocation(std::shared_ptr<Geolocation> geolocation) { _geolocation = std::move(geolocation); }

DateTime WeatherManager::now() const { return DateTime::now(_engine.clock()); }

void WeatherManager::bump() { Q_EMIT weatherRevisionChanged(++_revision); }

QString WeatherManager::gateName(WeatherGateStatus gate) {
  switch (gate) {
    case WeatherGateStatus::pending: return QStringLiteral("pending");
    case WeatherGateStatus::granted: return QStringLiteral("granted");
    case WeatherGateStatus::denied: return QStringLiteral("denied");
    case WeatherGateStatus::unavailable: return QStringLiteral("unavailable");
    case WeatherGateStatus::bypassed: return QStringLiteral("bypassed");
  }
  return QStringLiteral("pending");
}

WeatherGateStatus WeatherManager::gateFromName(const QString& name) {
  for (auto g : {WeatherGateStatus::pending, WeatherGateStatus::granted, WeatherGateStatus::denied,
                 WeatherGateStatus::unavailable, WeatherGateStatus::bypassed})
    if (gateName(g) == name) return g;
  return WeatherGateStatus::pending;
}

// --- Keys and the stored forecast ---------------------------------------------

std::optional<QString> WeatherManager::buildSnapshotCacheKey(const WeatherPlace& place) {
  if (place.cityId && !place.cityId->trimmed().isEmpty()) return QStringLiteral("id:") + place.cityId->trimmed();
  if (place.lat && place.lng)
    return QStringLiteral("coords:%1,%2").arg(QString::number(*place.lat, 'f', 4), QString::number(*place.lng, 'f', 4));
  if (place.cityName && !place.cityName->trimmed().isEmpty())
    return QStringLiteral("name:") + place.cityName->trimmed().toLower();
  return std::nullopt;
}

QString WeatherManager::activeWeatherSourceKey() const {
  if (useDeviceLocation && deviceLat && deviceLng)
    return *buildSnapshotCacheKey({.lat = deviceLat, .lng = deviceLng});
  const auto city = selectedCity();
  const auto key = buildSnapshotCacheKey(
      {.cityId = city ? std::optional<QString>(city->id) : std::nullopt, .cityName = manualCity});
  return key.value_or(QStringLiteral("ip"));
}

std::optional<WeatherInfo> WeatherManager::weatherInfo() const {
  if (!_weatherInfo || weatherSourceKey != activeWeatherSourceKey()) return std::nullopt;
  return _weatherInfo;
}

std::optional<WeatherDay> WeatherManager::getWeatherForDate(const DateTime& date) const {
  if (!_weatherInfo || weatherSourceKey != activeWeatherSourceKey()) return std::nullopt;
  const QString text = weatherDateText(date);
  for (const WeatherDay& day : _weatherInfo->days)
    if (day.date == text) return day;
  return std::nullopt;
}

bool WeatherManager::serviceConfigured() const { return !_client->config().baseUrl.isEmpty(); }

bool WeatherManager::needsLoginForWeather() const { return !_engine.get<UserManager>().isLoggedIn(); }

bool WeatherManager::needsLocationPrompt() const {
  return !needsLoginForWeather() && gateStatus == WeatherGateStatus::pending;
}

bool WeatherManager::_shouldBlockAutoFetch() const {
  if (needsLoginForWeather()) return true;
  if (gateStatus != WeatherGateStatus::pending || !_savedCities.isEmpty()) return false;
  return true;
}

bool WeatherManager::_isFreshCacheTime(const DateTime& t, const DateTime& current) const {
  if (!isSameLocalDate(t, current)) return false;
  return current.millisecondsSinceEpoch() - t.millisecondsSinceEpoch() <= weatherCacheTtlSeconds * 1000;
}

// --- Fetching -------------------------------------------------------------------

WeatherManager::PassSources WeatherManager::currentPassSources() const {
  const auto city = selectedCity();
  return {city ? std::optional<QString>(city->id) : std::nullopt, manualCity, useDeviceLocation, deviceLat, deviceLng,
          _session};
}

void WeatherManager::fetchWeather(bool force, Done done) {
  if (!done) done = [] {};
  if (_shouldBlockAutoFetch()) {
    logLine(QStringLiteral("天气请求被门控阻止 (gate=WeatherGateStatus.%1, cities=%2)")
                .arg(gateName(gateStatus))
                .arg(_savedCities.size()));
    done();
    return;
  }
  if (_fetchInFlight) {
    if (force) _fetchRerunRequested = true;
    done();
    return;
  }
  _fetchInFlight = true;
  runFetchPass(force, _session, std::move(done));
}

void WeatherManager::runFetchPass(bool force, quint64 session, Done done) {
  _fetchRerunRequested = false;
  _fetchWeatherOnce(force, [this, session, done = std::move(done)]() mutable {
    // Cleared meanwhile: the flags belong to a newer loop now.
    if (session != _session) {
      done();
      return;
    }
    if (!_fetchRerunRequested) {
      _fetchInFlight = false;
      done();
      return;
    }
    runFetchPass(true, session, std::move(done));
  });
}

void WeatherManager::_fetchWeatherOnce(bool force, Done done) {
  const DateTime current = now();
  if (!force && _lastFetchAt && _isFreshCacheTime(*_lastFetchAt, current) && weatherSourceKey == activeWeatherSourceKey()) {
    done();
    return;
  }
  const PassSources remembered = currentPassSources();
  logLine(QStringLiteral("Fetching weather..."));
  auto finish = [this, remembered, done](std::optional<WeatherInfo> result) {
    // The user changed the source (or the session ended) while the request ran.
    if (!(currentPassSources() == remembered)) {
      done();
      return;
    }
    if (result && !result->days.isEmpty()) {
      _applyFetchedWeather(*result);
    } else if (!result) {
      logLine(QStringLiteral("获取天气失败"));
    } else {
      logLine(QStringLiteral("获取的天气数据为空（days=[]），不更新显示"));
    }
    done();
  };
  auto ipFallback = [this, finish] {
    fetchWeatherSnapshot({}, false, finish);
  };
  if (useDeviceLocation && deviceLat && deviceLng) {
    logLine(QStringLiteral("使用设备经纬度获取天气: lat=%1, lng=%2").arg(shortestText(*deviceLat), shortestText(*deviceLng)));
    fetchWeatherSnapshot({.lat = deviceLat, .lng = deviceLng}, !force,
                         [finish, ipFallback](std::optional<WeatherInfo> result) {
                           if (!result) {
                             logLine(QStringLiteral("坐标天气获取失败，降级用 IP 定位"));
                             ipFallback();
                           } else if (result->days.isEmpty()) {
                             logLine(QStringLiteral("坐标天气返回空数据，降级用 IP 定位"));
                             ipFallback();
                           } else {
                             finish(std::move(result));
                           }
                         });
    return;
  }
  const auto city = selectedCity();
  WeatherPlace place;
  if (city) place.cityId = city->id;
  else place.cityName = manualCity;
  const bool noPlace = !city && !manualCity;
  fetchWeatherSnapshot(place, !force, [finish, ipFallback, noPlace](std::optional<WeatherInfo> result) {
    if ((!result || result->days.isEmpty()) && noPlace) {
      logLine(QStringLiteral("无城市参数，尝试 IP 定位"));
      ipFallback();
      return;
    }
    finish(std::move(result));
  });
}

void WeatherManager::fetchWeatherSnapshot(const WeatherPlace& place, bool preferCache,
                                          std::function<void(std::optional<WeatherInfo>)> done) {
  if (preferCache) {
    if (auto cached = getCachedWeatherSnapshot(place)) {
      done(std::move(cached));
      return;
    }
  }
  // Only the main window talks to the service; another window mirrors it.
  if (!_engine.isMain()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(std::nullopt); });
    return;
  }
  const auto& user = _engine.get<UserManager>();
  _client->query(place, user.token, [this, place, session = _session, done = std::move(done)](
                                        WeatherServiceClient::Outcome out) {
    // Asked for a session that has ended since (signed out): nothing of it is kept or shown.
    if (session != _session) {
      done(std::nullopt);
      return;
    }
    switch (out.status) {
      case WeatherServiceClient::Status::unauthorized:
        logLine(QStringLiteral("fetchWeatherSnapshot: 未登录或 token 已过期"));
        done(std::nullopt);
        return;
      case WeatherServiceClient::Status::httpError:
        logLine(QStringLiteral("fetchWeatherSnapshot failed: %1 %2").arg(out.httpStatus).arg(out.body));
        done(std::nullopt);
        return;
      case WeatherServiceClient::Status::error:
        logLine(QStringLiteral("fetchWeatherSnapshot error: ") + out.error);
        done(std::nullopt);
        return;
      case WeatherServiceClient::Status::ok:
        _storeWeatherSnapshotCache(*out.info, place);
        done(std::move(out.info));
        return;
    }
  });
}

std::optional<WeatherInfo> WeatherManager::getCachedWeatherSnapshot(const WeatherPlace& place) {
  const auto key = buildSnapshotCacheKey(place);
  if (!key) return std::nullopt;
  const auto it = _snapshotCache.find(*key);
  if (it == _snapshotCache.end()) return std::nullopt;
  if (!_isFreshCacheTime((*it)->storedAt, now())) {
    _snapshotCache.erase(it);
    return std::nullopt;
  }
  return (*it)->info;
}

void WeatherManager::_storeWeatherSnapshotCache(const WeatherInfo& info, const WeatherPlace& place) {
  auto entry = std::make_shared<const CacheEntry>(CacheEntry{info, now()});
  QStringList keys;
  const auto addKey = [&keys](std::optional<QString> key) {
    if (key && !keys.contains(*key)) keys.append(*key);
  };
  if (place.lat && place.lng) addKey(buildSnapshotCacheKey({.lat = place.lat, .lng = place.lng}));
  addKey(buildSnapshotCacheKey({.cityId = place.cityId}));
  addKey(buildSnapshotCacheKey({.cityName = place.cityName}));
  addKey(buildSnapshotCacheKey({.cityName = info.city}));
  for (const QString& key : keys) _snapshotCache.insert(key, entry);
}

void WeatherManager::_applyFetchedWeather(const WeatherInfo& info) {
  _weatherInfo = info;
  weatherSourceKey = activeWeatherSourceKey();
  _lastFetchAt = now();
  logLine(QStringLiteral("天气信息已更新: %1, %2").arg(info.city, info.country));
  bump();
  _saveDiskWeatherCache(info, *weatherSourceKey);
}

void WeatherManager::_saveDiskWeatherCache(const WeatherInfo& info, const QString& key) {
  // The three keys are set in one turn, so the store writes them in one file write:
  // a crash never pairs one source's forecast with another's key.
  auto& prefs = _engine.preferences();
  const auto onDone = logOnFailure("_saveDiskWeatherCache");
  prefs.setString(kCacheJson, json::dump(info.toJson()), onDone);
  prefs.setString(kCacheSource, key, onDone);
  prefs.setInt(kCacheTime, now().millisecondsSinceEpoch(), onDone);
}

void WeatherManager::_loadDiskWeatherCache() {
  auto& prefs = _engine.preferences();
  const auto text = prefs.getString(kCacheJson);
  if (!text || text->isEmpty()) return;
  QString error;
  const auto value = json::parse(*text, &error);
  if (!value || !value->is_object()) {
    logLine(QStringLiteral("_loadDiskWeatherCache error: ") + (error.isEmpty() ? QStringLiteral("not an object") : error));
    return;
  }
  const WeatherInfo info = WeatherInfo::fromJson(*value);
  const auto millis = prefs.getInt(kCacheTime);
  if (!millis || *millis <= 0) {
    logLine(QStringLiteral("磁盘天气缓存缺少时间戳，跳过展示并等待刷新"));
    _lastFetchAt.reset();
    return;
  }
  const DateTime t = DateTime::fromMillis(*millis);
  if (!isSameLocalDate(t, now())) {
    logLine(QStringLiteral("磁盘天气缓存已跨日，跳过展示并等待刷新"));
    _lastFetchAt.reset();
    return;
  }
  // A cache without days was never written by this app; keep it off the screen.
  if (info.days.isEmpty()) return;
  _weatherInfo = info;
  weatherSourceKey = prefs.getString(kCacheSource).value_or(activeWeatherSourceKey());
  _lastFetchAt = t;
  bump();
}

void WeatherManager::clearWeatherData() {
  _weatherInfo.reset();
  weatherSourceKey.reset();
  _lastFetchAt.reset();
  _fetchInFlight = false;
  _fetchRerunRequested = false;
  ++_session;
  bump();
}

Json WeatherManager::exportPopupSnapshot() const {
  Json cities = Json::array();
  for (const CityItem& c : _savedCities) cities.push_back(c.toJson());
  const auto optReal = [](const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); };
  const auto info = weatherInfo();
  // Built member by member: an initializer list would copy the whole forecast once
  // more. Room for every member first: a growing object copies what it holds.
  Json snapshot = Json::object();
  snapshot.get_ref<Json::object_t&>().reserve(11);
  snapshot["weatherInfo"] = info ? info->toJson() : Json(nullptr);
  snapshot["weatherSourceKey"] = weatherSourceKey ? Json(*weatherSourceKey) : Json(nullptr);
  snapshot["savedCities"] = std::move(cities);
  snapshot["selectedCityIndex"] = selectedCityIndex;
  snapshot["manualCity"] = manualCity ? Json(*manualCity) : Json(nullptr);
  snapshot["gateStatus"] = gateName(gateStatus);
  snapshot["useDeviceLocation"] = useDeviceLocation;
  snapshot["deviceLat"] = optReal(deviceLat);
  snapshot["deviceLng"] = optReal(deviceLng);
  snapshot["lastFetchAt"] = _lastFetchAt ? Json(_lastFetchAt->millisecondsSinceEpoch()) : Json(nullptr);
  return snapshot;
}

void WeatherManager::applyPopupSnapshot(const Json& map) {
  static const Json null;  // immutable
  const auto member = [&map](const char* key) -> const Json& {
    if (!map.is_object()) return null;
    const auto it = map.find(key);
    return it == map.end() ? null : *it;
  };
  _savedCities.clear();
  const Json& cities = member("savedCities");
  if (cities.is_array())
    for (const Json& c : cities)
      if (c.is_object()) _savedCities.append(CityItem::fromJson(c));
  const Json& index = member("selectedCityIndex");
  const int n = int(_savedCities.size());
  selectedCityIndex = index.is_number() ? int(index.get<double>()) : 0;
  selectedCityIndex = n == 0 ? 0 : std::clamp(selectedCityIndex, 0, n - 1);
  const Json& manual = member("manualCity");
  manualCity = manual.is_null() ? std::nullopt : std::optional<QString>(weather_json::asString(manual));
  const Json& use = member("useDeviceLocation");
  useDeviceLocation = use.is_boolean() && use.get<bool>();
  const auto real = [](const Json& v) { return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt; };
  deviceLat = real(member("deviceLat"));
  deviceLng = real(member("deviceLng"));
  const Json& gate = member("gateStatus");
  gateStatus = gate.is_null() ? WeatherGateStatus::pending : gateFromName(weather_json::asString(gate));
  const Json& info = member("weatherInfo");
  const Json& last = member("lastFetchAt");
  const std::optional<DateTime> lastAt =
      last.is_number() ? std::optional<DateTime>(DateTime::fromMillis(qint64(last.get<double>()))) : std::nullopt;
  if (info.is_object() && lastAt && isSameLocalDate(*lastAt, now())) {
    _weatherInfo = WeatherInfo::fromJson(info);
    const Json& key = member("weatherSourceKey");
    weatherSourceKey = key.is_null() ? activeWeatherSourceKey() : weather_json::asString(key);
    _lastFetchAt = lastAt;
  } else {
    _weatherInfo.reset();
    _lastFetchAt.reset();
  }
  _fetchInFlight = false;
  _fetchRerunRequested = false;
  ++_session;
  bump();
}

// --- Sources ----------------------------------------------------------------------

std::optional<CityItem> WeatherManager::selectedCity() const {
  if (_savedCities.isEmpty()) return std::nullopt;
  return _savedCities.value(std::clamp(selectedCityIndex, 0, int(_savedCities.size()) - 1));
}

bool WeatherManager::_hasManualWeatherTarget() const {
  return !_savedCities.isEmpty() || (manualCity && !manualCity->trimmed().isEmpty());
}

QStringList WeatherManager::_allWeatherSourceKeys() const {
  QStringList keys{kCurrent};
  for (const CityItem& c : _savedCities) keys.append(cityWeatherSourceKey(c.id));
  return keys;
}

void WeatherManager::_normalizeWeatherSourceOrder() {
  const QStringList all = _allWeatherSourceKeys();
  QStringList kept;
  for (const QString& key : std::as_const(weatherSourceOrder))
    if (all.contains(key) && !kept.contains(key)) kept.append(key);
  for (const QString& key : all)
    if (!kept.contains(key)) kept.append(key);
  weatherSourceOrder = kept;
}

void WeatherManager::_applyCityOrderFromWeatherSourceOrder() {
  if (_savedCities.isEmpty()) {
    selectedCityIndex = 0;
    return;
  }
  const QString selectedId =
      _savedCities[std::clamp(selectedCityIndex, 0, int(_savedCities.size()) - 1)].id;
  QList<CityItem> ordered;
  QStringList taken;
  for (const QString& key : std::as_const(weatherSourceOrder)) {
    if (!key.startsWith(kCityPrefix)) continue;
    const QString id = key.mid(kCityPrefix.size());
    if (taken.contains(id)) continue;
    for (qsizetype i = _savedCities.size() - 1; i >= 0; --i) {
      if (_savedCities[i].id == id) {
        ordered.append(_savedCities[i]);
        taken.append(id);
        break;
      }
    }
  }
  for (const CityItem& c : std::as_const(_savedCities)) {
    if (taken.contains(c.id)) continue;
    ordered.append(c);
    taken.append(c.id);
  }
  _savedCities = ordered;
  selectedCityIndex = 0;
  for (int i = 0; i < _savedCities.size(); ++i)
    if (_savedCities[i].id == selectedId) selectedCityIndex = i;
}

void WeatherManager::_syncWeatherSourceOrderToSavedCities() {
  _normalizeWeatherSourceOrder();
  QStringList cityKeys;
  for (const CityItem& c : std::as_const(_savedCities)) cityKeys.append(cityWeatherSourceKey(c.id));
  weatherSourceOrder = refillSlots(
      weatherSourceOrder, [](const QString& key) { return key.startsWith(kCityPrefix); }, cityKeys);
}

QStringList WeatherManager::orderedVisibleWeatherSourceKeys() {
  _normalizeWeatherSourceOrder();
  QStringList visible;
  if (showCurrentLocationSource()) visible.append(kCurrent);
  for (const CityItem& c : std::as_const(_savedCities)) visible.append(cityWeatherSourceKey(c.id));
  if (visible.isEmpty()) return {kCurrent};
  QStringList out;
  for (const QString& key : std::as_const(weatherSourceOrder))
    if (visible.contains(key) && !out.contains(key)) out.append(key);
  for (const QString& key : visible)
    if (!out.contains(key)) out.append(key);
  return out;
}

void WeatherManager::loadSavedCities(Done done) {
  auto& prefs = _engine.preferences();
  const auto cities = prefs.getString(kCities);
  QString failure;
  if (cities && !cities->isEmpty()) {
    QString error;
    const auto list = json::parse(*cities, &error);
    if (!list || !list->is_array()) {
      failure = error.isEmpty() ? QStringLiteral("saved cities are not a list") : error;
    } else {
      QList<CityItem> read;
      for (const Json& c : *list) {
        if (!c.is_object()) {
          failure = QStringLiteral("a saved city is not an object");
          break;
        }
        read.append(CityItem::fromJson(c));
      }
      if (failure.isEmpty()) {
        _savedCities = read;
        const int n = int(_savedCities.size());
        const int index = int(prefs.getInt(kSelected).value_or(0));
        selectedCityIndex = n == 0 ? 0 : std::clamp(index, 0, n - 1);
      }
    }
  }
  if (failure.isEmpty()) {
    const auto order = prefs.getString(kOrder);
    if (order && !order->isEmpty()) {
      const auto list = json::parse(*order);
      if (list && list->is_array()) {
        weatherSourceOrder.clear();
        for (const Json& key : *list) weatherSourceOrder.append(weather_json::asString(key));
      } else {
        failure = QStringLiteral("the source order is not a list");
      }
    } else {
      weatherSourceOrder.clear();
    }
  }
  if (failure.isEmpty()) {
    _normalizeWeatherSourceOrder();
    _applyCityOrderFromWeatherSourceOrder();
  } else {
    logLine(QStringLiteral("loadSavedCities error: ") + failure);
  }
  _loadDiskWeatherCache();
  if (done) done();
}

void WeatherManager::selectCity(const CityItem& city, Done done) {
  if (!done) done = [] {};
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "selectCity"}, {"city", city.toJson()}}, [done](const Json&) { done(); });
    return;
  }
  if (useDeviceLocation) clearDeviceLocation();
  if (gateStatus != WeatherGateStatus::granted) {
    gateStatus = WeatherGateStatus::bypassed;
    _persistGateStatus();
  }
  const auto indexOf = [this, &city] {
    for (int i = 0; i < _savedCities.size(); ++i)
      if (_savedCities[i].id == city.id) return i;
    return -1;
  };
  if (indexOf() < 0 && _savedCities.size() < weatherCityLimit) _savedCities.append(city);
  _syncWeatherSourceOrderToSavedCities();
  const int index = indexOf();
  if (index < 0) {
    done();
    return;
  }
  selectedCityIndex = index;
  bump();
  _persistCities();
  _persistWeatherSourceOrder();
  fetchWeather(true, std::move(done));
}

void WeatherManager::removeCity(const QString& id, Done done) {
  if (!done) done = [] {};
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "removeCity"}, {"id", id.toStdString()}}, [done](const Json&) { done(); });
    return;
  }
  if (!canRemoveVisibleWeatherSource()) {
    done();
    return;
  }
  int index = -1;
  for (int i = 0; i < _savedCities.size() && index < 0; ++i)
    if (_savedCities[i].id == id) index = i;
  if (index < 0) {
    done();
    return;
  }
  _savedCities.removeAt(index);
  if (index < selectedCityIndex) --selectedCityIndex;
  if (selectedCityIndex >= _savedCities.size()) selectedCityIndex = std::max(0, int(_savedCities.size()) - 1);
  _syncWeatherSourceOrderToSavedCities();
  _persistCities();
  _persistWeatherSourceOrder();
  bump();
  fetchWeather(true, std::move(done));
}

void WeatherManager::reorderWeatherSources(int from, int to) {
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "reorderWeatherSources"}, {"from", from}, {"to", to}}, [](const Json&) {});
    return;
  }
  QStringList visible = orderedVisibleWeatherSourceKeys();
  const int n = int(visible.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  const QString moved = visible.takeAt(from);
  visible.insert(to, moved);
  _normalizeWeatherSourceOrder();
  weatherSourceOrder = refillSlots(
      weatherSourceOrder, [&visible](const QString& key) { return visible.contains(key); }, visible);
  _applyCityOrderFromWeatherSourceOrder();
  _persistCities();
  _persistWeatherSourceOrder();
  bump();
}

void WeatherManager::setCurrentLocationSourceVisible(bool visible) {
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "setCurrentLocationSourceVisible"}, {"visible", visible}}, [](const Json&) {});
    return;
  }
  _showCurrentLocationSource = visible;
  _normalizeWeatherSourceOrder();
  _persistCurrentLocationSourceVisibility();
  _persistWeatherSourceOrder();
  bump();
}

// --- Persisting -----------------------------------------------------------------

void WeatherManager::_persistGateStatus() {
  _engine.preferences().setString(kGate, gateName(gateStatus), logOnFailure("_persistGateStatus"));
}

void WeatherManager::_persistDeviceLocation() {
  auto& prefs = _engine.preferences();
  const auto onDone = logOnFailure("_persistDeviceLocation");
  prefs.setBool(kUseDevice, useDeviceLocation, onDone);
  if (deviceLat && deviceLng) {
    prefs.setString(kDeviceLat, shortestText(*deviceLat), onDone);
    prefs.setString(kDeviceLng, shortestText(*deviceLng), onDone);
  } else {
    prefs.remove(kDeviceLat, onDone);
    prefs.remove(kDeviceLng, onDone);
  }
}

void WeatherManager::_persistCurrentLocationSourceVisibility() {
  _engine.preferences().setBool(kShowCurrent, _showCurrentLocationSource,
                                logOnFailure("_persistCurrentLocationSourceVisibility"));
}

void WeatherManager::_persistCities() {
  Json list = Json::array();
  for (const CityItem& c : std::as_const(_savedCities)) list.push_back(c.toJson());
  auto& prefs = _engine.preferences();
  prefs.setString(kCities, json::dump(list), logOnFailure("_persistCities"));
  prefs.setInt(kSelected, selectedCityIndex, logOnFailure("_persistCities"));
}

void WeatherManager::_persistWeatherSourceOrder() {
  _engine.preferences().setString(kOrder, json::dump(json::fromStringList(weatherSourceOrder)),
                                  logOnFailure("_persistWeatherSourceOrder"));
}

// --- Location -------------------------------------------------------------------

void WeatherManager::_detectLocationCapability(std::function<void(WeatherGateStatus)> done) {
  _geolocation->isLocationServiceEnabled([this, done](bool on) {
    if (!on) {
      done(WeatherGateStatus::pending);
      return;
    }
    _geolocation->checkPermission([this, done](Geolocation::Permission p) {
      if (p == Geolocation::Permission::always || p == Geolocation::Permission::whileInUse) {
        useDeviceLocation = true;
        _persistDeviceLocation();
        done(WeatherGateStatus::granted);
        return;
      }
      done(WeatherGateStatus::pending);
    });
  });
}

void WeatherManager::initLocationGate(Done done) {
  if (!done) done = [] {};
  // The gate is the main window's: a mirror takes it from the snapshot.
  if (mirrorsMainWindow()) {
    done();
    return;
  }
  auto& prefs = _engine.preferences();
  useDeviceLocation = prefs.getBool(kUseDevice).value_or(false);
  _showCurrentLocationSource = prefs.getBool(kShowCurrent).value_or(true);
  const auto latText = prefs.getString(kDeviceLat);
  const auto lngText = prefs.getString(kDeviceLng);
  if (latText && lngText) {
    bool okLat = false;
    bool okLng = false;
    const double lat = latText->toDouble(&okLat);
    const double lng = lngText->toDouble(&okLng);
    if (!okLat || !okLng) {
      logLine(QStringLiteral("initLocationGate error: FormatException: Invalid double"));
      done();
      return;
    }
    deviceLat = lat;
    deviceLng = lng;
  }
  auto afterGate = [this, done] {
    if (gateStatus == WeatherGateStatus::granted && useDeviceLocation) {
      _silentRefreshDeviceCoords([done](bool) { done(); });
      return;
    }
    if (gateStatus == WeatherGateStatus::granted && !useDeviceLocation && !_hasManualWeatherTarget()) {
      _geolocation->isLocationServiceEnabled([this, done](bool on) {
        if (!on) {
          done();
          return;
        }
        useDeviceLocation = true;
        _persistDeviceLocation();
        _silentRefreshDeviceCoords([done](bool) { done(); });
      });
      return;
    }
    done();
  };
  const auto stored = prefs.getString(kGate);
  if (stored && *stored != QLatin1String("pending") && *stored != QLatin1String("denied")) {
    gateStatus = gateFromName(*stored);
    afterGate();
    return;
  }
  _detectLocationCapability([this, afterGate](WeatherGateStatus gate) {
    gateStatus = gate;
    _persistGateStatus();
    afterGate();
  });
}

void WeatherManager::_fetchCurrentPosition(
    std::function<void(std::optional<std::pair<double, double>>, bool, QString)> done) {
  _geolocation->waitForPosition(
      kPositionTimeoutMs,
      [this](const Geolocation::Position& p) {
        return WeatherLocationPolicy::isRecent(p.timestampMillis, now().millisecondsSinceEpoch());
      },
      [done](Geolocation::PositionResult r) {
        if (r.position) done(std::make_pair(r.position->latitude, r.position->longitude), false, {});
        else done(std::nullopt, r.serviceDisabled, r.error);
      });
}

void WeatherManager::_fetchCurrentOrRecentPosition(
    std::function<void(std::optional<std::pair<double, double>>, bool, QString)> done) {
  const auto last = _geolocation->lastKnownPosition();
  if (last && WeatherLocationPolicy::isRecent(last->timestampMillis, now().millisecondsSinceEpoch())) {
    const auto position = std::make_pair(last->latitude, last->longitude);
    QTimer::singleShot(0, this, [done, position] { done(position, false, {}); });
    return;
  }
  _fetchCurrentPosition(std::move(done));
}

void WeatherManager::_silentRefreshDeviceCoords(std::function<void(bool moved)> done) {
  _geolocation->isLocationServiceEnabled([this, done](bool on) {
    if (!on) {
      done(false);
      return;
    }
    _fetchCurrentPosition([this, done](std::optional<std::pair<double, double>> p, bool, const QString& error) {
      if (!p) {
        logLine(QStringLiteral("silentRefreshDeviceCoords error (ignored): ") + error);
        done(false);
        return;
      }
      if (!WeatherLocationPolicy::hasMeaningfulChange(deviceLat, deviceLng, p->first, p->second)) {
        done(false);
        return;
      }
      deviceLat = p->first;
      deviceLng = p->second;
      _persistDeviceLocation();
      _lastFetchAt.reset();
      done(true);
    });
  });
}

void WeatherManager::resetDeviceLocation(WeatherGateStatus gate) {
  gateStatus = gate;
  useDeviceLocation = false;
  deviceLat.reset();
  deviceLng.reset();
  _persistGateStatus();
  _persistDeviceLocation();
}

void WeatherManager::_fetchIpFallbackWeather(std::function<void(bool)> done) {
  fetchWeatherSnapshot({}, false, [this, done](std::optional<WeatherInfo> result) {
    // A reply without days would empty the forecast and its cache: a failure here too.
    if (!result || result->days.isEmpty()) {
      done(false);
      return;
    }
    _applyFetchedWeather(*result);
    done(true);
  });
}

void WeatherManager::requestDeviceLocation(std::function<void(LocationRequestResult)> done) {
  using R = LocationRequestResult;
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "requestDeviceLocation"}}, [done](const Json& answer) {
      done(locationResultFromName(json::optString(answer, "result").value_or(QString())));
    });
    return;
  }
  using P = Geolocation::Permission;
  auto afterPermission = [this, done](P permission) {
    if (permission == P::denied || permission == P::deniedForever) {
      const bool forever = permission == P::deniedForever;
      const bool manual = _hasManualWeatherTarget();
      resetDeviceLocation(WeatherGateStatus::denied);
      bump();
      if (manual) {
        fetchWeather(true, [done, forever] { done(forever ? R::permissionDeniedForever : R::permissionDenied); });
        return;
      }
      _fetchIpFallbackWeather([done, forever](bool ok) {
        if (ok) done(forever ? R::permissionDeniedForeverWithIpFallback : R::permissionDeniedWithIpFallback);
        else done(forever ? R::permissionDeniedForever : R::permissionDenied);
      });
      return;
    }
    _fetchCurrentOrRecentPosition([this, done](std::optional<std::pair<double, double>> p, bool serviceOff,
                                               const QString& error) {
      if (!p && serviceOff) {
        const bool manual = _hasManualWeatherTarget();
        resetDeviceLocation(WeatherGateStatus::granted);
        if (manual) {
          fetchWeather(true, [this, done] {
            _geolocation->openLocationSettings();
            done(R::serviceDisabled);
          });
          return;
        }
        _fetchIpFallbackWeather([this, done](bool ok) {
          if (ok) {
            done(R::serviceDisabledWithIpFallback);
            return;
          }
          _geolocation->openLocationSettings();
          done(R::serviceDisabled);
        });
        return;
      }
      if (!p) {
        logLine(QStringLiteral("requestDeviceLocation GPS failed: %1, falling back to IP").arg(error));
        resetDeviceLocation(WeatherGateStatus::granted);
        fetchWeather(true, [done] { done(R::failedWithIpFallback); });
        return;
      }
      deviceLat = p->first;
      deviceLng = p->second;
      useDeviceLocation = true;
      _showCurrentLocationSource = true;
      gateStatus = WeatherGateStatus::granted;
      _persistDeviceLocation();
      _persistCurrentLocationSourceVisibility();
      _persistGateStatus();
      if (!_savedCities.isEmpty()) selectedCityIndex = 0;
      bump();
      fetchWeather(true, [done] { done(R::granted); });
    });
  };
  _geolocation->checkPermission([this, afterPermission](P p) {
    if (p == P::denied) _geolocation->requestPermission(afterPermission);
    else afterPermission(p);
  });
}

void WeatherManager::requestDeviceCoordsForSelection(std::function<void(LocationRequestResult)> done) {
  using R = LocationRequestResult;
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "requestDeviceCoordsForSelection"}}, [done](const Json& answer) {
      done(locationResultFromName(json::optString(answer, "result").value_or(QString())));
    });
    return;
  }
  using P = Geolocation::Permission;
  auto afterPermission = [this, done](P permission) {
    if (permission == P::denied || permission == P::deniedForever) {
      gateStatus = WeatherGateStatus::denied;
      useDeviceLocation = false;
      _persistGateStatus();
      _persistDeviceLocation();
      bump();
      done(permission == P::deniedForever ? R::permissionDeniedForever : R::permissionDenied);
      return;
    }
    _geolocation->isLocationServiceEnabled([this, done](bool on) {
      if (!on) {
        _geolocation->openLocationSettings();
        done(R::serviceDisabled);
        return;
      }
      _fetchCurrentOrRecentPosition([this, done](std::optional<std::pair<double, double>> p, bool, const QString& error) {
        if (!p) {
          logLine(QStringLiteral("requestDeviceCoordsForSelection GPS failed: ") + error);
          done(R::failed);
          return;
        }
        deviceLat = p->first;
        deviceLng = p->second;
        _persistDeviceLocation();
        bump();
        done(R::granted);
      });
    });
  };
  _geolocation->checkPermission([this, afterPermission](P p) {
    if (p == P::denied) _geolocation->requestPermission(afterPermission);
    else afterPermission(p);
  });
}

void WeatherManager::activateStoredDeviceLocation(bool refreshCoordinates, Done done) {
  if (!done) done = [] {};
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "activateStoredDeviceLocation"}, {"refreshCoordinates", refreshCoordinates}},
                        [done](const Json&) { done(); });
    return;
  }
  if (!deviceLat || !deviceLng) {
    done();
    return;
  }
  useDeviceLocation = true;
  _showCurrentLocationSource = true;
  gateStatus = WeatherGateStatus::granted;
  _persistDeviceLocation();
  _persistCurrentLocationSourceVisibility();
  _persistGateStatus();
  auto rest = [this, done] {
    bump();
    fetchWeather(true, done);
  };
  if (refreshCoordinates) _silentRefreshDeviceCoords([rest](bool) { rest(); });
  else rest();
}

void WeatherManager::clearDeviceLocation() {
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "clearDeviceLocation"}}, [](const Json&) {});
    return;
  }
  useDeviceLocation = false;
  _persistDeviceLocation();
}

void WeatherManager::clearStoredDeviceLocation() {
  if (mirrorsMainWindow()) {
    forwardSourceChange(Json{{"action", "clearStoredDeviceLocation"}}, [](const Json&) {});
    return;
  }
  useDeviceLocation = false;
  deviceLat.reset();
  deviceLng.reset();
  _persistDeviceLocation();
  bump();
}

void WeatherManager::refreshCurrentLocationWeather(Done done) {
  if (!done) done = [] {};
  if (mirrorsMainWindow()) {
    done();
    return;
  }
  if (gateStatus == WeatherGateStatus::granted && useDeviceLocation) {
    _silentRefreshDeviceCoords([this, done](bool moved) { fetchWeather(moved, done); });
    return;
  }
  fetchWeather(false, std::move(done));
}

// --- Changes of the sources from another window -------------------------------------

bool WeatherManager::mirrorsMainWindow() const { return !_engine.isMain(); }

void WeatherManager::forwardSourceChange(Json change, std::function<void(const Json& answer)> done) {
  if (!sendWeatherSourceChangeToMain) {
    logLine(QStringLiteral("weather source change not sent: no main window"));
    done(Json::object());
    return;
  }
  QPointer<WeatherManager> self(this);
  sendWeatherSourceChangeToMain(std::move(change), [self, done](std::optional<Json> answer) {
    if (!self) return;
    if (!answer || !answer->is_object() || json::optBool(*answer, "success") != true) {
      logLine(QStringLiteral("weather source change failed: ") +
              (answer ? json::optString(*answer, "error").value_or(QStringLiteral("no answer")) : QStringLiteral("no answer")));
      done(Json::object());
      return;
    }
    // The order and the visibility of "current" come with the answer, not with
    // the snapshot; they are set first so the snapshot's one bump shows all.
    if (const auto order = answer->find("weatherSourceOrder"); order != answer->end() && order->is_array())
      self->weatherSourceOrder = json::toStringList(*order);
    if (const auto visible = json::optBool(*answer, "showCurrentLocationSource"))
      self->_showCurrentLocationSource = *visible;
    if (const auto weather = answer->find("weather"); weather != answer->end() && weather->is_object())
      self->applyPopupSnapshot(*weather);
    done(*answer);
  });
}

Json WeatherManager::weatherSourceChangeAnswer(std::optional<LocationRequestResult> result) {
  _normalizeWeatherSourceOrder();
  Json answer = Json::object();
  answer["success"] = true;
  if (result) answer["result"] = locationResultName(*result).toStdString();
  answer["weather"] = exportPopupSnapshot();
  answer["weatherSourceOrder"] = json::fromStringList(weatherSourceOrder);
  answer["showCurrentLocationSource"] = _showCurrentLocationSource;
  return answer;
}

void WeatherManager::applyWeatherSourceChange(const Json& change, std::function<void(Json answer)> done) {
  const QString action = json::optString(change, "action").value_or(QString());
  QPointer<WeatherManager> self(this);
  const auto answer = [self, done] {
    if (self) done(self->weatherSourceChangeAnswer(std::nullopt));
  };
  const auto answerResult = [self, done](LocationRequestResult result) {
    if (self) done(self->weatherSourceChangeAnswer(result));
  };
  const auto invalid = [&done] { done(Json{{"success", false}, {"error", "invalid_args"}}); };
  if (action == QLatin1String("selectCity")) {
    const auto city = change.find("city");
    if (city == change.end() || !city->is_object()) return invalid();
    const CityItem item = CityItem::fromJson(*city);
    if (item.id.trimmed().isEmpty()) return invalid();
    return selectCity(item, answer);
  }
  if (action == QLatin1String("removeCity")) {
    const auto id = json::optString(change, "id");
    if (!id) return invalid();
    return removeCity(*id, answer);
  }
  if (action == QLatin1String("reorderWeatherSources")) {
    const auto from = json::optInt(change, "from");
    const auto to = json::optInt(change, "to");
    if (!from || !to) return invalid();
    reorderWeatherSources(int(*from), int(*to));
    return answer();
  }
  if (action == QLatin1String("setCurrentLocationSourceVisible")) {
    const auto visible = json::optBool(change, "visible");
    if (!visible) return invalid();
    setCurrentLocationSourceVisible(*visible);
    return answer();
  }
  if (action == QLatin1String("activateStoredDeviceLocation"))
    return activateStoredDeviceLocation(json::optBool(change, "refreshCoordinates").value_or(false), answer);
  if (action == QLatin1String("clearDeviceLocation")) {
    clearDeviceLocation();
    return answer();
  }
  if (action == QLatin1String("clearStoredDeviceLocation")) {
    clearStoredDeviceLocation();
    return answer();
  }
  if (action == QLatin1String("requestDeviceLocation")) return requestDeviceLocation(answerResult);
  if (action == QLatin1String("requestDeviceCoordsForSelection")) return requestDeviceCoordsForSelection(answerResult);
  invalid();
}
