// Arbitrary bytes as a timetable workbook: the reader returns the term or its
// message for the user within its size bounds, never crashes.
// Build and run as ics_fuzz (see there), with fuzz/corpus/course_table_xlsx.
#include "course/import/course_table_file_codec.h"
#include "fuzz_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)CourseTableFileCodec::decodeXlsx(fuzzBytes(data, size));
  return 0;
}
