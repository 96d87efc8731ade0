#pragma once

#include <QString>

class QTextEdit;

// A plain text as a label shows it at a line height of `percent` of its font's
// height: escaped (nothing of it read as markup), its line breaks kept, centred
// when asked. The label takes it as rich text.
[[nodiscard]] QString ovSpacedTextHtml(const QString& text, int percent, bool centred = false);

// Puts a plain text into `edit`, every line of it `percent` of its text size
// apart (the edit's document lays its lines out at that fixed height; never
// closer than the font's own line).
void ovSetSpacedPlainText(QTextEdit* edit, const QString& text, int percent);
