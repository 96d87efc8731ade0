#pragma once

#include <QString>

#include <optional>

// Spoken-hour labels of reminder texts ("上午9点"). An hour outside 0-23 has no
// label: the result is empty and the caller reports "hour must be within 0..23".
[[nodiscard]] std::optional<QString> chineseTimePeriod(int hour);
[[nodiscard]] std::optional<int> chineseClockHour(int hour);
[[nodiscard]] std::optional<QString> formatChineseHourLabel(int hour);
