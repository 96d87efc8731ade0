#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_event.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class Engine;
class EventManager;

// The calendars of one engine whose last pull refused to remove all their
// synced events (an empty listing): the next such answer in a row may.
struct CalDavRefusedWipes {
  explicit CalDavRefusedWipes(Engine&) {}
  QSet<QString> categories;
};

// Brings the local copy of one CalDAV calendar in line with its server: the whole
// collection is listed with its entity tags, new and changed resources are
// fetched in batches of 100, each resource becomes one event per component
// (overrides excluded from their series' dates), and what to delete, create
// and update goes to the store in one call. Only what the server no longer
// lists is deleted; a local change not yet written to the server is neither
// replaced nor deleted; a reminder the user set on a pulled event stays.
class CalDavEventPull final {
 public:
  // True when the calendar is up to date afterwards.
  [[nodiscard]] static QCoro::Task<bool> handleCaldavListEvent(Engine& engine, EventManager& events,
                                                               const CalendarCategory& category,
                                                               const CalendarAccount& account,
                                                               bool allowUnregisteredAccount, bool forceRefresh,
                                                               std::function<bool()> shouldAbort);

  // Adds each override's replaced date to its series' excluded dates (once per day).
  static void _applyCaldavRecurrenceOverrides(QList<CalendarEvent>& events);
};
