#pragma once

#include "picker/date_info.h"
#include "time/date_time.h"

#include <functional>
#include <optional>

class Engine;
class QWidget;

// Where every screen asks for a date: the month-grid picker, or the column pickers
// when the user chose the style "dropdown". Both return at once; the callback runs
// only when a date is confirmed.
class DatePickerService final {
 public:
  // A Gregorian date; with `range`, only a day of it can be picked.
  static void showSolar(Engine& engine, QWidget* context, const DateTime& initial,
                        std::function<void(int year, int month, int day)> onSelect,
                        std::optional<PickerDateRange> range = std::nullopt);
  // A solar or lunar date.
  static void showAll(Engine& engine, QWidget* context, const DateInfo& initial,
                      std::function<void(const DateInfo&)> onSelect);
  // The style setting read at this call: true only for "dropdown".
  [[nodiscard]] static bool usesDropdown(Engine& engine);
};
