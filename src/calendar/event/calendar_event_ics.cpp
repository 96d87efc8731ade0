// ICS writer of one CalendarEvent: a calendar of its own.
#include "calendar/event/calendar_event.h"
#include "calendar/event/ics_calendar_writer.h"

QString CalendarEvent::calendarEvent2Ics(const std::optional<QString>& organizer, const QString& prodId,
                                         const std::optional<DateTime>& now,
                                         const std::optional<DateTime>& zonesFrom) const {
  IcsCalendarWriter writer({.prodId = prodId, .organizer = organizer, .now = now, .zonesFrom = zonesFrom});
  writer.add(*this);
  (void)writer.finish();
  return QString::fromUtf8(writer.bytes());
}
