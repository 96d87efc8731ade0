#pragma once

// How the views paint event blocks; the settings keep it by index.
enum class CalendarEventColorMode {
  soft = 0,   // light fill ("柔色")
  solid = 1,  // the category colour as fill ("实色")
};
