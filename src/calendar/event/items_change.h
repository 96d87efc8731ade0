#pragma once

#include "time/date_range.h"

#include <QList>
#include <QStringList>

// One change of the calendar's items, told once the write behind it has
// answered: which items changed and which days show them. `whole` when the
// change reaches days the ranges cannot name (a series, a reload, a setting
// that filters every query).
struct ItemsChange {
  QStringList ids;
  QList<DateRange> ranges;
  bool whole = false;
  // The agenda list goes back to today (a new day, a new account).
  bool resetListToToday = false;
  // The agenda list updates before the grids (a change of items rather than
  // of what every query shows).
  bool listFirst = true;

  [[nodiscard]] static ItemsChange everything() { return {.whole = true}; }
};
