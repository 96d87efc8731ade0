#pragma once

// A calendar as it comes from another program's export: each zone's
// VTIMEZONE once, then events over 2024–2026 in those zones, in UTC and
// all-day, single ones and series (daily, weekly, monthly, yearly), some
// series with moved occurrences (a VEVENT of the series' UID with a
// RECURRENCE-ID). `events` VEVENTs in all.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>

namespace imported_calendar {

struct Zone {
  const char* id;
  const char* block;  // the VTIMEZONE's body, as exporters write it
};

inline constexpr std::array<Zone, 4> kZones{{
    {"America/New_York",
     "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nDTSTART:19700308T020000\r\n"
     "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\n"
     "TZOFFSETTO:-0500\r\nTZNAME:EST\r\nDTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
     "END:STANDARD\r\n"},
    {"Europe/Berlin",
     "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
     "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\n"
     "TZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
     "END:STANDARD\r\n"},
    {"Asia/Shanghai",
     "BEGIN:STANDARD\r\nTZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nTZNAME:CST\r\nDTSTART:19700101T000000\r\n"
     "END:STANDARD\r\n"},
    {"Asia/Tokyo",
     "BEGIN:STANDARD\r\nTZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nTZNAME:JST\r\nDTSTART:19700101T000000\r\n"
     "END:STANDARD\r\n"},
}};

inline QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); }

// Event i's day in 2024–2026, spread like a store's: a fixed pseudo-random walk.
inline QString dayOf(int i, int* month = nullptr, int* day = nullptr) {
  const unsigned h = unsigned(i) * 2654435761u;
  const int y = 2024 + int(h % 3), m = 1 + int((h >> 8) % 12), d = 1 + int((h >> 16) % 28);
  if (month) *month = m;
  if (day) *day = d;
  return QString::number(y) + twoDigits(m) + twoDigits(d);
}

inline QByteArray text(int events) {
  QString t = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//Export//EN\r\nCALSCALE:GREGORIAN\r\n");
  for (const Zone& z : kZones)
    t += QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:") + QString::fromLatin1(z.id) + QStringLiteral("\r\n") +
         QString::fromLatin1(z.block) + QStringLiteral("END:VTIMEZONE\r\n");
  const QString stamp = QStringLiteral("DTSTAMP:20240101T000000Z\r\n");
  int written = 0;
  for (int i = 0; written < events; ++i) {
    const QString day = dayOf(i);
    const QString zone = QString::fromLatin1(kZones[size_t(i) % kZones.size()].id);
    const QString hour = twoDigits(7 + i % 12);
    const QString uid = QStringLiteral("imported-%1@elsewhere.example").arg(i);
    QString e = QStringLiteral("BEGIN:VEVENT\r\nUID:") + uid + QStringLiteral("\r\n") + stamp;
    const int kind = i % 20;
    QString start;  // the series' first start, as RECURRENCE-ID values name it
    if (kind < 3) {  // all-day: a single day, or a yearly one
      e += QStringLiteral("DTSTART;VALUE=DATE:%1\r\nDTEND;VALUE=DATE:%1\r\n").arg(day);
      if (kind == 0) e += QStringLiteral("RRULE:FREQ=YEARLY\r\n");
    } else if (kind == 3) {  // UTC
      e += QStringLiteral("DTSTART:%1T%2%3\r\nDTEND:%1T%2%4\r\n").arg(day, hour, QStringLiteral("0000Z"), QStringLiteral("3000Z"));
    } else {
      start = day + u'T' + hour + QStringLiteral("0000");
      e += QStringLiteral("DTSTART;TZID=%1:%2\r\nDTEND;TZID=%1:%3T%4\r\n").arg(zone, start, day, hour + QStringLiteral("4500"));
      switch (kind) {
        case 4: e += QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\n"); break;
        case 5: e += QStringLiteral("RRULE:FREQ=DAILY;COUNT=30\r\n"); break;
        case 6: e += QStringLiteral("RRULE:FREQ=MONTHLY\r\n"); break;
        case 7: e += QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20261231T000000Z\r\n"); break;
        default: start.clear(); break;
      }
    }
    e += QStringLiteral("SUMMARY:导入的日程 %1\r\nLOCATION:Room %2\r\n").arg(i).arg(i % 40);
    if (i % 3 == 0) e += QStringLiteral("DESCRIPTION:从别的日历导出\\, 带一条提醒\r\n");
    if (i % 2 == 0) e += QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:提醒\r\nEND:VALARM\r\n");
    e += QStringLiteral("END:VEVENT\r\n");
    t += e;
    ++written;
    // A daily series' third occurrence moved by an hour.
    if (kind == 5 && written < events) {
      int m = 0, d = 0;
      (void)dayOf(i, &m, &d);
      const QString moved = day.left(6) + twoDigits(std::min(d + 2, 28)) + u'T';
      if (d + 2 <= 28) {
        t += QStringLiteral("BEGIN:VEVENT\r\nUID:") + uid + QStringLiteral("\r\n") + stamp +
             QStringLiteral("RECURRENCE-ID;TZID=%1:%2%3\r\n").arg(zone, moved, hour + QStringLiteral("0000")) +
             QStringLiteral("DTSTART;TZID=%1:%2%3\r\nDTEND;TZID=%1:%2%4\r\n")
                 .arg(zone, moved, twoDigits(8 + i % 12) + QStringLiteral("0000"), twoDigits(8 + i % 12) + QStringLiteral("4500")) +
             QStringLiteral("SUMMARY:导入的日程 %1（改期）\r\nEND:VEVENT\r\n").arg(i);
        ++written;
      }
    }
  }
  t += QStringLiteral("END:VCALENDAR\r\n");
  return t.toUtf8();
}

}  // namespace imported_calendar
