#pragma once

#include "utils/floor_div.h"

#include <QtGlobal>

namespace calendar_days {
// 1 = Monday … 7 = Sunday of a day number (days since 1970-01-01, a Thursday).
inline int weekdayOfDayNumber(qint64 z) { return int(floorMod(z + 3, 7)) + 1; }
}  // namespace calendar_days
