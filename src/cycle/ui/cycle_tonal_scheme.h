#pragma once

#include "app/theme/color_scheme.h"

// The colour roles the Material 3 tonal-spot rules give the cycle screens'
// seed colour 0xFFAD5272 (standard contrast), before the cycle theme's own
// roles go over them. An immutable table made by tools/gen_cycle_scheme.mjs.
[[nodiscard]] const ColorScheme& cycleTonalSpotScheme(Brightness brightness);
