#include "common/ui/ov_spaced_text.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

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
  // A line height as a multiple of the text size (1.65 × 14 px: 23.1 px a line),
  // never closer than the font's own line.
  const QFont font = edit->document()->defaultFont();
  const double size = QFontInfo(font).pixelSize();
  const double line = std::max(size * percent / 100.0, QFontMetricsF(font).height());
  QTextBlockFormat spacing;
  spacing.setLineHeight(line, QTextBlockFormat::FixedHeight);
  all.mergeBlockFormat(spacing);
}
