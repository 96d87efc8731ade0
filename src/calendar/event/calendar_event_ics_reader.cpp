// Reading one VEVENT into a CalendarEvent.
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_reminder_ics.h"
#include "ics/format/ics_text.h"
#include "calendar/event/item_zones.h"
#include "utils/text_case.h"
#include "time/time_zone_database.h"
#include "time/utils_zones.h"


namespace {

struct IcsDateValue {
  std::optional<QString> zone;  // TZID parameter as written, or none
  QString raw;
  bool thisAndFuture = false;   // RANGE=THISANDFUTURE (recurrence ids)
  // The zone's canonical id, worked out on first use (a start's is asked
  // for several times); set `zone` before that.
  mutable std::optional<std::optional<QString>> canonical = std::nullopt;
};

// Years the model works with; a value outside them is unreadable (and no
// walk over millions of years can start from it).
bool plausibleYear(int year) { return year >= 1 && year <= 9999; }

std::optional<IcsDateValue> dateValue(const ics::ContentLine* line) {
  if (!line) return std::nullopt;
  const auto range = line->parameter(QStringLiteral("RANGE"));
  return IcsDateValue{line->parameter(QStringLiteral("TZID")), line->value.trimmed(),
                      range && range->trimmed().compare(QLatin1String("THISANDFUTURE"), Qt::CaseInsensitive) == 0};
}

std::optional<QString> canonicalZone(const std::optional<QString>& zone) {
  if (!zone) return std::nullopt;
  auto c = Utils::canonicalizeTimezoneId(*zone);
  if (!c || c->isEmpty()) return std::nullopt;
  return c;
}

const std::optional<QString>& canonicalZone(const IcsDateValue& v) {
  if (!v.canonical) v.canonical = canonicalZone(v.zone);
  return *v.canonical;
}

// Whether a zone reads, with the file's definition of it or without; zones
// without a definition are looked up once per thread. A pure cache of
// derived values, kept once the zone database has loaded.
bool zoneReads(const QString& zone, const std::optional<QString>& definition, int year) {
  if (definition) return bool(Utils::resolveTimezoneLocation(zone, *definition, year));
  thread_local QHash<QString, bool> known;
  if (const auto it = known.constFind(zone); it != known.constEnd()) return *it;
  const bool reads = bool(Utils::resolveTimezoneLocation(zone, QString(), year));
  if (!TimeZoneDatabase::instance().isEmpty()) {
    if (known.size() >= 1024) known.clear();
    known.insert(zone, reads);
  }
  return reads;
}

// A time with "Z" or a numeric offset ("+08:00", "-0500") at its end.
bool isAbsoluteTimed(const QString& rawIn) {
  const QStringView raw = QStringView(rawIn).trimmed();
  if (!raw.contains(u'T')) return false;
  if (raw.endsWith(u'Z') || raw.endsWith(u'z')) return true;
  const auto digits = [&](qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count; ++i)
      if (raw[i] < u'0' || raw[i] > u'9') return false;
    return true;
  };
  const qsizetype n = raw.size();
  if (n >= 5 && digits(n - 4, 4) && (raw[n - 5] == u'+' || raw[n - 5] == u'-')) return true;
  return n >= 6 && digits(n - 2, 2) && raw[n - 3] == u':' && digits(n - 5, 2) && (raw[n - 6] == u'+' || raw[n - 6] == u'-');
}
bool isFloatingTimed(const QString& raw) { return raw.contains(u'T') && !isAbsoluteTimed(raw); }

std::optional<QString> definitionFor(const QHash<QString, QString>& definitions, const std::optional<QString>& zone) {
  if (!zone) return std::nullopt;
  auto it = definitions.constFind(*zone);
  if (it == definitions.constEnd()) return std::nullopt;
  return *it;
}

// An ICS date or date-time as the record stores it: UTC for an absolute
// value without zone, else the value's own wall clock.
std::optional<DateTime> parseIcsDateTime(const IcsDateValue& v, const QHash<QString, QString>& definitions) {
  auto parsed = DateTime::parseIso8601(v.raw);
  const int year = parsed ? parsed->year() : 0;
  if (!parsed || !plausibleYear(year)) return std::nullopt;
  const auto& zone = canonicalZone(v);
  if (parsed->isUtc() && !zone) return parsed;
  if (zone && zoneReads(*zone, definitionFor(definitions, zone), year))
    return parsed->isUtc() ? itemzones::wallClock(*parsed, zone, definitionFor(definitions, zone)) : *parsed;
  return itemzones::wallClock(*parsed, zone, std::nullopt);
}

// A value moved into the wall clock of a target zone.
std::optional<DateTime> clockInZone(const IcsDateValue& v, const std::optional<QString>& target,
                                    const QHash<QString, QString>& definitions) {
  auto read = parseIcsDateTime(v, definitions);
  if (!read) return std::nullopt;
  if (!v.raw.contains(u'T')) return read;
  const auto& zone = canonicalZone(v);
  if (zone || read->isUtc()) {
    const DateTime instant = read->isUtc() ? *read : itemzones::toUtc(*read, zone, definitionFor(definitions, zone));
    return itemzones::wallClock(instant, target, definitionFor(definitions, target));
  }
  return read;  // floating: keeps its fields
}

// An RDATE line as the series keeps it. The series keeps the definition of
// its start zone only, so the dates of a line in another zone that the file
// defines become UTC instants here, by the file's own definition of it.
QString rdateLineForSeries(const ics::ContentLine& line, const std::optional<QString>& startZone,
                           const QHash<QString, QString>& definitions) {
  const auto zone = canonicalZone(line.parameter(QStringLiteral("TZID")));
  const auto definition = definitionFor(definitions, zone);
  if (!zone || zone == startZone || !definition) return ics::formatContentLine(line);
  QStringList values;
  for (const QString& piece : line.value.split(u',')) {
    const qsizetype slash = piece.indexOf(u'/');  // a PERIOD moves by its first half
    const QString first = (slash < 0 ? piece : piece.left(slash)).trimmed();
    const auto wall = first.contains(u'T') ? parseIcsDateTime(IcsDateValue{zone, first}, definitions) : std::nullopt;
    if (!wall) return ics::formatContentLine(line);
    const DateTime utc = (wall->isUtc() ? *wall : itemzones::toUtc(*wall, zone, definition)).toUtc();
    const auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    values << QString::number(utc.year()).rightJustified(4, u'0') + two(utc.month()) + two(utc.day()) + u'T' +
                  two(utc.hour()) + two(utc.minute()) + two(utc.second()) + u'Z' +
                  (slash < 0 ? QString() : piece.mid(slash).trimmed());
  }
  ics::ContentLine out = line;
  out.parameters.removeIf([](const QPair<QString, QString>& p) { return p.first == QLatin1String("TZID"); });
  out.value = values.join(u',');
  return ics::formatContentLine(out);
}

// A text the event keeps, in storage of its own: the calendar parser's
// properties lend their values from its lines for the parse only.
QString owned(const QString& text) {
  return text.isNull() || text.isDetached() ? text : QString(text.constData(), text.size());
}

QString normalizeText(std::optional<QString> value) {
  const QString text = std::move(value).value_or(QString()).trimmed();
  return owned(text);  // (a text that unescaping made is its own already)
}

// A value's date as written, at local midnight: all-day series compare days.
std::optional<DateTime> dateAsWritten(const QString& raw) {
  const auto parsed = DateTime::parseIso8601(raw.trimmed());
  if (!parsed) return std::nullopt;
  return DateTime::local(parsed->year(), parsed->month(), parsed->day());
}

// RECURRENCE-ID straight from the raw block (with its TZID).
std::optional<IcsDateValue> rawRecurrenceId(const QString& block) {
  for (const QString& line : ics::unfoldLines(block)) {
    if (!mayUpperCaseStartWith(line, u'R')) continue;
    auto parsed = ics::parseContentLine(line);
    if (!parsed || parsed->name != QLatin1String("RECURRENCE-ID") || parsed->value.trimmed().isEmpty()) continue;
    return dateValue(&*parsed);
  }
  return std::nullopt;
}

}  // namespace

std::optional<CalendarEvent> CalendarEvent::ics2CalendarEvent(const IcsComponent& c,
                                                              // The calendar's zone; a floating time stays on
                                                              // the device's clock all the same.
                                                              const std::optional<QString>& /*fallbackZone*/,
                                                              const std::optional<QString>& rawBlock,
                                                              const std::optional<QString>& masterStartZone,
                                                              const QHash<QString, QString>& definitions,
                                                              bool masterAllDay, QStringList* problems) {
  if (c.type != QLatin1String("VEVENT")) return std::nullopt;
  CalendarEventFields f;
  f.title = normalizeText(c.text(QStringLiteral("SUMMARY")));
  if (f.title.isEmpty()) return std::nullopt;
  auto dtstart = dateValue(c.property(QStringLiteral("DTSTART")));
  if (!dtstart) return std::nullopt;
  const auto startRead = parseIcsDateTime(*dtstart, definitions);
  if (!startRead) return std::nullopt;
  std::optional<QString> startZone = canonicalZone(*dtstart);
  if (!startZone && isAbsoluteTimed(dtstart->raw)) startZone = QStringLiteral("UTC");
  f.startTimezone = startZone;
  f.startTimezoneDefinition = definitionFor(definitions, startZone);
  f.allDay = !dtstart->raw.contains(u'T');
  f.start = f.allDay ? *startRead : itemzones::wallClock(*startRead, startZone, f.startTimezoneDefinition);
  f.icsUid = normalizeText(c.text(QStringLiteral("UID")));
  const QString description = normalizeText(c.text(QStringLiteral("DESCRIPTION")));
  const QString location = normalizeText(c.text(QStringLiteral("LOCATION")));
  f.description = description;
  f.location = location;

  if (auto dtend = dateValue(c.property(QStringLiteral("DTEND")))) {
    std::optional<QString> endZone = canonicalZone(*dtend);
    if (!endZone) {
      if (isFloatingTimed(dtend->raw)) endZone = startZone;
      else if (isAbsoluteTimed(dtend->raw)) endZone = startZone ? startZone : QStringLiteral("UTC");
    }
    if (auto endRead = parseIcsDateTime(*dtend, definitions)) {
      DateTime e = *endRead;
      // ICS all-day ends are exclusive; the record keeps the last day. One
      // calendar day back, so a daylight-saving change cannot shift it.
      if (f.allDay && e.isAfter(*startRead)) e = e.addDays(-1);
      f.endTimezone = endZone;
      f.endTimezoneDefinition = definitionFor(definitions, endZone ? endZone : startZone);
      f.end = f.allDay ? e : itemzones::wallClock(e, endZone ? endZone : startZone, f.endTimezoneDefinition);
    }
  }
  if (!f.end) f.end = f.start;

  // All-day series (and overrides of them) name their days as dates, even
  // when a peer writes them as midnight in some zone.
  const bool dayBased = f.allDay || masterAllDay;
  const auto exLines = c.all(QStringLiteral("EXDATE"));
  if (!exLines.isEmpty()) {
    QList<DateTime> dates;
    for (const auto* line : exLines) {
      const auto zone = line->parameter(QStringLiteral("TZID"));
      for (const QString& piece : line->value.split(u',')) {
        if (piece.trimmed().isEmpty()) continue;
        const IcsDateValue value{zone, piece.trimmed()};
        if (auto d = f.allDay ? dateAsWritten(value.raw) : clockInZone(value, startZone, definitions)) dates << *d;
      }
    }
    f.exDates = dates;
  }

  std::optional<IcsDateValue> rid = dateValue(c.property(QStringLiteral("RECURRENCE-ID")));
  if (!rid && rawBlock) rid = rawRecurrenceId(*rawBlock);
  if (rid) {
    const auto when = dayBased ? dateAsWritten(rid->raw)
                               : clockInZone(*rid, masterStartZone ? masterStartZone : startZone, definitions);
    if (when) {
      f.recurrenceId = owned(rid->raw);
      f.recurrenceIdDate = when;
    }
  }

  // An override is one occurrence: a rule it repeats from its series is not
  // a second series. Only "this and following" overrides carry it on.
  const bool isOverride = !f.recurrenceId.isEmpty();
  const auto ruleLines = c.all(QStringLiteral("RRULE"));
  const auto rdateLines = c.all(QStringLiteral("RDATE"));
  if ((!ruleLines.isEmpty() || !rdateLines.isEmpty()) && (!isOverride || rid->thisAndFuture)) {
    IcsRuleSource source;
    // Several RRULE lines cannot be kept apart by the model: the first is read.
    if (!ruleLines.isEmpty()) source.rrule = ruleLines.first()->value.trimmed();
    for (const auto* line : rdateLines) source.rdateLines << rdateLineForSeries(*line, startZone, definitions);
    source.start = *f.start;
    source.allDay = f.allDay;
    source.zone = startZone;
    source.definition = f.startTimezoneDefinition;
    const IcsRuleReading reading = EventRecurrence::fromIcsRule(source);
    // A rule that does not read fails the event, which the calendar parser
    // then skips with its log line.
    if (!ruleLines.isEmpty() && !reading.rejection.isEmpty()) throw IcsRuleRejected(reading.rejection.toStdString());
    f.recurrence = reading.rule;
    if (!reading.problem.isEmpty() && problems)
      *problems << QStringLiteral("ICS 重复规则: uid=") + f.icsUid + QStringLiteral(" summary=") + f.title +
                       QStringLiteral(" ") + reading.problem;
  }

  // The alarms as the tokenizer read them: the block is not split again.
  QList<EventReminder> alarms;
  for (const IcsComponent& child : c.children) {
    if (child.type != QLatin1String("VALARM")) continue;
    if (auto r = reminderFromIcsProperties(child.properties)) alarms << *r;
  }
  if (!alarms.isEmpty()) f.reminders = alarms;
  return CalendarEvent(std::move(f));
}
