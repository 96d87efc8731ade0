#pragma once

#include <QString>

// A plain text as a label shows it at a line height of `percent` of its font's
// height: escaped (nothing of it read as markup), its line breaks kept, centred
// when asked. The label takes it as rich text.
[[nodiscard]] QString ovSpacedTextHtml(const QString& text, int percent, bool centred = false);
