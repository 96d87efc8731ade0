// Arbitrary bytes as a TZif file (the system zone database's format).
// Build and run as ics_fuzz (see there), with fuzz/corpus/tzif.
#include "fuzz_setup.h"
#include "time/date_time.h"
#include "time/tzif_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loadZonesOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto rules = readTzif(fuzzBytes(data, size), QStringLiteral("Fuzz/Zone"), 2030))
    (void)rules->offsetSecondsAtMicros(DateTime::utc(2025, 7, 1).microsecondsSinceEpoch());
  return 0;
}
