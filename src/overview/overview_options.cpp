#include "overview/overview_options.h"

#include "time/time_zone_catalog.h"

#include <QSet>

Json OverviewWorldCity::toJson() const {
  Json o = Json::object();
  o["zone"] = zone;
  o["name"] = name;
  return o;
}

QString OverviewWorldCity::label() const {
  if (!name.isEmpty()) return name;
  static const std::pair<const char*, const char*> builtIn[] = {
      {"Asia/Shanghai", "北京"},     {"Asia/Tokyo", "东京"},         {"Asia/Singapore", "新加坡"},
      {"Europe/London", "伦敦"},     {"Europe/Paris", "巴黎"},       {"America/New_York", "纽约"},
      {"America/Los_Angeles", "洛杉矶"}, {"Australia/Sydney", "悉尼"},
  };
  for (const auto& [z, n] : builtIn)
    if (zone == QLatin1String(z)) return QString::fromUtf8(n);
  return timeZoneCityName(zone);
}

qint64 OverviewOptions::number(const QString& key, qint64 fallback) const {
  const auto it = _values.find(json::toStd(key));
  if (it == _values.end() || !it->is_number_integer()) return fallback;
  return it->get<qint64>();
}

bool OverviewOptions::flag(const QString& key, bool fallback) const {
  const auto it = _values.find(json::toStd(key));
  if (it == _values.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

OverviewOptions OverviewOptions::withValue(const QString& key, Json value) const {
  Json copy = _values;
  copy[json::toStd(key)] = std::move(value);
  return OverviewOptions(std::move(copy));
}

namespace {

QString cutCodePoints(const QString& text, int max) {
  const QList<uint> points = text.toUcs4();
  if (points.size() <= max) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), max);
}

}  // namespace

QList<OverviewWorldCity> OverviewOptions::worldCities() const {
  QList<OverviewWorldCity> cities;
  if (const auto it = _values.find("worldCities"); it != _values.end() && it->is_array()) {
    int considered = 0;
    for (const Json& entry : *it) {
      if (considered++ >= OverviewWorldCity::maxCities) break;
      if (!entry.is_object()) continue;
      const auto zone = entry.find("zone");
      if (zone == entry.end() || !zone->is_string()) continue;
      const QString z = json::toQ(zone->get<std::string>());
      if (!isKnownTimeZone(z)) continue;
      QString name;
      if (const auto n = entry.find("name"); n != entry.end() && n->is_string())
        name = cutCodePoints(json::toQ(n->get<std::string>()).trimmed(), OverviewWorldCity::maxNameLength);
      cities.append({z, name});
    }
    return cities;
  }
  if (const auto it = _values.find("cities"); it != _values.end() && it->is_array()) {
    QSet<QString> seen;
    for (const Json& entry : *it) {
      if (cities.size() >= OverviewWorldCity::maxCities) break;
      if (!entry.is_string()) continue;
      const QString z = json::toQ(entry.get<std::string>());
      if (!isKnownTimeZone(z) || seen.contains(z)) continue;
      seen.insert(z);
      cities.append({z, QString()});
    }
    return cities;
  }
  return {{QStringLiteral("Asia/Tokyo"), {}}, {QStringLiteral("Europe/London"), {}}, {QStringLiteral("America/New_York"), {}}};
}

OverviewOptions OverviewOptions::withWorldCities(const QList<OverviewWorldCity>& cities) const {
  Json list = Json::array();
  for (int i = 0; i < cities.size() && i < OverviewWorldCity::maxCities; ++i) list.push_back(cities[i].toJson());
  return withValue(QStringLiteral("worldCities"), std::move(list));
}

QString OverviewOptions::encode(const Map& map) {
  Json items = Json::object();
  for (const auto& [id, options] : map) items[json::toStd(id)] = options.values();
  Json root = Json::object();
  root["version"] = 1;
  root["items"] = std::move(items);
  return json::dump(root);
}

OverviewOptions::Map OverviewOptions::decode(const std::optional<QString>& text) {
  if (!text || text->size() > maxStoredLength) return {};
  const std::optional<Json> root = json::parse(*text);
  if (!root || !root->is_object()) return {};
  const auto version = root->find("version");
  if (version == root->end() || !version->is_number_integer() || version->get<qint64>() != 1) return {};
  const auto items = root->find("items");
  if (items == root->end() || !items->is_object()) return {};
  Map map;
  for (auto it = items->begin(); it != items->end(); ++it)
    if (it.value().is_object()) OverviewOptionsMap::set(map, json::toQ(it.key()), OverviewOptions(it.value()));

  // Sizes that no longer exist hand their options to the size that replaced them.
  auto carry = [&map](const char* from, const char* to) {
    if (auto moved = OverviewOptionsMap::take(map, QString::fromLatin1(from)))
      if (!OverviewOptionsMap::find(map, QString::fromLatin1(to)))
        OverviewOptionsMap::set(map, QString::fromLatin1(to), *moved);
  };
  carry("analogClock.medium", "analogClock.small");
  carry("almanac.medium", "almanac.large");
  carry("almanac.small", "almanac.large");
  return map;
}

namespace OverviewOptionsMap {

const OverviewOptions* find(const OverviewOptions::Map& map, const QString& id) {
  for (const auto& entry : map)
    if (entry.first == id) return &entry.second;
  return nullptr;
}

OverviewOptions value(const OverviewOptions::Map& map, const QString& id) {
  const OverviewOptions* found = find(map, id);
  return found ? *found : OverviewOptions();
}

void set(OverviewOptions::Map& map, const QString& id, const OverviewOptions& options) {
  for (auto& entry : map)
    if (entry.first == id) {
      entry.second = options;
      return;
    }
  map.append({id, options});
}

std::optional<OverviewOptions> take(OverviewOptions::Map& map, const QString& id) {
  for (qsizetype i = 0; i < map.size(); ++i)
    if (map[i].first == id) return map.takeAt(i).second;
  return std::nullopt;
}

}  // namespace OverviewOptionsMap
