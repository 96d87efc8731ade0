#pragma once

#include "utils/json.h"

#include <QString>

#include <array>
#include <optional>

// The six day-card kinds of the almanac screen, in their default order.
enum class AlmanacCardType { date = 0, schedule = 1, almanac = 2, upcomingEvents = 3, weather = 4, tools = 5 };

inline constexpr std::array<AlmanacCardType, 6> kAlmanacCardTypes = {
    AlmanacCardType::date,           AlmanacCardType::schedule, AlmanacCardType::almanac,
    AlmanacCardType::upcomingEvents, AlmanacCardType::weather,  AlmanacCardType::tools};

// The stored name of a kind ("date", "upcomingEvents", …), and back (exact match).
[[nodiscard]] QString almanacCardTypeName(AlmanacCardType type);
[[nodiscard]] std::optional<AlmanacCardType> almanacCardTypeFromName(const QString& name);

// One entry of the card configuration: which card, whether it shows, and its sort key.
struct AlmanacCardConfig {
  AlmanacCardType type = AlmanacCardType::date;
  bool enabled = true;
  qint64 order = 0;

  // {"type", "enabled", "order"}, in that order.
  [[nodiscard]] Json toJson() const;
  // An unknown or missing type reads as `date`; a missing `enabled` as true and a
  // missing `order` as 0. An `enabled` that is not a boolean, or an `order` that
  // is not an integer (12.0 included), is an error: nullopt and `error` set.
  [[nodiscard]] static std::optional<AlmanacCardConfig> fromJson(const Json& map, QString* error = nullptr);

  [[nodiscard]] AlmanacCardConfig copyWith(std::optional<AlmanacCardType> type, std::optional<bool> enabled = {},
                                           std::optional<qint64> order = {}) const {
    return {type.value_or(this->type), enabled.value_or(this->enabled), order.value_or(this->order)};
  }
  bool operator==(const AlmanacCardConfig&) const = default;
};
