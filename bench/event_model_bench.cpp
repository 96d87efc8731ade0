// Series expansion and ICS throughput of the event model, beside the same
// work done by libical in the same run.
#include "calendar/event/calendar_event.h"
#include "ics/ics_parser.h"
#include "support/libical_reader.h"

#include <libical/ical.h>

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

const char* const kRules[] = {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,WE,FR", "FREQ=MONTHLY;BYMONTHDAY=1,15"};

// The rule of series i: one frequency for all (0 daily, 1 weekly, 2 monthly),
// or the three in turn (3).
const char* ruleOf(int i, int frequency) { return kRules[frequency < 3 ? frequency : i % 3]; }

QList<CalendarEvent> series(int n, int frequency) {
  QList<CalendarEvent> out;
  for (int i = 0; i < n; ++i) {
    CalendarEventFields f;
    f.title = QStringLiteral("series %1").arg(i);
    f.start = DateTime::local(2024, 1 + i % 12, 1 + i % 28, 8 + i % 10, 0);
    f.end = f.start->addHours(1);
    f.startTimezone = QStringLiteral("Asia/Shanghai");
    f.recurrence = EventRecurrence::fromIcsString(QString::fromLatin1(ruleOf(i, frequency)));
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

// Argument: 0 daily, 1 weekly, 2 monthly, 3 the three mixed; 1 000 series each.
void ExpandSeriesOverAYear(benchmark::State& state) {
  const QList<CalendarEvent> events = series(1000, int(state.range(0)));
  const DateTime from = DateTime::local(2025, 1, 1), to = DateTime::local(2025, 12, 31, 23, 59);
  for (auto _ : state) {
    qsizetype total = 0;
    for (const CalendarEvent& e : events) total += e.generateAllOccurrences(to, from).size();
    benchmark::DoNotOptimize(total);
    state.counters["occurrences"] = double(total);
  }
}
BENCHMARK(ExpandSeriesOverAYear)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void LibicalExpandSeriesOverAYear(benchmark::State& state) {
  const int frequency = int(state.range(0));
  const QList<CalendarEvent> events = series(1000, frequency);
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
      icalrecur_iterator* it = icalrecur_iterator_new(icalrecurrencetype_from_string(ruleOf(i, frequency)), start);
      for (struct icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && t.year < 2026;
           t = icalrecur_iterator_next(it))
        if (t.year == 2025) ++total;
      icalrecur_iterator_free(it);
    }
    benchmark::DoNotOptimize(total);
    state.counters["occurrences"] = double(total);
  }
}
BENCHMARK(LibicalExpandSeriesOverAYear)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void ParseAndWrite5000Events(benchmark::State& state) {
  const QString text = bigCalendar(5000);
  for (auto _ : state) {
    const QList<CalendarEvent> events = IcsParser::parse(text);
    if (events.size() != 5000) {
      state.SkipWithError("the parse did not read every event");
      return;
    }
    qsizetype bytes = 0;
    for (const CalendarEvent& e : events) bytes += e.calendarEvent2Ics().size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(ParseAndWrite5000Events)->Unit(benchmark::kMillisecond);

void Parse5000Events(benchmark::State& state) {
  const QString text = bigCalendar(5000);
  for (auto _ : state) {
    const qsizetype count = IcsParser::parse(text).size();
    if (count != 5000) {
      state.SkipWithError("the parse did not read every event");
      return;
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(Parse5000Events)->Unit(benchmark::kMillisecond);

void Write5000Events(benchmark::State& state) {
  const QList<CalendarEvent> events = IcsParser::parse(bigCalendar(5000));
  if (events.size() != 5000) {
    state.SkipWithError("the parse did not read every event");
    return;
  }
  const DateTime now = DateTime::utc(2025, 1, 1);
  for (auto _ : state) {
    qsizetype bytes = 0;
    for (const CalendarEvent& e : events) bytes += e.calendarEvent2Ics(std::nullopt, QStringLiteral("-//Tavuri//EN"), now).size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(Write5000Events)->Unit(benchmark::kMillisecond);

// The same work as Parse5000Events: parse, and read every field the app reads.
void LibicalParse5000Events(benchmark::State& state) {
  const QByteArray text = bigCalendar(5000).toUtf8();
  for (auto _ : state) {
    icalcomponent* root = icalparser_parse_string(text.constData());
    benchmark::DoNotOptimize(libicalReadEvents(root));
    icalcomponent_free(root);
  }
}
BENCHMARK(LibicalParse5000Events)->Unit(benchmark::kMillisecond);

// The same work as Write5000Events: one calendar per event, each with the
// VTIMEZONE of its zone.
void LibicalWrite5000Events(benchmark::State& state) {
  const QByteArray text = bigCalendar(5000).toUtf8();
  icalcomponent* root = icalparser_parse_string(text.constData());
  icalcomponent* zone = icaltimezone_get_component(icaltimezone_get_builtin_timezone("Asia/Shanghai"));
  std::vector<icalcomponent*> calendars;
  for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Tavuri//EN"));
    icalcomponent_add_component(calendar, icalcomponent_new_clone(zone));
    icalcomponent_add_component(calendar, icalcomponent_new_clone(c));
    calendars.push_back(calendar);
  }
  for (auto _ : state) {
    qsizetype bytes = 0;
    for (icalcomponent* calendar : calendars) {
      char* out = icalcomponent_as_ical_string_r(calendar);
      bytes += qsizetype(strlen(out));
      icalmemory_free_buffer(out);
    }
    benchmark::DoNotOptimize(bytes);
  }
  for (icalcomponent* calendar : calendars) icalcomponent_free(calendar);
  icalcomponent_free(root);
}
BENCHMARK(LibicalWrite5000Events)->Unit(benchmark::kMillisecond);

void LibicalParseAndWrite5000Events(benchmark::State& state) {
  const QByteArray text = bigCalendar(5000).toUtf8();
  for (auto _ : state) {
    icalcomponent* root = icalparser_parse_string(text.constData());
    benchmark::DoNotOptimize(libicalReadEvents(root));
    char* out = icalcomponent_as_ical_string_r(root);
    benchmark::DoNotOptimize(out);
    icalmemory_free_buffer(out);
    icalcomponent_free(root);
  }
}
BENCHMARK(LibicalParseAndWrite5000Events)->Unit(benchmark::kMillisecond);

}  // namespace
