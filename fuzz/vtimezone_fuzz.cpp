// Arbitrary bytes as a VTIMEZONE definition: the zone reader builds rules or
// reports an error, in bounded time, and converts with what it built.
// Build and run as ics_fuzz (see there), with fuzz/corpus/vtimezone.
#include "fuzz_setup.h"
#include "time/ics_timezone.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loadZonesOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(fuzzBytes(data, size));
  for (const int year : {2026, 1990}) {
    if (const auto rules = IcsTimezone::location(text, year))
      (void)IcsTimezone::wallToUtc(DateTime::local(year, 3, 29, 2, 30), *rules);
  }
  return 0;
}
