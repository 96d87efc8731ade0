#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// The kind of yearly date rule a holiday follows; stored and sent as its index.
enum class HolidayType { solar = 0, lunar = 1, remember = 2, variation = 3 };
// The kinds the holiday pages show as tabs, in tab order.
inline constexpr HolidayType kHolidayTabTypes[] = {HolidayType::solar, HolidayType::lunar, HolidayType::variation};

// One festival or personal date with its yearly date rule (see HolidayManager for
// how `year`, `month` and `day` are read per type).
struct HolidayItem {
  int id = 0;  // row id in holiday.db; 0 before it is stored
  HolidayType type = HolidayType::solar;
  QString name;
  QString shortName;
  int year = 0;
  int month = 0;
  int day = 0;
  int priority = 0;
  int nextDays = 0;              // JSON form only, never stored
  std::optional<Json> nextDate;  // JSON form only (an object), never stored
  bool lunar = false;
  bool enable = false;
  bool isStar = false;

  // Tolerant: numbers may be integers or reals (truncated), the type index is
  // clamped to the known kinds, flags are true only for a JSON true.
  [[nodiscard]] static HolidayItem fromJson(const Json& json);
  [[nodiscard]] Json toJson() const;

  // The order of the holiday list: enabled, then starred first; then by type,
  // month, day, priority and id.
  [[nodiscard]] int compareTo(const HolidayItem& other) const;

  bool operator==(const HolidayItem&) const = default;
};
