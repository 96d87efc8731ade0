#include "ics/format/ics_text.h"
#include "ics/format/ics_text_in_place.h"
#include "utils/text_case.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {

// The first CR or LF of data[from, n), or n: eight characters at a time
// where the processor has SSE2 (every x86-64 one), which is most of reading
// a calendar's lines.
qsizetype lineEndFrom(const char16_t* data, qsizetype from, qsizetype n) {
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi16(u'\n'), cr = _mm_set1_epi16(u'\r');
  for (; from + 8 <= n; from += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, lf), _mm_cmpeq_epi16(chunk, cr)));
    if (mask) return from + std::countr_zero(unsigned(mask)) / 2;
  }
#endif
  while (from < n && data[from] != u'\n' && data[from] != u'\r') ++from;
  return from;
}

// The lines of a text, unfolded; `inPlace`: a line that was not folded
// refers to the text's storage instead of being copied.
QStringList unfold(const QString& text, bool inPlace) {
  QStringList lines;
  // Room for a line per 16 characters (calendar lines are short; no count:
  // a pass of its own). Room not used is never touched.
  lines.reserve(text.size() / 16 + 1);
  const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  qsizetype start = -1, length = 0;  // the current line while it is one piece
  QString joined;                    // the current line once it has been folded
  bool folded = false;
  const auto flush = [&] {
    if (folded) {
      if (!joined.isEmpty()) lines << joined;
    } else if (start >= 0 && length > 0) {
      lines << (inPlace ? QString::fromRawData(reinterpret_cast<const QChar*>(data + start), length)
                        : QString(reinterpret_cast<const QChar*>(data + start), length));
    }
  };
  qsizetype i = 0;
  while (i <= n) {
    const qsizetype end = lineEndFrom(data, i, n);
    if (end == i) {
      // A blank line is no line at all: a folded value may go on after it.
    } else if ((data[i] == u' ' || data[i] == u'\t') && (start >= 0 || folded)) {
      if (!folded) {
        joined = QString(reinterpret_cast<const QChar*>(data + start), length);
        folded = true;
      }
      joined.append(reinterpret_cast<const QChar*>(data + i + 1), end - i - 1);
    } else {
      flush();
      start = i;
      length = end - i;
      folded = false;
      joined.clear();
    }
    if (end >= n) break;
    // CR LF counts as one line end.
    i = (data[end] == u'\r' && end + 1 < n && data[end + 1] == u'\n') ? end + 2 : end + 1;
  }
  flush();
  return lines;
}

}  // namespace

QStringList unfoldLines(const QString& text) { return unfold(text, false); }

QStringList unfoldLinesInPlace(const QString& text) { return unfold(text, true); }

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

void appendUtf8(QByteArray& out, QStringView text) {
  const qsizetype start = out.size();
  // No UTF-16 unit takes more than three octets. The buffer grows by
  // doubling: a resize to the exact size would copy a document per line.
  const qsizetype needed = start + text.size() * 3 + 2;
  if (out.capacity() < needed) out.reserve(std::max(needed, out.capacity() * 2));
  out.resize(start + text.size() * 3);
  char* d = out.data() + start;
  const char16_t* s = text.utf16();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c < 0x80) {
      *d++ = char(c);
      continue;
    }
    if (c < 0x800) {
      *d++ = char(0xC0 | (c >> 6));
      *d++ = char(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
      *d++ = char(0xF0 | (c >> 18));
      *d++ = char(0x80 | ((c >> 12) & 0x3F));
    } else {
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // a lone surrogate
      *d++ = char(0xE0 | (c >> 12));
    }
    *d++ = char(0x80 | ((c >> 6) & 0x3F));
    *d++ = char(0x80 | (c & 0x3F));
  }
  out.resize(d - out.data());
}

void appendFoldedLine(QByteArray& out, QStringView line) {
  constexpr qsizetype limit = 75;
  const qsizetype start = out.size();
  appendUtf8(out, line);
  qsizetype length = out.size() - start;
  if (length <= limit) {
    out.append("\r\n", 2);
    return;
  }
  // Cut into pieces of at most 75 octets (74 after the leading space),
  // never inside a UTF-8 sequence: the cut moves back over continuation bytes.
  const QByteArray whole = out.sliced(start, length);
  out.truncate(start);
  out.reserve(start + length + length / 37 * 3 + 2);
  qsizetype at = 0;
  qsizetype room = limit;
  while (at < length) {
    qsizetype cut = std::min(length, at + room);
    while (cut < length && cut > at + 1 && (uchar(whole[cut]) & 0xC0) == 0x80) --cut;
    if (at > 0) out.append(' ');
    out.append(whole.constData() + at, cut - at);
    out.append("\r\n", 2);
    at = cut;
    room = limit - 1;
  }
}

void appendEscapedText(QString& out, QStringView text) {
  qsizetype from = 0;  // the start of the run not copied yet
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c != u'\\' && c != u';' && c != u',' && c != u'\r' && c != u'\n') continue;
    out += text.sliced(from, i - from);
    switch (c) {
      case u'\r':
        // CR LF is one line break; a lone CR too.
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        out += QLatin1String("\\n");
        break;
      case u'\n': out += QLatin1String("\\n"); break;
      default:
        out += u'\\';
        out += QChar(c);
    }
    from = i + 1;
  }
  out += text.sliced(from);
}

QString escapeText(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  appendEscapedText(out, text);
  return out;
}

QString unescapeText(const QString& text) {
  const qsizetype n = text.size();
  qsizetype slash = text.indexOf(u'\\');
  if (slash < 0 || slash + 1 >= n) return text;  // most values: nothing escaped
  // Written straight into a buffer of the text's size (it only shrinks).
  QString out(n, Qt::Uninitialized);
  const QChar* in = text.constData();
  QChar* to = out.data();
  std::copy(in, in + slash, to);
  to += slash;
  for (qsizetype i = slash; i < n; ++i) {
    if (in[i] != u'\\' || i + 1 >= n) {
      *to++ = in[i];  // a trailing lone backslash stays
      continue;
    }
    const QChar next = in[++i];
    // \\ \; \, \: and anything unknown keep the character.
    *to++ = next == u'n' || next == u'N' ? QChar(u'\n') : next;
  }
  out.truncate(to - out.constData());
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
  // Names are stored in upper case; no upper-case copy of the one asked for.
  for (const auto& p : parameters)
    if (p.first.size() == name.size() && (p.first == name || startsWithIgnoringCase(p.first, QStringView(name))))
      return p.second;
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
  // The names by length, compared exactly: a case-insensitive scan of the
  // whole list was a tenth of a calendar's parse.
  constexpr qsizetype longest = 16;
  static const std::array<QList<const QString*>, longest> byLength = [] {
    std::array<QList<const QString*>, longest> table;
    for (const QString& c : common) table[c.size()] << &c;
    return table;
  }();
  const auto known = [](QStringView upper) -> const QString* {
    if (upper.size() >= longest) return nullptr;
    const char16_t* text = upper.utf16();
    // The first and last letters tell most names of a length apart.
    for (const QString* c : byLength[upper.size()]) {
      const char16_t* name = reinterpret_cast<const char16_t*>(c->constData());
      if (name[0] == text[0] && name[upper.size() - 1] == text[upper.size() - 1] &&
          std::equal(text, text + upper.size(), name))
        return c;
    }
    return nullptr;
  };
  // Upper case already (most names): no character is a lower-case ASCII
  // letter or outside ASCII.
  bool upper = true;
  for (const QChar c : name) upper &= c.unicode() < 0x80 && char16_t(c.unicode() - u'a') >= 26;
  if (upper) {
    if (const QString* c = known(name)) return *c;
    return name.toString();
  }
  QString converted = name.toString().toUpper();
  if (const QString* c = known(converted)) return *c;
  return converted;
}

namespace {

// parseContentLine; `inPlace`: the value refers to the line's storage.
std::optional<ContentLine> parseLine(const QString& line, bool inPlace) {
  ContentLine out;
  const QStringView text(line);
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] != u';' && text[i] != u':') ++i;
  // (Names seldom have blanks around them: no call to trim them then.)
  const QStringView name = text.left(i);
  const bool bare = !name.isEmpty() && !name.front().isSpace() && !name.back().isSpace();
  out.name = upperName(bare ? name : name.trimmed());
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
  out.value = inPlace ? QString::fromRawData(line.constData() + i + 1, n - i - 1) : line.mid(i + 1);
  return out;
}

}  // namespace

std::optional<ContentLine> parseContentLine(const QString& line) { return parseLine(line, false); }

std::optional<ContentLine> parseContentLineInPlace(const QString& line) { return parseLine(line, true); }

QString formatContentLine(const ContentLine& line) {
  QString out = line.name;
  for (const auto& p : line.parameters) out += u';' + p.first + u'=' + quoteParameterValue(p.second);
  out += u':';
  out += line.value;
  return out;
}

}  // namespace ics
