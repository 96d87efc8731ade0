#include "utils/json.h"

#include <cmath>

namespace json {

std::optional<Json> parse(const QByteArray& text) {
  Json value = Json::parse(text.constBegin(), text.constEnd(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> parse(const QString& text) { return parse(text.toUtf8()); }

QString dump(const Json& value) { return QString::fromUtf8(dumpBytes(value)); }

QByteArray dumpBytes(const Json& value) {
  const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(s.data(), qsizetype(s.size()));
}

QString getString(const Json& obj, const char* key, const QString& fallback) {
  return optString(obj, key).value_or(fallback);
}

std::optional<QString> optString(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> optInt(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (std::isfinite(d) && d == std::trunc(d)) return qint64(d);
  }
  return std::nullopt;
}

std::optional<double> optNumber(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<bool> optBool(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

QStringList toStringList(const Json& list) {
  QStringList out;
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_string()) out << QString::fromStdString(item.get<std::string>());
  return out;
}

Json fromStringList(const QStringList& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s.toStdString());
  return out;
}

}  // namespace json
