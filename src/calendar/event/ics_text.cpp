#include "calendar/event/ics_text.h"

#include <QStringDecoder>

namespace ics {

QString calendarTooLargeMessage() {
  return QStringLiteral("日历文件过大，超过 %1 MB 的上限。").arg(maxCalendarBytes / (1024 * 1024));
}

QString decodeBytes(const QByteArray& bytes, const QByteArray& fallbackCharset) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder d(QStringConverter::Utf16LE);
    return d.decode(bytes.mid(2));
  }
  if (bytes.startsWith("\xFE\xFF")) {
    QStringDecoder d(QStringConverter::Utf16BE);
    return d.decode(bytes.mid(2));
  }
  {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
  }
  if (!fallbackCharset.isEmpty()) {
    QStringDecoder other(fallbackCharset.constData());
    if (other.isValid()) {
      QString text = other.decode(bytes);
      if (!other.hasError()) return text;
    }
  }
  return QString::fromLatin1(bytes);
}

QStringList unfoldLines(const QString& text) {
  QStringList lines;
  QString current;
  bool haveCurrent = false;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i <= n) {
    qsizetype end = i;
    while (end < n && text[end] != u'\n' && text[end] != u'\r') ++end;
    const QStringView piece = QStringView(text).mid(i, end - i);
    if (piece.isEmpty()) {
      // A blank line is no line at all: a folded value may go on after it.
    } else if ((piece[0] == u' ' || piece[0] == u'\t') && haveCurrent) {
      current += piece.mid(1);
    } else {
      if (haveCurrent && !current.isEmpty()) lines << current;
      current = piece.toString();
      haveCurrent = true;
    }
    if (end >= n) break;
    // CR LF counts as one line end.
    i = (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? end + 2 : end + 1;
  }
  if (haveCurrent && !current.isEmpty()) lines << current;
  return lines;
}

QString foldLine(const QString& line) {
  const int limit = 75;
  // No UTF-16 unit takes more than three octets: short lines need no look.
  if (line.size() * 3 <= limit) return line;
  QString out;
  qsizetype pieceStart = 0;  // the part of the line not copied yet
  int octets = 0;
  for (qsizetype i = 0; i < line.size();) {
    const QChar c = line[i];
    // Keep surrogate pairs together.
    const qsizetype len = (c.isHighSurrogate() && i + 1 < line.size()) ? 2 : 1;
    int chOctets;
    if (len == 2) chOctets = line[i + 1].isLowSurrogate() ? 4 : 3 + (line[i + 1].unicode() < 0x80 ? 1 : 3);
    else if (c.unicode() < 0x80) chOctets = 1;
    else if (c.unicode() < 0x800) chOctets = 2;
    else chOctets = 3;  // lone surrogates count as a replacement character
    if (octets + chOctets > limit) {
      if (out.isEmpty()) out.reserve(line.size() + line.size() / 20 * 3);
      out += QStringView(line).mid(pieceStart, i - pieceStart);
      out += QStringLiteral("\r\n ");
      pieceStart = i;
      octets = 1;
    }
    octets += chOctets;
    i += len;
  }
  if (pieceStart == 0) return line;  // it fits
  out += QStringView(line).mid(pieceStart);
  return out;
}

QString escapeText(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    switch (c.unicode()) {
      case '\\': out += QStringLiteral("\\\\"); break;
      case ';': out += QStringLiteral("\\;"); break;
      case ',': out += QStringLiteral("\\,"); break;
      case '\r':
        // CR LF is one line break; a lone CR too.
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        out += QStringLiteral("\\n");
        break;
      case '\n': out += QStringLiteral("\\n"); break;
      default: out += c;
    }
  }
  return out;
}

QString unescapeText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const QChar next = text[++i];
    if (next == u'n' || next == u'N') out += u'\n';
    else out += next;  // \\ \; \, \: and anything unknown keep the character
  }
  return out;
}

QStringList splitTextList(const QString& value) {
  QStringList items;
  QString current;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == u'\\' && i + 1 < value.size()) {
      current += c;
      current += value[++i];
    } else if (c == u',') {
      items << unescapeText(current);
      current.clear();
    } else {
      current += c;
    }
  }
  items << unescapeText(current);
  return items;
}

namespace {

// RFC 6868 caret escapes of parameter values.
QString decodeCaret(const QString& v) {
  if (!v.contains(u'^')) return v;
  QString out;
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v[i] == u'^' && i + 1 < v.size()) {
      const QChar n = v[i + 1];
      if (n == u'n') { out += u'\n'; ++i; continue; }
      if (n == u'^') { out += u'^'; ++i; continue; }
      if (n == u'\'') { out += u'"'; ++i; continue; }
    }
    out += v[i];
  }
  return out;
}

QString encodeCaret(const QString& v) {
  QString out;
  for (const QChar c : v) {
    if (c == u'^') out += QStringLiteral("^^");
    else if (c == u'"') out += QStringLiteral("^'");
    else if (c == u'\n') out += QStringLiteral("^n");
    else if (c != u'\r') out += c;
  }
  return out;
}

}  // namespace

QString quoteParameterValue(const QString& value) {
  const QString v = encodeCaret(value);
  for (const QChar c : v)
    if (c == u':' || c == u';' || c == u',' || c.isSpace()) return u'"' + v + u'"';
  return v;
}

std::optional<QString> ContentLine::parameter(const QString& name) const {
  const QString upper = name.toUpper();
  for (const auto& p : parameters)
    if (p.first == upper) return p.second;
  return std::nullopt;
}

// Property, parameter and component names that nearly every calendar
// repeats on every event: shared static texts, not one allocation a line.
QString upperName(QStringView name) {
  static const QString common[] = {
      QStringLiteral("BEGIN"),       QStringLiteral("END"),           QStringLiteral("UID"),
      QStringLiteral("DTSTAMP"),     QStringLiteral("DTSTART"),       QStringLiteral("DTEND"),
      QStringLiteral("SUMMARY"),     QStringLiteral("DESCRIPTION"),   QStringLiteral("LOCATION"),
      QStringLiteral("RRULE"),       QStringLiteral("RDATE"),         QStringLiteral("EXDATE"),
      QStringLiteral("RECURRENCE-ID"), QStringLiteral("SEQUENCE"),    QStringLiteral("STATUS"),
      QStringLiteral("TRANSP"),      QStringLiteral("CREATED"),       QStringLiteral("LAST-MODIFIED"),
      QStringLiteral("CLASS"),       QStringLiteral("ORGANIZER"),     QStringLiteral("ATTENDEE"),
      QStringLiteral("CATEGORIES"),  QStringLiteral("PRIORITY"),      QStringLiteral("URL"),
      QStringLiteral("DURATION"),    QStringLiteral("ACTION"),        QStringLiteral("TRIGGER"),
      QStringLiteral("TZID"),        QStringLiteral("VALUE"),         QStringLiteral("TZOFFSETFROM"),
      QStringLiteral("TZOFFSETTO"),  QStringLiteral("TZNAME"),        QStringLiteral("CN"),
      QStringLiteral("ROLE"),        QStringLiteral("PARTSTAT"),      QStringLiteral("RSVP"),
      QStringLiteral("RELATED"),     QStringLiteral("RANGE"),         QStringLiteral("X-LIC-LOCATION"),
      QStringLiteral("VCALENDAR"),   QStringLiteral("VEVENT"),        QStringLiteral("VALARM"),
      QStringLiteral("VTIMEZONE"),   QStringLiteral("STANDARD"),      QStringLiteral("DAYLIGHT"),
  };
  for (const QString& c : common)
    if (c.size() == name.size() && name.compare(c, Qt::CaseInsensitive) == 0) return c;
  return name.toString().toUpper();
}

std::optional<ContentLine> parseContentLine(const QString& line) {
  ContentLine out;
  const QStringView text(line);
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] != u';' && text[i] != u':') ++i;
  out.name = upperName(text.left(i).trimmed());
  if (out.name.isEmpty() || i >= n) return std::nullopt;
  while (i < n && text[i] == u';') {
    ++i;
    qsizetype eq = i;
    while (eq < n && text[eq] != u'=' && text[eq] != u':' && text[eq] != u';') ++eq;
    const QString pname = upperName(text.mid(i, eq - i).trimmed());
    i = eq;
    QString pvalue;
    if (i < n && text[i] == u'=') {
      ++i;
      // A parameter may hold several comma-separated values; quotes protect
      // ":" ";" and ",". Values are kept joined by commas.
      while (i < n && text[i] != u';' && text[i] != u':') {
        if (text[i] == u'"') {
          const qsizetype close = text.indexOf(u'"', i + 1);
          if (close < 0) return std::nullopt;
          pvalue += text.mid(i + 1, close - i - 1);
          i = close + 1;
        } else {
          qsizetype end = i;
          while (end < n && text[end] != u'"' && text[end] != u';' && text[end] != u':') ++end;
          pvalue += text.mid(i, end - i);
          i = end;
        }
      }
    }
    if (!pname.isEmpty()) out.parameters.append({pname, decodeCaret(pvalue)});
  }
  if (i >= n || text[i] != u':') return std::nullopt;
  out.value = line.mid(i + 1);
  return out;
}

QString formatContentLine(const ContentLine& line) {
  QString out = line.name;
  for (const auto& p : line.parameters) out += u';' + p.first + u'=' + quoteParameterValue(p.second);
  out += u':';
  out += line.value;
  return out;
}

}  // namespace ics
