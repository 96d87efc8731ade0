#pragma once

#include "utils/json.h"

#include <optional>

// A number of the sync wire: an integer, or text that reads as one ("12").
// Anything else (a real, a word, null, a missing key) is none.
[[nodiscard]] inline std::optional<qint64> syncWireInt(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

[[nodiscard]] inline std::optional<qint64> syncWireInt(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  return it == object.end() ? std::nullopt : syncWireInt(*it);
}
