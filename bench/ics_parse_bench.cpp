// Reading calendar files from real peers, beside libical reading the same
// fields in the same run: many zone blocks, one malformed line, and a large
// ordinary file.
#include "calendar/event/ics_parser.h"
#include "support/libical_reader.h"
#include "utils/time_zone_database.h"

#include <benchmark/benchmark.h>

namespace {

const char* const kZones[] = {"Asia/Shanghai", "Asia/Tokyo", "Europe/Berlin", "Europe/London", "America/New_York",
                              "America/Chicago", "America/Los_Angeles", "Australia/Sydney", "Asia/Kolkata",
                              "America/Sao_Paulo"};

// An Outlook-style block for zone i (a Windows-like name of its own, rules
// from 1601), so each of the `zones` blocks is distinct.
QString zoneBlock(int i) {
  const int offset = (i % 24) - 11;
  const auto hhmm = [](int h) -> QString {
    return QString(h < 0 ? u'-' : u'+') + QStringLiteral("%1").arg(std::abs(h), 2, 10, QChar(u'0')) + QStringLiteral("00");
  };
  return QStringLiteral(
             "BEGIN:VTIMEZONE\r\nTZID:Custom Zone %1\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
             "TZOFFSETFROM:%3\r\nTZOFFSETTO:%2\r\nRRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
             "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:%2\r\nTZOFFSETTO:%3\r\n"
             "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n")
      .arg(i)
      .arg(hhmm(offset), hhmm(offset + 1));
}

// `events` events, `zones` VTIMEZONE blocks (events use them in turn, or
// IANA names when there are none), one malformed line in event `broken`.
QByteArray calendarText(int events, int zones, int broken = -1) {
  QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n");
  for (int i = 0; i < zones; ++i) text += zoneBlock(i);
  for (int i = 0; i < events; ++i) {
    const QString tzid = zones > 0 ? QStringLiteral("\"Custom Zone %1\"").arg(i % zones)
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

void parseOurs(benchmark::State& state, const QByteArray& bytes) {
  warmZones();
  const QString text = QString::fromUtf8(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(IcsParser::parse(text).size());
  state.SetItemsProcessed(state.iterations());
}

void parseLibical(benchmark::State& state, const QByteArray& bytes) {
  for (auto _ : state) {
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    benchmark::DoNotOptimize(libicalReadEvents(root));
    icalcomponent_free(root);
  }
}

// 1,500 events over 200 zone blocks: within three times libical.
void Parse1500EventsWith200Zones(benchmark::State& s) { parseOurs(s, calendarText(1500, 200)); }
void LibicalParse1500EventsWith200Zones(benchmark::State& s) { parseLibical(s, calendarText(1500, 200)); }
// The same with one malformed line: costs about one event more, not a re-read.
void Parse1500EventsWith200ZonesOneBrokenLine(benchmark::State& s) { parseOurs(s, calendarText(1500, 200, 700)); }
void LibicalParse1500EventsWith200ZonesOneBrokenLine(benchmark::State& s) { parseLibical(s, calendarText(1500, 200, 700)); }
// 676 events without zone blocks, clean and with one malformed line.
void Parse676Events(benchmark::State& s) { parseOurs(s, calendarText(676, 0)); }
void Parse676EventsOneBrokenLine(benchmark::State& s) { parseOurs(s, calendarText(676, 0, 300)); }
// An ordinary 10,000-event file: at least as fast as libical reading the same fields.
void Parse10000Events(benchmark::State& s) { parseOurs(s, calendarText(10000, 0)); }
void LibicalParse10000Events(benchmark::State& s) { parseLibical(s, calendarText(10000, 0)); }

BENCHMARK(Parse1500EventsWith200Zones)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParse1500EventsWith200Zones)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse1500EventsWith200ZonesOneBrokenLine)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParse1500EventsWith200ZonesOneBrokenLine)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse676Events)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse676EventsOneBrokenLine)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse10000Events)->Unit(benchmark::kMillisecond);
BENCHMARK(LibicalParse10000Events)->Unit(benchmark::kMillisecond);

}  // namespace
