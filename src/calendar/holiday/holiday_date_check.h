#pragma once

#include "calendar/holiday/holiday_item.h"

#include <QString>

#include <functional>
#include <optional>

// Checks the month and day of a yearly solar or lunar holiday before it is stored.
// `lunarMonthDays` gives the length of a lunar month (29 or 30) of `lunarYear`, or
// none when the year has no such month. Returns the message to show, or none.
[[nodiscard]] std::optional<QString> holidayDateError(HolidayType type, int month, int day, int lunarYear,
                                                      const std::function<std::optional<int>(int, int)>& lunarMonthDays);

// The rule of a holiday in words, as the holiday store describes it.
class Engine;
[[nodiscard]] QString holidayRuleDescription(Engine& engine, const HolidayItem& item);

// The length of a lunar month from the calendar engine.
[[nodiscard]] std::optional<int> engineLunarMonthDays(int lunarYear, int month);
