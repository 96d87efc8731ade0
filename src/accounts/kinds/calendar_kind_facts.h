#pragma once

#include "calendar/event/calendar_account.h"

// What the screens, the tools and the event form show and offer for an account
// of a kind. Facts of the kind itself, the same whether or not an engine
// registered the kind's provider: an account of a kind the build cannot reach
// still shows as what it is.
struct CalendarKindFacts {
  // The app's own calendars: their events live only in the app (and the app's cloud).
  bool storesInApp = false;
  // Its calendars come from elsewhere: the user can refresh them ("更新").
  bool refreshable = true;
  // Signs in at the service's own page (OAuth): re-authorized there, never edited.
  bool signsInByOAuth = false;
  // The account form asks for its server and checks the connection before it stores.
  bool formAsksServer = false;
  // Its calendars are ICS feeds (the form asks for the link).
  bool readsFeed = false;
  // The service signs in one account of the kind a device.
  bool onePerDevice = false;
  // The desktop's own calendar store.
  bool desktopStore = false;
  // Its calendars take part in moves of events between calendars.
  bool movesEvents = false;
  // A change of many events at once (the schedule audit's) may write its events.
  bool takesBulkChanges = false;
  // Such a change may exclude occurrences of the kind's series itself.
  bool excludesOccurrencesInBulk = false;
  // A series may be kept as components of one server resource (their remote ids say so).
  bool keepsComponentResources = false;
  // An event without reminders of its own reminds with its calendar's default
  // reminders, as the service lists them.
  bool remindsWithCalendarDefaults = false;
};
[[nodiscard]] const CalendarKindFacts& calendarKindFacts(CalendarAccountType type);
