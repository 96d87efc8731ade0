#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// The one JSON type of the project: keeps member order and tells 12 from 12.0,
// as the stored and wire formats need.
using Json = nlohmann::ordered_json;

namespace json {

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

// Bounds on a JSON text read from outside (files, rows, messages, sockets):
// a text past them is refused before it is parsed, so a hostile or damaged
// text (megabytes of `[`) costs neither the stack nor the heap.
struct ParseLimits {
  int maxDepth = 100;                   // nested arrays and objects
  qsizetype maxBytes = 32 * 1024 * 1024;  // UTF-8 bytes
};

// The one way JSON text is read. nullopt when the text is not JSON or passes a
// limit; `error` (when given) then says why, for the caller's report.
[[nodiscard]] std::optional<Json> parse(std::string_view text, QString* error = nullptr, const ParseLimits& limits = {});
[[nodiscard]] std::optional<Json> parse(const QByteArray& text, QString* error = nullptr,
                                        const ParseLimits& limits = {});
[[nodiscard]] std::optional<Json> parse(const QString& text, QString* error = nullptr, const ParseLimits& limits = {});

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
