#pragma once

#include <QList>
#include <QString>

#include <optional>

// One CalDAV resource holds an event, or a series and its exceptions (RFC 4791
// §4.1): the master VEVENT and one VEVENT per changed occurrence, each with the
// series' UID and a RECURRENCE-ID of the occurrence's original start. A change
// of one of them is that resource with its VEVENT edited in place (or put in,
// or taken out), every other component kept as the server holds it.
namespace CalDavSeriesResource {

struct Change {
  QString uid;
  // The occurrence's RECURRENCE-ID value; empty for the series itself.
  QString recurrenceId;
  // A calendar text whose VEVENT (with the VTIMEZONEs it needs) goes in; none
  // takes the component out.
  std::optional<QString> ics;
};

// `resource` with `change` made: the VEVENT of the same UID and RECURRENCE-ID
// (the series: none) is edited or taken out, or the new one joins the others;
// zone blocks the resource lacks come along. An edit is made in place: only
// what this app reads and the change's text says otherwise (the title, notes,
// place, times, repeat rule, excluded days, alarms) is rewritten; every other
// property and parameter (X- lines, CATEGORIES, CREATED, an alarm's UID …) stays
// as the server wrote it, and SEQUENCE goes up by one. An edit that changes
// nothing gives `resource` itself. An exception keeps its RECURRENCE-ID line
// as the resource wrote it; a new one takes the form of its series' DTSTART
// (its zone, UTC or a date). None when the resource is no calendar, or a new
// exception's series is not in it.
[[nodiscard]] std::optional<QString> withChange(const QString& resource, const Change& change);

// Whether the resource holds the VEVENT of `uid` and `recurrenceId` (the series: empty).
[[nodiscard]] bool holds(const QString& resource, const QString& uid, const QString& recurrenceId);

}  // namespace CalDavSeriesResource
