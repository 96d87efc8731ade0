#pragma once

#include "lunar/calendar/calendar_error.h"

#include <QString>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The message of the CalendarError that f raises, or "" when it raises none.
inline QString calendarErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CalendarError& e) {
    return e.message();
  }
  return {};
}
