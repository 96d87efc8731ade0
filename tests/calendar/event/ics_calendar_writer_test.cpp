#include "calendar/event/ics_calendar_writer.h"
#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"
#include "time/ics_timezone.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <libical/ical.h>

#include <gtest/gtest.h>

namespace {

const QString kCorpusDir = QStringLiteral(TEST_DATA_DIR "/ics/events");

QList<CalendarEvent> parseFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  try {
    return IcsParser::parse(ics::decodeBytes(file.readAll()));
  } catch (const IcsParseException&) {
    return {};
  }
}

// What an export must keep of an event.
Json exportedFields(const CalendarEvent& e) {
  const auto opt = [](const auto& v) { return v ? Json(v->toIso8601()) : Json(nullptr); };
  const auto text = [](const std::optional<QString>& v) { return v ? Json(*v) : Json(nullptr); };
  Json ex = Json::array();
  for (const DateTime& d : e.exDates.value_or(QList<DateTime>{})) ex.push_back(d.toIso8601());
  Json alarms = Json::array();
  for (const EventReminder& r : e.reminders.value_or(QList<EventReminder>{})) alarms.push_back(r.toIcsString(e.title));
  return Json{{"uid", e.icsUid()},
              {"title", e.title},
              {"allDay", e.allDay},
              {"start", opt(e.start)},
              {"startTimezone", text(e.startTimezone)},
              {"end", opt(e.end)},
              {"endTimezone", text(e.effectiveEndTimezone())},
              {"location", text(e.location)},
              {"description", text(e.description)},
              {"recurrence", e.recurrence ? Json(e.recurrence->toJson()) : Json(nullptr)},
              {"exDates", ex},
              {"alarms", alarms}};
}

// Every line of a document: at most 75 octets, ended by CR LF, a
// continuation starting with one space.
void expectWellFolded(const QByteArray& bytes) {
  ASSERT_TRUE(bytes.endsWith("\r\n"));
  qsizetype at = 0;
  while (at < bytes.size()) {
    const qsizetype lf = bytes.indexOf('\n', at);
    ASSERT_GT(lf, at) << "a bare or empty line at " << at;
    ASSERT_EQ(bytes[lf - 1], '\r') << "LF without CR at " << lf;
    const QByteArray line = bytes.sliced(at, lf - 1 - at);
    EXPECT_LE(line.size(), 75) << line.toStdString();
    EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character cut in two: " << line.toStdString();
    at = lf + 1;
  }
}

int count(const QByteArray& bytes, const char* what) { return int(bytes.count(what)); }

}  // namespace

// One event: the calendar text line by line, as the export writes it (a
// long Chinese title folded on character boundaries, text escaped).
TEST(IcsCalendarWriter, OneEventIsTheWholeCalendarText) {
  CalendarEventFields f;
  f.id = QStringLiteral("e1");
  f.title = QString(40, QChar(0x4F1A));
  f.description = QStringLiteral("第一行\r\n第二行; a, b\\c");
  f.start = DateTime::local(2025, 3, 10, 9, 30);
  f.end = DateTime::local(2025, 3, 10, 10, 0);
  f.startTimezone = QStringLiteral("UTC");
  const CalendarEvent event(f);
  const QString title = f.title;
  const QByteArray summary = (QStringLiteral("SUMMARY:") + title).toUtf8();
  // 8 octets of name and 22 characters of 3 octets fill the first line; 24
  // characters fit into each later one.
  const QByteArray expected =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavuri//EN\r\nCALSCALE:GREGORIAN\r\n"
      "BEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:20250101T000000Z\r\n"
      "DTSTART:20250310T093000Z\r\nDTEND:20250310T100000Z\r\n" +
      summary.left(8 + 22 * 3) + "\r\n " + summary.mid(8 + 22 * 3) + "\r\n" +
      QStringLiteral("DESCRIPTION:第一行\\n第二行\\; a\\, b\\\\c").toUtf8() + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const QString text = event.calendarEvent2Ics(std::nullopt, QStringLiteral("-//Tavuri//EN"), DateTime::utc(2025, 1, 1));
  EXPECT_EQ(text.toUtf8().toStdString(), expected.toStdString());
  expectWellFolded(text.toUtf8());
}

// A whole corpus of peers' exports in one document: one calendar, every
// zone block once, every event once, valid to libical, and read back the same.
TEST(IcsCalendarWriter, CorpusInOneDocumentRoundTrips) {
  QList<CalendarEvent> events;
  for (const QString& name : QDir(kCorpusDir).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
    for (CalendarEvent e : parseFile(kCorpusDir + u'/' + name)) {
      // The writer keeps no RECURRENCE-ID: an override alone in the
      // document stands for itself under a UID of its own.
      e.setIcsUid(name + u'#' + QString::number(events.size()));
      events << e;
    }
  }
  ASSERT_GT(events.size(), 30);

  const QByteArray bytes = IcsCalendarWriter::write(events, {.now = DateTime::utc(2025, 1, 1)});
  expectWellFolded(bytes);
  EXPECT_EQ(count(bytes, "BEGIN:VCALENDAR\r\n"), 1);
  EXPECT_EQ(count(bytes, "END:VCALENDAR\r\n"), 1);
  EXPECT_EQ(count(bytes, "BEGIN:VEVENT\r\n"), events.size());

  icalcomponent* root = icalparser_parse_string(bytes.constData());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(icalcomponent_count_errors(root), 0);
  EXPECT_EQ(icalcomponent_count_components(root, ICAL_VEVENT_COMPONENT), events.size());
  QStringList tzids;
  for (icalcomponent* z = icalcomponent_get_first_component(root, ICAL_VTIMEZONE_COMPONENT); z;
       z = icalcomponent_get_next_component(root, ICAL_VTIMEZONE_COMPONENT))
    tzids << QString::fromUtf8(icalproperty_get_tzid(icalcomponent_get_first_property(z, ICAL_TZID_PROPERTY)));
  icalcomponent_free(root);
  EXPECT_GE(tzids.size(), 5);
  QStringList unique = tzids;
  unique.removeDuplicates();
  EXPECT_EQ(unique, tzids) << "a zone block written twice";

  const QList<CalendarEvent> back = IcsParser::parse(QString::fromUtf8(bytes));
  ASSERT_EQ(back.size(), events.size());
  for (qsizetype i = 0; i < events.size(); ++i) EXPECT_EQ(exportedFields(back[i]).dump(2), exportedFields(events[i]).dump(2));
}

// Written to a device, the document goes out in pieces and is the same text.
TEST(IcsCalendarWriter, StreamsToADevice) {
  QList<CalendarEvent> events;
  for (int i = 0; i < 2000; ++i) {
    CalendarEventFields f;
    f.id = QStringLiteral("event-%1").arg(i);
    f.title = QStringLiteral("会议 %1, 讨论; 第 %1 次").arg(i);
    f.location = QStringLiteral("Room %1").arg(i);
    f.start = DateTime::local(2025, 1 + i % 12, 1 + i % 28, 9);
    f.end = f.start->addHours(1);
    f.startTimezone = i % 2 ? QStringLiteral("Asia/Shanghai") : QStringLiteral("Europe/Berlin");
    events << CalendarEvent(f);
  }
  const IcsCalendarWriter::Options options{.prodId = QStringLiteral("-//t//EN"), .now = DateTime::utc(2025, 1, 1)};
  const QByteArray inMemory = IcsCalendarWriter::write(events, options);

  struct CountingBuffer final : QBuffer {
    int writes = 0;
    qint64 writeData(const char* data, qint64 size) override {
      ++writes;
      return QBuffer::writeData(data, size);
    }
  } device;
  ASSERT_TRUE(device.open(QIODevice::WriteOnly));
  IcsCalendarWriter writer(options, &device);
  for (const CalendarEvent& e : events) writer.add(e);
  ASSERT_TRUE(writer.finish());
  EXPECT_GT(device.writes, 2);
  EXPECT_EQ(device.data(), inMemory);
  EXPECT_EQ(count(inMemory, "BEGIN:VTIMEZONE"), 2);
  EXPECT_EQ(IcsParser::parse(QString::fromUtf8(inMemory)).size(), events.size());
}

// A device that refuses the text is reported, not taken for a written file.
TEST(IcsCalendarWriter, ReportsAFailedWrite) {
  QBuffer readOnly;
  ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
  IcsCalendarWriter writer({}, &readOnly);
  CalendarEventFields f;
  f.title = QStringLiteral("t");
  f.start = DateTime::local(2025, 1, 1);
  f.allDay = true;
  writer.add(CalendarEvent(f));
  EXPECT_FALSE(writer.finish());
}

namespace {

// The instant libical reads for an event's DTSTART, resolving its TZID with
// the document's own VTIMEZONE (as a client that uses the sent definition does).
std::optional<DateTime> libicalStart(const QString& text) {
  icalcomponent* root = icalparser_parse_string(text.toUtf8().constData());
  if (!root) return std::nullopt;
  icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
  icalproperty* start = event ? icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY) : nullptr;
  icalparameter* tzidParameter = start ? icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER) : nullptr;
  icaltimezone* zone = tzidParameter ? icalcomponent_get_timezone(root, icalparameter_get_tzid(tzidParameter)) : nullptr;
  std::optional<DateTime> out;
  if (zone) {
    const icaltimetype wall = icalproperty_get_dtstart(start);
    out = DateTime::fromMillis(qint64(icaltime_as_timet_with_zone(wall, zone)) * 1000, DateTimeKind::utc);
  }
  icalcomponent_free(root);
  return out;
}

}  // namespace

// The zone block the app sends carries the rule in force over the event's
// dates: a client that reads it (libical here) puts a New York morning in
// January at 13:00Z, not an hour early, and a block does not drag the zone's
// whole history (1883 local mean time, war time) along.
TEST(IcsCalendarWriter, ZoneBlockReadsAsTheDatabaseOverTheEventsDates) {
  struct Case {
    const char* zone;
    DateTime wall;
    DateTime utc;
  };
  const Case cases[] = {
      {"America/New_York", DateTime::local(2027, 1, 5, 8), DateTime::utc(2027, 1, 5, 13)},
      {"America/New_York", DateTime::local(2027, 7, 5, 8), DateTime::utc(2027, 7, 5, 12)},
      {"America/New_York", DateTime::local(2040, 12, 20, 8), DateTime::utc(2040, 12, 20, 13)},
      {"America/New_York", DateTime::local(2006, 4, 1, 8), DateTime::utc(2006, 4, 1, 13)},
      {"Europe/Berlin", DateTime::local(2030, 3, 31, 3, 30), DateTime::utc(2030, 3, 31, 1, 30)},
      {"Europe/Berlin", DateTime::local(2027, 11, 2, 9), DateTime::utc(2027, 11, 2, 8)},
      {"Australia/Sydney", DateTime::local(2027, 1, 5, 8), DateTime::utc(2027, 1, 4, 21)},
      {"Asia/Shanghai", DateTime::local(2027, 1, 5, 8), DateTime::utc(2027, 1, 5, 0)},
      {"America/Sao_Paulo", DateTime::local(2027, 1, 5, 8), DateTime::utc(2027, 1, 5, 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.wall.toIso8601().toStdString());
    CalendarEventFields f;
    f.id = QStringLiteral("e");
    f.title = QStringLiteral("晨会");
    f.start = c.wall;
    f.end = c.wall.addHours(1);
    f.startTimezone = QString::fromLatin1(c.zone);
    const QString text = CalendarEvent(f).calendarEvent2Ics(std::nullopt, QStringLiteral("-//t//EN"), DateTime::utc(2026, 12, 1));
    EXPECT_EQ(libicalStart(text), c.utc) << text.toStdString();
    const QStringList blocks = IcsTimezone::components(text, QStringLiteral("VTIMEZONE"));
    ASSERT_EQ(blocks.size(), 1);
    // Of the zone's history only the change in force at the event starts by its day.
    int earlier = 0;
    const QString eventDay = c.wall.toIso8601().left(10).remove(u'-');
    static const QRegularExpression dtstart(QStringLiteral("DTSTART:(\\d{8})"));
    for (auto m = dtstart.globalMatch(blocks[0]); m.hasNext();) earlier += m.next().captured(1) <= eventDay ? 1 : 0;
    EXPECT_EQ(earlier, 1) << "the zone's history before the event";
  }
}
