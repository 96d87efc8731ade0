#pragma once

#include <QString>

#include <optional>

// Why a refresh of an account failed: the text for the log and, where the
// account's kind has texts of its own for the user (Google's), that text.
struct CalendarRefreshFailure {
  QString error;
  QString userMessage;
};
// Nothing when the refresh ended well (or stopped on its abort test).
using CalendarRefreshOutcome = std::optional<CalendarRefreshFailure>;
