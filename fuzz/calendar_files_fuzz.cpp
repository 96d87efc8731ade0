// Feeds arbitrary bytes to the ICS and CSV readers: they must never crash,
// only return what they could read or report a parse error.
//
// Build (Clang, libFuzzer with AddressSanitizer and UBSan; see fuzz/CMakeLists.txt):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
//     -DORUVELIA_BUILD_FUZZ=ON -DORUVELIA_BUILD_TESTS=OFF -DORUVELIA_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target calendar_files_fuzz
// Run, seeded with the golden files, for ten minutes on two workers:
//   mkdir -p build-fuzz/corpus
//   TZ=Asia/Shanghai build-fuzz/fuzz/calendar_files_fuzz build-fuzz/corpus tests/data/ics/events \
//     -max_total_time=600 -max_len=65536 -timeout=10 -close_fd_mask=1 -jobs=2 -workers=2
// (-close_fd_mask=1 silences the readers' log lines on standard output.)
// A crash leaves crash-<hash> in the working directory: replay it with
//   build-fuzz/fuzz/calendar_files_fuzz crash-<hash>
#include "calendar/event/calendar_csv.h"
#include "calendar/event/ics_parser.h"
#include "calendar/event/ics_text.h"
#include "utils/time_zone_database.h"

#include <cstddef>
#include <cstdint>

// The zone database loads once per process; load it before the clock for
// per-input time-outs starts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)TimeZoneDatabase::instance();
  (void)TimeZoneDatabase::deviceZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString text = ics::decodeBytes(bytes);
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
      (void)CalendarEvent::calendarEvent2Outlook(e, QStringLiteral("Asia/Shanghai"), now);
      (void)CalendarEvent::fromJson(e.toJsonFull());
    }
  } catch (const IcsParseException&) {
  }
  try {
    (void)CalendarCsv::exportEvents(CalendarCsv::parse(text, QStringLiteral("fuzz")));
  } catch (const CalendarCsvParseException&) {
  }
  (void)EventRecurrence::fromIcsString(text);
  (void)EventRecurrence::fromCsvString(text);
  return 0;
}
