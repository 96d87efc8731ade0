// Arbitrary bytes as an iCalendar file: the parser returns what it could read
// or its error, what the writer makes of every read event reads back, and the
// events' series expand within their bounds.
//
// Build (Clang, libFuzzer with AddressSanitizer and UBSan; see fuzz/CMakeLists.txt; an indented line continues the command above it):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
//     -DORUVELIA_BUILD_FUZZ=ON -DORUVELIA_BUILD_TESTS=OFF -DORUVELIA_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target ics_fuzz
// Run, seeded with the kept corpus and the golden files:
//   TZ=Asia/Shanghai build-fuzz/fuzz/ics_fuzz build-fuzz/corpus-ics fuzz/corpus/ics tests/data/ics/events
//     -max_total_time=600 -max_len=65536 -timeout=10 -close_fd_mask=1
// Copy every crash or slow input into fuzz/corpus/ics/: scripts/test replays it.
#include "fuzz_setup.h"
#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loadZonesOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = ics::decodeBytes(fuzzBytes(data, size));
  try {
    const QList<CalendarEvent> events = IcsParser::parse(text);
    const DateTime now = DateTime::utc(2025, 1, 1);
    for (const CalendarEvent& e : events) {
      // What the writer makes of a read event must read back.
      try {
        (void)IcsParser::parse(e.calendarEvent2Ics(std::nullopt, QStringLiteral("-//Tavuri//EN"), now));
      } catch (const IcsParseException&) {
        __builtin_trap();
      }
      (void)CalendarEvent::fromJson(e.toJsonFull());
      if (e.start) (void)e.generateOccurrencesSafely(e.start->addYears(1), *e.start);
    }
  } catch (const IcsParseException&) {
  }
  return 0;
}
