#pragma once

#include "time/date_time.h"

#include <functional>

class Engine;

// What the date calculator needs of the app shell, set where the calculator is
// installed: showing a day in the main window's calendar (unset in windows
// without one).
class DateCalcHooks final {
 public:
  explicit DateCalcHooks(Engine&) {}
  // Gives false when no main-window calendar is there to show the day.
  std::function<bool(const DateTime& localMidnight)> openCalendarDate;
};
