#pragma once

#include "time/date_time.h"
#include "weather/weather_info.h"
#include "weather/weather_service_client.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class Geolocation;

// What the app knows of the location permission.
enum class WeatherGateStatus { pending, granted, denied, unavailable, bypassed };

// The outcome of a location request; "WithIpFallback": the network-address
// forecast was fetched and applied instead.
enum class LocationRequestResult {
  granted,
  serviceDisabled,
  serviceDisabledWithIpFallback,
  permissionDenied,
  permissionDeniedWithIpFallback,
  permissionDeniedForever,
  permissionDeniedForeverWithIpFallback,
  failed,
  failedWithIpFallback,
};

// When a position counts as current and when a move is worth a new forecast.
struct WeatherLocationPolicy {
  [[nodiscard]] static bool isRecent(qint64 positionMillis, qint64 nowMillis);
  [[nodiscard]] static bool hasMeaningfulChange(std::optional<double> lat, std::optional<double> lng, double newLat,
                                                double newLng);
};

// The weather state of one window engine and its only road to the weather
// service. The main engine fetches, caches and stores; another engine mirrors
// the main one from its snapshot and never fetches. Operations never report a
// failure: they log one line and keep the previous state.
class WeatherManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;

  explicit WeatherManager(Engine& engine);
  ~WeatherManager() override;

  // Ports the main engine's install sets: the location service.
  void setGeolocation(std::shared_ptr<Geolocation> geolocation);
  [[nodiscard]] WeatherServiceClient& serviceClient() { return *_client; }

  static constexpr int weatherCityLimit = 5;
  static constexpr qint64 weatherCacheTtlSeconds = 600;

  // --- The forecast -----------------------------------------------------------
  // The stored forecast when it belongs to the active source.
  [[nodiscard]] std::optional<WeatherInfo> weatherInfo() const;
  [[nodiscard]] std::optional<WeatherDay> getWeatherForDate(const DateTime& date) const;
  [[nodiscard]] int weatherRevision() const { return _revision; }
  // Adds one to the revision: every screen showing weather rebuilds.
  void bumpWeatherRevision() { bump(); }
  [[nodiscard]] bool needsLoginForWeather() const;
  // Whether the weather service has an origin; without one no forecast can come.
  [[nodiscard]] bool serviceConfigured() const;
  [[nodiscard]] bool needsLocationPrompt() const;

  // The single-flight refresh of the stored forecast.
  void fetchWeather(bool force = false, Done done = {});
  // A forecast for any place; never changes the stored one.
  void fetchWeatherSnapshot(const WeatherPlace& place, bool preferCache,
                            std::function<void(std::optional<WeatherInfo>)> done);
  [[nodiscard]] std::optional<WeatherInfo> getCachedWeatherSnapshot(const WeatherPlace& place);
  void clearWeatherData();
  [[nodiscard]] Json exportPopupSnapshot() const;
  void applyPopupSnapshot(const Json& map);

  // --- Sources ----------------------------------------------------------------
  [[nodiscard]] static QString cityWeatherSourceKey(const QString& cityId) { return QStringLiteral("city:") + cityId; }
  [[nodiscard]] std::optional<CityItem> selectedCity() const;
  [[nodiscard]] const QList<CityItem>& savedCities() const { return _savedCities; }
  [[nodiscard]] bool showCurrentLocationSource() const { return _savedCities.isEmpty() || _showCurrentLocationSource; }
  [[nodiscard]] QStringList orderedVisibleWeatherSourceKeys();
  [[nodiscard]] int visibleWeatherSourceCount() { return int(orderedVisibleWeatherSourceKeys().size()); }
  [[nodiscard]] bool canRemoveVisibleWeatherSource() { return visibleWeatherSourceCount() > 1; }

  void loadSavedCities(Done done = {});
  void initLocationGate(Done done = {});
  void requestDeviceLocation(std::function<void(LocationRequestResult)> done);
  void requestDeviceCoordsForSelection(std::function<void(LocationRequestResult)> done);
  void activateStoredDeviceLocation(bool refreshCoordinates = false, Done done = {});
  void clearDeviceLocation();
  void clearStoredDeviceLocation();
  void refreshCurrentLocationWeather(Done done = {});
  void selectCity(const CityItem& city, Done done = {});
  void removeCity(const QString& id, Done done = {});
  void reorderWeatherSources(int from, int to);
  void setCurrentLocationSourceVisible(bool visible);

  // A window that mirrors the main one changes no source itself: each operation
  // above goes to the main window as a message (set on such a window only) and
  // the main window's answer brings the new state. Without it nothing changes.
  using WeatherSourceAnswer = std::function<void(std::optional<Json> answer)>;
  std::function<void(Json change, WeatherSourceAnswer answer)> sendWeatherSourceChangeToMain;
  // Such a window's notice that its sources changed: asks the main window named
  // by the stored "mainWindowId" to read them again, and runs `done` once it has
  // answered (at once without a stored id). Set on such a window only.
  std::function<void(Done done)> notifyMainWindowOfSourceChange;
  // The main window's side: applies a change another window sent, stores and
  // fetches as the operation does, then answers the state that window shows.
  void applyWeatherSourceChange(const Json& change, std::function<void(Json answer)> done);

  // State (read by the screens; changed only through the operations above).
  std::optional<QString> weatherSourceKey;
  std::optional<double> deviceLat;
  std::optional<double> deviceLng;
  bool useDeviceLocation = false;
  QStringList weatherSourceOrder;
  WeatherGateStatus gateStatus = WeatherGateStatus::pending;
  std::optional<QString> manualCity;
  int selectedCityIndex = 0;

  [[nodiscard]] static QString gateName(WeatherGateStatus gate);
  [[nodiscard]] static WeatherGateStatus gateFromName(const QString& name);
  // The key of the source the next refresh asks for: coordinates, city, name or "ip".
  [[nodiscard]] QString activeWeatherSourceKey() const;
  [[nodiscard]] static std::optional<QString> buildSnapshotCacheKey(const WeatherPlace& place);

 Q_SIGNALS:
  void weatherRevisionChanged(int revision);

 private:
  struct CacheEntry {
    WeatherInfo info;
    DateTime storedAt;
  };
  struct PassSources {
    std::optional<QString> cityId;
    std::optional<QString> manualCity;
    bool useDeviceLocation = false;
    std::optional<double> lat, lng;
    quint64 session = 0;
    bool operator==(const PassSources&) const = default;
  };

  [[nodiscard]] DateTime now() const;
  void bump();
  [[nodiscard]] bool _shouldBlockAutoFetch() const;
  [[nodiscard]] bool _isFreshCacheTime(const DateTime& t, const DateTime& now) const;
  [[nodiscard]] PassSources currentPassSources() const;
  void runFetchPass(bool force, quint64 session, Done done);
  void _fetchWeatherOnce(bool force, Done done);
  void _applyFetchedWeather(const WeatherInfo& info);
  void _saveDiskWeatherCache(const WeatherInfo& info, const QString& key);
  void _loadDiskWeatherCache();
  void _storeWeatherSnapshotCache(const WeatherInfo& info, const WeatherPlace& place);
  void _fetchIpFallbackWeather(std::function<void(bool)> done);

  [[nodiscard]] bool _hasManualWeatherTarget() const;
  [[nodiscard]] QStringList _allWeatherSourceKeys() const;
  void _normalizeWeatherSourceOrder();
  void _applyCityOrderFromWeatherSourceOrder();
  void _syncWeatherSourceOrderToSavedCities();
  void _persistGateStatus();
  void _persistDeviceLocation();
  void _persistCurrentLocationSourceVisibility();
  void _persistCities();
  void _persistWeatherSourceOrder();
  void _detectLocationCapability(std::function<void(WeatherGateStatus)> done);
  void _fetchCurrentPosition(std::function<void(std::optional<std::pair<double, double>>, bool serviceOff, QString)> done);
  void _fetchCurrentOrRecentPosition(
      std::function<void(std::optional<std::pair<double, double>>, bool serviceOff, QString)> done);
  void _silentRefreshDeviceCoords(std::function<void(bool moved)> done);
  void resetDeviceLocation(WeatherGateStatus gate);
  [[nodiscard]] bool mirrorsMainWindow() const;
  // Sends a source change to the main window and takes its answer's state.
  void forwardSourceChange(Json change, std::function<void(const Json& answer)> done);
  [[nodiscard]] Json weatherSourceChangeAnswer(std::optional<LocationRequestResult> result);

  Engine& _engine;
  WeatherServiceClient* _client;
  std::shared_ptr<Geolocation> _geolocation;
  std::optional<WeatherInfo> _weatherInfo;
  bool _showCurrentLocationSource = true;
  QList<CityItem> _savedCities;
  int _revision = 0;
  bool _fetchInFlight = false;
  bool _fetchRerunRequested = false;
  // Raised by clearing and by a popup snapshot: a pass or a request of an older session
  // drops its reply.
  quint64 _session = 0;
  std::optional<DateTime> _lastFetchAt;
  QHash<QString, std::shared_ptr<const CacheEntry>> _snapshotCache;
};
