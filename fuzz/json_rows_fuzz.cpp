// Arbitrary bytes as the JSON text of a stored event row: the JSON reader
// and the event decoder return a value or an error, never crash.
// Build and run as ics_fuzz (see there), with fuzz/corpus/json_rows.
#include "calendar/event/calendar_event.h"
#include "fuzz_setup.h"
#include "utils/json.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loadZonesOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = json::parse(fuzzBytes(data, size));
  if (!value || !value->is_object()) return 0;
  try {
    const CalendarEvent event = CalendarEvent::fromJson(*value);
    (void)event.toJsonFull();
    if (event.start) (void)event.generateOccurrencesSafely(event.start->addYears(1), *event.start);
  } catch (const std::exception&) {
  }
  return 0;
}
