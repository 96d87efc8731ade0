#pragma once

#include "ai/service/ai_error.h"

#include <QColor>
#include <QList>
#include <QString>

// The note editor's assistant actions: what each one is called and how its
// answer becomes note HTML.
namespace NoteAssistant {

enum class Action { polish, expand, format, suggest, summarize, extractTodos };

struct ActionConfig {
  Action type;
  QString key;       // the service's action name
  QString label;     // menu entry
  QString subtitle;  // menu entry's second line
  QString title;     // result panel heading
  QString icon;      // Material icon name
  QColor color;
};

// The actions in menu order.
[[nodiscard]] const QList<ActionConfig>& actions();
[[nodiscard]] const ActionConfig& config(Action action);

// The answer as note HTML: the fenced block's content (else the whole text);
// markup with its headings made bold sized paragraphs; plain text escaped in one
// paragraph with line breaks as <br>. Empty for an empty answer.
[[nodiscard]] QString normalizeAnswer(const QString& answer);
// Headings h1–h5 become bold paragraphs of 22, 19, 17, 16, 15 px, h6 a bold paragraph.
[[nodiscard]] QString convertHeadingsToInlineStyles(const QString& html);
// The live text while an answer streams: tags (and a tag still open at the end)
// removed, the common entities read, trimmed.
[[nodiscard]] QString stripHtml(const QString& text);
// The snack bar for a failure before a panel opened.
[[nodiscard]] QString failureMessage(const AiError& error);

}  // namespace NoteAssistant
