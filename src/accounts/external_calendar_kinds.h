#pragma once

#include "calendar/event/calendar_account.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <map>
#include <optional>

// Why a refresh of an account failed: the text for the log and, where the
// account's kind has texts of its own for the user (Google's), that text.
struct CalendarRefreshFailure {
  QString error;
  QString userMessage;
};
// Nothing when the refresh ended well (or stopped on its abort test).
using CalendarRefreshOutcome = std::optional<CalendarRefreshFailure>;

class Engine;
class EventManager;

// The clients of the external account kinds (CalDAV, Google, Outlook, the system
// calendar), as their install functions set them: the account refresh lists an
// account's calendars through its kind, and the per-calendar pull reads a
// calendar's events through it. A kind not installed lists and pulls nothing.
struct ExternalCalendarKinds {
  explicit ExternalCalendarKinds(Engine&) {}

  // Brings the account's calendar list and the changed calendars' events up to date.
  using CalendarLister = std::function<QCoro::Task<CalendarRefreshOutcome>(
      EventManager& events, const CalendarAccount& account, bool forceRefresh, std::function<bool()> shouldAbort)>;
  // Pulls one calendar's events; true when it is up to date afterwards. `shouldAbort`
  // is the pull's own test (the caller's, the transfer fence).
  using EventPuller = std::function<QCoro::Task<bool>(EventManager& events, const CalendarCategory& category,
                                                      const CalendarAccount& account, bool allowUnregisteredAccount,
                                                      bool forceRefresh, std::function<bool()> shouldAbort)>;
  struct Kind {
    CalendarLister listCalendars;
    EventPuller listEvents;
  };

  std::map<CalendarAccountType, Kind> kinds;

  [[nodiscard]] const Kind* kind(CalendarAccountType type) const {
    const auto it = kinds.find(type);
    return it == kinds.end() ? nullptr : &it->second;
  }
};
