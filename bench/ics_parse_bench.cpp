// Reading calendar files from real peers, beside libical reading the same
// fields in the same run: many zone blocks, one malformed line, and a large
// ordinary file.
#include "calendar/event/ics_calendar_writer.h"
#include "ics/ics_parser.h"
#include "support/libical_reader.h"
#include "utils/json.h"
#include "time/time_zone_database.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

const char* const kZones[] = {"Asia/Shanghai", "Asia/Tokyo", "Europe/Berlin", "Europe/London", "America/New_York",
                              "America/Chicago", "America/Los_Angeles", "Australia/Sydney", "Asia/Kolkata",
                              "America/Sao_Paulo"};

// A zone block for zone i in one of three peers' styles (Outlook with rules
// from 1601, Google/Thunderbird from 1970, Apple with an older rule ended by
// UNTIL beside the current one), named "<salt>Custom Zone i" so each block
// is distinct and a new salt makes every block new to the process.
QString zoneBlock(int i, const QString& salt = {}) {
  const int offset = (i % 24) - 11;
  const auto hhmm = [](int h) -> QString {
    return QString(h < 0 ? u'-' : u'+') + QStringLiteral("%1").arg(std::abs(h), 2, 10, QChar(u'0')) + QStringLiteral("00");
  };
  const QString standard = hhmm(offset), daylight = hhmm(offset + 1);
  QString body;
  switch (i % 3) {
    case 0:
      body = QStringLiteral(
          "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:%2\r\nTZOFFSETTO:%1\r\n"
          "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
          "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:%1\r\nTZOFFSETTO:%2\r\n"
          "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n");
      break;
    case 1:
      body = QStringLiteral(
          "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:%1\r\nTZOFFSETTO:%2\r\nTZNAME:DST\r\nDTSTART:19700308T020000\r\n"
          "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
          "BEGIN:STANDARD\r\nTZOFFSETFROM:%2\r\nTZOFFSETTO:%1\r\nTZNAME:STD\r\nDTSTART:19701101T020000\r\n"
          "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\n");
      break;
    default:
      body = QStringLiteral(
          "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:%1\r\nRRULE:FREQ=YEARLY;UNTIL=20060402T100000Z;BYMONTH=4;BYDAY=1SU\r\n"
          "DTSTART:19870405T020000\r\nTZNAME:DST\r\nTZOFFSETTO:%2\r\nEND:DAYLIGHT\r\n"
          "BEGIN:STANDARD\r\nTZOFFSETFROM:%2\r\nRRULE:FREQ=YEARLY;UNTIL=20061029T090000Z;BYMONTH=10;BYDAY=-1SU\r\n"
          "DTSTART:19671029T020000\r\nTZNAME:STD\r\nTZOFFSETTO:%1\r\nEND:STANDARD\r\n"
          "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:%1\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
          "DTSTART:20070311T020000\r\nTZNAME:DST\r\nTZOFFSETTO:%2\r\nEND:DAYLIGHT\r\n"
          "BEGIN:STANDARD\r\nTZOFFSETFROM:%2\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
          "DTSTART:20071104T020000\r\nTZNAME:STD\r\nTZOFFSETTO:%1\r\nEND:STANDARD\r\n");
      break;
  }
  return QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:%1Custom Zone %2\r\n").arg(salt).arg(i) +
         body.arg(standard, daylight) + QStringLiteral("END:VTIMEZONE\r\n");
}

// `events` events, `zones` VTIMEZONE blocks (events use them in turn, or
// IANA names when there are none), one malformed line in event `broken`.
QByteArray calendarText(int events, int zones, int broken = -1, const QString& salt = {}) {
  QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n");
  for (int i = 0; i < zones; ++i) text += zoneBlock(i, salt);
  for (int i = 0; i < events; ++i) {
    const QString tzid = zones > 0 ? QStringLiteral("\"%1Custom Zone %2\"").arg(salt).arg(i % zones)
                                   : QString::fromLatin1(kZones[i % std::size(kZones)]);
    const QString day = QStringLiteral("2025%1%2").arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0'));
    text += QStringLiteral("BEGIN:VEVENT\r\nUID:e%1@bench\r\nDTSTAMP:20250101T000000Z\r\n").arg(i);
    text += QStringLiteral("DTSTART;TZID=%1:%2T090000\r\nDTEND;TZID=%1:%2T100000\r\n").arg(tzid, day);
    text += QStringLiteral("SUMMARY:会议 %1\\, 讨论\r\nDESCRIPTION:第一行\\n第二行\r\nLOCATION:Room %1\r\n").arg(i);
    if (i % 4 == 0) text += QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20260101T000000Z\r\n");
    if (i == broken) text += QStringLiteral("THIS LINE HAS NO COLON\r\n");
    text += QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n");
  }
  text += QStringLiteral("END:VCALENDAR\r\n");
  return text.toUtf8();
}

void warmZones() {
  (void)TimeZoneDatabase::instance();
  (void)TimeZoneDatabase::deviceZone();
}

// Each run must read every event (less the one with a malformed line): a
// run that read less is refused, not timed as a fast one.
void parseOurs(benchmark::State& state, const QByteArray& bytes, qsizetype expected) {
  warmZones();
  const QString text = QString::fromUtf8(bytes);
  for (auto _ : state) {
    const qsizetype read = IcsParser::parse(text).size();
    if (read != expected) return state.SkipWithError("the parse did not read every event");
  }
  state.SetItemsProcessed(state.iterations());
}

void parseLibical(benchmark::State& state, const QByteArray& bytes, int expected) {
  for (auto _ : state) {
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    benchmark::DoNotOptimize(libicalReadEvents(root));
    const int read = root ? icalcomponent_count_components(root, ICAL_VEVENT_COMPONENT) : 0;
    icalcomponent_free(root);
    if (read != expected) return state.SkipWithError("libical did not read every event");
  }
}

// A process's first reading of a file with 225 zone blocks and 1,458 events:
// every zone block is new (its rules are built, not taken from the cache).
void FirstParse1458EventsWith225Zones(benchmark::State& state) {
  warmZones();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString text = QString::fromUtf8(calendarText(1458, 225, -1, QStringLiteral("R%1 ").arg(run++)));
    state.ResumeTiming();
    if (IcsParser::parse(text).size() != 1458) return state.SkipWithError("the parse did not read every event");
  }
}
void LibicalParse1458EventsWith225Zones(benchmark::State& s) { parseLibical(s, calendarText(1458, 225), 1458); }

// 1,500 events over 200 zone blocks: within three times libical.
void Parse1500EventsWith200Zones(benchmark::State& s) { parseOurs(s, calendarText(1500, 200), 1500); }
void LibicalParse1500EventsWith200Zones(benchmark::State& s) { parseLibical(s, calendarText(1500, 200), 1500); }
// The same with one malformed line: costs about one event more, not a re-read.
// (Ours leaves that event out; libical reads it without the line.)
void Parse1500EventsWith200ZonesOneBrokenLine(benchmark::State& s) { parseOurs(s, calendarText(1500, 200, 700), 1499); }
void LibicalParse1500EventsWith200ZonesOneBrokenLine(benchmark::State& s) {
  parseLibical(s, calendarText(1500, 200, 700), 1500);
}
// 676 events without zone blocks, clean and with one malformed line.
void Parse676Events(benchmark::State& s) { parseOurs(s, calendarText(676, 0), 676); }
void Parse676EventsOneBrokenLine(benchmark::State& s) { parseOurs(s, calendarText(676, 0, 300), 675); }
// An ordinary 10,000-event file: at least as fast as libical reading the same fields.
void Parse10000Events(benchmark::State& s) { parseOurs(s, calendarText(10000, 0), 10000); }
void LibicalParse10000Events(benchmark::State& s) { parseLibical(s, calendarText(10000, 0), 10000); }

// An export of the ordinary 10,000-event file: one calendar, each of its ten
// zones' VTIMEZONE once, every event with its alarm; beside libical writing
// the same document from its own tree of it.
void Write10000EventsInOneCalendar(benchmark::State& state) {
  warmZones();
  const QList<CalendarEvent> events = IcsParser::parse(QString::fromUtf8(calendarText(10000, 0)));
  if (events.size() != 10000) return state.SkipWithError("the events did not all read");
  const IcsCalendarWriter::Options options{.now = DateTime::utc(2025, 1, 1)};
  QByteArray out;
  for (auto _ : state) {
    out = IcsCalendarWriter::write(events, options);
    benchmark::DoNotOptimize(out.size());
  }
  // One calendar, each zone's block once, every event.
  if (out.count("BEGIN:VCALENDAR\r\n") != 1 || out.count("BEGIN:VTIMEZONE\r\n") != qsizetype(std::size(kZones)) ||
      out.count("BEGIN:VEVENT\r\n") != events.size())
    return state.SkipWithError("the export is not one calendar with each zone once");
  state.counters["kB"] = double(out.size()) / 1024;
}
void LibicalWrite10000EventsInOneCalendar(benchmark::State& state) {
  icalcomponent* root = icalparser_parse_string(calendarText(10000, 0).constData());
  for (const char* zone : kZones)
    icalcomponent_add_component(root, icalcomponent_new_clone(icaltimezone_get_component(
                                          icaltimezone_get_builtin_timezone(zone))));
  if (icalcomponent_count_components(root, ICAL_VEVENT_COMPONENT) != 10000) {
    icalcomponent_free(root);
    return state.SkipWithError("libical did not read every event");
  }
  qsizetype bytes = 0;
  for (auto _ : state) {
    char* out = icalcomponent_as_ical_string_r(root);
    bytes = qsizetype(std::strlen(out));
    icalmemory_free_buffer(out);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["kB"] = double(bytes) / 1024;
  icalcomponent_free(root);
}

// The first parse in a fresh process, as an import right after start-up:
// the child program reads a file once, our parser or libical (the same
// fields), and times it from the bytes in memory to the events read. With
// ORUVELIA_BENCH_KEEP_DIR set, the files are written to that folder and
// kept, so a profiler can run the program on them.
QString calendarFile(int events, int zones) {
  static QTemporaryDir temporary;
  const QString keep = qEnvironmentVariable("ORUVELIA_BENCH_KEEP_DIR");
  const QString path = (keep.isEmpty() ? temporary.path() : keep) + QStringLiteral("/calendar-%1-%2.ics").arg(events).arg(zones);
  if (QFile::exists(path)) return path;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(calendarText(events, zones));
  return file.commit() ? path : QString();
}

// One run of the first-parse program: its wall and processor times in ms,
// or nullopt when it failed or did not read every event of the file.
struct FirstParseRun {
  double ms = 0, cpuMs = 0;
};
std::optional<FirstParseRun> firstParseRun(const QString& path, int events, bool libical) {
  const QStringList arguments = libical ? QStringList{QStringLiteral("--libical"), path} : QStringList{path};
  QProcess child;
  child.start(QStringLiteral(ICS_FIRST_PARSE_PROGRAM), arguments);
  if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    return std::nullopt;
  // The report is the last line; the parser's log lines come before it.
  const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
  const auto report = json::parse(lines.last());
  if (!report || json::optInt(*report, "events").value_or(0) != events) return std::nullopt;
  const auto ms = json::optNumber(*report, "ms"), cpuMs = json::optNumber(*report, "cpu_ms");
  if (!ms || !cpuMs) return std::nullopt;
  return FirstParseRun{*ms, *cpuMs};
}

// Both sides' times over the same rounds: each round runs our parser and
// libical once, the one that goes first alternating, after one unmeasured
// run of each (the program and its libraries in the page cache for both).
// Measured once per file for the pair of benchmarks that report it.
struct FreshProcessTimes {
  QList<FirstParseRun> ours, libical;
  QString error;
};
constexpr int kFreshProcessRounds = 5;

const FreshProcessTimes& freshProcessTimes(int events, int zones) {
  static QHash<QPair<int, int>, FreshProcessTimes> measured;
  const QPair<int, int> key{events, zones};
  if (const auto it = measured.constFind(key); it != measured.constEnd()) return *it;
  FreshProcessTimes& times = measured[key];
  const QString path = calendarFile(events, zones);
  if (path.isEmpty()) {
    times.error = QStringLiteral("the calendar file could not be written");
    return times;
  }
  for (int round = -1; round < kFreshProcessRounds; ++round) {
    const bool libicalFirst = round % 2 != 0;
    for (const bool libical : {libicalFirst, !libicalFirst}) {
      const auto run = firstParseRun(path, events, libical);
      if (!run) {
        times.error = QStringLiteral("the first-parse program failed or did not read every event");
        return times;
      }
      if (round >= 0) (libical ? times.libical : times.ours) << *run;
    }
  }
  return times;
}

// The median of the rounds' wall (or processor) times.
double medianMs(const QList<FirstParseRun>& runs, bool processor) {
  QList<double> v;
  for (const FirstParseRun& run : runs) v << (processor ? run.cpuMs : run.ms);
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Wall time per iteration; the ratios of the medians side by side, of wall
// time and of processor time (steadier on a busy machine).
void firstParseInFreshProcess(benchmark::State& state, int events, int zones, bool libical) {
  const FreshProcessTimes& times = freshProcessTimes(events, zones);
  if (!times.error.isEmpty()) return state.SkipWithError(times.error.toStdString().c_str());
  const QList<FirstParseRun>& mine = libical ? times.libical : times.ours;
  qsizetype round = 0;
  for (auto _ : state) state.SetIterationTime(mine[round++ % mine.size()].ms / 1000.0);
  state.counters["cpu_ms"] = medianMs(mine, true);
  state.counters["libical_over_ours"] = medianMs(times.libical, false) / medianMs(times.ours, false);
  state.counters["libical_over_ours_cpu"] = medianMs(times.libical, true) / medianMs(times.ours, true);
}
void FirstParse10000EventsInFreshProcess(benchmark::State& s) { firstParseInFreshProcess(s, 10000, 0, false); }
void LibicalFirstParse10000EventsInFreshProcess(benchmark::State& s) { firstParseInFreshProcess(s, 10000, 0, true); }
void FirstParse1458EventsWith225ZonesInFreshProcess(benchmark::State& s) { firstParseInFreshProcess(s, 1458, 225, false); }
void LibicalFirstParse1458EventsWith225ZonesInFreshProcess(benchmark::State& s) {
  firstParseInFreshProcess(s, 1458, 225, true);
}

BENCHMARK(FirstParse1458EventsWith225Zones)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParse1458EventsWith225Zones)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse1500EventsWith200Zones)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParse1500EventsWith200Zones)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse1500EventsWith200ZonesOneBrokenLine)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParse1500EventsWith200ZonesOneBrokenLine)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse676Events)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse676EventsOneBrokenLine)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse10000Events)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParse10000Events)->Unit(benchmark::kMillisecond);
BENCHMARK(Write10000EventsInOneCalendar)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalWrite10000EventsInOneCalendar)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstParse10000EventsInFreshProcess)
    ->UseManualTime()
    ->Iterations(kFreshProcessRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalFirstParse10000EventsInFreshProcess)
    ->UseManualTime()
    ->Iterations(kFreshProcessRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FirstParse1458EventsWith225ZonesInFreshProcess)
    ->UseManualTime()
    ->Iterations(kFreshProcessRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalFirstParse1458EventsWith225ZonesInFreshProcess)
    ->UseManualTime()
    ->Iterations(kFreshProcessRounds)
    ->Unit(benchmark::kMillisecond);

}  // namespace
