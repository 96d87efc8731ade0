#pragma once

#include "time/date_time.h"

// A wall time in the device zone, as the tests write their times. One function
// that the test helpers' headers name (calendar_test::at and the to-do helpers'
// at): a batch that includes both sees one function, not two of the same name.
namespace test_times {
[[nodiscard]] inline DateTime at(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }
}  // namespace test_times
