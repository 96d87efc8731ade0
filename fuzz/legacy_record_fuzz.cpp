// Arbitrary bytes as the JSON text of a record pulled from the sync service:
// the event reader and the restore of the extension's fields give an event,
// a missing calendar or an error, never a crash.
// Build and run as ics_fuzz (see there), with fuzz/corpus/legacy_record.
#include "fuzz_setup.h"
#include "sync/legacy/legacy_event_reader.h"
#include "sync/legacy/legacy_record_reading.h"
#include "utils/json.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loadZonesOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = json::parse(fuzzBytes(data, size));
  if (!value || !value->is_object()) return 0;
  legacy::LegacyEventReading reading =
      legacy::convertLegacyEvent(*value, QStringLiteral("r1"), {{QStringLiteral("42"), QStringLiteral("work")}}, 2026);
  if (!reading.event) return 0;
  (void)legacy::restorePulledEventFields(*reading.event, *value, 2026);
  (void)reading.event->toJsonFull();
  // The rule must also expand: a year of occurrences from the start.
  if (reading.event->start && reading.event->recurrence)
    (void)reading.event->generateOccurrencesSafely(reading.event->start->addYears(1), *reading.event->start);
  (void)legacy::parseLegacyMonthDays(value->value("repeat_month_days", Json()));
  return 0;
}
