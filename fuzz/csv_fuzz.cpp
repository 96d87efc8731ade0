// Arbitrary bytes as an events CSV file and as rule texts: the readers return
// what they could read or their error, never crash.
// Build and run as ics_fuzz (see there), with fuzz/corpus/csv.
#include "calendar/event/calendar_csv.h"
#include "fuzz_setup.h"
#include "ics/format/ics_text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loadZonesOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = ics::decodeBytes(fuzzBytes(data, size));
  try {
    (void)CalendarCsv::exportEvents(CalendarCsv::parse(text, QStringLiteral("fuzz")));
  } catch (const CalendarCsvParseException&) {
  }
  (void)EventRecurrence::fromIcsString(text);
  (void)EventRecurrence::fromCsvString(text);
  return 0;
}
