// Arbitrary bytes as a birthday CSV file: the reader returns records and a
// count of lines it could not read, never crashes; every record it read that
// makes a birthday writes and reads back as the same record.
// Build and run as ics_fuzz (see there), with fuzz/corpus/birthday_csv.
#include "fuzz_setup.h"
#include "days_matter/birthday_csv.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loadZonesOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int year = 2026;
  const BirthdayCsvParseResult parsed = BirthdayCsv::parseBytes(fuzzBytes(data, size));
  QList<CalendarEvent> events;
  QList<BirthdayCsvRecord> kept;
  for (const BirthdayCsvRecord& record : parsed.records) {
    const auto event = BirthdayCsv::recordToEvent(record, year);
    if (!event) continue;
    const auto back = BirthdayCsv::recordFromEvent(*event, year);
    if (!back) continue;
    events << *event;
    kept << *back;
  }
  const BirthdayCsvExportResult exported = BirthdayCsv::exportEvents(events, year);
  const BirthdayCsvParseResult again = BirthdayCsv::parseBytes(exported.csv.toUtf8());
  if (again.records != kept) std::abort();
  return 0;
}
