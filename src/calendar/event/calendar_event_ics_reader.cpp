// Reading one VEVENT into a CalendarEvent.
#include "calendar/event/calendar_event.h"
#include "calendar/event/ics_text.h"
#include "calendar/event/item_zones.h"
#include "utils/text_case.h"
#include "utils/utils_zones.h"

#include <QRegularExpression>

namespace {

struct IcsDateValue {
  std::optional<QString> zone;  // TZID parameter as written, or none
  QString raw;
};

std::optional<IcsDateValue> dateValue(const ics::ContentLine* line) {
  if (!line) return std::nullopt;
  return IcsDateValue{line->parameter(QStringLiteral("TZID")), line->value.trimmed()};
}

std::optional<QString> canonicalZone(const std::optional<QString>& zone) {
  if (!zone) return std::nullopt;
  auto c = Utils::canonicalizeTimezoneId(*zone);
  if (!c || c->isEmpty()) return std::nullopt;
  return c;
}

bool isAbsoluteTimed(const QString& rawIn) {
  static const QRegularExpression offset(QStringLiteral("[+-]\\d{2}:?\\d{2}$"));
  const QString raw = rawIn.trimmed();
  return raw.contains(u'T') && (raw.endsWith(u'Z') || raw.endsWith(u'z') || offset.match(raw).hasMatch());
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
  if (!parsed) return std::nullopt;
  const auto zone = canonicalZone(v.zone);
  if (parsed->isUtc() && !zone) return parsed;
  if (zone && Utils::resolveTimezoneLocation(*zone, definitionFor(definitions, zone).value_or(QString()), parsed->year()))
    return parsed->isUtc() ? itemzones::wallClock(*parsed, zone, definitionFor(definitions, zone)) : *parsed;
  return itemzones::wallClock(*parsed, zone, std::nullopt);
}

// A value moved into the wall clock of a target zone.
std::optional<DateTime> clockInZone(const IcsDateValue& v, const std::optional<QString>& target,
                                    const QHash<QString, QString>& definitions) {
  auto read = parseIcsDateTime(v, definitions);
  if (!read) return std::nullopt;
  if (!v.raw.contains(u'T')) return read;
  const auto zone = canonicalZone(v.zone);
  if (zone || read->isUtc()) {
    const DateTime instant = read->isUtc() ? *read : itemzones::toUtc(*read, zone, definitionFor(definitions, zone));
    return itemzones::wallClock(instant, target, definitionFor(definitions, target));
  }
  return read;  // floating: keeps its fields
}

QString normalizeText(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// The NAME=value parts of a rule, asked as of a hash: a rule has a handful,
// and a list of them costs one small allocation where a hash takes kilobytes.
class RuleParts {
 public:
  [[nodiscard]] bool contains(const QString& name) const { return find(name) != nullptr; }
  [[nodiscard]] QString value(const QString& name) const {
    const QString* v = find(name);
    return v ? *v : QString();
  }
  void insert(const QString& name, const QString& value) { _items.append({name, value}); }  // names not there yet

 private:
  [[nodiscard]] const QString* find(const QString& name) const {
    for (const auto& [n, v] : _items)
      if (n == name) return &v;
    return nullptr;
  }
  QList<std::pair<QString, QString>> _items;
};

[[noreturn]] void fail(const QString& what) { throw EventFormatError("RRULE: " + what.toStdString()); }

// RFC 5545 RRULE reader that rejects repeated parts, mapped onto the
// model's rule.
EventRecurrence readRule(const QString& ruleText, bool haveStartZone, const std::optional<QString>& startZone,
                         const std::optional<QString>& startDefinition) {
  static const QRegularExpression wkstRe(QStringLiteral("(?:^|;)WKST=(MO|TU|WE|TH|FR|SA|SU)(?=;|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression fixWkst(QStringLiteral("WKST=[A-Z]{2};?"));
  static const QRegularExpression byDayItem(QStringLiteral("^([+-]?\\d{1,2})?(MO|TU|WE|TH|FR|SA|SU)$"));
  Weekday weekStart = Weekday::mo;
  if (auto m = wkstRe.match(ruleText); m.hasMatch()) weekStart = *WeekdayIcs::fromIcs(m.captured(1));
  QString body = ruleText;
  body.remove(fixWkst);
  if (body.endsWith(u';')) body.chop(1);

  RuleParts parts;
  for (const QString& part : body.split(u';', Qt::SkipEmptyParts)) {
    const qsizetype eq = part.indexOf(u'=');
    if (eq <= 0) fail(QStringLiteral("malformed part ") + part);
    const QString name = part.left(eq).trimmed().toUpper();
    if (parts.contains(name)) fail(QStringLiteral("repeated part ") + name);
    parts.insert(name, part.mid(eq + 1).trimmed());
  }
  const QString freq = parts.value(QStringLiteral("FREQ")).toUpper();
  const auto intList = [&](const QString& name) {
    QList<int> out;
    if (!parts.contains(name)) return out;
    for (const QString& item : parts.value(name).split(u',')) {
      bool ok = false;
      const int v = item.trimmed().toInt(&ok);
      if (!ok) fail(QStringLiteral("bad ") + name);
      out << v;
    }
    return out;
  };
  struct ByDay {
    std::optional<int> ordinal;
    Weekday day;
  };
  QList<ByDay> byDay;
  if (parts.contains(QStringLiteral("BYDAY"))) {
    for (const QString& item : parts.value(QStringLiteral("BYDAY")).toUpper().split(u',')) {
      const auto m = byDayItem.match(item.trimmed());
      if (!m.hasMatch()) fail(QStringLiteral("bad BYDAY ") + item);
      byDay << ByDay{m.capturedLength(1) ? std::optional<int>(m.captured(1).toInt()) : std::nullopt,
                     *WeekdayIcs::fromIcs(m.captured(2))};
    }
  }
  EventRecurrence::Options o;
  o.weekStart = weekStart;
  if (parts.contains(QStringLiteral("INTERVAL"))) {
    bool ok = false;
    o.interval = parts.value(QStringLiteral("INTERVAL")).toInt(&ok);
    if (!ok || o.interval < 1) fail(QStringLiteral("bad INTERVAL"));
  }
  if (parts.contains(QStringLiteral("COUNT"))) {
    bool ok = false;
    o.count = parts.value(QStringLiteral("COUNT")).toInt(&ok);
    if (!ok) fail(QStringLiteral("bad COUNT"));
  }
  if (parts.contains(QStringLiteral("UNTIL"))) {
    auto until = DateTime::parseIso8601(parts.value(QStringLiteral("UNTIL")));
    if (!until) fail(QStringLiteral("bad UNTIL"));
    if (until->isUtc() && haveStartZone) until = itemzones::wallClock(*until, startZone, startDefinition);
    o.until = until;
  }
  const QList<int> monthDays = intList(QStringLiteral("BYMONTHDAY"));
  const QList<int> months = intList(QStringLiteral("BYMONTH"));
  const QList<int> setPos = intList(QStringLiteral("BYSETPOS"));
  const auto monthlyType = [&](bool useSetPos) -> std::optional<MonthlyType> {
    if (!monthDays.isEmpty()) {
      const MonthlyDay md = MonthlyDay::multiple(monthDays);
      if (!md.days.isEmpty()) return MonthlyType(md);
      return std::nullopt;
    }
    if (!byDay.isEmpty()) {
      const int n = byDay.first().ordinal.value_or(useSetPos && !setPos.isEmpty() ? setPos.first() : 1);
      return MonthlyType(MonthlyWeekday{n, byDay.first().day});
    }
    return std::nullopt;
  };
  const auto weekdays = [&] {
    QList<Weekday> out;
    for (const auto& d : byDay) out << d.day;
    return out;
  };
  if (freq == QLatin1String("YEARLY")) {
    QList<Month> ms;
    for (int m : months)
      if (m >= 1 && m <= 12) ms << Month(m - 1);
    if (!ms.isEmpty()) o.byMonths = ms;
    o.monthlyType = monthlyType(false);
    return EventRecurrence(FrequencyType::yearly, o);
  }
  if (freq == QLatin1String("MONTHLY")) {
    o.monthlyType = monthlyType(true);
    return EventRecurrence(FrequencyType::monthly, o);
  }
  if (freq == QLatin1String("WEEKLY")) {
    if (!byDay.isEmpty()) o.byWeekdays = weekdays();
    return EventRecurrence(FrequencyType::weekly, o);
  }
  if (freq == QLatin1String("DAILY")) {
    if (!byDay.isEmpty()) o.byWeekdays = weekdays();
    return EventRecurrence(FrequencyType::daily, o);
  }
  if (freq == QLatin1String("HOURLY") || freq == QLatin1String("MINUTELY") || freq == QLatin1String("SECONDLY"))
    return EventRecurrence(FrequencyType::daily);
  fail(QStringLiteral("missing or unknown FREQ"));
}

// RECURRENCE-ID straight from the raw block (with its TZID).
std::optional<IcsDateValue> rawRecurrenceId(const QString& block) {
  for (const QString& line : ics::unfoldLines(block)) {
    if (!mayUpperCaseStartWith(line, u'R')) continue;
    auto parsed = ics::parseContentLine(line);
    if (!parsed || parsed->name != QLatin1String("RECURRENCE-ID") || parsed->value.trimmed().isEmpty()) continue;
    return IcsDateValue{parsed->parameter(QStringLiteral("TZID")), parsed->value.trimmed()};
  }
  return std::nullopt;
}

}  // namespace

std::optional<CalendarEvent> CalendarEvent::ics2CalendarEvent(const IcsComponent& c,
                                                              const std::optional<QString>& fallbackZone,
                                                              const std::optional<QString>& rawBlock,
                                                              const std::optional<QString>& masterStartZone,
                                                              const QHash<QString, QString>& definitions) {
  if (c.type != QLatin1String("VEVENT")) return std::nullopt;
  CalendarEventFields f;
  f.title = normalizeText(c.text(QStringLiteral("SUMMARY")));
  if (f.title.isEmpty()) return std::nullopt;
  const auto dtstart = dateValue(c.property(QStringLiteral("DTSTART")));
  if (!dtstart) return std::nullopt;
  const auto startRead = parseIcsDateTime(*dtstart, definitions);
  if (!startRead) return std::nullopt;
  std::optional<QString> startZone = canonicalZone(dtstart->zone);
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

  if (const auto dtend = dateValue(c.property(QStringLiteral("DTEND")))) {
    std::optional<QString> endZone = canonicalZone(dtend->zone);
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

  const auto exLines = c.all(QStringLiteral("EXDATE"));
  if (!exLines.isEmpty()) {
    QList<DateTime> dates;
    for (const auto* line : exLines) {
      const auto zone = line->parameter(QStringLiteral("TZID"));
      for (const QString& piece : line->value.split(u',')) {
        if (piece.trimmed().isEmpty()) continue;
        if (auto d = clockInZone(IcsDateValue{zone, piece.trimmed()}, startZone, definitions)) dates << *d;
      }
    }
    f.exDates = dates;
  }

  if (const auto* rrule = c.property(QStringLiteral("RRULE")))
    f.recurrence = readRule(rrule->value.trimmed(), startZone.has_value(), startZone, f.startTimezoneDefinition);

  std::optional<IcsDateValue> rid = dateValue(c.property(QStringLiteral("RECURRENCE-ID")));
  if (!rid && rawBlock) rid = rawRecurrenceId(*rawBlock);
  if (rid) {
    if (auto when = clockInZone(*rid, masterStartZone ? masterStartZone : startZone, definitions)) {
      f.recurrenceId = rid->raw;
      f.recurrenceIdDate = when;
    }
  }

  if (rawBlock && !rawBlock->isEmpty()) {
    const QList<EventReminder> alarms = EventReminder::fromIcs(*rawBlock);
    if (!alarms.isEmpty()) f.reminders = alarms;
  }
  Q_UNUSED(fallbackZone);  // absolute alarm triggers without "Z" read as device local time
  return CalendarEvent(std::move(f));
}
