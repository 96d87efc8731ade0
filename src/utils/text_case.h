#pragma once

#include <QStringView>

// Readers of calendar text upper-case lines to compare them, an allocation
// per line, though most lines cannot match: their first letter tells.
// Whether `text.trimmed().toUpper()` may begin with `letter` (an upper-case
// ASCII letter): an ASCII first character decides; any other may upper-case
// to an ASCII letter (ı to I, ß to SS), so it may.
[[nodiscard]] inline bool mayUpperCaseStartWith(QStringView text, char16_t letter) {
  const QStringView t = text.trimmed();
  if (t.isEmpty()) return false;
  const char16_t c = t.front().unicode();
  if (c >= 0x80) return true;
  return (c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c) == letter;
}

// Whether it may begin with BEGIN: or END: (component boundaries).
[[nodiscard]] inline bool mayBeComponentBoundary(QStringView text) {
  return mayUpperCaseStartWith(text, u'B') || mayUpperCaseStartWith(text, u'E');
}
