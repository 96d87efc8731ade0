#pragma once

#include "calendar/event/calendar_account.h"
#include "accounts/calendar_refresh_outcome.h"

#include <QCoro/QCoroTask>

#include <functional>

class Engine;
class EventManager;

// Brings one Google calendar's events in line with the Google Calendar API:
// incrementally from the calendar's sync token, or by a full listing that also
// removes what the server no longer has. Masters and modified instances of a
// series are events of their own; every modified or cancelled occurrence's
// date is excluded from its master. The calendar's default reminders are kept
// on the category, and events that rely on them are rescheduled when they
// change. True when the calendar is up to date and the new token is stored.
class CalendarGooglePull final {
 public:
  [[nodiscard]] static QCoro::Task<bool> handleGoogleListEvent(Engine& engine, EventManager& events,
                                                               const CalendarCategory& category,
                                                               const CalendarAccount& account,
                                                               bool allowUnregisteredAccount, bool forceRefresh,
                                                               std::function<bool()> shouldAbort);
  // The account refresh of a Google account: its calendar list, merged into the
  // account's calendars as a CalDAV listing is, then every calendar's pull. A
  // listing that fails carries Google's text for the user.
  [[nodiscard]] static QCoro::Task<CalendarRefreshOutcome> refreshAccount(Engine& engine, EventManager& events,
                                                                          const CalendarAccount& account, bool forceRefresh,
                                                                          std::function<bool()> shouldAbort);
};
