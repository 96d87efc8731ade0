#include "common/single_line_title.h"

#include "common/text_whitespace.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Blanks, then one or more groups of line breaks each followed by blanks.
const QRegularExpression& lineBreaks() {
  static const QRegularExpression pattern(
      QStringLiteral("[ \\t\\f\\x{0B}]*(?:[\\r\\n\\x{2028}\\x{2029}]+[ \\t\\f\\x{0B}]*)+"));
  return pattern;
}

int normalizedOffset(const QString& text, int offset) {
  return int(SingleLineTitle::normalize(text.left(offset)).size());
}

}  // namespace

QString SingleLineTitle::normalize(const QString& text) {
  QString out = text;
  return out.replace(lineBreaks(), QStringLiteral(" "));
}

QString SingleLineTitle::trim(const QString& text) { return trimScriptWhitespace(normalize(text)); }

TextEditingValue SingleLineTitleInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                                 const TextEditingValue& newValue) {
  const QString normalized = SingleLineTitle::normalize(newValue.text);
  if (normalized == newValue.text) return newValue;
  const int length = int(normalized.size());
  const auto map = [&](int offset) {
    const int mapped = offset >= 0 ? normalizedOffset(newValue.text, offset) : offset;
    return std::clamp(mapped, 0, length);
  };
  TextEditingValue out = newValue;
  out.text = normalized;
  out.selectionBase = map(newValue.selectionBase);
  out.selectionExtent = map(newValue.selectionExtent);
  out.composingStart = -1;
  out.composingEnd = -1;
  return out;
}
