#include "ics/ics_parser.h"

#include "ics/format/ics_component.h"
#include "ics/format/ics_text.h"
#include "ics/format/ics_text_in_place.h"
#include "engine/background.h"
#include "time/ics_timezone.h"
#include "utils/log.h"
#include "utils/text_case.h"
#include "time/utils_zones.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace {

const QString kProdId = QStringLiteral("PRODID:-//tavuri//ICS Import//CN");

// Lines of a text (runs of CR and LF end a line; folded lines joined).
QStringList unfoldedLines(const QString& text) { return ics::unfoldLines(text); }

// The components of one name, each as its lines (shared with the lines fed,
// not copied), gathered a line at a time.
class ComponentLines {
 public:
  explicit ComponentLines(const QString& name) : _begin(QStringLiteral("BEGIN:") + name.toUpper()) {}

  void feed(const QString& raw) {
    // Case-insensitive compares: no upper-case copy of every line, and none
    // at all for a line that cannot be a boundary (outside a block, most).
    const char16_t first = raw.isEmpty() ? 0 : raw.front().unicode();
    const bool plain = first < 0x80 && !QChar::isSpace(first) && (first | 0x20) != u'b' && (first | 0x20) != u'e';
    const bool boundary = !plain && mayBeComponentBoundary(raw);
    if (!_open && !boundary) return;
    const QStringView t = boundary ? QStringView(raw).trimmed() : QStringView();
    if (boundary && t.size() == _begin.size() && startsWithIgnoringCase(t, QStringView(_begin))) {
      _current = QStringList{t.toString()};
      _open = true;
      _depth = 1;
      return;
    }
    if (!_open) return;
    qsizetype end = raw.size();
    while (end > 0 && raw[end - 1].isSpace()) --end;
    _current << (end == raw.size() ? raw : raw.left(end));
    if (!boundary) return;
    if (startsWithIgnoringCase(t, QLatin1String("BEGIN:"))) {
      ++_depth;
    } else if (startsWithIgnoringCase(t, QLatin1String("END:"))) {
      if (_depth == 1) {
        _blocks << _current;
        _open = false;
      }
      --_depth;
    }
  }
  [[nodiscard]] const QList<QStringList>& blocks() const { return _blocks; }

 private:
  const QString _begin;
  QList<QStringList> _blocks;
  QStringList _current;
  bool _open = false;
  int _depth = 0;
};

// The components of that name, each as its lines; `lines` are a text's
// unfoldedLines.
QList<QStringList> extractComponentLines(const QStringList& lines, const QString& name) {
  ComponentLines components(name);
  for (const QString& raw : lines) components.feed(raw);
  return components.blocks();
}

// The same as texts (lines joined with CR LF).
QStringList joinedBlocks(const QList<QStringList>& components) {
  QStringList blocks;
  for (const QStringList& block : components) blocks << block.join(QStringLiteral("\r\n"));
  return blocks;
}

// Values of a property in a raw block, in line order (quotes stripped);
// only the first one when `firstOnly`.
QStringList componentProperties(const QString& block, const QString& name, bool firstOnly = false) {
  QStringList values;
  for (const QString& line : unfoldedLines(block)) {
    if (!line.startsWith(name, Qt::CaseInsensitive)) continue;
    const qsizetype rest = name.size();
    if (rest >= line.size()) continue;
    QString value;
    if (line[rest] == u':') {
      value = line.mid(rest + 1);
    } else if (line[rest] == u';') {
      const qsizetype colon = line.indexOf(u':', rest);
      if (colon < 0) continue;
      value = line.mid(colon + 1);
    } else {
      continue;
    }
    value = value.trimmed();
    if (value.startsWith(u'"')) value.remove(0, 1);
    if (value.endsWith(u'"')) value.chop(1);
    if (value.isEmpty()) continue;
    values << value;
    if (firstOnly) break;
  }
  return values;
}

std::optional<QString> firstValue(const QString& block, const QString& name) {
  const QStringList v = componentProperties(block, name, true);
  if (v.isEmpty()) return std::nullopt;
  return v.first();
}

std::optional<DateTime> basicIcsDate(const QString& valueIn) {
  const QString v = valueIn.trimmed();
  if (v.size() < 8) return std::nullopt;
  for (int i = 0; i < 8; ++i)
    if (!v[i].isDigit()) return std::nullopt;
  const int y = v.mid(0, 4).toInt(), m = v.mid(4, 2).toInt(), d = v.mid(6, 2).toInt();
  if (m < 1 || m > 12 || d < 1 || d > DateTime::daysInMonth(y, m)) return std::nullopt;
  return DateTime::local(y, m, d);
}

// What the repairs before tokenizing look for, found in one pass over the
// line starts: properties with nothing but blanks after the colon (what
// "^NAME:[ \t]*$" finds once CR LF line ends are made LF; VERSION and
// PRODID in any case), and a LF that ends a line without a CR before it.
struct TextFaults {
  bool hasVersion = false;  // a line that starts with VERSION: or VERSION; (any case)
  bool hasProdId = false;
  bool blankVersion = false;
  bool blankProdId = false;
  bool blankTransp = false;
  bool blankStatus = false;
  bool loneLineFeed = false;
};

TextFaults textFaults(const QString& text) {
  TextFaults f;
  const qsizetype n = text.size();
  // Whether the line at `at` is `name` and blanks up to its end.
  const auto blank = [&](qsizetype at, QLatin1String name, Qt::CaseSensitivity cs) {
    if (n - at < name.size() || QStringView(text).mid(at, name.size()).compare(name, cs) != 0) return false;
    qsizetype end = at + name.size();
    while (end < n && (text[end] == u' ' || text[end] == u'\t')) ++end;
    if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ++end;
    return end == n || text[end] == u'\n';
  };
  // Whether the line at `at` starts with `name` and then ":" or ";".
  const auto named = [&](qsizetype at, QLatin1String name) {
    const qsizetype end = at + name.size();
    return end < n && QStringView(text).sliced(at, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
           (text[end] == u':' || text[end] == u';');
  };
  for (qsizetype at = 0; at < n;) {
    switch (text[at].unicode()) {
      case 'V':
      case 'v':
        f.blankVersion = f.blankVersion || blank(at, QLatin1String("VERSION:"), Qt::CaseInsensitive);
        f.hasVersion = f.hasVersion || named(at, QLatin1String("VERSION"));
        break;
      case 'P':
      case 'p':
        f.blankProdId = f.blankProdId || blank(at, QLatin1String("PRODID:"), Qt::CaseInsensitive);
        f.hasProdId = f.hasProdId || named(at, QLatin1String("PRODID"));
        break;
      case 'T': f.blankTransp = f.blankTransp || blank(at, QLatin1String("TRANSP:"), Qt::CaseSensitive); break;
      case 'S': f.blankStatus = f.blankStatus || blank(at, QLatin1String("STATUS:"), Qt::CaseSensitive); break;
      default: break;
    }
    const qsizetype lf = text.indexOf(u'\n', at);
    if (lf < 0) break;
    if (lf == 0 || text[lf - 1] != u'\r') f.loneLineFeed = true;
    at = lf + 1;
  }
  return f;
}

QString lineBreakOf(const QString& text) {
  return text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

bool hasVersionLine(const QString& text) {
  static const QRegularExpression version(QStringLiteral("^VERSION[:;]"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  return version.match(text).hasMatch();
}

bool hasProdIdLine(const QString& text) {
  static const QRegularExpression prodid(QStringLiteral("^PRODID[:;]"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  return prodid.match(text).hasMatch();
}

QString ensureCalendarHeaders(const QString& text) {
  static const QRegularExpression begin(QStringLiteral("^BEGIN:VCALENDAR[ \\t]*\\r?$"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  const bool hasVersion = hasVersionLine(text), hasProdId = hasProdIdLine(text);
  if (hasVersion && hasProdId) return text;
  const auto m = begin.match(text);
  if (!m.hasMatch()) return text;
  const QString br = lineBreakOf(text);
  qsizetype at = m.capturedEnd();
  if (at < text.size() && text[at] == u'\n') ++at;
  else if (text.mid(at, 2) == QLatin1String("\r\n")) at += 2;
  QString insert;
  if (!hasVersion) insert += QStringLiteral("VERSION:2.0") + br;
  if (!hasProdId) insert += kProdId + br;
  QString out = text;
  if (at >= out.size() && !out.endsWith(u'\n')) insert = br + insert;
  out.insert(at, insert);
  return out;
}

// Whether the zone database knows a TZID (after the usual name repairs):
// such a zone is read from the database, whatever block the file carries.
bool isDatabaseZone(const QString& tzid) {
  const auto id = Utils::canonicalizeTimezoneId(tzid.trimmed());
  return id && !id->isEmpty() && Utils::resolveTimezoneLocation(*id, QString(), 2026);
}

// TZIDs whose VTIMEZONE cannot be read, mapped to a zone the database knows.
QList<QPair<QString, QString>> collectVtimezoneAliases(const QStringList& zoneBlocks) {
  QList<QPair<QString, QString>> aliases;
  for (const QString& block : zoneBlocks) {
    const auto tzid = firstValue(block, QStringLiteral("TZID"));
    if (!tzid) continue;
    if (isDatabaseZone(ics::unescapeText(*tzid))) continue;
    QString why;
    if (IcsTimezone::location(block, 2026, &why)) continue;
    logLine(QStringLiteral("ICS VTIMEZONE 无法读取，改用可识别的时区: ") + why);
    QStringList candidates;
    if (auto v = firstValue(block, QStringLiteral("X-LIC-LOCATION"))) candidates << *v;
    if (auto v = firstValue(block, QStringLiteral("TZURL"))) candidates << *v;
    candidates << *tzid;
    QStringList offsets = componentProperties(block, QStringLiteral("TZOFFSETTO"));
    offsets.removeDuplicates();
    if (offsets.size() == 1) candidates << offsets.first();
    for (const QString& candidate : candidates) {
      const auto id = Utils::canonicalizeTimezoneId(candidate.trimmed());
      if (!id || !Utils::resolveTimezoneLocation(*id, QString(), 2026)) continue;
      if (*id != *tzid) aliases.append({*tzid, *id});
      break;
    }
  }
  return aliases;
}

QString replaceTimezoneAliases(QString text, const QList<QPair<QString, QString>>& aliases) {
  for (const auto& [alias, id] : aliases) {
    const QString a = QRegularExpression::escape(alias);
    const QRegularExpression tzidLine(QStringLiteral("^TZID:") + a + QStringLiteral("[ \\t]*$"),
                                      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    text.replace(tzidLine, QStringLiteral("TZID:") + id);
    const QRegularExpression quoted(QStringLiteral("^([A-Za-z0-9-]+(?:;[^;:\\r\\n]*)*;TZID=)\"") + a + QStringLiteral("\""),
                                    QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    text.replace(quoted, QStringLiteral("\\1") + id);
    const QRegularExpression plain(QStringLiteral("^([A-Za-z0-9-]+(?:;[^;:\\r\\n]*)*;TZID=)") + a + QStringLiteral("(?=[:;])"),
                                   QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    text.replace(plain, QStringLiteral("\\1") + id);
  }
  return text;
}

QString inlineSafeFixedTimezoneId(const QString& value) {
  QString id = Utils::canonicalizeTimezoneId(value).value_or(value);
  id.remove(u':');
  return id;
}

// Whether some TZID parameter is quoted around a fixed offset or starts like
// one ("+08", "UTC-5"): the only ones the patterns below can change. Most
// texts have none; quoted zone names (Outlook's) are common.
bool mayHaveFixedOffsetTimezoneParameters(const QString& text) {
  const QLatin1String key(";TZID=");
  // Each ";" that starts the key (a plain search for ";" is far quicker than
  // a case-insensitive one for the key).
  for (qsizetype at = text.indexOf(u';'); at >= 0; at = text.indexOf(u';', at + 1)) {
    if (!startsWithIgnoringCase(QStringView(text).sliced(at), key)) continue;
    QStringView value = QStringView(text).mid(at + key.size());
    if (value.startsWith(u'"')) {
      // What the quoted pattern would capture: up to the next quote.
      const qsizetype close = value.indexOf(u'"', 1);
      if (close > 0 && Utils::parseFixedTimezoneOffset(value.mid(1, close - 1).toString())) return true;
      continue;
    }
    if (value.startsWith(QLatin1String("UTC"), Qt::CaseInsensitive) ||
        value.startsWith(QLatin1String("GMT"), Qt::CaseInsensitive))
      value = value.mid(3);
    if (value.startsWith(u'+') || value.startsWith(u'-')) return true;
  }
  return false;
}

QString normalizeFixedOffsetTimezoneParameters(const QString& text) {
  if (!mayHaveFixedOffsetTimezoneParameters(text)) return text;
  static const QRegularExpression quoted(QStringLiteral("^([A-Za-z0-9-]+(?:;[^;:\\r\\n]*)*;TZID=)\"([^\"]*)\""),
                                         QRegularExpression::MultilineOption);
  static const QRegularExpression plain(
      QStringLiteral("^([A-Za-z0-9-]+(?:;[^;:\\r\\n]*)*;TZID=)((?:UTC|GMT)?[+-]\\d{1,2}(?::?\\d{2})?)(?=[:;])"),
      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype last = 0;
  for (auto it = quoted.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    if (!Utils::parseFixedTimezoneOffset(m.captured(2))) continue;
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += m.captured(1) + inlineSafeFixedTimezoneId(m.captured(2));
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  QString result;
  last = 0;
  for (auto it = plain.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    result += QStringView(out).mid(last, m.capturedStart() - last);
    result += m.captured(1) + inlineSafeFixedTimezoneId(m.captured(2));
    last = m.capturedEnd();
  }
  result += QStringView(out).mid(last);
  return result;
}

void addExDate(CalendarEvent& event, const DateTime& date) {
  QList<DateTime> dates = event.exDates.value_or(QList<DateTime>{});
  for (const DateTime& d : dates)
    if (isSameDay(d, date)) return;
  dates << DateTime::local(date.year(), date.month(), date.day());
  event.exDates = dates;
}

// What linking a VEVENT to its series needs of it.
struct RawEvent {
  QString uid;  // unescaped, trimmed
  std::optional<QString> recurrenceId;  // the raw value
  bool cancelled = false;
  std::optional<QString> startZone;     // canonical zone of DTSTART
  bool allDay = false;
  int sequence = 0;
  QString stamp;  // DTSTAMP as written (basic form compares as text)
};

RawEvent rawEventOf(const IcsComponent& c) {
  RawEvent r;
  r.uid = c.text(QStringLiteral("UID")).value_or(QString()).trimmed();
  if (const auto* rid = c.property(QStringLiteral("RECURRENCE-ID")); rid && !rid->value.trimmed().isEmpty())
    r.recurrenceId = rid->value.trimmed();
  if (const auto* status = c.property(QStringLiteral("STATUS")))
    r.cancelled = status->value.trimmed().compare(QLatin1String("CANCELLED"), Qt::CaseInsensitive) == 0;
  if (const auto* start = c.property(QStringLiteral("DTSTART"))) {
    r.allDay = !start->value.contains(u'T');
    if (auto tz = start->parameter(QStringLiteral("TZID"))) r.startZone = Utils::canonicalizeTimezoneId(*tz);
    else if (start->value.trimmed().endsWith(u'Z')) r.startZone = QStringLiteral("UTC");
  }
  if (const auto* seq = c.property(QStringLiteral("SEQUENCE"))) r.sequence = seq->value.trimmed().toInt();
  if (const auto* stamp = c.property(QStringLiteral("DTSTAMP"))) r.stamp = stamp->value.trimmed();
  return r;
}

// The same read from the lines of a block that did not tokenize: only what
// excluding its instance from the series needs.
RawEvent rawEventOf(const QStringList& lines) {
  IcsComponent c;
  int depth = 0;
  for (const QString& line : lines) {
    if (startsWithIgnoringCase(line, QLatin1String("BEGIN:"))) ++depth;
    else if (startsWithIgnoringCase(line, QLatin1String("END:"))) --depth;
    else if (depth == 1)
      if (auto parsed = ics::parseContentLine(line)) c.properties << std::move(*parsed);
  }
  return rawEventOf(c);
}

// The name of a content line (before ";" or ":"), compared without case.
bool lineIs(const QString& line, QLatin1String name) {
  return line.size() > name.size() && line.startsWith(name, Qt::CaseInsensitive) &&
         (line[name.size()] == u':' || line[name.size()] == u';');
}

QString lineValue(const QString& line) {
  const auto parsed = ics::parseContentLine(line);
  if (parsed) return parsed->value.trimmed();
  const qsizetype colon = line.indexOf(u':');
  return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
}

// The calendar-level X-WR-TIMEZONE, the zone of the calendar's floating
// times: the first one at calendar level decides, read a line at a time.
class CalendarZone {
 public:
  void feed(const QString& line) {
    if (_found) return;
    // Most lines are properties inside components: their first letter tells.
    const QChar first = line.isEmpty() ? QChar() : line.front();
    if (_depth > 1 && first != u'B' && first != u'b' && first != u'E' && first != u'e') return;
    if (startsWithIgnoringCase(line, QLatin1String("BEGIN:"))) {
      ++_depth;
    } else if (startsWithIgnoringCase(line, QLatin1String("END:"))) {
      --_depth;
    } else if (_depth == 1 && lineIs(line.trimmed(), QLatin1String("X-WR-TIMEZONE"))) {
      _found = true;
      const QString value = ics::unescapeText(lineValue(line));
      if (auto id = Utils::canonicalizeTimezoneId(value.trimmed()); id && !id->isEmpty()) _zone = id;
    }
  }
  [[nodiscard]] const std::optional<QString>& zone() const { return _zone; }

 private:
  int _depth = 0;
  bool _found = false;
  std::optional<QString> _zone;
};

// What the parse needs of a text's lines before its events, read in one
// pass over them: the VTIMEZONE blocks, the calendar's own zone and the
// number of events (counted at their BEGIN lines: their storage is made
// once).
struct Outline {
  QStringList zoneBlocks;
  std::optional<QString> floatingZone;
  qsizetype events = 0;
};

Outline outlineOf(const QStringList& lines) {
  ComponentLines zones(QStringLiteral("VTIMEZONE"));
  CalendarZone zone;
  Outline outline;
  for (const QString& line : lines) {
    zones.feed(line);
    zone.feed(line);
    if (startsWithIgnoringCase(line, QLatin1String("BEGIN:VEVENT"))) ++outline.events;
  }
  outline.zoneBlocks = joinedBlocks(zones.blocks());
  outline.floatingZone = zone.zone();
  return outline;
}

// The VEVENTs that were built, in text order, with what linking them to
// their series needs: each one's raw reading, and whether it overrides
// "this and following".
struct Built {
  QList<CalendarEvent> events;
  QList<const RawEvent*> raws;
  QList<bool> thisAndFuture;
  [[nodiscard]] qsizetype size() const { return events.size(); }
};

bool isThisAndFuture(const IcsComponent& component) {
  const auto* rid = component.property(QStringLiteral("RECURRENCE-ID"));
  if (!rid) return false;
  const auto range = rid->parameter(QStringLiteral("RANGE"));
  return range && range->trimmed().compare(QLatin1String("THISANDFUTURE"), Qt::CaseInsensitive) == 0;
}

// A master wins over another of the same UID by SEQUENCE, then DTSTAMP; on a
// tie the later one in the text.
bool supersedes(const RawEvent& later, const RawEvent& earlier) {
  if (later.sequence != earlier.sequence) return later.sequence > earlier.sequence;
  return later.stamp >= earlier.stamp;
}

// The calendar day of a value, as a day number, and back (at midnight).
qint64 seriesDay(const DateTime& v) { return DateTime::daysFromCivil(v.year(), v.month(), v.day()); }
DateTime seriesDayStart(qint64 day) {
  const auto c = DateTime::civilFromDays(day);
  return DateTime::local(int(c.year), c.month, c.day);
}

// Splits a series at its "this and following" overrides (`rest`, each with
// a recurrence id): every part ends the day before the next one's date, a
// counted series shares its count out in the original order, and the
// excluded dates of the master and the dates of its other overrides
// (`overridden`) go to the part they fall in. An override on a cut date
// is that part's own start.
void splitSeries(CalendarEvent& master, QList<CalendarEvent*> rest, const QList<DateTime>& overridden) {
  std::stable_sort(rest.begin(), rest.end(), [](const CalendarEvent* a, const CalendarEvent* b) {
    return seriesDay(*a->recurrenceIdDate()) < seriesDay(*b->recurrenceIdDate());
  });
  // Two parts from the same date: the later in the text stands, the other
  // is a plain override.
  for (qsizetype k = rest.size() - 1; k > 0; --k)
    if (seriesDay(*rest[k]->recurrenceIdDate()) == seriesDay(*rest[k - 1]->recurrenceIdDate())) {
      rest[k - 1]->recurrence.reset();
      rest.removeAt(k - 1);
    }
  // Parts that begin before the series does stay plain overrides.
  while (!rest.isEmpty() && seriesDay(*rest.first()->recurrenceIdDate()) <= seriesDay(*master.start)) {
    rest.first()->recurrence.reset();
    rest.removeFirst();
  }
  if (rest.isEmpty()) {
    for (const DateTime& d : overridden) addExDate(master, d);
    return;
  }

  const CalendarEvent original = master;
  const EventRecurrence rule = *original.recurrence;
  // How many occurrences of the original series fall before a day (its
  // start included): what a counted series has used up by then.
  const auto usedBefore = [&](qint64 day) {
    int used = seriesDay(*original.start) < day ? 1 : 0;
    const DateTime dayStart = seriesDayStart(day);
    for (const DateTime& o : original.generateOccurrencesSafely(dayStart.addMicros(-1), *original.start))
      if (seriesDay(o) < day) ++used;
    return used;
  };

  QList<CalendarEvent*> all{&master};
  all << rest;
  QList<qint64> cuts{std::numeric_limits<qint64>::min()};
  for (const CalendarEvent* part : rest) cuts << seriesDay(*part->recurrenceIdDate());

  // The excluded dates, each to its part (the parts' own lists kept); the
  // cut dates themselves are the parts' starts.
  const auto partOf = [&](const DateTime& d) -> qsizetype {
    const qint64 day = seriesDay(d);
    if (cuts.contains(day)) return -1;
    qsizetype k = cuts.size() - 1;
    while (k > 0 && day < cuts[k]) --k;
    return k;
  };
  QList<DateTime> kept;
  for (const DateTime& d : original.exDates.value_or(QList<DateTime>{})) {
    const qsizetype k = partOf(d);
    if (k == 0) kept << d;
    else if (k > 0) addExDate(*all[k], d);
  }
  if (kept.isEmpty()) master.exDates.reset();
  else master.exDates = kept;
  for (const DateTime& d : overridden)
    if (const qsizetype k = partOf(d); k >= 0) addExDate(*all[k], d);

  for (qsizetype k = 0; k < all.size(); ++k) {
    CalendarEvent& part = *all[k];
    const bool last = k + 1 == all.size();
    // A part without a rule of its own goes on with the series' rule.
    const bool inherited = k > 0 && !part.recurrence;
    const EventRecurrence own = inherited || k == 0 ? rule : *part.recurrence;
    EventRecurrence::Changes end;
    if (own.count()) {
      if (inherited || k == 0) {
        const int from = k == 0 ? 0 : usedBefore(cuts[k]);
        const int to = last ? *own.count() : usedBefore(cuts[k + 1]);
        if (to - from < 1) {
          part.recurrence.reset();
          continue;
        }
        end.count = to - from;
      } else if (!last) {
        int used = 1;
        const DateTime dayStart = seriesDayStart(cuts[k + 1]);
        for (const DateTime& o : part.generateOccurrencesSafely(dayStart.addMicros(-1), *part.start))
          if (seriesDay(o) < cuts[k + 1]) ++used;
        end.count = std::min(used, *own.count());
      }
    } else if (!last) {
      // Through the day before the next part (a timed series to its last
      // second, as an RRULE's UNTIL reads back).
      const DateTime dayBefore = seriesDayStart(cuts[k + 1] - 1);
      end.until = part.allDay ? dayBefore : dayBefore.withTime(23, 59, 59);
    } else if (inherited && own.until() && part.start) {
      // The series' rest moved by the override moves its end along: the
      // last occurrence shifts as every other does.
      end.until = own.until()->addMicros(part.start->wallMicros() - part.recurrenceIdDate()->wallMicros());
    }
    // Each part lists the dates of its own stretch.
    part.recurrence = part.withShownListedDates(own.copyWith(end),
                                                last ? std::nullopt : std::optional(seriesDayStart(cuts[k + 1])));
  }
}

// Links overrides, cancelled instances and repeated masters to their series.
QList<CalendarEvent> linkSeries(Built& built, const QList<RawEvent>& raws, const QList<RawEvent>& unreadable,
                               QStringList& problems) {
  // Of two versions of one thing (a master, an instance) the newer stays:
  // `winner` holds the one kept so far; answers the index dropped.
  QList<bool> dropped(built.size(), false);
  const auto keepNewer = [&](qsizetype& winner, qsizetype i) {
    const RawEvent empty;
    const RawEvent& was = built.raws[winner] ? *built.raws[winner] : empty;
    const RawEvent& now = built.raws[i] ? *built.raws[i] : empty;
    const qsizetype loser = supersedes(now, was) ? winner : i;
    if (loser == winner) winner = i;
    dropped[loser] = true;
    return loser;
  };
  // One master per UID.
  QHash<QString, qsizetype> masters;
  for (qsizetype i = 0; i < built.size(); ++i) {
    const CalendarEvent& e = built.events[i];
    if (!e.recurrenceId().isEmpty() || e.icsUid().isEmpty()) continue;
    auto it = masters.find(e.icsUid());
    if (it == masters.end()) {
      masters.insert(e.icsUid(), i);
      continue;
    }
    const qsizetype loser = keepNewer(*it, i);
    problems << QStringLiteral("ICS 同一 UID 的重复主日程已忽略: uid=") + e.icsUid() + QStringLiteral(" summary=") +
                    built.events[loser].title;
  }
  // One override per instance: several with the same recurrence id collapse
  // to the highest SEQUENCE, then the latest DTSTAMP, then the later one.
  QHash<QPair<QString, qint64>, qsizetype> instances;
  for (qsizetype i = 0; i < built.size(); ++i) {
    const CalendarEvent& e = built.events[i];
    if (e.recurrenceId().isEmpty() || e.icsUid().isEmpty() || !e.recurrenceIdDate()) continue;
    const QPair<QString, qint64> key{e.icsUid(), e.recurrenceIdDate()->wallMicros()};
    if (auto it = instances.find(key); it != instances.end())
      keepNewer(*it, i);
    else
      instances.insert(key, i);
  }

  // Overridden and cancelled instances leave their series.
  QHash<QString, QList<DateTime>> overrides;
  for (const CalendarEvent& e : std::as_const(built.events))
    if (!e.recurrenceId().isEmpty() && !e.icsUid().isEmpty() && e.recurrenceIdDate())
      overrides[e.icsUid()] << *e.recurrenceIdDate();
  // Cancelled instances, and overrides that could not be read, by the date
  // their recurrence id names.
  // (The built events point into `raws`: which of them were built.)
  std::vector<bool> read(size_t(raws.size()), false);
  for (const RawEvent* raw : std::as_const(built.raws))
    if (raw) read[size_t(raw - raws.constData())] = true;
  const auto excludeByDate = [&](const RawEvent& raw) {
    if (raw.uid.isEmpty() || !raw.recurrenceId) return;
    if (const auto date = basicIcsDate(*raw.recurrenceId)) overrides[raw.uid] << *date;
  };
  for (qsizetype i = 0; i < raws.size(); ++i)
    if (!read[size_t(i)]) excludeByDate(raws[i]);
  for (const RawEvent& raw : unreadable) excludeByDate(raw);
  // "This and following" overrides end their series and go on as its rest:
  // the series falls into parts, and each excluded or overridden date goes
  // to the part it falls in.
  QHash<QString, QList<qsizetype>> parts;
  for (qsizetype i = 0; i < built.size(); ++i)
    if (!dropped[i] && built.thisAndFuture[i] && built.events[i].recurrenceIdDate() &&
        masters.contains(built.events[i].icsUid()))
      parts[built.events[i].icsUid()] << i;
  for (auto it = masters.cbegin(); it != masters.cend(); ++it) {
    CalendarEvent& master = built.events[*it];
    const QList<DateTime> dates = overrides.value(it.key());
    const auto split = parts.constFind(it.key());
    if (split == parts.constEnd() || !master.recurrence || !master.start) {
      for (const DateTime& d : dates) addExDate(master, d);
      continue;
    }
    QList<CalendarEvent*> rest;
    for (qsizetype i : *split) rest << &built.events[i];
    splitSeries(master, rest, dates);
  }

  // The kept ones, in place.
  qsizetype kept = 0;
  for (qsizetype i = 0; i < built.size(); ++i)
    if (!dropped[i]) {
      if (kept != i) built.events[kept] = std::move(built.events[i]);
      ++kept;
    }
  built.events.erase(built.events.begin() + kept, built.events.end());
  return std::move(built.events);
}

// Reads VEVENT components into events, in text order, each as it comes:
// its component is let go once read, so a large calendar is never held
// whole as components. An instance of a series (it has a RECURRENCE-ID)
// reads with its series' master, which may come later in the text: those
// wait for finish(). What reading an event reports is told at the end, in
// text order, as if every event had been read then.
class EventReader {
 public:
  EventReader(const std::optional<QString>& floatingZone, const QHash<QString, QString>& definitions,
              const std::optional<QString>& categoryId, const std::optional<QString>& remoteId, qsizetype expected)
      : _floatingZone(&floatingZone), _definitions(&definitions), _categoryId(&categoryId), _remoteId(&remoteId) {
    _raws.reserve(expected);
    _read.events.reserve(expected);
    _readIndex.reserve(expected);
    _read.thisAndFuture.reserve(expected);
  }

  void add(IcsComponent&& component) {
    const qsizetype index = _raws.size();
    _raws << rawEventOf(component);
    if (component.property(QStringLiteral("RECURRENCE-ID"))) _waiting.append({index, std::move(component)});
    else read(index, component, nullptr, _read, _readIndex);  // its master plays no part
  }
  [[nodiscard]] bool isEmpty() const { return _raws.isEmpty(); }
  // Every VEVENT's, in text order.
  [[nodiscard]] const QList<RawEvent>& raws() const { return _raws; }

  // The events read, in text order, with what reading them reported.
  Built finish(QStringList& problems) {
    QHash<QString, const RawEvent*> masters;
    for (const RawEvent& raw : std::as_const(_raws)) {
      if (raw.recurrenceId) continue;
      auto it = masters.find(raw.uid);
      if (it == masters.end() || supersedes(raw, **it)) masters.insert(raw.uid, &raw);
    }
    Built instances;
    QList<qsizetype> instanceIndex;
    for (const auto& [index, component] : std::as_const(_waiting))
      read(index, component, masters.value(_raws[index].uid), instances, instanceIndex);
    _waiting.clear();
    std::stable_sort(_reports.begin(), _reports.end(),
                     [](const Report& a, const Report& b) { return a.index < b.index; });
    for (const Report& report : std::as_const(_reports)) {
      for (const QString& line : report.logged) logLine(line);
      problems << report.problems;
    }
    _reports.clear();
    // The instances go in among the others by their place in the text.
    Built out;
    QList<qsizetype> index;
    if (instances.events.isEmpty()) {
      out = std::move(_read);
      index = std::move(_readIndex);
    } else {
      const qsizetype total = _read.size() + instances.size();
      out.events.reserve(total);
      out.thisAndFuture.reserve(total);
      index.reserve(total);
      for (qsizetype a = 0, b = 0; a < _read.size() || b < instances.size();) {
        const bool first = b == instances.size() || (a < _read.size() && _readIndex[a] < instanceIndex[b]);
        Built& from = first ? _read : instances;
        qsizetype& at = first ? a : b;
        out.events << std::move(from.events[at]);
        out.thisAndFuture << from.thisAndFuture[at];
        index << (first ? _readIndex : instanceIndex)[at];
        ++at;
      }
    }
    out.raws.reserve(index.size());
    for (const qsizetype i : std::as_const(index)) out.raws << &_raws[i];
    return out;
  }

 private:
  // What reading the event at `index` (of the VEVENTs) reported.
  struct Report {
    qsizetype index;
    QStringList problems;
    QStringList logged;  // the lines of them that go to the log
  };

  void read(qsizetype index, const IcsComponent& component, const RawEvent* master, Built& into,
            QList<qsizetype>& intoIndex) {
    const RawEvent& raw = _raws[index];
    if (!raw.uid.isEmpty() && raw.recurrenceId && raw.cancelled) return;  // a cancelled instance
    std::optional<CalendarEvent> event;
    Report report{index, {}, {}};
    try {
      event = CalendarEvent::ics2CalendarEvent(component, *_floatingZone, std::nullopt,
                                               master ? master->startZone : std::nullopt, *_definitions,
                                               master && master->allDay, &report.problems);
    } catch (const std::exception& e) {
      const QString summary = component.text(QStringLiteral("SUMMARY")).value_or(QString());
      const QString line = QStringLiteral("ICS VEVENT 解析跳过: uid=") + raw.uid + QStringLiteral(" summary=") + summary +
                           QStringLiteral(" error=") + QString::fromUtf8(e.what());
      report.logged << line;
      report.problems << line;
    }
    if (!report.problems.isEmpty()) _reports << std::move(report);
    if (!event) return;
    if (*_categoryId) event->categoryId = **_categoryId;
    if (*_remoteId) event->remoteId = **_remoteId;
    into.events << std::move(*event);
    into.thisAndFuture << isThisAndFuture(component);
    intoIndex << index;
  }

  const std::optional<QString>* _floatingZone;
  const QHash<QString, QString>* _definitions;
  const std::optional<QString>* _categoryId;
  const std::optional<QString>* _remoteId;
  QList<RawEvent> _raws;
  Built _read;                  // the events read so far (raws set in finish())
  QList<qsizetype> _readIndex;  // each one's place among the VEVENTs
  QList<std::pair<qsizetype, IcsComponent>> _waiting;
  QList<Report> _reports;
};

// The events of a repaired text: the whole text through the tokenizer, or,
// when it rejects the text, each VEVENT block on its own. Zones, aliases and
// the series' masters are read once either way.
// Ends a parse whose caller is gone.
void leaveIfStopped(const std::function<bool()>& stopped) {
  if (!stopped || !stopped()) return;
  logLine(QStringLiteral("ICS 解析已停止：调用方已关闭"));
  throw IcsParseException(IcsParser::stoppedMessage);
}

std::optional<QList<CalendarEvent>> parseEvents(const QString& textIn, const std::optional<QString>& categoryId,
                                                const std::optional<QString>& remoteId, QStringList& problems,
                                                QString& strictError, const std::function<bool()>& stopped) {
  // The lines refer to the texts' storage (both live through this call),
  // and the whole text's properties to the lines': the events read keep
  // copies of what they take (CalendarEvent::ics2CalendarEvent).
  const QStringList linesIn = ics::unfoldLinesInPlace(textIn);
  const Outline outlineIn = outlineOf(linesIn);
  const auto aliases = collectVtimezoneAliases(outlineIn.zoneBlocks);
  const QString text = normalizeFixedOffsetTimezoneParameters(replaceTimezoneAliases(textIn, aliases));
  // Most calendars need neither rewrite: their lines are read once.
  const bool same = text.isSharedWith(textIn) || text == textIn;
  const QStringList lines = same ? linesIn : ics::unfoldLinesInPlace(text);
  const Outline outline = same ? outlineIn : outlineOf(lines);

  // Zone definitions by TZID (its text unescaped, as parameters read). A
  // zone the database knows is read from the database: a file's block often
  // covers a few years only.
  QHash<QString, QString> definitions;
  for (const QString& block : outline.zoneBlocks) {
    const auto tzid = IcsTimezone::property(block, QStringLiteral("TZID"));
    if (!tzid) continue;
    const QString name = ics::unescapeText(*tzid).trimmed();
    if (!isDatabaseZone(name)) definitions.insert(name, block);
  }
  const std::optional<QString>& floatingZone = outline.floatingZone;

  // The VEVENTs: of the whole text, or of each block on its own when the
  // whole does not tokenize. Blocks that do not tokenize still say which
  // instance of a series they stood for.
  const qsizetype expected = outline.events;
  EventReader reader{floatingZone, definitions, categoryId, remoteId, expected};
  QList<RawEvent> unreadable;
  QString error;
  IcsDropped dropped;
  const std::function<void(IcsComponent&&)> take = [&reader, &stopped](IcsComponent&& component) {
    leaveIfStopped(stopped);
    if (component.type == QLatin1String("VEVENT")) reader.add(std::move(component));
  };
  if (tokenizeCalendarLenientlyInPlace(lines, dropped, take, &error)) {
    // A malformed line costs the event that holds it, in the same pass: the
    // dropped one is reported, and its instance still leaves its series.
    if (!dropped.reasons.isEmpty()) strictError = dropped.reasons.first();
    for (const QString& reason : dropped.reasons) {
      const QString line = QStringLiteral("ICS 单个 VEVENT 降级解析失败，已跳过: ") + reason;
      logLine(line);
      problems << line;
    }
    for (const IcsComponent& component : dropped.components)
      if (component.type == QLatin1String("VEVENT")) unreadable << rawEventOf(component);
    // Every event unreadable: nothing could be read.
    if (reader.isEmpty() && !unreadable.isEmpty()) return std::nullopt;
  } else {
    // What the whole text's pass read is dropped with it.
    reader = EventReader{floatingZone, definitions, categoryId, remoteId, expected};
    strictError = error;
    const QList<QStringList> blocks = extractComponentLines(lines, QStringLiteral("VEVENT"));
    if (blocks.isEmpty()) return std::nullopt;
    bool anyOk = false;
    for (const QStringList& block : blocks) {
      leaveIfStopped(stopped);
      QStringList wrapped{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), kProdId};
      wrapped << block << QStringLiteral("END:VCALENDAR");
      QString blockError;
      auto root = tokenizeCalendar(wrapped, &blockError);
      if (!root) {
        const QString line = QStringLiteral("ICS 单个 VEVENT 降级解析失败，已跳过: ") + blockError;
        logLine(line);
        problems << line;
        unreadable << rawEventOf(block);
        continue;
      }
      anyOk = true;
      for (IcsComponent& component : root->children)
        if (component.type == QLatin1String("VEVENT")) reader.add(std::move(component));
    }
    if (!anyOk) return std::nullopt;
  }

  leaveIfStopped(stopped);
  Built built = reader.finish(problems);
  leaveIfStopped(stopped);
  return linkSeries(built, reader.raws(), unreadable, problems);
}

QString stripLeading(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF))) ++i;
  QString out = text.mid(i);
  const qsizetype bom = out.indexOf(QChar(0xFEFF));
  if (bom >= 0) out.remove(bom, 1);
  return out;
}

IcsParseResult parseToResult(const QString& text, const std::optional<QString>& categoryId,
                             const std::optional<QString>& remoteId, const std::function<bool()>& stopped) {
  IcsParseResult result;
  try {
    result.events = IcsParser::parse(text, categoryId, remoteId, &result.problems, stopped);
  } catch (const IcsParseException& e) {
    result.error = e.message;
  }
  return result;
}

}  // namespace

QString IcsParser::sanitize(const QString& textIn) {
  static const QRegularExpression version(QStringLiteral("^VERSION:[ \\t]*$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  static const QRegularExpression prodid(QStringLiteral("^PRODID:[ \\t]*$"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  static const QRegularExpression transp(QStringLiteral("^TRANSP:[ \\t]*$"), QRegularExpression::MultilineOption);
  static const QRegularExpression status(QStringLiteral("^STATUS:[ \\t]*$"), QRegularExpression::MultilineOption);
  // Each pattern only where it can match: one pass finds where that is.
  const TextFaults faults = textFaults(textIn);
  const bool blankVersion = faults.blankVersion, blankProdId = faults.blankProdId;
  const bool blankTransp = faults.blankTransp, blankStatus = faults.blankStatus;
  const bool crlf = textIn.contains(QStringLiteral("\r\n"));
  // Nothing to repair and one kind of line end (most texts): nothing changes.
  if (!blankVersion && !blankProdId && !blankTransp && !blankStatus && faults.hasVersion && faults.hasProdId &&
      !(crlf && faults.loneLineFeed))
    return textIn;
  // Work line by line so a CR before LF is kept as it is.
  QString text = textIn;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (blankVersion) text.replace(version, QStringLiteral("VERSION:2.0"));
  if (blankProdId) text.replace(prodid, kProdId);
  text = ensureCalendarHeaders(text);
  if (blankTransp) text.replace(transp, QStringLiteral("TRANSP:OPAQUE"));
  if (blankStatus) text.replace(status, QStringLiteral("STATUS:CONFIRMED"));
  if (crlf) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return text;
}

IcsParseStop::IcsParseStop(QObject* context) : _watch(context ? new QObject(context) : nullptr) {
  if (!_watch) {
    _stopped->store(true);
    return;
  }
  QObject::connect(_watch.data(), &QObject::destroyed, [stopped = _stopped] { stopped->store(true); });
}

void IcsParseStop::release() { delete _watch.data(); }

QList<CalendarEvent> IcsParser::parse(const QString& input, const std::optional<QString>& categoryId,
                                      const std::optional<QString>& remoteId, QStringList* problemsOut,
                                      const std::function<bool()>& stopped) {
  QStringList problems;
  const QString text = sanitize(stripLeading(input));
  QString strictError;
  auto events = parseEvents(text, categoryId, remoteId, problems, strictError, stopped);
  if (!events) {
    logLine(QStringLiteral("ICS 解析失败: ") + strictError);
    if (problemsOut) *problemsOut << problems;
    throw IcsParseException(failureMessage);
  }
  if (!strictError.isEmpty()) {
    const QString line = QStringLiteral("ICS 顶层解析失败，已切换逐个 VEVENT 降级解析: ") + strictError;
    logLine(line);
    problems.prepend(line);
  }
  if (problemsOut) *problemsOut << problems;
  return std::move(*events);
}

void IcsParser::parseAsync(QObject* context, const QString& text, const std::optional<QString>& categoryId,
                           const std::optional<QString>& remoteId, std::function<void(IcsParseResult)> done) {
  IcsParseStop stop(context);
  runInBackground(
      context,
      [text, categoryId, remoteId, stopped = stop.flag()] { return parseToResult(text, categoryId, remoteId, stopped); },
      [done = std::move(done), stop](IcsParseResult r) mutable {
        stop.release();
        done(std::move(r));
      });
}

void IcsParser::parseBytesAsync(QObject* context, const QByteArray& bytes, const std::optional<QString>& categoryId,
                                std::function<void(IcsParseResult)> done) {
  QByteArray copy(bytes.constData(), bytes.size());
  IcsParseStop stop(context);
  runInBackground(
      context,
      [copy, categoryId, stopped = stop.flag()] {
        return parseToResult(ics::decodeBytes(copy), categoryId, std::nullopt, stopped);
      },
      [done = std::move(done), stop](IcsParseResult r) mutable {
        stop.release();
        done(std::move(r));
      });
}
