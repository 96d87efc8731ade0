// Arbitrary bytes as a timetable CSV file: the reader returns the term or its
// message for the user, never crashes; a term it read writes and reads again.
// Build and run as ics_fuzz (see there), with fuzz/corpus/course_table_csv.
#include "course/import/course_table_file_codec.h"
#include "fuzz_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto decoded = CourseTableFileCodec::decodeCsvBytes(fuzzBytes(data, size));
  if (!decoded.ok()) return 0;
  const auto& d = *decoded.data;
  const QString again =
      CourseTableFileCodec::encodeCsv(d.timetable, d.courses, d.exceptions, {}, d.timetable.termStart, {1}, false);
  if (!CourseTableFileCodec::decodeCsv(again).ok()) std::abort();
  return 0;
}
