#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_event.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class EventManager;

// Makes a subscription calendar's events equal to its ICS feed's: feed events
// get stable remote ids of their own, a comparable payload decides whether a
// stored event changed, and new, changed and vanished events go to the store
// in one call. Reminders come from the feed or from the app's defaults, as
// the calendar says; a reminder the user set on a subscribed event stays.
class CalendarSubscriptionPull final {
 public:
  struct Options {
    // Events already parsed from the feed: no download then.
    std::optional<QList<CalendarEvent>> parsedEvents;
    // The owning account; the registered one when absent. With an account the
    // pull stops as soon as it is being deleted or no longer lists the calendar.
    std::optional<CalendarAccount> account;
    std::function<bool()> shouldAbort;
  };
  struct Result {
    bool ok = false;  // the calendar now holds the feed's events
    QString error;    // why not, for a form to show; empty for an abort
    int created = 0, updated = 0, deleted = 0;
  };

  // `done` runs on `context`'s thread.
  static void handleSubscriptionListEvent(Engine& engine, EventManager& events, const CalendarCategory& category,
                                          Options options, QObject* context, std::function<void(Result)> done);

  // "subscription:<category id>:<component key, URI-encoded>".
  [[nodiscard]] static QString _subscriptionRemoteIdForEvent(const CalendarCategory& category, const CalendarEvent& event);
  // The fields a feed decides, as one JSON text for comparison.
  [[nodiscard]] static QString _subscriptionComparablePayload(const CalendarEvent& event);
};
