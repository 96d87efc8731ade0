#include "calendar/event/ics_parser.h"

#include "calendar/event/ics_component.h"
#include "calendar/event/ics_text.h"
#include "engine/background.h"
#include "utils/ics_timezone.h"
#include "utils/log.h"
#include "utils/utils_zones.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kProdId = QStringLiteral("PRODID:-//tavuri//ICS Import//CN");

// Lines of a text (runs of CR and LF end a line; folded lines joined).
QStringList unfoldedLines(const QString& text) { return ics::unfoldLines(text); }

// The components of that name, as unfolded text; `lines` are a text's unfoldedLines.
QStringList extractComponentBlocks(const QStringList& lines, const QString& name) {
  const QString begin = QStringLiteral("BEGIN:") + name.toUpper();
  QStringList blocks;
  QString current;
  bool open = false;
  int depth = 0;
  for (const QString& raw : lines) {
    // Case-insensitive compares: no upper-case copy of every line.
    const QString t = raw.trimmed();
    if (t.compare(begin, Qt::CaseInsensitive) == 0) {
      current = t;
      open = true;
      depth = 1;
      continue;
    }
    if (!open) continue;
    qsizetype end = raw.size();
    while (end > 0 && raw[end - 1].isSpace()) --end;
    current += QStringLiteral("\r\n");
    current += QStringView(raw).left(end);
    if (t.startsWith(QLatin1String("BEGIN:"), Qt::CaseInsensitive)) {
      ++depth;
    } else if (t.startsWith(QLatin1String("END:"), Qt::CaseInsensitive)) {
      if (depth == 1) {
        blocks << current;
        open = false;
      }
      --depth;
    }
  }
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

bool hasRecurrenceIdLine(const QString& block) {
  const QLatin1String name("RECURRENCE-ID");
  for (const QString& line : ics::unfoldLines(block))
    if (line.startsWith(name, Qt::CaseInsensitive) && line.size() > name.size() &&
        (line[name.size()] == u';' || line[name.size()] == u':'))
      return true;
  return false;
}

// Whether a line reads `name` with nothing but blanks after it: what
// "^NAME[ \t]*$" finds once CR LF line ends are made LF.
bool hasBlankProperty(const QString& text, QLatin1String name, Qt::CaseSensitivity cs) {
  for (qsizetype at = text.indexOf(name, 0, cs); at >= 0; at = text.indexOf(name, at + 1, cs)) {
    if (at > 0 && text[at - 1] != u'\n') continue;
    qsizetype end = at + name.size();
    while (end < text.size() && (text[end] == u' ' || text[end] == u'\t')) ++end;
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    if (end == text.size() || text[end] == u'\n') return true;
  }
  return false;
}

// Whether a LF ends a line without a CR before it.
bool hasLoneLineFeed(const QString& text) {
  for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
    if (at == 0 || text[at - 1] != u'\r') return true;
  return false;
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

bool hasCalendarHeaders(const QString& text) { return hasVersionLine(text) && hasProdIdLine(text); }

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

// TZIDs whose VTIMEZONE cannot be read, mapped to a zone the database knows.
QList<QPair<QString, QString>> collectVtimezoneAliases(const QStringList& lines) {
  QList<QPair<QString, QString>> aliases;
  for (const QString& block : extractComponentBlocks(lines, QStringLiteral("VTIMEZONE"))) {
    const auto tzid = firstValue(block, QStringLiteral("TZID"));
    if (!tzid) continue;
    if (IcsTimezone::location(block, 2026)) continue;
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

// Whether some TZID parameter is quoted or starts like a fixed offset ("+08",
// "UTC-5"): the only ones the patterns below can change. Most texts have none.
bool mayHaveFixedOffsetTimezoneParameters(const QString& text) {
  const QLatin1String key(";TZID=");
  for (qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(key, at + 1, Qt::CaseInsensitive)) {
    QStringView value = QStringView(text).mid(at + key.size());
    if (value.startsWith(u'"')) return true;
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

std::optional<QString> fallbackTimezone(const IcsComponent& root) {
  if (auto wr = root.text(QStringLiteral("X-WR-TIMEZONE")))
    if (auto id = Utils::canonicalizeTimezoneId(*wr); id && !id->isEmpty()) return id;
  QStringList ids;
  for (const auto& child : root.children) {
    if (child.type != QLatin1String("VTIMEZONE")) continue;
    if (auto tz = child.text(QStringLiteral("TZID")))
      if (auto id = Utils::canonicalizeTimezoneId(*tz); id && !id->isEmpty() && !ids.contains(*id)) ids << *id;
  }
  if (ids.size() == 1) return ids.first();
  return std::nullopt;
}

void addExDate(CalendarEvent& event, const DateTime& date) {
  QList<DateTime> dates = event.exDates.value_or(QList<DateTime>{});
  for (const DateTime& d : dates)
    if (isSameDay(d, date)) return;
  dates << DateTime::local(date.year(), date.month(), date.day());
  event.exDates = dates;
}

// The strict path: the whole text through the tokenizer.
QList<CalendarEvent> parseCalendarEvents(const QString& textIn, const std::optional<QString>& categoryId,
                                         const std::optional<QString>& remoteId, QStringList& problems) {
  const QStringList linesIn = unfoldedLines(textIn);
  const QString text = normalizeFixedOffsetTimezoneParameters(replaceTimezoneAliases(textIn, collectVtimezoneAliases(linesIn)));
  // Most calendars need neither rewrite: their lines are read once.
  const QStringList lines = text == textIn ? linesIn : unfoldedLines(text);
  QString error;
  const auto root = tokenizeCalendar(lines, &error);
  if (!root) throw std::runtime_error(error.toStdString());
  const std::optional<QString> fallback = fallbackTimezone(*root);
  const QStringList rawEvents = extractComponentBlocks(lines, QStringLiteral("VEVENT"));

  QHash<QString, QString> definitions;
  for (const QString& block : IcsTimezone::components(text, QStringLiteral("VTIMEZONE")))
    if (auto tzid = IcsTimezone::property(block, QStringLiteral("TZID"))) definitions.insert(*tzid, block);

  QHash<QString, std::optional<QString>> masterZones;
  for (const QString& block : rawEvents) {
    if (hasRecurrenceIdLine(block)) continue;
    const QString uid = IcsTimezone::property(block, QStringLiteral("UID")).value_or(QString());
    std::optional<QString> zone = IcsTimezone::timezoneId(block, QStringLiteral("DTSTART"));
    if (zone) zone = Utils::canonicalizeTimezoneId(*zone);
    masterZones.insert(uid, zone);
  }

  QList<CalendarEvent> result;
  result.reserve(rawEvents.size());
  QHash<QString, QList<DateTime>> overrides;
  int k = 0;
  for (const IcsComponent& component : root->children) {
    if (component.type != QLatin1String("VEVENT")) continue;
    const std::optional<QString> raw = k < rawEvents.size() ? std::optional<QString>(rawEvents[k]) : std::nullopt;
    ++k;
    const QString uid = component.text(QStringLiteral("UID")).value_or(QString());
    std::optional<CalendarEvent> event;
    try {
      event = CalendarEvent::ics2CalendarEvent(component, fallback, raw, masterZones.value(uid), definitions);
    } catch (const std::exception& e) {
      const QString summary = component.text(QStringLiteral("SUMMARY")).value_or(QString());
      const QString line = QStringLiteral("ICS VEVENT 解析跳过: uid=") + uid + QStringLiteral(" summary=") + summary +
                           QStringLiteral(" error=") + QString::fromUtf8(e.what());
      logLine(line);
      problems << line;
    }
    if (raw) {
      const QString rawUid = firstValue(*raw, QStringLiteral("UID")).value_or(QString()).trimmed();
      const auto rid = firstValue(*raw, QStringLiteral("RECURRENCE-ID"));
      if (!rawUid.isEmpty() && rid) {
        std::optional<DateTime> date = event && event->recurrenceIdDate ? event->recurrenceIdDate : basicIcsDate(*rid);
        if (date) overrides[rawUid] << *date;
        if (firstValue(*raw, QStringLiteral("STATUS")).value_or(QString()).toUpper() == QLatin1String("CANCELLED"))
          continue;
      }
    }
    if (!event) continue;
    if (categoryId) event->categoryId = *categoryId;
    if (remoteId) event->remoteId = *remoteId;
    result << std::move(*event);
  }
  for (CalendarEvent& e : result) {
    if (!e.recurrenceId.isEmpty() || e.icsUid.isEmpty()) continue;
    for (const DateTime& d : overrides.value(e.icsUid)) addExDate(e, d);
  }
  return result;
}

void applyRawCancelledExclusions(QList<CalendarEvent>& events, const QString& text) {
  QHash<QString, qsizetype> masters;
  for (qsizetype i = 0; i < events.size(); ++i)
    if (events[i].recurrenceId.isEmpty() && !events[i].icsUid.isEmpty()) masters.insert(events[i].icsUid, i);
  for (const QString& block : extractComponentBlocks(unfoldedLines(text), QStringLiteral("VEVENT"))) {
    if (firstValue(block, QStringLiteral("STATUS")).value_or(QString()).toUpper() != QLatin1String("CANCELLED")) continue;
    const auto uid = firstValue(block, QStringLiteral("UID"));
    const auto rid = firstValue(block, QStringLiteral("RECURRENCE-ID"));
    if (!uid || !rid) continue;
    const auto date = basicIcsDate(*rid);
    auto it = masters.constFind(*uid);
    if (date && it != masters.constEnd()) addExDate(events[*it], *date);
  }
}

QStringList lenientCalendarProperties(const QString& text) {
  QStringList kept;
  int depth = 0;
  for (const QString& line : unfoldedLines(text)) {
    const QString t = line.trimmed().toUpper();
    if (t == QLatin1String("BEGIN:VCALENDAR")) {
      depth = 1;
      continue;
    }
    if (t == QLatin1String("END:VCALENDAR")) break;
    if (t.startsWith(QLatin1String("BEGIN:"))) ++depth;
    else if (t.startsWith(QLatin1String("END:"))) --depth;
    else if (depth == 1 && t.startsWith(QLatin1String("X-WR-TIMEZONE"))) {
      QString l = line;
      while (!l.isEmpty() && l.back().isSpace()) l.chop(1);
      kept << l;
    }
  }
  return kept;
}

std::optional<QList<CalendarEvent>> parseEventsLenient(const QString& text, const std::optional<QString>& categoryId,
                                                       const std::optional<QString>& remoteId, QStringList& problems) {
  const QStringList lines = unfoldedLines(text);
  const QStringList events = extractComponentBlocks(lines, QStringLiteral("VEVENT"));
  if (events.isEmpty()) return std::nullopt;
  const QStringList zones = extractComponentBlocks(lines, QStringLiteral("VTIMEZONE"));
  const QStringList calendarLines = lenientCalendarProperties(text);
  QList<CalendarEvent> result;
  bool anyOk = false;
  for (const QString& block : events) {
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), kProdId};
    lines << calendarLines << zones << block << QStringLiteral("END:VCALENDAR");
    try {
      result << parseCalendarEvents(lines.join(QStringLiteral("\r\n")), categoryId, remoteId, problems);
      anyOk = true;
    } catch (const std::exception& e) {
      const QString line = QStringLiteral("ICS 单个 VEVENT 降级解析失败，已跳过: ") + QString::fromUtf8(e.what());
      logLine(line);
      problems << line;
    }
  }
  if (!anyOk) return std::nullopt;
  return result;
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
                             const std::optional<QString>& remoteId) {
  IcsParseResult result;
  try {
    result.events = IcsParser::parse(text, categoryId, remoteId, &result.problems);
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
  // Each pattern only where it can match: a scan for the name is cheaper.
  const bool blankVersion = hasBlankProperty(textIn, QLatin1String("VERSION:"), Qt::CaseInsensitive);
  const bool blankProdId = hasBlankProperty(textIn, QLatin1String("PRODID:"), Qt::CaseInsensitive);
  const bool blankTransp = hasBlankProperty(textIn, QLatin1String("TRANSP:"), Qt::CaseSensitive);
  const bool blankStatus = hasBlankProperty(textIn, QLatin1String("STATUS:"), Qt::CaseSensitive);
  const bool crlf = textIn.contains(QStringLiteral("\r\n"));
  // Nothing to repair and one kind of line end (most texts): nothing changes.
  if (!blankVersion && !blankProdId && !blankTransp && !blankStatus && hasCalendarHeaders(textIn) &&
      !(crlf && hasLoneLineFeed(textIn)))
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

QList<CalendarEvent> IcsParser::parse(const QString& input, const std::optional<QString>& categoryId,
                                      const std::optional<QString>& remoteId, QStringList* problemsOut) {
  QStringList problems;
  const QString text = sanitize(stripLeading(input));
  QList<CalendarEvent> events;
  try {
    events = parseCalendarEvents(text, categoryId, remoteId, problems);
  } catch (const std::exception& strictError) {
    auto lenient = parseEventsLenient(text, categoryId, remoteId, problems);
    if (!lenient) {
      logLine(QStringLiteral("ICS 解析失败: ") + QString::fromUtf8(strictError.what()));
      if (problemsOut) *problemsOut << problems;
      throw IcsParseException(failureMessage);
    }
    const QString line = QStringLiteral("ICS 顶层解析失败，已切换逐个 VEVENT 降级解析: ") + QString::fromUtf8(strictError.what());
    logLine(line);
    problems.prepend(line);
    events = std::move(*lenient);
  }
  applyRawCancelledExclusions(events, text);
  if (problemsOut) *problemsOut << problems;
  return events;
}

void IcsParser::parseAsync(QObject* context, const QString& text, const std::optional<QString>& categoryId,
                           const std::optional<QString>& remoteId, std::function<void(IcsParseResult)> done) {
  runInBackground(
      context, [text, categoryId, remoteId] { return parseToResult(text, categoryId, remoteId); },
      [done = std::move(done)](IcsParseResult r) { done(std::move(r)); });
}

void IcsParser::parseBytesAsync(QObject* context, const QByteArray& bytes, const std::optional<QString>& categoryId,
                                std::function<void(IcsParseResult)> done) {
  QByteArray copy(bytes.constData(), bytes.size());
  runInBackground(
      context, [copy, categoryId] { return parseToResult(ics::decodeBytes(copy), categoryId, std::nullopt); },
      [done = std::move(done)](IcsParseResult r) { done(std::move(r)); });
}
