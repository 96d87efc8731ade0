#pragma once

#include "utils/json.h"

#include <QString>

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

// The client id of an item whose own id is a local row number (a note, a
// record): the number alone repeats on every device, and the service folds
// rows of one client id into one, so it follows the device's id
// ("<device>:<number>"). Without a device id, the number.
[[nodiscard]] inline QString deviceClientId(const QString& deviceId, qint64 localId) {
  return deviceId.isEmpty() ? QString::number(localId) : deviceId + u':' + QString::number(localId);
}

// The local row number a pulled row's client id names on this device: its
// own "<device>:<number>", or a bare number (a row sent before client ids
// named their device). None for another device's id or anything else.
[[nodiscard]] inline std::optional<qint64> localIdOfClientId(const QString& clientId, const QString& deviceId) {
  const qsizetype colon = clientId.lastIndexOf(u':');
  if (colon >= 0 && (deviceId.isEmpty() || QStringView(clientId).left(colon) != deviceId)) return std::nullopt;
  bool ok = false;
  const qint64 n = QStringView(clientId).mid(colon + 1).toLongLong(&ok);
  return ok && n > 0 ? std::optional<qint64>(n) : std::nullopt;
}
