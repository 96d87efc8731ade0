#pragma once

#include "calendar/holiday/holiday_item.h"

#include <QString>

#include <optional>

// Checks the month and day of a yearly solar or lunar holiday before it is stored:
// a date no year has (4月31日, a lunar day past 三十). A day that only some years have
// is a yearly rule like any other (2月29日, a lunar 三十 of a month that is short this
// year). Returns the message to show, or none.
[[nodiscard]] std::optional<QString> holidayDateError(HolidayType type, int month, int day);

// The rule of a holiday in words, as the holiday store describes it.
class Engine;
[[nodiscard]] QString holidayRuleDescription(Engine& engine, const HolidayItem& item);
