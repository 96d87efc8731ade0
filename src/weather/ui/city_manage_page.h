#pragma once

#include "weather/weather_info.h"

#include <QMetaType>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class QLineEdit;
class QVBoxLayout;
class QStackedLayout;

// What the city picker answers: a catalogue row, or the current location resolved to one.
struct CityPickerResult {
  enum class Type { city, location };
  Type type = Type::city;
  CityItem city;
};
Q_DECLARE_METATYPE(CityPickerResult)

// The city picker: search the catalogue, the popular cities, the current location.
class CityPickerPage final : public QWidget {
  Q_OBJECT

 public:
  CityPickerPage(Engine& engine, std::optional<CityItem> initialLocationCity, QWidget* parent = nullptr);

  // Runs on every change of the search text.
  void handleQueryChanged();
  void pickCurrentLocation();
  [[nodiscard]] const QList<CityItem>& results() const { return _results; }
  [[nodiscard]] const QList<CityItem>& hotCities() const { return _hotCities; }
  [[nodiscard]] QLineEdit* searchField() const { return _field; }

 Q_SIGNALS:
  void picked(const CityPickerResult& result);
  void closeRequested();

 private:
  void rebuildBody();
  [[nodiscard]] std::optional<CityItem> resolveCurrentLocationCity() const;

  Engine& _engine;
  QList<CityItem> _allCities;
  QList<CityItem> _hotCities;
  QList<CityItem> _results;
  QString _query;
  bool _loading = true;
  bool _locating = false;
  std::optional<CityItem> _locationCity;
  QLineEdit* _field;
  QWidget* _body = nullptr;
  QVBoxLayout* _bodyBox;
};

// The city manager: the weather sources in order; choose, add, remove, reorder.
class CityManagePage final : public QWidget {
  Q_OBJECT

 public:
  CityManagePage(Engine& engine, bool fullScreen, QWidget* parent = nullptr);

  void openPicker();
  void setEditing(bool editing);
  [[nodiscard]] bool editing() const { return _editing; }
  // Row actions by source key ("current", "city:<id>").
  void tapRow(const QString& key);
  void removeRow(const QString& key);
  // A row dropped in a gap of the list (counted before the row is taken out).
  void onReorder(int from, int gap);
  // Moves the source at `from` to the position `to` of the visible order.
  void moveRow(int from, int to);
  [[nodiscard]] QStringList rowKeys() const;
  // How much of the active tint the row of `key` shows now (0 none, 1 all).
  [[nodiscard]] double rowTint(const QString& key) const;
  static constexpr int tintMs = 200;

 Q_SIGNALS:
  void closeRequested();

 private:
  void rebuild();
  void resolveLocationCityFromCache();
  void warmSnapshots();
  void applyLocationSelection(std::optional<CityItem> city, std::function<void()> done);
  void showMessage(const QString& text);

  Engine& _engine;
  bool _fullScreen;
  bool _editing = false;
  std::optional<CityItem> _locationCity;
  // The active row's tint, moving from `_tintFrom`'s row to `_tintTo`'s.
  class QVariantAnimation* _tintChange = nullptr;
  QString _tintFrom, _tintTo;
  double _tintProgress = 1;
  bool _listShown = false;
  QWidget* _list = nullptr;
  QVBoxLayout* _listBox;
  class QAbstractButton* _editButton;
};

// Opens the manager as a dialog over `context`; `closed` runs when it has gone.
void showCityManagePage(Engine& engine, QWidget* context, std::function<void()> closed);
// Tells the other windows that the weather sources changed ("refreshWeatherData"):
// from the popup, the main window named by "mainWindowId" (nothing without one);
// from any other window, every popup window, one after the other.
void notifyCrossWindowWeatherChanged(Engine& engine, std::function<void()> done);
