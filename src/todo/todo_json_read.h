#pragma once

#include "todo/todo_item.h"
#include "utils/json.h"

#include <optional>
#include <string>

// The tolerant readers of the to-do records (to-dos, tags, lists): rows keep
// numbers for booleans and text for nested values, window messages native values.
namespace todojson {

[[noreturn]] inline void fail(const char* record, const std::string& what) {
  throw TodoFormatError(std::string(record) + ": " + what);
}

inline bool present(const Json& map, const char* key) {
  auto it = map.find(key);
  return it != map.end() && !it->is_null();
}

// A value that must be text or absent.
inline std::optional<QString> text(const Json& map, const char* key, const char* record) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(record, std::string(key) + " must be text");
  return QString::fromStdString(it->get<std::string>());
}

inline QString requiredText(const Json& map, const char* key, const char* record) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_string()) fail(record, std::string(key) + " must be text");
  return QString::fromStdString(it->get<std::string>());
}

// The text form of any value (numbers as written), or nullopt.
inline std::optional<QString> textForm(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// The number 1 or true.
inline bool oneOrTrue(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  return (it->is_boolean() && it->get<bool>()) || (it->is_number_integer() && it->get<qint64>() == 1) ||
         (it->is_number_float() && it->get<double>() == 1.0);
}

// True, or a text form of "1".
inline bool trueOrOne(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  return (it->is_boolean() && it->get<bool>()) || textForm(map, key) == QStringLiteral("1");
}

// ISO text; absent or unparseable gives none, another kind of value fails.
inline std::optional<DateTime> isoDate(const Json& map, const char* key, const char* record) {
  auto t = text(map, key, record);
  if (!t) return std::nullopt;
  return DateTime::parseIso8601(t->trimmed());
}

// ISO text or any value's text form; unparseable gives none.
inline std::optional<DateTime> lenientIsoDate(const Json& map, const char* key) {
  const auto t = textForm(map, key);
  return t ? DateTime::parseIso8601(t->trimmed()) : std::nullopt;
}

// An integer, or any value's text form read as one; none when it is no number.
inline std::optional<qint64> lenientInt(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  bool ok = false;
  const qint64 v = textForm(map, key)->trimmed().toLongLong(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

// An integer (0 when absent); another kind of value fails.
inline int strictInt(const Json& map, const char* key, const char* record) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return 0;
  if (it->is_number_integer()) return int(it->get<qint64>());
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (d == double(qint64(d))) return int(d);
  }
  fail(record, std::string(key) + " must be an integer");
}

}  // namespace todojson
