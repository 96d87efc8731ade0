#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <memory>

// The desktop's calendars as Evolution Data Server keeps them, read and written
// through its own client libraries. Every call blocks on D-Bus round trips, so
// one worker thread owns an instance and makes all its calls (DeviceCalendar).
// The clients wait for the data server's signals on the thread's default main
// context: the thread must be one without a context of its own (not a QThread,
// whose own context nothing runs while it blocks here), so that they reach the
// process's default context, which the GUI thread's event loop runs.
//
// Events come back as device records: "eventId", "calendarId", "eventTitle",
// "eventDescription", "eventLocation", "eventStartDate" and "eventEndDate"
// (milliseconds since 1970 UTC; an all-day event's days at local midnight, its
// end the last day), "eventStartTimeZone" and "eventEndTimeZone" (IANA ids,
// "UTC", or absent for floating and all-day times), "eventAllDay",
// "recurrenceRule" (absent when it does not repeat: "frequency" as the app's
// rule index, "interval", "count", "until" as the app's ISO-8601 text,
// "weekStart" and weekdays 1 = Monday … 7, "byWeekDays" numbers or
// {"day", "occurrence"}, "byMonthDays", "byMonths" 1 … 12, "bySetPositions"),
// "reminders" ([{"minutes"}], before the start; absent without alarms), and "exdate" (the series'
// excluded starts as EXDATE lines) with "exceptionStartsMs" (the starts of its
// detached occurrences, which come as records of their own, "<uid>#<rid>").
class EdsCalendarBackend final {
 public:
  struct Result {
    bool success = false;
    QString error;
    Json value;
  };

  EdsCalendarBackend();
  ~EdsCalendarBackend();
  EdsCalendarBackend(const EdsCalendarBackend&) = delete;
  EdsCalendarBackend& operator=(const EdsCalendarBackend&) = delete;

  // The enabled calendar sources: [{"id", "name", "color" (0xAARRGGBB), "readOnly"}].
  Result listCalendars();
  // The events of a calendar that have an occurrence in [startMs, endMs).
  Result listEvents(const QString& calendarId, qint64 startMs, qint64 endMs);
  // The events of a calendar with these UIDs (each with its detached occurrences).
  Result listEventsByIds(const QString& calendarId, const QStringList& ids);
  // Stores one VEVENT (iCalendar text holding it and its VTIMEZONEs): created
  // when its UID is new to the calendar, else replacing the whole series. The
  // value is the event's id.
  Result saveEvent(const QString& calendarId, const QString& icsText);
  // Removes the whole series; an id the calendar does not hold counts as removed.
  Result deleteEvent(const QString& calendarId, const QString& eventId);
  // Ends the call under way, and fails every later one at once: from any
  // thread (the app quits while a call waits on the data server, whose signals
  // the ended GUI loop no longer delivers).
  void cancel();
  // Frees what the last call read (the library's components of thousands of
  // events): called once its answer is on its way, so the caller's turn with
  // the answer and this freeing run side by side.
  void releaseLastRead();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};
