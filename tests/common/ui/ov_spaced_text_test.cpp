#include "common/ui/ov_spaced_text.h"
#include "utils/text_line_height.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Lines stand a multiple of the text size apart (1.65 of 14 px is 23.1 px),
// not a multiple of the font's taller natural line; a multiple below that line
// keeps the line.
TEST(OvSpacedText, LinesStandTheMultipleOfTheTextSizeApart) {
  struct Case {
    int pixelSize, percent;
    double expected;  // 0: the font's own line
  } cases[] = {{14, 165, 14 * 1.65}, {13, 155, 13 * 1.55}, {14, 100, 0}};
  for (const auto& c : cases) {
    QTextEdit edit;
    QFont font = edit.font();
    font.setPixelSize(c.pixelSize);
    edit.setFont(font);
    ovSetSpacedPlainText(&edit, QStringLiteral("第一行\n第二行\n第三行"), c.percent);
    QTextDocument* doc = edit.document();
    doc->setTextWidth(400);
    (void)doc->documentLayout()->documentSize();  // lays the lines out
    const QTextBlock first = doc->begin();
    const QTextBlock second = first.next();
    ASSERT_TRUE(second.isValid());
    const double step = doc->documentLayout()->blockBoundingRect(second).top() -
                        doc->documentLayout()->blockBoundingRect(first).top();
    const double expected = c.expected > 0 ? c.expected : QFontMetricsF(doc->defaultFont()).height();
    EXPECT_NEAR(step, expected, 0.6) << c.pixelSize << " px at " << c.percent << " %";
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("第一行\n第二行\n第三行"));
  }
}

// Rich text takes the length: a label's lines stand 1.5 × 14 px apart.
TEST(OvSpacedText, RichTextTakesTheLineHeightAsALength) {
  QFont font;
  font.setPixelSize(14);
  EXPECT_EQ(ovLineHeightCss(150, font), QStringLiteral("line-height:21.00px"));
  QTextDocument doc;
  doc.setDefaultFont(font);
  doc.setHtml(ovSpacedTextHtml(QStringLiteral("一行\n两行 <b>不是标记</b>"), 150, font));
  // Rich text reads a length as the least height of a line: that length, as it is above the font's own line.
  EXPECT_EQ(doc.begin().blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
  EXPECT_NEAR(doc.begin().blockFormat().lineHeight(), 21, 0.01);
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("一行\n两行 <b>不是标记</b>"));
}

}  // namespace
