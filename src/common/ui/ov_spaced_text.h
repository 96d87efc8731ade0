#pragma once

#include <QString>

class QFont;
class QTextEdit;

// A plain text as a label shows it with its lines `percent` of the label's text
// size apart (`font`, the label's font): escaped (nothing of it read as markup),
// its line breaks kept, centred when asked. The label takes it as rich text.
[[nodiscard]] QString ovSpacedTextHtml(const QString& text, int percent, const QFont& font, bool centred = false);

// Puts a plain text into `edit`, every line of it `percent` of its text size apart.
void ovSetSpacedPlainText(QTextEdit* edit, const QString& text, int percent);
