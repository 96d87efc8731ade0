#pragma once

#include "calendar/event/calendar_account.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class EventManager;

// One calendar of a server's listing (a CalDAV collection, a Google calendar).
struct DisplayNameItem {
  QString displayName;
  QString href;  // the calendar's identity on its server
  QString ctag;  // its change tag; empty when the server keeps none
  bool isWritable = true;
  std::optional<quint32> color;  // ARGB
  std::optional<QString> colorHex;
  bool operator==(const DisplayNameItem&) const = default;
};

// Makes an account's calendars match its server's listing and pulls those whose
// change tag moved, two at a time: calendars gone from a non-empty listing are
// deleted with their events (an empty listing removes nothing), new ones are
// added switched on, known ones follow the server's name, colour and
// writability. A calendar's stored ctag moves only after its pull succeeded.
class ExternalCalendarListing final {
 public:
  struct Options {
    std::function<bool()> shouldAbort;
    // The add-account form's account, not registered yet: nothing is stored,
    // its calendars are changed in the object itself.
    bool allowUnregisteredAccount = false;
    bool forceRefresh = false;
    // Every known calendar is pulled whatever its ctag (Google's calendars, whose
    // pulls are incremental by themselves; DingTalk's, whose ctags do not move).
    bool pullEveryCalendar = false;
    // A forced refresh also reads each pulled calendar in full (not Google's,
    // whose pulls stay incremental by their sync tokens).
    bool forceFullPulls = true;
  };

  // `account` must outlive the task. For a registered account the registry's
  // calendars are changed (and `account` is left as it was). When every pull
  // that ran failed with a reason, the first reason (what the user is told).
  [[nodiscard]] static QCoro::Task<std::optional<QString>> handleCaldavListCalendars(Engine& engine, EventManager& events,
                                                               const QList<DisplayNameItem>& items,
                                                               CalendarAccount& account, Options options);
};
