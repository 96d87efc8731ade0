#pragma once

#include "time/date_time.h"

// A stretch of days, both ends included, that a change touched.
struct DateRange {
  DateTime from;
  DateTime to;
};
