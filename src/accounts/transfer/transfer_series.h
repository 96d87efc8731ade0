#pragma once

#include "calendar/event/calendar_event.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <utility>

// An event series in transit between two calendars: the master (or the single
// event), the changed occurrences by the day key of the occurrence each
// replaces (in the order they are written), and the server's version marks of
// everything read, compared only as a whole.
struct TransferSeries {
  CalendarEvent master;
  QList<std::pair<QString, CalendarEvent>> exceptions;
  Json versions = Json::object();

  [[nodiscard]] const CalendarEvent* exception(const QString& day) const;
  [[nodiscard]] bool hasException(const QString& day) const { return exception(day) != nullptr; }
  // Adds or replaces the exception of a day.
  void setException(const QString& day, const CalendarEvent& event);
  // The master first, then the exceptions in order.
  [[nodiscard]] QList<CalendarEvent> events() const;

  // {"master", "exceptions": {day: event}, "versions"}, events in the journal form.
  [[nodiscard]] Json toJson() const;
  // Throws TransferError (other) on a missing or mistyped "master" or "exceptions".
  static TransferSeries fromJson(const Json& map);
  // A detached copy (a round trip through the JSON form).
  [[nodiscard]] TransferSeries detached() const { return fromJson(toJson()); }
};

// Whether the copy read back from the target equals the source in everything
// a copy must keep; throws TransferError (state) with the user's text when not.
void verifyTransferCopy(const TransferSeries& source, const TransferSeries& target);
