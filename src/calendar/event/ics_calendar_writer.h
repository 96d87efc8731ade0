#pragma once

#include "calendar/event/calendar_event.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

// Writes events into one iCalendar document (RFC 5545): one VCALENDAR, each
// VTIMEZONE once (before the first event that needs it), then one VEVENT per
// event with its VALARMs. Lines are UTF-8, folded at 75 octets, ended by
// CR LF. With a device the text goes out in pieces as it is made (a large
// export is never held whole); without one it collects in bytes().
// CalendarEvent::calendarEvent2Ics is this writer given one event.
class IcsCalendarWriter final {
 public:
  struct Options {
    QString prodId = QStringLiteral("-//Tavuri//EN");
    std::optional<QString> organizer = std::nullopt;
    std::optional<DateTime> now = std::nullopt;  // the DTSTAMP; the current time when absent
    // The earliest instant the zone blocks must serve (each carries the rules
    // in force from then on); the start of the first event of each zone when
    // absent. A caller that adds events out of order gives the earliest.
    std::optional<DateTime> zonesFrom = std::nullopt;
  };

  explicit IcsCalendarWriter(Options options, QIODevice* device = nullptr);
  ~IcsCalendarWriter();
  IcsCalendarWriter(const IcsCalendarWriter&) = delete;
  IcsCalendarWriter& operator=(const IcsCalendarWriter&) = delete;

  // One event, after the zone blocks it needs that are not written yet.
  void add(const CalendarEvent& event);
  // Ends the calendar; false when the device refused some of the text.
  [[nodiscard]] bool finish();
  // The text so far (without a device).
  [[nodiscard]] const QByteArray& bytes() const { return _out; }

  // A whole document of `events`, in memory.
  [[nodiscard]] static QByteArray write(const QList<CalendarEvent>& events, Options options);

 private:
  struct Tails;

  void flushIfLarge();
  // The lines after the event's times: its texts, excluded days and alarms.
  void writeTail(QByteArray& out, const CalendarEvent& event, const std::optional<QString>& startZone);
  // Zone texts as the lines write them, worked out once per zone.
  std::optional<QString> canonicalZone(const std::optional<QString>& zone);
  const QString& tzidParameter(const QString& zone);

  Options _options;
  QIODevice* _device;
  QByteArray _out;
  QString _line;   // the line being built, reused
  QString _stamp;  // "DTSTAMP:..." of every event
  QSet<QString> _zonesWritten;
  QHash<QString, std::optional<QString>> _canonicalZones;
  QHash<QString, QString> _tzidParameters;
  std::unique_ptr<Tails> _tails;  // from the second event on
  bool _wroteEvent = false;
  bool _ok = true;
  bool _finished = false;
};
