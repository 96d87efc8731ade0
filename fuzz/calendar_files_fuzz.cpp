// Feeds arbitrary bytes to the ICS and CSV readers: they must never crash,
// only return what they could read or report a parse error.
#include "calendar/event/calendar_csv.h"
#include "calendar/event/ics_parser.h"
#include "calendar/event/ics_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString text = ics::decodeBytes(bytes);
  try {
    const QList<CalendarEvent> events = IcsParser::parse(text);
    for (const CalendarEvent& e : events) (void)e.calendarEvent2Ics();
  } catch (const IcsParseException&) {
  }
  try {
    (void)CalendarCsv::exportEvents(CalendarCsv::parse(text, QStringLiteral("fuzz")));
  } catch (const CalendarCsvParseException&) {
  }
  (void)EventRecurrence::fromIcsString(text);
  (void)EventRecurrence::fromCsvString(text);
  return 0;
}
