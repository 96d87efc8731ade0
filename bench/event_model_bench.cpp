// Series expansion and ICS throughput of the event model, beside the same
// work done by libical in the same run.
#include "calendar/event/calendar_event.h"
#include "calendar/event/ics_parser.h"

#include <libical/ical.h>

#include <benchmark/benchmark.h>

namespace {

const char* const kRules[] = {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,WE,FR", "FREQ=MONTHLY;BYMONTHDAY=1,15"};

QList<CalendarEvent> series(int n) {
  QList<CalendarEvent> out;
  for (int i = 0; i < n; ++i) {
    CalendarEventFields f;
    f.title = QStringLiteral("series %1").arg(i);
    f.start = DateTime::local(2024, 1 + i % 12, 1 + i % 28, 8 + i % 10, 0);
    f.end = f.start->addHours(1);
    f.startTimezone = QStringLiteral("Asia/Shanghai");
    f.recurrence = EventRecurrence::fromIcsString(QString::fromLatin1(kRules[i % 3]));
    out << CalendarEvent(f);
  }
  return out;
}

QString bigCalendar(int n) {
  QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n");
  for (int i = 0; i < n; ++i) {
    text += QStringLiteral(
                "BEGIN:VEVENT\r\nUID:e%1@bench\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;TZID=Asia/Shanghai:2025%2%3T090000\r\n"
                "DTEND;TZID=Asia/Shanghai:2025%2%3T100000\r\nSUMMARY:会议 %1\\, 讨论\r\nDESCRIPTION:第一行\\n第二行\r\n"
                "LOCATION:Room %1\r\n%4BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n")
                .arg(i)
                .arg(1 + i % 12, 2, 10, QChar(u'0'))
                .arg(1 + i % 28, 2, 10, QChar(u'0'))
                .arg(i % 4 == 0 ? QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO\r\n") : QString());
  }
  return text + QStringLiteral("END:VCALENDAR\r\n");
}

void ExpandSeriesOverAYear(benchmark::State& state) {
  const QList<CalendarEvent> events = series(1000);
  const DateTime from = DateTime::local(2025, 1, 1), to = DateTime::local(2025, 12, 31, 23, 59);
  for (auto _ : state) {
    qsizetype total = 0;
    for (const CalendarEvent& e : events) total += e.generateAllOccurrences(to, from).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(ExpandSeriesOverAYear)->Unit(benchmark::kMillisecond);

void LibicalExpandSeriesOverAYear(benchmark::State& state) {
  const QList<CalendarEvent> events = series(1000);
  icaltimezone* zone = icaltimezone_get_builtin_timezone("Asia/Shanghai");
  for (auto _ : state) {
    qsizetype total = 0;
    for (int i = 0; i < events.size(); ++i) {
      const DateTime s = *events[i].start;
      struct icaltimetype start = icaltime_null_time();
      start.year = s.year();
      start.month = s.month();
      start.day = s.day();
      start.hour = s.hour();
      start = icaltime_set_timezone(&start, zone);
      icalrecur_iterator* it = icalrecur_iterator_new(icalrecurrencetype_from_string(kRules[i % 3]), start);
      for (struct icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && t.year < 2026;
           t = icalrecur_iterator_next(it))
        if (t.year == 2025) ++total;
      icalrecur_iterator_free(it);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(LibicalExpandSeriesOverAYear)->Unit(benchmark::kMillisecond);

void ParseAndWrite5000Events(benchmark::State& state) {
  const QString text = bigCalendar(5000);
  for (auto _ : state) {
    const QList<CalendarEvent> events = IcsParser::parse(text);
    qsizetype bytes = 0;
    for (const CalendarEvent& e : events) bytes += e.calendarEvent2Ics().size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(ParseAndWrite5000Events)->Unit(benchmark::kMillisecond);

void LibicalParseAndWrite5000Events(benchmark::State& state) {
  const QByteArray text = bigCalendar(5000).toUtf8();
  for (auto _ : state) {
    icalcomponent* root = icalparser_parse_string(text.constData());
    char* out = icalcomponent_as_ical_string(root);
    benchmark::DoNotOptimize(out);
    icalcomponent_free(root);
  }
}
BENCHMARK(LibicalParseAndWrite5000Events)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
