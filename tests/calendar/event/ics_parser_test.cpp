#include "calendar/event/calendar_event.h"
#include "calendar/event/ics_parser.h"

#include <gtest/gtest.h>

// Blank VERSION and PRODID (any case) and blank TRANSP and STATUS (as
// written) get their defaults; everything else stays as it came.
TEST(IcsSanitize, FillsBlankPropertiesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"BEGIN:VCALENDAR\r\nversion: \r\nPRODID:\t\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tavuri//ICS Import//CN\r\nEND:VCALENDAR\r\n"},
      {"BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nTRANSP:\nSTATUS:  \nEND:VCALENDAR\n",
       "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nTRANSP:OPAQUE\nSTATUS:CONFIRMED\nEND:VCALENDAR\n"},
      // Lower-case TRANSP and STATUS, values, and names inside values stay.
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nstatus:\r\ntransp: \r\nSTATUS:CANCELLED\r\nSUMMARY:STATUS:\r\n"
       "END:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nstatus:\r\ntransp: \r\nSTATUS:CANCELLED\r\nSUMMARY:STATUS:\r\n"
       "END:VCALENDAR\r\n"},
      // The last line needs no line end.
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nSTATUS:", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nSTATUS:CONFIRMED"},
      // A CR LF text gets CR LF on every line; a CR that stands before one stays.
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\nSTATUS: \t\r\nTRANSP:\r\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nSTATUS:CONFIRMED\r\nTRANSP:\r\r\nEND:VCALENDAR\r\n"},
      // Missing headers are added after BEGIN:VCALENDAR.
      {"BEGIN:VCALENDAR\nEND:VCALENDAR\n", "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//tavuri//ICS Import//CN\nEND:VCALENDAR\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(IcsParser::sanitize(QString::fromLatin1(c.in)).toStdString(), c.out);
  }
}

// RRULE parts are read by name; a part named twice makes the event unreadable.
TEST(IcsParser, ReadsRulePartsOnceEach) {
  const auto calendar = [](const char* rule) {
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:u1\r\nSUMMARY:s\r\n"
                          "DTSTART:20250106T090000\r\nRRULE:%1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(QString::fromLatin1(rule));
  };
  const QList<CalendarEvent> read = IcsParser::parse(calendar("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,th;COUNT=6;WKST=SU"));
  ASSERT_EQ(read.size(), 1);
  ASSERT_TRUE(read[0].recurrence);
  EXPECT_EQ(read[0].recurrence->frequency(), FrequencyType::weekly);
  EXPECT_EQ(read[0].recurrence->interval(), 2);
  EXPECT_EQ(read[0].recurrence->count(), 6);
  EXPECT_EQ(read[0].recurrence->weekStart(), Weekday::su);
  EXPECT_EQ(read[0].recurrence->byWeekdays(), (QList<Weekday>{Weekday::mo, Weekday::th}));

  QStringList problems;
  EXPECT_TRUE(IcsParser::parse(calendar("FREQ=DAILY;COUNT=3;COUNT=4"), std::nullopt, std::nullopt, &problems).isEmpty());
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QLatin1String("repeated part COUNT"))) << problems[0].toStdString();
}
