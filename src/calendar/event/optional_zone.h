#pragma once

#include "utils/heap_optional.h"

#include <QString>

#include <optional>

// An event's zone field: absent and empty both mean "floating".
[[nodiscard]] inline bool isEmptyZone(const std::optional<QString>& zone) { return !zone || zone->isEmpty(); }
[[nodiscard]] inline QString zoneText(const std::optional<QString>& zone) { return zone.value_or(QString()); }

// The same, of an item's own field, read in place: a copy of a text that
// many events share is an atomic step on its count, which every thread of a
// range query steps.
[[nodiscard]] inline bool isEmptyZone(const HeapOptional<QString>& zone) { return !zone || zone->isEmpty(); }
[[nodiscard]] inline const QString& zoneText(const HeapOptional<QString>& zone) {
  static const QString none;
  return zone ? *zone : none;
}
