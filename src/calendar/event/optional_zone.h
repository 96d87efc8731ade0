#pragma once

#include <QString>

#include <optional>

// An event's zone field: absent and empty both mean "floating".
[[nodiscard]] inline bool isEmptyZone(const std::optional<QString>& zone) { return !zone || zone->isEmpty(); }
[[nodiscard]] inline QString zoneText(const std::optional<QString>& zone) { return zone.value_or(QString()); }
