#pragma once

#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_event.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>

// Turns one Microsoft Graph event object into a candidate local event: the
// master mapping for a series master, the standalone mapping for an exception
// or a single event; and the rules both share — Graph's date-times, the move
// back into the zone an event was created in, all-day events, reminders, the
// recurrence pattern, excluded dates — and the reminder signature that tells
// whether two events' reminders differ.
class OutlookEventMapping final {
 public:
  // A Graph date-time text in a zone, as a wall clock (a text with an offset is
  // an instant, shown in the zone). None for an empty text; none with
  // `*unreadable` set for a text that is no date-time.
  [[nodiscard]] static std::optional<DateTime> _parseOutlookDateTime(const QString& text, const QString& zone,
                                                                     bool* unreadable = nullptr);
  [[nodiscard]] static std::optional<FrequencyType> _parseOutlookFrequency(const QString& type);
  [[nodiscard]] static int _parseOutlookIndex(const QString& index);  // 0: none
  [[nodiscard]] static std::optional<Weekday> _parseOutlookWeekday(const QString& day);
  [[nodiscard]] static Month _parseOutlookMonth(const Json& month);
  // The date an occurrence id (or a cancelled occurrence) ends in, at local midnight.
  [[nodiscard]] static std::optional<DateTime> occurrenceDate(const QString& occurrenceId);
  [[nodiscard]] static QList<DateTime> parseOutlookCancelledOccurrences(const Json& list);
  // The recurrence of a master's object; none when it is unusable.
  [[nodiscard]] static std::optional<EventRecurrence> recurrenceOf(const Json& object);

  static void _restoreOutlookSourceTimezones(CalendarEvent& candidate, const Json& object);
  // A timed event from 00:00 to the next 00:00 is all-day; an all-day event's
  // end at 00:00 (Graph's exclusive end) moves back to the day it covers.
  static void applyAllDayRule(CalendarEvent& candidate);
  [[nodiscard]] static ReminderTrigger _outlookReminderTriggerFromPayload(const Json& object);
  [[nodiscard]] static QList<EventReminder> remindersOf(const Json& object);
  // "none", "minutes:<n>" or "local:<triggers>".
  [[nodiscard]] static QString reminderSignature(const CalendarEvent& event);
  [[nodiscard]] static bool _sameOutlookReminderTriggers(const CalendarEvent& a, const CalendarEvent& b) {
    return reminderSignature(a) == reminderSignature(b);
  }

  // The candidate of a series master, or none when it has no id or change key,
  // or no usable recurrence. `exceptions` are the reading's exception objects.
  [[nodiscard]] static std::optional<CalendarEvent> mapMaster(const Json& object, const CalendarEvent* local,
                                                              const CalendarCategory& category,
                                                              const QList<Json>& exceptions);
  // The candidate of an exception (with its master's Graph id) or a single
  // event, or none when the object cannot be used.
  [[nodiscard]] static std::optional<CalendarEvent> mapStandalone(const Json& object,
                                                                  const std::optional<QString>& masterId,
                                                                  const CalendarEvent* local,
                                                                  const CalendarCategory& category);
};
