// Tildes in answers (the Markdown document): "~~" strikes out, a lone "~" is a
// range of times or dates and stays as written, in any company of other spans.

#include "ai/panel/ai_markdown_document.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The characters of `doc` that are struck out, in order.
QString amrStruck(const QTextDocument& doc) {
  QString struck;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().fontStrikeOut()) struck += it.fragment().text();
  return struck;
}

}  // namespace

TEST(AiMarkdownRangesTest, OnlyDoubleTildesStrikeOut) {
  const struct {
    const char* markdown;
    const char* shown;
    const char* struck;
  } cases[] = {
      {"方案评审（09:30~11:00）和面试（10:30~11:30）重叠。", "方案评审（09:30~11:00）和面试（10:30~11:30）重叠。", ""},
      {"~~取消~~的会议", "取消的会议", "取消"},
      {"~~**加粗删除**~~，1~3 天", "加粗删除，1~3 天", "加粗删除"},
      {"周一~周三 **专注**，周四~周五 休息", "周一~周三 专注，周四~周五 休息", ""},
      {"~*斜体*~ 与 `a~b~c`", "~斜体~ 与 a~b~c", ""},
      {"- 9:00~10:00 晨会\n- 14:00~~15:00~~ 改期", "9:00~10:00 晨会\n14:0015:00 改期", "15:00"},
  };
  AiMarkdownStyle style;
  style.text = Qt::black;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown);
    QTextDocument doc;
    fillAiMarkdownDocument(doc, QString::fromUtf8(c.markdown), style);
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.shown));
    EXPECT_EQ(amrStruck(doc), QString::fromUtf8(c.struck));
  }
}
