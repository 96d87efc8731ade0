#pragma once

#include "calendar/event/calendar_account.h"
#include "accounts/calendar_refresh_outcome.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class Engine;
class EventManager;
struct OutlookCalendarItem;

// Outlook calendars in the event store: the account's calendar list merged
// into its calendars, and one calendar's events brought up to date from
// Graph's calendar-view delta. The pull's cursor lives in the calendar's
// ctag ("tavuri-view|<window key>|<delta link>"); a new month reads the whole
// window again and deletes what the window no longer holds.
class CalendarOutlookPull final {
 public:
  static constexpr const char* cursorPrefix = "tavuri-view|";

  [[nodiscard]] static QCoro::Task<bool> handleOutlookListEvent(Engine& engine, EventManager& events,
                                                                const CalendarCategory& category,
                                                                std::shared_ptr<const CalendarAccount> account,
                                                                std::function<bool()> shouldAbort);
  // Merges the listed calendars and pulls each, one after another; the text
  // of the failure when any pull failed.
  [[nodiscard]] static QCoro::Task<std::optional<QString>> handleOutlookListCalendars(
      Engine& engine, EventManager& events, QList<OutlookCalendarItem> calendars,
      std::shared_ptr<const CalendarAccount> account, std::function<bool()> shouldAbort);
  // The account refresh of an Outlook account: its calendar list from Graph,
  // then the listing above. A failure is logged and answered.
  [[nodiscard]] static QCoro::Task<CalendarRefreshOutcome> refreshAccount(Engine& engine, EventManager& events,
                                                                          const CalendarAccount& account,
                                                                          std::function<bool()> shouldAbort);
  // The delta link a cursor holds for the window `key`, or none.
  [[nodiscard]] static std::optional<QString> deltaLinkOf(const std::optional<QString>& ctag, const QString& key);
};
