#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The one JSON type of the project: keeps member order and tells 12 from 12.0,
// as the stored and wire formats need.
using Json = nlohmann::ordered_json;

namespace json {

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

// Parses text; nullopt when it is not JSON.
[[nodiscard]] std::optional<Json> parse(const QByteArray& text);
[[nodiscard]] std::optional<Json> parse(const QString& text);

// Compact text (UTF-8), the form every store and protocol writes.
[[nodiscard]] QString dump(const Json& value);
[[nodiscard]] QByteArray dumpBytes(const Json& value);

// Typed reads of an object member that tolerate absence and wrong types.
[[nodiscard]] QString getString(const Json& obj, const char* key, const QString& fallback = {});
[[nodiscard]] std::optional<QString> optString(const Json& obj, const char* key);
[[nodiscard]] std::optional<qint64> optInt(const Json& obj, const char* key);  // integers and integral reals
[[nodiscard]] std::optional<double> optNumber(const Json& obj, const char* key);
[[nodiscard]] std::optional<bool> optBool(const Json& obj, const char* key);
[[nodiscard]] QStringList toStringList(const Json& list);  // non-strings are skipped
[[nodiscard]] Json fromStringList(const QStringList& list);

}  // namespace json

// Lets `Json j = someQString;` and `j.get<QString>()` work.
namespace nlohmann {
template <>
struct adl_serializer<QString> {
  static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
  static void from_json(const ordered_json& j, QString& s) { s = QString::fromStdString(j.get<std::string>()); }
};
}  // namespace nlohmann
