// Arbitrary bytes as a record CSV file: the reader returns its records or its
// sentence for the user, never crashes; what it read writes and reads again.
// Build and run as ics_fuzz (see there), with fuzz/corpus/record_csv.
#include "fuzz_setup.h"
#include "record/utils/record_csv.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const RecordCsv::Parsed parsed = RecordCsv::parseBytes(fuzzBytes(data, size));
  if (!parsed.error) (void)RecordCsv::parse(RecordCsv::exportText(parsed.records));
  return 0;
}
