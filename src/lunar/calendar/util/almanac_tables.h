#pragma once

#include <QStringList>

#include <array>

// The almanac's lookup tables: activity and spirit names, the suitable/avoid records
// and the twelve monthly spirit strings (see tools/almanac for how they are made).
namespace almanac_tables {

// Records "DD=MMMM…:YYYY…,JJJJ…" back to back (two-digit upper-case hex codes).
extern const char* const DAY_YI_JI;
// Per month branch from 寅: ";DD" + the day's spirit codes, for the sixty days.
extern const std::array<const char*, 12> DAY_SHEN_SHA;

const QStringList& activityNames();  // 142 names by code
const QStringList& spiritNames();    // 151 names by code; below 0x3C auspicious

}  // namespace almanac_tables
