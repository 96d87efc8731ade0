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

// text.startsWith(prefix, Qt::CaseInsensitive) for an ASCII prefix (a
// QLatin1String or a QStringView). An ASCII character of the text is
// compared by itself; Qt's per-character case folding is asked only when a
// character is not ASCII (it may fold to one).
template <class Prefix>
[[nodiscard]] inline bool startsWithIgnoringCase(QStringView text, Prefix prefix) {
  if (text.size() < prefix.size()) return false;
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
  for (qsizetype i = 0; i < prefix.size(); ++i) {
    const char16_t c = text[i].unicode(), p = prefix[i].unicode();
    if (c >= 0x80 || p >= 0x80) return text.startsWith(prefix, Qt::CaseInsensitive);
    if (lower(c) != lower(p)) return false;
  }
  return true;
}
