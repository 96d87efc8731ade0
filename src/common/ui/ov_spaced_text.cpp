#include "common/ui/ov_spaced_text.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

QString ovSpacedTextHtml(const QString& text, int percent, bool centred) {
  QString html = text.toHtmlEscaped();
  html.replace(u'\n', QStringLiteral("<br>"));
  return QStringLiteral("<div style=\"white-space:pre-wrap; line-height:%1%\"%2>")
             .arg(percent)
             .arg(centred ? QStringLiteral(" align=\"center\"") : QString()) +
         html + QStringLiteral("</div>");
}

void ovSetSpacedPlainText(QTextEdit* edit, const QString& text, int percent) {
  edit->setPlainText(text);
  QTextCursor all(edit->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat spacing;
  spacing.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
  all.mergeBlockFormat(spacing);
}
