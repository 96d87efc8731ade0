// Placeholder until tools/almanac generates the tables.
#include "lunar/calendar/util/almanac_tables.h"

namespace almanac_tables {
const char* const DAY_YI_JI = "30=192531010D:838454151A4C200C1E23221D212726,030F522E1F00=2430000C18:8319000776262322200C1E1D,06292C2E1F";
const std::array<const char*, 12> DAY_SHEN_SHA = {";000002300F14156869717A3F;0A270728292A5B6364653F79", "", "", "", "", "", "", "", "", "", "", ""};
}  // namespace almanac_tables
