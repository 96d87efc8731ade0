#include "common/ui/ov_spaced_text.h"

#include "utils/text_line_height.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

QString ovSpacedTextHtml(const QString& text, int percent, const QFont& font, bool centred) {
  QString html = text.toHtmlEscaped();
  html.replace(u'\n', QStringLiteral("<br>"));
  return QStringLiteral("<div style=\"white-space:pre-wrap; %1\"%2>")
             .arg(ovLineHeightCss(percent, font), centred ? QStringLiteral(" align=\"center\"") : QString()) +
         html + QStringLiteral("</div>");
}

void ovSetSpacedPlainText(QTextEdit* edit, const QString& text, int percent) {
  edit->setPlainText(text);
  QTextCursor all(edit->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat spacing;
  ovSetLineHeight(spacing, percent, edit->document()->defaultFont());
  all.mergeBlockFormat(spacing);
}
