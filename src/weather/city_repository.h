#pragma once

#include "weather/weather_info.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// The city catalogue ("assets/city.json"), read once and then served from
// memory: the compiled-in one once per process, shared by its engines, another
// file once per engine. Rows are never changed after loading.
class CityRepository final : public QObject {
  Q_OBJECT

 public:
  using Rows = std::shared_ptr<const QList<CityItem>>;
  explicit CityRepository(Engine&) {}

  // Every row in file order; on failure an error and nothing cached, so the next call tries again.
  void loadAll(std::function<void(Rows rows, QString error)> done);
  // The cached rows, when loaded.
  [[nodiscard]] Rows cached() const { return _rows; }
  // Where the catalogue is read from (a test's own file).
  static inline const QString builtInAssetPath = QStringLiteral(":/assets/city.json");
  QString assetPath = builtInAssetPath;

  // The rows matching the query as one literal, case-blind term; the list itself for an empty query.
  [[nodiscard]] static QList<CityItem> search(const QString& query, const QList<CityItem>& rows);
  // Reads a catalogue text: a JSON array of objects.
  [[nodiscard]] static std::optional<QList<CityItem>> parse(const QByteArray& text, QString* error);

  // The popular cities in display order, found by id (the later row of a repeated id).
  [[nodiscard]] static const QStringList& hotCityIds();
  [[nodiscard]] static QList<CityItem> resolveHotCitiesByIds(const QList<CityItem>& rows);
  // "北京市" → "北京": one administrative suffix off.
  [[nodiscard]] static QString normalizeCityName(const QString& name);
  // The row for a place name of the weather service: exact, normalised, then contained.
  [[nodiscard]] static std::optional<CityItem> matchCityByName(const QString& name, const QList<CityItem>& rows);
  // The row nearest a point; the earlier row of equal distances.
  [[nodiscard]] static std::optional<CityItem> findNearestCity(double lat, double lng, const QList<CityItem>& rows);

 private:
  Rows _rows;
};
