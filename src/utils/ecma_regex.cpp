#include "utils/ecma_regex.h"

namespace EcmaRegex {
namespace {

// ECMAScript's WhiteSpace and LineTerminator code points, as class content.
constexpr QStringView kEcmaSpaceItems =
    u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";
constexpr QStringView kEcmaLineTerminators = u"\\n\\r\\x{2028}\\x{2029}";

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

QString whiteSpaceClass() { return u'[' + kEcmaSpaceItems.toString() + u']'; }

bool isWhiteSpace(QChar c) {
  switch (c.unicode()) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
  }
}

QString translate(QStringView pattern) {
  QString out;
  out.reserve(pattern.size() + 32);
  bool inClass = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == u'\\' && i + 1 < pattern.size()) {
      const QChar next = pattern[++i];
      if (next == u's') {
        if (inClass)
          out += kEcmaSpaceItems;
        else
          out += u'[' + kEcmaSpaceItems.toString() + u']';
      } else if (next == u'S' && !inClass) {
        out += QStringLiteral("[^") + kEcmaSpaceItems.toString() + u']';
      } else if (next == u'u' && i + 4 < pattern.size() && isHexDigit(pattern[i + 1]) && isHexDigit(pattern[i + 2]) &&
                 isHexDigit(pattern[i + 3]) && isHexDigit(pattern[i + 4])) {
        out += QStringLiteral("\\x{") + pattern.mid(i + 1, 4).toString() + u'}';
        i += 4;
      } else {
        out += c;
        out += next;
      }
      continue;
    }
    if (inClass) {
      if (c == u']') inClass = false;
      out += c;
      continue;
    }
    if (c == u'[') {
      // ECMAScript's "[]" matches nothing and "[^]" any unit; PCRE would read
      // the "]" as a member.
      if (pattern.mid(i, 2) == u"[]") {
        out += QStringLiteral("(?!)");
        ++i;
      } else if (pattern.mid(i, 3) == u"[^]") {
        out += QStringLiteral("[\\s\\S]");
        i += 2;
      } else {
        inClass = true;
        out += c;
        if (pattern.mid(i + 1, 1) == u"^") out += pattern[++i];
      }
    } else if (c == u'$') {
      out += QStringLiteral("\\z");
    } else if (c == u'.') {
      out += QStringLiteral("[^") + kEcmaLineTerminators.toString() + u']';
    } else {
      out += c;
    }
  }
  return out;
}

QRegularExpression compile(QStringView pattern) {
  QRegularExpression re(translate(pattern));
  Q_ASSERT_X(re.isValid(), "EcmaRegex::compile", qPrintable(re.errorString()));
  return re;
}

QString trimmed(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin).toString();
}

}  // namespace EcmaRegex
