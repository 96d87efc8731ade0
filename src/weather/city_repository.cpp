#include "weather/city_repository.h"

#include "common/search/text_search.h"
#include "platform/geolocation.h"

#include <QFile>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <limits>

void CityRepository::loadAll(std::function<void(Rows, QString)> done) {
  static Rows builtIn;  // the compiled-in catalogue's, once one engine has read it
  const bool isBuiltIn = assetPath == builtInAssetPath;
  if (!_rows && isBuiltIn) _rows = builtIn;
  if (_rows) {
    QTimer::singleShot(0, this, [rows = _rows, done = std::move(done)] { done(rows, {}); });
    return;
  }
  // The catalogue is a compiled-in resource: reading it is a memory copy.
  QFile file(assetPath);
  QString error;
  std::optional<QList<CityItem>> rows;
  if (!file.open(QIODevice::ReadOnly)) error = QStringLiteral("cannot open ") + assetPath;
  else rows = parse(file.readAll(), &error);
  if (rows) {
    _rows = std::make_shared<const QList<CityItem>>(std::move(*rows));
    if (isBuiltIn) builtIn = _rows;
  }
  QTimer::singleShot(0, this, [rows = _rows, error, done = std::move(done)] { done(rows, error); });
}

std::optional<QList<CityItem>> CityRepository::parse(const QByteArray& text, QString* error) {
  const auto value = json::parse(text, error);
  if (!value) return std::nullopt;
  if (!value->is_array()) {
    if (error) *error = QStringLiteral("the city catalogue is not a list");
    return std::nullopt;
  }
  QList<CityItem> rows;
  rows.reserve(qsizetype(value->size()));
  for (const Json& row : *value) {
    if (!row.is_object()) {
      if (error) *error = QStringLiteral("a city row is not an object");
      return std::nullopt;
    }
    rows.append(CityItem::fromJson(row));
  }
  return rows;
}

QList<CityItem> CityRepository::search(const QString& query, const QList<CityItem>& rows) {
  if (query.isEmpty()) return rows;
  const TextSearch search(query);
  QList<CityItem> out;
  for (const CityItem& row : rows)
    if (row.matches(search)) out.append(row);
  return out;
}

const QStringList& CityRepository::hotCityIds() {
  static const QStringList ids = {
      "101010100", "101020100", "101280101", "101280601", "101040100", "101270101", "101200101", "101190101",
      "101190401", "101210101", "101030100", "101110101", "101180101", "101250101", "101120201", "101230201",
      "101290101", "101050101", "101070101", "101120101", "101220101", "101230101", "101240101", "101300101",
      "101260101", "101310101", "101130101", "101160101", "101100101", "101090101", "101210401", "101190201",
      "101281601", "101280800", "101070201", "101060101", "101080101", "101150101", "101170101", "101300501",
      "101210701", "101280701", "101310201"};
  return ids;
}

QList<CityItem> CityRepository::resolveHotCitiesByIds(const QList<CityItem>& rows) {
  QHash<QString, qsizetype> byId;
  for (qsizetype i = 0; i < rows.size(); ++i) byId.insert(rows[i].id, i);
  QList<CityItem> out;
  for (const QString& id : hotCityIds())
    if (const auto it = byId.constFind(id); it != byId.cend()) out.append(rows[*it]);
  return out;
}

QString CityRepository::normalizeCityName(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return trimmed;
  static const QStringList suffixes = {"特别行政区", "自治州", "地区", "新区", "城区", "市", "区", "县", "州", "盟"};
  for (const QString& suffix : suffixes)
    if (trimmed.endsWith(suffix) && suffix.size() < trimmed.size()) return trimmed.left(trimmed.size() - suffix.size());
  return trimmed;
}

std::optional<CityItem> CityRepository::matchCityByName(const QString& name, const QList<CityItem>& rows) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QString n = normalizeCityName(trimmed);
  for (const CityItem& row : rows)
    if (row.cityZh.trimmed() == trimmed || row.leaderZh.trimmed() == trimmed) return row;
  for (const CityItem& row : rows)
    if (normalizeCityName(row.cityZh) == n || normalizeCityName(row.leaderZh) == n) return row;
  for (const CityItem& row : rows) {
    const QString city = normalizeCityName(row.cityZh);
    const QString leader = normalizeCityName(row.leaderZh);
    // An empty name is contained in every name: it never decides a match.
    if ((!city.isEmpty() && (city.contains(n) || n.contains(city))) ||
        (!leader.isEmpty() && (leader.contains(n) || n.contains(leader))))
      return row;
  }
  return std::nullopt;
}

namespace {

// A coordinate as `QString::toDouble` reads it. The catalogue's are short plain
// decimals ("31.2304"), which from_chars reads several times quicker; any other
// form goes to toDouble itself.
std::optional<double> readCoordinate(const QString& text) {
  char buffer[24];
  const qsizetype n = text.size();
  bool plain = n > 0 && n <= qsizetype(sizeof buffer);
  for (qsizetype i = 0; plain && i < n; ++i) {
    const char16_t c = text[i].unicode();
    plain = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
    buffer[i] = char(c);
  }
  if (plain) {
    double v = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, v);
    if (error == std::errc() && end == buffer + n) return v;
  }
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

}  // namespace

std::optional<CityItem> CityRepository::findNearestCity(double lat, double lng, const QList<CityItem>& rows) {
  const CityItem* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const CityItem& row : rows) {
    const auto rowLat = readCoordinate(row.lat);
    const auto rowLon = readCoordinate(row.lon);
    if (!rowLat || !rowLon) continue;
    const double d = Geolocation::distanceBetween(lat, lng, *rowLat, *rowLon);
    if (d < bestDistance) {
      bestDistance = d;
      best = &row;
    }
  }
  return best ? std::optional(*best) : std::nullopt;
}
