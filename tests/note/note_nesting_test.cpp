// Note markup nested past the one depth every reader holds to.

#include "note/utils/gumbo_fragment.h"
#include "note/utils/markdown_import_helper.h"
#include "note/utils/note_html_helpers.h"
#include "note/utils/note_nesting.h"
#include "note/utils/note_text_document.h"
#include "note/utils/quill_html_converter.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <functional>

namespace {

constexpr int kLevels = 200000;

QString nested(const QString& open, const QString& close, const QString& inner, int levels = kLevels) {
  return open.repeated(levels) + inner + close.repeated(levels);
}

// The deepest element below the root, counted without recursing.
int treeDepth(const QString& html) {
  GumboFragment fragment(html);
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> pending{{fragment.root(), 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    GumboFragment::forEachChild(node, [&](const GumboNode* c) {
      if (GumboFragment::isElement(c)) pending.push_back({c, depth + 1});
    });
  }
  return deepest;
}

TEST(NoteNesting, MarkupWithinTheDepthComesBackUnchanged) {
  // Loosely written markup closes its paragraphs, items and cells implicitly:
  // hundreds of them are no deep nesting.
  const QString cases[] = {
      QStringLiteral("<p>a</p><ul><li>b<li>c</ul><p><strong><em>d</em></strong></p>"),
      QStringLiteral("<p>段落").repeated(500),
      QStringLiteral("<ul>") + QStringLiteral("<li>项").repeated(500) + QStringLiteral("</ul>"),
      QStringLiteral("<table>") + QStringLiteral("<tr><td>a<td>b").repeated(300) + QStringLiteral("</table>"),
      QStringLiteral("<dl>") + QStringLiteral("<dt>a<dd>b").repeated(300) + QStringLiteral("</dl>"),
      QStringLiteral("<h1>a<h2>b</h2>").repeated(300),
      QStringLiteral("<script>if (a < b) { x = '<div>'; }</script>") + QStringLiteral("<br>").repeated(300),
      QStringLiteral("<!-- <div><div> -->") + QStringLiteral("<span title=\"a > b\">x</span>").repeated(300),
      nested(QStringLiteral("<div>"), QStringLiteral("</div>"), QStringLiteral("x"), note_nesting::maxDepth - 1),
  };
  for (const QString& html : cases) EXPECT_EQ(note_nesting::boundedHtml(html), html) << html.left(80).toStdString();
}

TEST(NoteNesting, DeeperNestingIsFlattenedAtTheDepthAndItsTextKept) {
  const QString html = nested(QStringLiteral("<div><span>"), QStringLiteral("</span></div>"), QStringLiteral("深处"), 5000) +
                       QStringLiteral("<p>之后</p>");
  const QString bounded = note_nesting::boundedHtml(html);
  EXPECT_LT(bounded.size(), html.size() / 10);
  EXPECT_TRUE(bounded.contains(QStringLiteral("深处")));
  EXPECT_TRUE(bounded.endsWith(QStringLiteral("<p>之后</p>")));
  EXPECT_LE(treeDepth(html), note_nesting::maxDepth + 1);
  EXPECT_EQ(RichEdit2HTMLHandler::extractPlainTextFromHTML(html).trimmed(), QStringLiteral("深处\n之后"));
}

// A tree the markup bound cannot foresee (formatting the parser reopens) is
// still flattened at the depth once parsed.
TEST(NoteNesting, AParsedTreeIsNeverDeeperThanTheDepth) {
  QString html;
  for (int i = 0; i < 600; ++i) html += QStringLiteral("<p><b id=%1></p>").arg(i);
  html += QStringLiteral("x");
  EXPECT_LE(treeDepth(html), note_nesting::maxDepth + 1);
  EXPECT_TRUE(RichEdit2HTMLHandler::extractPlainTextFromHTML(html).contains(u'x'));
}

// Every reader of note markup at 200,000 levels: each ends, on the calling
// thread's stack, with the text in the middle.
TEST(NoteNesting, EveryReaderTakesTwoHundredThousandLevels) {
  const QString deepDivs = nested(QStringLiteral("<div>"), QStringLiteral("</div>"), QStringLiteral("中心"));
  const QString deepInline = nested(QStringLiteral("<strong><em>"), QStringLiteral("</em></strong>"),
                                    QStringLiteral("中心<img src=\"https://example.com/a.png\">"));
  const QString deepQuote = QStringLiteral("> ").repeated(kLevels) + QStringLiteral("中心");
  const QString deepList = nested(QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"), QStringLiteral("中心"));
  struct Reader {
    const char* name;
    std::function<QString()> read;
    QString expected;  // found in what the reader gives
  };
  const QString centre = QStringLiteral("中心");
  const Reader readers[] = {
      {"plain text", [&] { return RichEdit2HTMLHandler::extractPlainTextFromHTML(deepDivs); }, centre},
      {"plain text of inline", [&] { return RichEdit2HTMLHandler::extractPlainTextFromHTML(deepInline); }, centre},
      {"images", [&] { return NoteImages::sources(deepInline).join(u' '); }, QStringLiteral("https://example.com/a.png")},
      {"editor document", [&] { return QuillHtmlConverter::deltaToPlainText(QuillHtmlConverter::htmlToDelta(deepDivs)); },
       centre},
      {"editor document of a list",
       [&] { return QuillHtmlConverter::deltaToPlainText(QuillHtmlConverter::htmlToDelta(deepList)); }, centre},
      {"markdown export", [&] { return MarkdownImportHelper::noteHtmlToMarkdown(deepInline); }, centre},
      {"plain-text export", [&] { return MarkdownImportHelper::noteHtmlToPlainText(deepList); }, centre},
      {"markdown import", [&] { return MarkdownImportHelper::markdownToNoteHtml(deepQuote); }, centre},
      {"editor",
       [&] {
         QTextDocument document;
         NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(deepList));
         return NoteTextDocument::plainText(document);
       },
       centre},
  };
  for (const Reader& r : readers) EXPECT_TRUE(r.read().contains(r.expected)) << r.name;
}

}  // namespace
