#pragma once

#include "calendar/event/calendar_account.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <optional>

class Engine;
class EventManager;

// The one entry point that pulls one calendar's events from its source into
// the event store, and the rules by which every pull and listing of an
// external calendar stops: at each checkpoint (after every wait and before
// every write) it asks whether the caller stopped, a move of events took the
// calendar, or the account or calendar went away.
//
// A pull answers true when the calendar is up to date after this refresh
// (changes applied, nothing to change, or a switched-off calendar skipped),
// false when it stopped, failed or found its result unusable.
class ExternalCalendarPull final {
 public:
  struct Options {
    // The owning account; the registered one of the calendar's account id when absent.
    std::optional<CalendarAccount> account;
    // The account is not (yet) registered: the registry checks are skipped.
    bool allowUnregisteredAccount = false;
    bool forceRefresh = false;
    std::function<bool()> shouldAbort;
  };

  [[nodiscard]] static QCoro::Task<bool> listEvents(Engine& engine, EventManager& events,
                                                    const CalendarCategory& category, Options options);

  // The pull's own abort test: the caller's, then the transfer fence (held
  // now, or taken or released since `listEvents` started).
  [[nodiscard]] static std::function<bool()> pullAbortTest(Engine& engine, const QString& categoryId,
                                                           std::function<bool()> callerShouldAbort);

  // The event-level check of a pull, with its skip line.
  [[nodiscard]] static bool _shouldAbortExternalEventApply(Engine& engine, const CalendarCategory& category,
                                                           const CalendarAccount& account,
                                                           bool allowUnregisteredAccount = false,
                                                           const std::function<bool()>& shouldAbort = {});
  // The account-level check of a listing, with its skip lines.
  [[nodiscard]] static bool _shouldAbortExternalRefreshApply(Engine& engine, const CalendarAccount& account,
                                                             const std::function<bool()>& shouldAbort = {},
                                                             bool allowUnregisteredAccount = false,
                                                             const std::optional<QString>& categoryId = std::nullopt);
};
