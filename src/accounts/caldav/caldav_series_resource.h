#pragma once

#include <QList>
#include <QString>

#include <optional>

// One CalDAV resource holds a series and its exceptions (RFC 4791 §4.1): the
// master VEVENT and one VEVENT per changed occurrence, each with the series'
// UID and a RECURRENCE-ID of the occurrence's original start. A change of one
// of them is that resource with its VEVENT put in (or taken out), every other
// component kept as the server holds it.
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
// (the series: none) is replaced or taken out, or the new one joins the
// others; zone blocks the resource lacks come along. An exception keeps its
// RECURRENCE-ID line as the resource wrote it; a new one takes the form of
// its series' DTSTART (its zone, UTC or a date). None when the resource is no
// calendar, or a new exception's series is not in it.
[[nodiscard]] std::optional<QString> withChange(const QString& resource, const Change& change);

}  // namespace CalDavSeriesResource
