#pragma once

#include "utils/json.h"

class SettingsManager;

// The fourteen settings the statistics report at every start, as texts ("true"
// and "false" for the switches), in their order.
[[nodiscard]] Json usageSettingsSnapshot(const SettingsManager& settings);
