// ICS writer of CalendarEvent.
#include "calendar/event/calendar_event.h"
#include "calendar/event/ics_text.h"
#include "calendar/event/item_zones.h"
#include "utils/ics_timezone.h"
#include "utils/utils_zones.h"

#include <QDateTime>
#include <QHash>

#include <mutex>

namespace {

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

QString formatDate(const DateTime& v) {
  return QString::number(v.year()).rightJustified(4, u'0') + twoDigits(v.month()) + twoDigits(v.day());
}

QString formatLocal(const DateTime& v) {
  return formatDate(v) + u'T' + twoDigits(v.hour()) + twoDigits(v.minute()) + twoDigits(v.second());
}

// Appends one content line, folded at 75 octets, ended by CR LF.
void icsLine(QString& out, const QString& line) {
  out += ics::foldLine(line);
  out += QStringLiteral("\r\n");
}

// A database zone's block, built once: a whole export is costly and every
// event of a calendar in that zone writes the same one. The block depends on
// the now only through the offset of a zone without transitions, which is
// part of the key. A pure cache of derived text, bounded, shared by threads.
QString exportedVtimezone(const QString& zoneId, const TimeZoneRules& rules, qint64 nowMicros) {
  static std::mutex mutex;
  static QHash<QString, QString> blocks;
  const QString key = zoneId + u'|' + QString::number(rules.offsetSecondsAtMicros(nowMicros));
  {
    std::lock_guard lock(mutex);
    if (auto it = blocks.constFind(key); it != blocks.constEnd()) return *it;
  }
  const QString block = IcsTimezone::exportLocation(zoneId, rules, nowMicros);
  std::lock_guard lock(mutex);
  if (blocks.size() >= 256) blocks.clear();
  blocks.insert(key, block);
  return block;
}

// The stored definition when it reads, else one built from the zone database.
std::optional<QString> buildVtimezone(const std::optional<QString>& zoneId, const std::optional<QString>& definition,
                                      const DateTime& now) {
  if (!zoneId || zoneId->isEmpty()) return std::nullopt;
  if (definition && !definition->isEmpty() && IcsTimezone::location(*definition, now.year())) return *definition;
  const TimeZoneRulesPtr rules = Utils::resolveTimezoneLocation(*zoneId, QString(), now.year());
  if (!rules) return std::nullopt;
  return exportedVtimezone(*zoneId, *rules, now.microsecondsSinceEpoch());
}

std::optional<QString> canonical(const std::optional<QString>& zone) {
  if (!zone) return std::nullopt;
  return Utils::canonicalizeTimezoneId(*zone);
}

}  // namespace

QString CalendarEvent::calendarEvent2Ics(const std::optional<QString>& organizer, const QString& prodId,
                                         const std::optional<DateTime>& nowIn) const {
  const DateTime now = nowIn.value_or(DateTime::fromMillis(QDateTime::currentMSecsSinceEpoch(), DateTimeKind::utc));
  const std::optional<QString> startZone = canonical(startTimezone);
  const std::optional<QString> endZone = canonical(endTimezone);
  const std::optional<QString> effectiveEndZone = endZone && !endZone->isEmpty() ? endZone : startZone;
  const QString utc = QStringLiteral("UTC");
  const auto zoned = [](const DateTime& v, const std::optional<QString>& zone, const std::optional<QString>& def) {
    return formatLocal(itemzones::wallClock(v, zone, def));
  };

  QString out;
  out.reserve(2048);  // a typical event with its zone block, grown in one step
  icsLine(out, QStringLiteral("BEGIN:VCALENDAR"));
  icsLine(out, QStringLiteral("VERSION:2.0"));
  icsLine(out, QStringLiteral("PRODID:") + prodId);
  icsLine(out, QStringLiteral("CALSCALE:GREGORIAN"));
  if (!allDay) {
    const auto writeBlock = [&](const std::optional<QString>& block) {
      if (!block) return;
      for (const QString& line : block->split(QLatin1Char('\n'))) {
        QString l = line;
        if (l.endsWith(u'\r')) l.chop(1);
        if (!l.isEmpty()) icsLine(out, l);
      }
    };
    if (startZone && startZone != utc) writeBlock(buildVtimezone(startZone, startTimezoneDefinition, now));
    if (endZone && !endZone->isEmpty() && endZone != startZone && endZone != utc)
      writeBlock(buildVtimezone(endZone, endTimezoneDefinition, now));
  }
  icsLine(out, QStringLiteral("BEGIN:VEVENT"));
  // UID is text: a line break or comma in it must be escaped, or the file
  // cannot be read back.
  icsLine(out, QStringLiteral("UID:") + ics::escapeText(icsUid.isEmpty() ? id : icsUid));
  icsLine(out, QStringLiteral("DTSTAMP:") + formatLocal(now.toUtc()) + u'Z');
  if (organizer && !organizer->isEmpty()) icsLine(out, QStringLiteral("ORGANIZER:mailto:") + *organizer);

  if (start) {
    const DateTime endValue = end.value_or(*start);
    if (allDay) {
      icsLine(out, QStringLiteral("DTSTART;VALUE=DATE:") + formatDate(*start));
      // The exclusive end date: the next calendar day (not +24 h, which a
      // daylight-saving change would turn into the same day).
      icsLine(out, QStringLiteral("DTEND;VALUE=DATE:") + formatDate(endValue.addDays(1)));
    } else {
      if (startZone == utc) icsLine(out, QStringLiteral("DTSTART:") + zoned(*start, utc, std::nullopt) + u'Z');
      else if (startZone && !startZone->isEmpty())
        icsLine(out, QStringLiteral("DTSTART;TZID=") + Utils::icsTimezoneParameterValue(*startZone) + u':' +
                         zoned(*start, startZone, startTimezoneDefinition));
      else icsLine(out, QStringLiteral("DTSTART:") + formatLocal(*start));
      if (effectiveEndZone == utc) icsLine(out, QStringLiteral("DTEND:") + zoned(endValue, utc, std::nullopt) + u'Z');
      else if (effectiveEndZone && !effectiveEndZone->isEmpty())
        icsLine(out, QStringLiteral("DTEND;TZID=") + Utils::icsTimezoneParameterValue(*effectiveEndZone) + u':' +
                         zoned(endValue, effectiveEndZone, effectiveEndTimezoneDefinition()));
      else icsLine(out, QStringLiteral("DTEND:") + formatLocal(endValue));
    }
  }
  icsLine(out, QStringLiteral("SUMMARY:") + ics::escapeText(title));
  if (description && !description->isEmpty()) icsLine(out, QStringLiteral("DESCRIPTION:") + ics::escapeText(*description));
  if (location && !location->isEmpty()) icsLine(out, QStringLiteral("LOCATION:") + ics::escapeText(*location));
  if (recurrence) {
    // A series of listed dates alone has no RRULE of its own.
    if (!recurrence->expandsIcsRuleText() || !recurrence->keptRrule().isEmpty())
      icsLine(out, recurrence->toIcsString(allDay, startTimezoneDefinition, startZone));
    for (const QString& line : currentRdateLines()) icsLine(out, line);
  }
  if (exDates && !exDates->isEmpty()) {
    QStringList values;
    QString prefix;
    if (allDay) {
      prefix = QStringLiteral("EXDATE;VALUE=DATE:");
      for (const DateTime& d : *exDates) values << formatDate(d);
    } else if (startZone == utc) {
      prefix = QStringLiteral("EXDATE:");
      for (const DateTime& d : *exDates) values << zoned(d, utc, std::nullopt) + u'Z';
    } else if (startZone && !startZone->isEmpty()) {
      prefix = QStringLiteral("EXDATE;TZID=") + Utils::icsTimezoneParameterValue(*startZone) + u':';
      for (const DateTime& d : *exDates) values << zoned(d, startZone, startTimezoneDefinition);
    } else {
      prefix = QStringLiteral("EXDATE:");
      for (const DateTime& d : *exDates) values << formatLocal(d);
    }
    icsLine(out, prefix + values.join(u','));
  }
  if (reminders)
    for (const EventReminder& r : *reminders) out += r.toIcsString(title);
  icsLine(out, QStringLiteral("END:VEVENT"));
  icsLine(out, QStringLiteral("END:VCALENDAR"));
  return out;
}
