#pragma once

#include "time/date_time.h"
#include "weather/weather_info.h"
#include "weather/ui/weather_scene.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class Engine;
class QScrollArea;
class WeatherManager;

// One source of the weather page: the current location or a saved city.
struct WeatherPageSource {
  enum class Kind { currentLocation, savedCity };
  Kind kind = Kind::currentLocation;
  std::optional<CityItem> city;
  [[nodiscard]] QString key() const;
  bool operator==(const WeatherPageSource&) const = default;
};

// The weather page: a rail of the user's sources on the left, the shown source's
// forecast (hourly, seven days, indices) on the right, over a picture of its
// weather. Holds one forecast per source while it is open.
class WeatherAppWidget final : public QWidget {
  Q_OBJECT

 public:
  // `date` is the day the page was opened for (kept, not used: it always shows from today).
  explicit WeatherAppWidget(Engine& engine, std::optional<DateTime> date = std::nullopt, QWidget* parent = nullptr);
  ~WeatherAppWidget() override;

  // State, read by tests.
  [[nodiscard]] const QList<WeatherPageSource>& sources() const { return _sources; }
  [[nodiscard]] std::optional<QString> selectedSourceKey() const { return _selectedSourceKey; }
  [[nodiscard]] bool isLoading(const QString& key) const { return _loadingSourceKeys.contains(key); }
  [[nodiscard]] std::optional<WeatherInfo> weatherInfoForSource(const WeatherPageSource& source) const;
  // The title of the message panel shown in place of a forecast, empty when a forecast shows.
  [[nodiscard]] QString stateTitle() const { return _stateTitle; }

  // Actions (the rail's tiles and the panel's buttons).
  // By value: choosing rebuilds the sources and the tiles a caller may have read it from.
  void chooseSource(WeatherPageSource source);
  void requestLocation();
  void reloadSource(const WeatherPageSource& source);
  void openCityManager();
  // Opens sign-in; once signed in the weather is fetched anew.
  void login();

  // The blurred scene (at an eighth of the page's size) that the glass panels show,
  // and a count that changes whenever it does.
  [[nodiscard]] const QImage& blurredBackdrop();
  [[nodiscard]] quint64 backdropGeneration() const { return _backdropGeneration; }
  // Text rules.
  [[nodiscard]] static QString relativeDayLabel(const DateTime& date, const DateTime& now);
  [[nodiscard]] static DateTime parseWeatherDate(const QString& text, const DateTime& now);
  [[nodiscard]] static const WeatherDay& primaryDayForInfo(const WeatherInfo& info, const DateTime& now);
  [[nodiscard]] static QString weatherTextForDay(const WeatherDay& day, const DateTime& now);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  [[nodiscard]] WeatherManager& manager() const;
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] QString managerActiveSourceKey() const;
  [[nodiscard]] QList<WeatherPageSource> buildSources() const;
  void rebuildSources(bool followManager);
  [[nodiscard]] int indexOfSourceKey(const QString& key) const;
  void seedSnapshotCache(const QString& activeKey);
  [[nodiscard]] std::optional<WeatherInfo> cachedSnapshotForSource(const WeatherPageSource& source) const;
  void ensureSnapshot(const WeatherPageSource& source, bool force = false);
  void prefetchVisibleSources();
  void onWeatherUpdated();
  [[nodiscard]] QString sourceDisplayName(const WeatherPageSource& source, const std::optional<WeatherInfo>& info) const;
  [[nodiscard]] const WeatherPageSource& currentSource() const;
  void showMessage(const QString& text);

  void rebuildView();
  [[nodiscard]] QWidget* buildRail();
  [[nodiscard]] QWidget* buildContent(const WeatherInfo& info, const WeatherPageSource& source);
  [[nodiscard]] QWidget* buildStateBody(const WeatherPageSource& source);
  // The scene of the shown source; its pictures are made when first painted.
  void chooseScene();
  [[nodiscard]] const WeatherScenePictures::Pictures& scenePictures();
  // Whether the two index panels stand side by side (at least 620 wide for both).
  [[nodiscard]] bool wideIndexPanels() const;

  Engine& _engine;
  std::optional<DateTime> _date;
  QHash<QString, WeatherInfo> _snapshots;
  QSet<QString> _loadingSourceKeys;
  QList<WeatherPageSource> _sources;
  int _currentIndex = 0;
  bool _requestingLocation = false;
  std::optional<QString> _selectedSourceKey;
  std::optional<QString> _lastManagerSourceKey;
  // How selected each tile of the rail last built looked (the next rail eases on from there).
  QHash<QString, double> _railSelections;
  bool _railBuilt = false;
  QString _stateTitle;
  bool _firstShow = true;
  bool _wideIndexPanels = false;
  bool _rebuildQueued = false;

  WeatherScene _scene;
  quint64 _backdropGeneration = 0;  // of the scene pictures last used
  QPointer<QWidget> _rail;
  QPointer<QWidget> _body;
};
