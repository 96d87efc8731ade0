#include "calendar/event/ics_calendar_writer.h"

#include "calendar/event/item_zones.h"
#include "ics/format/ics_text.h"
#include "ics/format/ics_text_in_place.h"
#include "time/ics_timezone.h"
#include "time/utils_zones.h"
#include "utils/floor_div.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QIODevice>

#include <algorithm>
#include <mutex>

namespace {

// Pieces of text larger than this go out to the device.
constexpr qsizetype kFlushBytes = 64 * 1024;

constexpr qint64 kDayMicros = 86'400'000'000LL;

// `v` in at least `width` digits (a negative value as 0) at `to`; the end.
char* putDigits(char* to, int v, int width) {
  char digits[12];
  int n = 0;
  for (unsigned u = unsigned(std::max(v, 0)); n < width || u > 0; u /= 10) digits[n++] = char('0' + u % 10);
  return std::reverse_copy(digits, digits + n, to);
}

// The date's fields, worked out once for all three.
char* putDate(char* to, const DateTime& v) {
  const DateTime::Civil c = DateTime::civilFromDays(floorDiv(v.wallMicros(), kDayMicros));
  to = putDigits(to, int(c.year), 4);
  to = putDigits(to, c.month, 2);
  return putDigits(to, c.day, 2);
}

void appendDate(QString& out, const DateTime& v) {
  char text[40];
  out += QLatin1StringView(text, putDate(text, v) - text);
}

void appendLocal(QString& out, const DateTime& v) {
  char text[40];
  char* to = putDate(text, v);
  *to++ = 'T';
  to = putDigits(to, v.hour(), 2);
  to = putDigits(to, v.minute(), 2);
  to = putDigits(to, v.second(), 2);
  out += QLatin1StringView(text, to - text);
}

// A database zone's block, built once per change it starts at: a whole
// export is costly and every event of a calendar in that zone writes the same
// one. The block depends on the now only through the offset of a zone without
// transitions, which is part of the key. A pure cache of derived text,
// bounded, shared by threads.
QString exportedVtimezone(const QString& zoneId, const TimeZoneRules& rules, qint64 nowMicros, qint64 sinceMicros) {
  static std::mutex mutex;
  static QHash<QString, QString> blocks;
  const QString key = zoneId + u'|' + QString::number(rules.offsetSecondsAtMicros(nowMicros)) + u'|' +
                      QString::number(rules.transitionIndexAtMillis(sinceMicros / 1000));
  {
    std::lock_guard lock(mutex);
    if (auto it = blocks.constFind(key); it != blocks.constEnd()) return *it;
  }
  const QString block = IcsTimezone::exportLocation(zoneId, rules, nowMicros, sinceMicros);
  std::lock_guard lock(mutex);
  if (blocks.size() >= 256) blocks.clear();
  blocks.insert(key, block);
  return block;
}

// The stored definition when it reads, else one built from the zone database
// for the times from `since` on.
std::optional<QString> buildVtimezone(const std::optional<QString>& zoneId, const std::optional<QString>& definition,
                                      const DateTime& now, const DateTime& since) {
  if (!zoneId || zoneId->isEmpty()) return std::nullopt;
  if (definition && !definition->isEmpty() && IcsTimezone::location(*definition, now.year())) return *definition;
  const TimeZoneRulesPtr rules = Utils::resolveTimezoneLocation(*zoneId, QString(), now.year());
  if (!rules) return std::nullopt;
  return exportedVtimezone(*zoneId, *rules, now.microsecondsSinceEpoch(), since.toUtc().microsecondsSinceEpoch());
}

// A block's lines (split at CR LF or LF, empty ones dropped), each folded.
// The same few blocks go out with every event: each is folded once. A pure
// cache of derived text, bounded, shared by threads.
void appendBlock(QByteArray& out, const QString& block) {
  static std::mutex mutex;
  static QHash<QString, QByteArray> folded;
  {
    std::lock_guard lock(mutex);
    if (auto it = folded.constFind(block); it != folded.constEnd()) {
      out += *it;
      return;
    }
  }
  QByteArray bytes;
  const QStringView text(block);
  for (qsizetype at = 0; at <= text.size();) {
    qsizetype end = text.indexOf(u'\n', at);
    if (end < 0) end = text.size();
    QStringView line = text.sliced(at, end - at);
    if (line.endsWith(u'\r')) line.chop(1);
    if (!line.isEmpty()) ics::appendFoldedLine(bytes, line);
    at = end + 1;
  }
  out += bytes;
  std::lock_guard lock(mutex);
  if (folded.size() >= 256) folded.clear();
  folded.insert(block, bytes);
}

}  // namespace

// The tails (see writeTail) of the events that share every value a tail
// reads, made once: the occurrences of a series share their texts, excluded
// days and alarms with the series, and an export writes thousands of them.
// Values are told by where they are held, which the tail keeps a share of so
// that no other value comes to be held there while it is kept. Cleared when
// it holds many, so that a calendar of single events keeps few.
struct IcsCalendarWriter::Tails {
  static constexpr qsizetype mostKept = 4096;

  // The places of the values a tail reads.
  struct Key {
    const void* places[7];
    qsizetype sizes[3];
    bool hasDescription, hasStartZone, allDay;
    bool operator==(const Key&) const = default;
    friend size_t qHash(const Key& key, size_t seed) {
      return qHashMulti(seed, qHashRange(std::begin(key.places), std::end(key.places)),
                        qHashRange(std::begin(key.sizes), std::end(key.sizes)), key.hasDescription, key.hasStartZone,
                        key.allDay);
    }
  };
  static Key keyOf(const CalendarEvent& e, const std::optional<QString>& startZone) {
    const auto place = [](const auto& held) -> const void* { return held ? &*held : nullptr; };
    return {{e.title.constData(), e.description ? e.description->constData() : nullptr, place(e.location),
             place(e.exDates), place(e.reminders), place(e.startTimezoneDefinition),
             startZone ? startZone->constData() : nullptr},
            {e.title.size(), e.description ? e.description->size() : 0, startZone ? startZone->size() : 0},
            bool(e.description), bool(startZone), e.allDay};
  }
  // A tail and a share of the values it was made from.
  struct Kept {
    QString title;
    OptionalText description;
    HeapOptional<QString> location;
    HeapOptional<QList<DateTime>> exDates;
    HeapOptional<QList<EventReminder>> reminders;
    HeapOptional<QString> startTimezoneDefinition;
    std::optional<QString> startZone;
    QByteArray bytes;
  };
  QHash<Key, Kept> kept;

  void append(IcsCalendarWriter& writer, const CalendarEvent& e, const std::optional<QString>& startZone) {
    const Key key = keyOf(e, startZone);
    if (auto it = kept.constFind(key); it != kept.constEnd()) {
      writer._out += it->bytes;
      return;
    }
    if (kept.size() >= mostKept) kept.clear();
    Kept made{e.title, e.description, e.location, e.exDates, e.reminders, e.startTimezoneDefinition, startZone, {}};
    writer.writeTail(made.bytes, e, startZone);
    writer._out += made.bytes;
    kept.insert(key, std::move(made));
  }
};

IcsCalendarWriter::~IcsCalendarWriter() = default;

IcsCalendarWriter::IcsCalendarWriter(Options options, QIODevice* device)
    : _options(std::move(options)), _device(device) {
  const DateTime now =
      _options.now.value_or(DateTime::fromMillis(QDateTime::currentMSecsSinceEpoch(), DateTimeKind::utc));
  _options.now = now;
  _stamp = QStringLiteral("DTSTAMP:");
  appendLocal(_stamp, now.toUtc());
  _stamp += u'Z';
  _line.reserve(256);
  // One event's text, or a piece to flush, without growing step by step.
  _out.reserve(_device ? kFlushBytes + 8192 : 4096);
  ics::appendFoldedLine(_out, u"BEGIN:VCALENDAR");
  ics::appendFoldedLine(_out, u"VERSION:2.0");
  ics::appendFoldedLine(_out, QString(QStringLiteral("PRODID:") + _options.prodId));
  ics::appendFoldedLine(_out, u"CALSCALE:GREGORIAN");
}

void IcsCalendarWriter::add(const CalendarEvent& e) {
  const DateTime& now = *_options.now;
  const std::optional<QString> startZone = canonicalZone(e.startTimezone);
  const std::optional<QString> endZone = canonicalZone(e.endTimezone);
  const std::optional<QString> effectiveEndZone = endZone && !endZone->isEmpty() ? endZone : startZone;
  const QString utc = QStringLiteral("UTC");
  QString& l = _line;
  const auto line = [&] { ics::appendFoldedLine(_out, l); };
  const auto zoned = [&](const DateTime& v, const std::optional<QString>& zone, const std::optional<QString>& def) {
    appendLocal(l, itemzones::wallClock(v, zone, def));
  };

  // The zone blocks this event's times need, each once per calendar.
  if (!e.allDay) {
    const auto writeBlock = [&](const std::optional<QString>& zone, const std::optional<QString>& definition) {
      if (_zonesWritten.contains(*zone)) return;
      _zonesWritten.insert(*zone);
      // The block serves this event's times (or all the caller will add).
      const DateTime since =
          _options.zonesFrom.value_or(e.start ? itemzones::toUtc(*e.start, zone, definition) : now);
      if (const auto block = buildVtimezone(zone, definition, now, since)) appendBlock(_out, *block);
    };
    if (startZone && startZone != utc) writeBlock(startZone, e.startTimezoneDefinition);
    if (endZone && !endZone->isEmpty() && endZone != startZone && endZone != utc)
      writeBlock(endZone, e.endTimezoneDefinition);
  }

  ics::appendFoldedLine(_out, u"BEGIN:VEVENT");
  // UID is text: a line break or comma in it must be escaped, or the file
  // cannot be read back.
  l = QStringLiteral("UID:");
  const QString uid = e.icsUid();
  ics::appendEscapedText(l, uid.isEmpty() ? e.id : uid);
  line();
  ics::appendFoldedLine(_out, _stamp);
  if (_options.organizer && !_options.organizer->isEmpty()) {
    l = QStringLiteral("ORGANIZER:mailto:") + *_options.organizer;
    line();
  }

  if (e.start) {
    const DateTime endValue = e.end.value_or(*e.start);
    if (e.allDay) {
      l = QStringLiteral("DTSTART;VALUE=DATE:");
      appendDate(l, *e.start);
      line();
      // The exclusive end date: the next calendar day (not +24 h, which a
      // daylight-saving change would turn into the same day).
      l = QStringLiteral("DTEND;VALUE=DATE:");
      appendDate(l, endValue.addDays(1));
      line();
    } else {
      const auto timeLine = [&](QLatin1String name, const DateTime& v, const std::optional<QString>& zone,
                                const std::optional<QString>& def) {
        l = name;
        if (zone == utc) {
          l += u':';
          zoned(v, utc, std::nullopt);
          l += u'Z';
        } else if (zone && !zone->isEmpty()) {
          l += QLatin1String(";TZID=");
          l += tzidParameter(*zone);
          l += u':';
          zoned(v, zone, def);
        } else {
          l += u':';
          appendLocal(l, v);
        }
        line();
      };
      timeLine(QLatin1String("DTSTART"), *e.start, startZone, e.startTimezoneDefinition);
      timeLine(QLatin1String("DTEND"), endValue, effectiveEndZone, e.effectiveEndTimezoneDefinition());
    }
  }
  // A writer of one event (calendarEvent2Ics) keeps no tails.
  if (e.recurrence || !std::exchange(_wroteEvent, true)) {
    writeTail(_out, e, startZone);
  } else {
    if (!_tails) _tails = std::make_unique<Tails>();
    _tails->append(*this, e, startZone);
  }
  flushIfLarge();
}

void IcsCalendarWriter::writeTail(QByteArray& out, const CalendarEvent& e, const std::optional<QString>& startZone) {
  const QString utc = QStringLiteral("UTC");
  QString& l = _line;
  const auto line = [&] { ics::appendFoldedLine(out, l); };
  const auto zoned = [&](const DateTime& v, const std::optional<QString>& zone, const std::optional<QString>& def) {
    appendLocal(l, itemzones::wallClock(v, zone, def));
  };
  l = QStringLiteral("SUMMARY:");
  ics::appendEscapedText(l, e.title);
  line();
  if (e.description && !e.description->isEmpty()) {
    l = QStringLiteral("DESCRIPTION:");
    ics::appendEscapedText(l, *e.description);
    line();
  }
  if (e.location && !e.location->isEmpty()) {
    l = QStringLiteral("LOCATION:");
    ics::appendEscapedText(l, *e.location);
    line();
  }
  if (e.recurrence) {
    // A series of listed dates alone has no RRULE of its own.
    if (!e.recurrence->expandsIcsRuleText() || !e.recurrence->keptRrule().isEmpty())
      ics::appendFoldedLine(out, e.recurrence->toIcsString(e.allDay, e.startTimezoneDefinition, startZone));
    for (const QString& rdate : e.currentRdateLines()) ics::appendFoldedLine(out, rdate);
  }
  if (e.exDates && !e.exDates->isEmpty()) {
    bool first = true;
    const auto next = [&] { l += first ? u':' : u','; first = false; };
    if (e.allDay) {
      l = QStringLiteral("EXDATE;VALUE=DATE");
      for (const DateTime& d : *e.exDates) next(), appendDate(l, d);
    } else if (startZone == utc) {
      l = QStringLiteral("EXDATE");
      for (const DateTime& d : *e.exDates) next(), zoned(d, utc, std::nullopt), l += u'Z';
    } else if (startZone && !startZone->isEmpty()) {
      l = QStringLiteral("EXDATE;TZID=") + tzidParameter(*startZone);
      for (const DateTime& d : *e.exDates) next(), zoned(d, startZone, e.startTimezoneDefinition);
    } else {
      l = QStringLiteral("EXDATE");
      for (const DateTime& d : *e.exDates) next(), appendLocal(l, d);
    }
    line();
  }
  // The alarms carry their own line ends and are not folded.
  if (e.reminders)
    for (const EventReminder& r : *e.reminders) ics::appendUtf8(out, r.toIcsString(e.title));
  ics::appendFoldedLine(out, u"END:VEVENT");
}

std::optional<QString> IcsCalendarWriter::canonicalZone(const std::optional<QString>& zone) {
  if (!zone) return std::nullopt;
  auto it = _canonicalZones.constFind(*zone);
  if (it == _canonicalZones.constEnd()) it = _canonicalZones.insert(*zone, Utils::canonicalizeTimezoneId(*zone));
  return *it;
}

const QString& IcsCalendarWriter::tzidParameter(const QString& zone) {
  auto it = _tzidParameters.constFind(zone);
  if (it == _tzidParameters.constEnd()) it = _tzidParameters.insert(zone, Utils::icsTimezoneParameterValue(zone));
  return *it;
}

void IcsCalendarWriter::flushIfLarge() {
  if (!_device || _out.size() < kFlushBytes) return;
  if (_device->write(_out) != _out.size()) _ok = false;
  _out.truncate(0);  // keeps the buffer for the next piece
}

bool IcsCalendarWriter::finish() {
  if (!std::exchange(_finished, true)) ics::appendFoldedLine(_out, u"END:VCALENDAR");
  if (_device && !_out.isEmpty()) {
    if (_device->write(_out) != _out.size()) _ok = false;
    _out.clear();
  }
  return _ok;
}

QByteArray IcsCalendarWriter::write(const QList<CalendarEvent>& events, Options options) {
  // Each zone block is written before its first event: it must serve the
  // earliest event of the document.
  if (!options.zonesFrom)
    for (const CalendarEvent& e : events)
      if (e.start && !e.allDay) {
        const DateTime at = itemzones::toUtc(*e.start, e.startTimezone, e.startTimezoneDefinition);
        if (!options.zonesFrom || at < *options.zonesFrom) options.zonesFrom = at;
      }
  IcsCalendarWriter writer(std::move(options));
  for (const CalendarEvent& e : events) writer.add(e);
  (void)writer.finish();
  return writer._out;
}
