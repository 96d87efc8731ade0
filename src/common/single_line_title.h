#pragma once

#include <QString>

// Titles stay on one line: every run of line breaks (with the blanks around it)
// becomes one space.
namespace SingleLineTitle {
[[nodiscard]] QString normalize(const QString& text);
// normalize, then white space trimmed at both ends: the title editors save.
[[nodiscard]] QString trim(const QString& text);
}  // namespace SingleLineTitle

// The editable state of a text field, as a formatter sees it. Offsets are UTF-16
// units; -1 means "no selection" / "not composing".
struct TextEditingValue {
  QString text;
  int selectionBase = -1;
  int selectionExtent = -1;
  bool selectionUpstream = false;   // affinity of the caret
  bool selectionDirectional = false;
  int composingStart = -1;
  int composingEnd = -1;
  bool operator==(const TextEditingValue&) const = default;
};

// Turns a pasted or typed multi-line title into one line, keeping the caret where
// the user expects it.
namespace SingleLineTitleInputFormatter {
[[nodiscard]] TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue);
}
