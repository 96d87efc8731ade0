#pragma once

#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_event.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class Engine;
class EventManager;

// The calendars of one engine whose last pull refused to remove all their
// synced events (an empty listing), each with the collection's sync token and
// ctag read then: the next such answer in a row may, while those stay the same
// and differ from the ones of the pull that brought the events.
struct CalDavRefusedWipes {
  explicit CalDavRefusedWipes(Engine&) {}
  QHash<QString, QString> categories;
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
  // True when the calendar is up to date afterwards. The sync token reached
  // is stored with a registered calendar; for one not registered yet it goes
  // to `reachedToken` (when given, alive until the pull ends). A listing the
  // server did not give leaves what the user is told in `failure` (when given).
  [[nodiscard]] static QCoro::Task<bool> handleCaldavListEvent(Engine& engine, EventManager& events,
                                                               const CalendarCategory& category,
                                                               const CalendarAccount& account,
                                                               bool allowUnregisteredAccount, bool forceRefresh,
                                                               std::function<bool()> shouldAbort,
                                                               std::optional<QString>* reachedToken = nullptr,
                                                               QString* failure = nullptr);

  // The local event `found` (none: a new one) with the content of the parsed
  // server component `p`, its resource and tag, synced: what a pull stores.
  [[nodiscard]] static CalendarEvent withServerContent(const CalendarEvent* found, const CalendarEvent& p,
                                                       const CalendarCategory& category, const QString& remoteId,
                                                       const QString& etag);

  // Adds each override's replaced date to its series' excluded dates (once per day).
  // `unsent`: exceptions changed here and not written yet, as (UID, the
  // occurrence's original start): their series leave those days out too.
  static void _applyCaldavRecurrenceOverrides(QList<CalendarEvent>& events,
                                              const QList<std::pair<QString, DateTime>>& unsent = {});
};
