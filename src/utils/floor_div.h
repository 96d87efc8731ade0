#pragma once

// Division and remainder rounded towards minus infinity: day numbers and cycles
// (weekdays, stems and branches) reach before their epoch, where C++'s truncating
// `/` and `%` would step the wrong way.
[[nodiscard]] constexpr long long floorDiv(long long a, long long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
[[nodiscard]] constexpr long long floorMod(long long a, long long b) { return a - floorDiv(a, b) * b; }
