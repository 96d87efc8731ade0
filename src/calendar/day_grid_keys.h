#pragma once

#include "time/date_time.h"

#include <optional>

// The day a day grid's arrow or page key moves to from `day`: Left and Right a
// day, Up and Down a week, PageUp and PageDown a month; none for another key.
[[nodiscard]] std::optional<DateTime> dayGridKeyStep(const DateTime& day, int key);
