#pragma once

#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"

#include <exception>
#include <optional>

// The lunar date of a solar date; nullopt where the engine has no answer (out of range).
[[nodiscard]] inline std::optional<Lunar> lunarOf(int year, int month, int day) {
  try {
    return Solar::fromYmd(year, month, day).getLunar();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
