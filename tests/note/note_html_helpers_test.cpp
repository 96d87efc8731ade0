// Plain text of note HTML and the network-image rule.

#include "note/utils/note_html_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteHtmlHelpers, PlainTextOfBlocksBreaksAndImages) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"<p>a</p><p>b</p>", "a\nb\n"},
      {"<p></p>", "\n"},
      {"<p><br></p>", "\n"},
      {"a<br>b", "a\nb"},
      {"<div><div>x</div><div>y</div></div>", "x\ny\n"},
      {"<ul><li>one</li><li>two</li></ul>", "one\ntwo\n"},
      {"<p><img src=\"https://img.example.com/a.png\"></p>", "[图片]\n"},
      {"<p><img src=\"file:///tmp/a.png\"></p>", "\n"},
      {"<p>a &amp; b</p>", "a & b\n"},
      {"<p>a   b</p>", "a   b\n"},
      {"<script>x()</script><style>p{}</style>t", "t"},
      {"<!-- note -->t", "t"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RichEdit2HTMLHandler::extractPlainTextFromHTML(QString::fromUtf8(c.html)), QString::fromUtf8(c.text))
        << c.html;
}

TEST(NoteHtmlHelpers, NetworkSourceRule) {
  EXPECT_EQ(NoteImages::networkSource("  https://a.example/x.png "), QStringLiteral("https://a.example/x.png"));
  EXPECT_EQ(NoteImages::networkSource("HTTP://a.example/x.png"), QStringLiteral("HTTP://a.example/x.png"));
  for (const QString& bad :
       QStringList{QStringLiteral("https://a.example/x y.png"), QStringLiteral("https://user@a.example/x.png"),
        QStringLiteral("https:///x.png"), QStringLiteral("file:///x.png"), QStringLiteral("data:image/png;base64,AA"),
        QStringLiteral("ftp://a.example/x"), QStringLiteral("/x.png"), QStringLiteral("https://a.example/\"x"),
        QString(QStringLiteral("https://a.example/") + QString(32769 - 18, u'a'))})
    EXPECT_EQ(NoteImages::networkSource(bad), std::nullopt) << bad.left(40).toStdString();
  const QString longest = QStringLiteral("https://a.example/") + QString(32768 - 18, u'a');
  EXPECT_EQ(NoteImages::networkSource(longest), longest);
}

TEST(NoteHtmlHelpers, SourcesAreDistinctAndUnsupportedImagesAreFound) {
  const QString html = QStringLiteral(
      "<p><img src=\"https://a.example/1.png\"><img src=\"/local.png\"><img src=\"https://a.example/1.png\"></p>");
  EXPECT_EQ(NoteImages::sources(html), QStringList{"https://a.example/1.png"});
  EXPECT_TRUE(NoteImages::hasUnsupportedImages(html));
  EXPECT_FALSE(NoteImages::hasUnsupportedImages("<p>text</p>"));
  EXPECT_TRUE(NoteImages::hasUnsupportedImages("<img alt=\"x\">"));
  EXPECT_FALSE(NoteImages::hasUnsupportedImages("<img src=\"https://a.example/1.png\">"));
}

TEST(NoteHtmlHelpers, ImageHtmlEscapesBothValues) {
  EXPECT_EQ(NoteImages::imageHtml("https://a.example/a?x=1&y=2", "a \"b\" <c>'"),
            "<img src=\"https:&#47;&#47;a.example&#47;a?x=1&amp;y=2\" alt=\"a &quot;b&quot; &lt;c&gt;&#39;\">");
}

}  // namespace
