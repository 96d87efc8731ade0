#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One city of the world clock: its zone and the user's name for it (empty: the
// automatic name).
struct OverviewWorldCity {
  QString zone;
  QString name;

  [[nodiscard]] Json toJson() const;
  // The name, else the built-in name of the zone, else the zone's city name.
  [[nodiscard]] QString label() const;
  bool operator==(const OverviewWorldCity&) const = default;

  static constexpr int maxCities = 8;
  static constexpr int maxNameLength = 40;  // code points
};

// The settings of one placed card: an immutable map from key to JSON value.
class OverviewOptions final {
 public:
  OverviewOptions() = default;
  explicit OverviewOptions(Json values) : _values(values.is_object() ? std::move(values) : Json::object()) {}

  [[nodiscard]] const Json& values() const { return _values; }
  [[nodiscard]] bool isEmpty() const { return _values.empty(); }

  // The value when it is an integer (not a real), else the fallback.
  [[nodiscard]] qint64 number(const QString& key, qint64 fallback = 0) const;
  // The value when it is a boolean, else the fallback.
  [[nodiscard]] bool flag(const QString& key, bool fallback = true) const;
  // A copy with the key set (appended when new).
  [[nodiscard]] OverviewOptions withValue(const QString& key, Json value) const;

  [[nodiscard]] QList<OverviewWorldCity> worldCities() const;
  [[nodiscard]] OverviewOptions withWorldCities(const QList<OverviewWorldCity>& cities) const;

  bool operator==(const OverviewOptions&) const = default;

  // The options of every card by item id, in stored order.
  using Map = QList<std::pair<QString, OverviewOptions>>;
  [[nodiscard]] static QString encode(const Map& map);
  // Never fails: an absent, oversized, unreadable or unknown-version text gives
  // an empty map. Options of sizes that no longer exist move to their successor.
  [[nodiscard]] static Map decode(const std::optional<QString>& text);

  static constexpr qsizetype maxStoredLength = 65536;

 private:
  Json _values = Json::object();
};

// Helpers on the ordered map of options.
namespace OverviewOptionsMap {
[[nodiscard]] const OverviewOptions* find(const OverviewOptions::Map& map, const QString& id);
[[nodiscard]] OverviewOptions value(const OverviewOptions::Map& map, const QString& id);
void set(OverviewOptions::Map& map, const QString& id, const OverviewOptions& options);
// Takes the entry out; none when absent.
std::optional<OverviewOptions> take(OverviewOptions::Map& map, const QString& id);
}  // namespace OverviewOptionsMap
