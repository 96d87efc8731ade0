#pragma once

#include <QChar>
#include <QString>

// White space as JavaScript's `\s` knows it, written out so that matching does not
// depend on a regex engine's own idea of "space": tab, LF, VT, FF, CR, space,
// NBSP, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
[[nodiscard]] constexpr bool isScriptWhitespace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The same class as a regular-expression character class body (without brackets).
inline const QString& scriptWhitespaceClass() {
  static const QString kClass = QStringLiteral(
      "\\x{09}-\\x{0D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
  return kClass;
}

// Trims script white space from both ends.
[[nodiscard]] inline QString trimScriptWhitespace(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isScriptWhitespace(text[start].unicode())) ++start;
  while (end > start && isScriptWhitespace(text[end - 1].unicode())) --end;
  return text.mid(start, end - start);
}
