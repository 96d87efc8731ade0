// The first parse of a calendar file in a fresh process, as an import right
// after start-up does it: no parsed zones, no warm allocator, no caches.
// Prints one JSON line: the parse's wall time, its processor time (the same
// on an idle machine; on a busy one the steadier of the two) and the events
// read.
//
//   ics_first_parse <file.ics>            our parser: the file's bytes decoded
//                                         and parsed into events
//   ics_first_parse --libical <file.ics>  libical: the bytes parsed and the
//                                         same fields of every VEVENT read
//
// Both sides start the clock with the file's bytes in memory and stop it
// once every event has been read; whatever either loads lazily on the way
// (zone data) is part of its time.

#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"
#include "support/libical_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <ctime>

namespace {

// The processor time of the process so far (page faults' kernel time too).
double processorMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int readWithOurs(const QByteArray& bytes) {
  const double cpuStart = processorMs();
  QElapsedTimer timer;
  timer.start();
  QList<CalendarEvent> events;
  try {
    events = IcsParser::parse(ics::decodeBytes(bytes));
  } catch (const IcsParseException&) {
    return 1;
  }
  // The events stay: freeing them is not part of the parse (libical's tree
  // is not freed either).
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  const double cpuMs = processorMs() - cpuStart;
  std::printf("{\"ms\": %.3f, \"cpu_ms\": %.3f, \"events\": %lld}\n", ms, cpuMs,
              static_cast<long long>(events.size()));
  return 0;
}

int readWithLibical(const QByteArray& bytes) {
  const double cpuStart = processorMs();
  QElapsedTimer timer;
  timer.start();
  icalcomponent* root = icalparser_parse_string(bytes.constData());
  if (!root) return 1;
  const std::size_t seen = libicalReadEvents(root);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  const double cpuMs = processorMs() - cpuStart;
  const int events = icalcomponent_count_components(root, ICAL_VEVENT_COMPONENT);
  std::printf("{\"ms\": %.3f, \"cpu_ms\": %.3f, \"events\": %d, \"seen\": %zu}\n", ms, cpuMs, events, seen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool libical = argc == 3 && QByteArray(argv[1]) == "--libical";
  if (argc != 2 && !libical) {
    std::fprintf(stderr, "usage: %s [--libical] <file.ics>\n", argv[0]);
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[argc - 1]));
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const QByteArray bytes = file.readAll();
  const int status = libical ? readWithLibical(bytes) : readWithOurs(bytes);
  std::fflush(stdout);
  // Freeing what was read is not part of the parse being measured.
  std::_Exit(status);
}
