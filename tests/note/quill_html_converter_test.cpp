// HTML to editor document and back: the edge cases, the sanitising rules and
// golden files (tests/data/note_html/<case>.html beside <case>.json, the
// expected document, and <case>.out.html, the HTML written back).

#include "note/utils/quill_html_converter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

Json docJson(const QString& html) { return QuillHtmlConverter::htmlToDelta(html).toJson(); }

Json op(const char* text, Json attributes = Json()) {
  Json o{{"insert", text}};
  if (!attributes.is_null()) o["attributes"] = attributes;
  return o;
}

NoteDocument doc(const Json& ops) { return NoteDocument::fromJson(ops); }

TEST(QuillHtmlToDelta, EdgeCases) {
  struct Case {
    const char* html;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"", Json::array({op("\n")})},
      {"<p></p>", Json::array({op("\n")})},
      {"<p><br></p>", Json::array({op("\n\n")})},
      {"plain", Json::array({op("plain\n")})},
      {"a<br>b", Json::array({op("a\nb\n")})},
      {"<p style=\"text-align:center\">c</p>", Json::array({op("c"), op("\n", {{"align", "center"}})})},
      {"<p style=\"text-align:left\">c</p>", Json::array({op("c\n")})},
      {"<p style=\"margin-left:84px\">i</p>", Json::array({op("i"), op("\n", {{"indent", 2}})})},
      {"<p style=\"margin-left:10px\">i</p>", Json::array({op("i"), op("\n", {{"indent", 0}})})},
      {"<p style=\"margin-left:400px\">i</p>", Json::array({op("i\n")})},
      {"<p style=\"margin-left:2em\">i</p>", Json::array({op("i\n")})},
      {"<p class=\"ql-indent-3\">i</p>", Json::array({op("i"), op("\n", {{"indent", 3}})})},
      {"<p class=\"ql-indent-9\">i</p>", Json::array({op("i\n")})},
      {"<ul><li>a</li><li>b</li></ul>",
       Json::array({op("a"), op("\n", {{"list", "bullet"}}), op("b"), op("\n", {{"list", "bullet"}})})},
      {"<ol><li>a</li></ol>", Json::array({op("a"), op("\n", {{"list", "ordered"}})})},
      {"<ol><li>a<ul><li>b</li></ul></li></ol>",
       Json::array({op("a\nb"), op("\n\n", {{"list", "bullet"}})})},
      {"<ul><li>a<li>b</ul>", Json::array({op("a\nb\n")})},
      {"<ul><li><p>t</p></li></ul>", Json::array({op("t\n"), op("\n", {{"list", "bullet"}})})},
      {"<p><font color=\"#ff0000\">x</font></p>", Json::array({op("x\n")})},
      {"<p><a>x</a></p>", Json::array({op("x\n")})},
      {"<ul><li>a<br></li></ul>", Json::array({op("a"), op("\n", {{"list", "bullet"}})})},
      {"<ul><li>a<br>b</li></ul>", Json::array({op("a\nb"), op("\n", {{"list", "bullet"}})})},
      {"<h1>t</h1>", Json::array({op("t"), op("\n", {{"header", 1}})})},
      {"<p>a<h4>b</h4>c</p>", Json::array({op("abc\n")})},
      {"<h1><span>t</h1>", Json::array({op("t\n")})},
      {"<p><b>a</b> <i>b</i></p>", Json::array({op("a", {{"bold", true}}), op("b", {{"italic", true}}), op("\n")})},
      {"<p><b>a </b>b</p>", Json::array({op("a ", {{"bold", true}}), op("b\n")})},
      {"<p><span style=\"font-size:12pt\">a</span><span style=\"font-size:13.4px\">b</span>"
       "<span style=\"font-size:0px\">c</span><span style=\"font-size:300px\">d</span></p>",
       Json::array({op("a", {{"size", 16}}), op("b", {{"size", 13}}), op("cd\n")})},
      {"<p><span class=\"ql-size-18\" style=\"font-size:12px\">a</span></p>", Json::array({op("a", {{"size", 18}}), op("\n")})},
      {"<p><span style=\"color:rgb(1,2,3)\">a</span><span style=\"color:#123456\">b</span></p>",
       Json::array({op("a"), op("b", {{"color", "#123456"}}), op("\n")})},
      {"<p><b><b>a</b>b</b></p>", Json::array({op("a", {{"bold", true}}), op("b\n")})},
      {"<script>x</script><style>p{}</style><p>z</p>", Json::array({op("z\n")})},
      {"<script>never closed <p>z</p>", Json::array({op("\n")})},
      {"<p>&amp;lt; &#x41; &#0; &#xD800; &copy;</p>", Json::array({op("&lt; A &#0; &#xD800; &copy;\n")})},
      {"<p><img src=\"https://a.example/x.png\" alt=\"图\"></p>",
       Json::array({Json{{"insert", {{"image", "https://a.example/x.png"}}}, {"attributes", {{"image-alt", "图"}}}},
                    op("\n")})},
      {"<p><img src=\"/x.png\"><img src=\"data:image/png;base64,AA\"><img src=\"https://u@a.example/x\"></p>",
       Json::array({op("\n")})},
      {"<p><a href=\" https://a.example/?x=1&amp;y=2 \">go</a></p>",
       Json::array({op("go", {{"link", "https://a.example/?x=1&y=2"}}), op("\n")})},
      {"<p>see www.example.org, then</p>",
       Json::array({op("see "), op("www.example.org", {{"link", "https://www.example.org"}}), op(", then\n")})},
  };
  for (const Case& c : cases) EXPECT_EQ(docJson(QString::fromUtf8(c.html)), c.expected) << c.html;
}

TEST(QuillHtmlToDelta, MarkupInjectionIsDropped) {
  // A colour that carries more than a colour, or a quote inside a single-quoted value.
  const Json styled = docJson(QStringLiteral(
      "<p><span style=\"color:#fff&quot; onmouseover=&quot;alert(1)\">a</span>"
      "<span style='background-color:#fff\" onclick=\"x()'>b</span></p>"));
  EXPECT_EQ(styled, Json::array({op("ab\n")}));
  for (const char* href : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "vbscript:x"})
    EXPECT_EQ(docJson(QStringLiteral("<p><a href=\"%1\">x</a></p>").arg(QLatin1String(href))), Json::array({op("x\n")}))
        << href;
  EXPECT_EQ(docJson("<p><a href=\"mailto:a@example.com\">m</a></p>"),
            Json::array({op("m", {{"link", "mailto:a@example.com"}}), op("\n")}));
}

TEST(QuillDeltaToHtml, EdgeCases) {
  struct Case {
    Json ops;
    const char* html;
  };
  const std::vector<Case> cases = {
      {Json::array({op("\n")}), "<p></p>"},
      {Json::array({op("t"), op("\n", {{"header", 2}})}), "<h2>t</h2>"},
      {Json::array({op("a"), op("\n", {{"list", "bullet"}}), op("b"), op("\n", {{"list", "bullet"}}), op("p\n"),
                    op("o"), op("\n", {{"list", "ordered"}})}),
       "<ul><li>a</li><li>b</li></ul><p>p</p><ol><li>o</li></ol>"},
      {Json::array({op("a"), op("\n", {{"list", "bullet"}}), op("o"), op("\n", {{"list", "ordered"}})}),
       "<ul><li>a</li></ul><ol><li>o</li></ol>"},
      {Json::array({op("a"), op("\n", {{"list", "bullet"}}), op("b"), op("\n", {{"list", "bullet"}, {"indent", 2}})}),
       "<ul><li>a</li><li style=\"margin-left:84px\">b</li></ul>"},
      {Json::array({op("a"), op("\n", {{"indent", 9}})}), "<p>a</p>"},
      {Json::array({op("a"), op("\n", {{"indent", "2"}})}), "<p>a</p>"},
      {Json::array({op("a"), op("\n", {{"align", "left"}})}), "<p>a</p>"},
      {Json::array({op("a"), op("\n", {{"align", "center"}, {"indent", 1}})}),
       "<p style=\"text-align:center;margin-left:42px\">a</p>"},
      {Json::array({op("x", {{"bold", true}, {"italic", true}, {"link", "https://a.example/p"}, {"color", "#ff0000"}}),
                    op("\n")}),
       "<p><span style=\"color:#ff0000\"><strong><em><a href=\"https://a.example/p\">x</a></em></strong></span></p>"},
      {Json::array({op("a", {{"size", 14}}), op("b", {{"size", "small"}}), op("\n")}),
       "<p><span style=\"font-size:14px\">a</span><span style=\"font-size:small\">b</span></p>"},
      {Json::array({op("<it's a/b>\n")}), "<p>&lt;it&#39;s a/b&gt;</p>"},
      {Json::array({Json{{"insert", {{"image", "https://a.example/x/y.png"}}}}, op("\n")}),
       "<p><img src=\"https:&#47;&#47;a.example&#47;x&#47;y.png\" alt=\"\"></p>"},
      {Json::array({op("a"), op("\n", {{"list", "bullet"}}), op("\n", {{"list", "bullet"}, {"indent", 1}})}),
       "<ul><li>a</li></ul><p></p>"},
      {Json::array({op("a"), op("\n\n", {{"list", "bullet"}})}), "<ul><li>a</li><li></li></ul>"},
      {Json::array({op("\n", {{"list", "bullet"}})}), "<ul><li></li></ul>"},
      {Json::array({op("p\n"), op("\n", {{"list", "bullet"}})}), "<p>p</p><ul><li></li></ul>"},
      {Json::array({Json{{"insert", {{"video", "https://a.example/v"}}}}, Json{{"insert", {{"image", "/local.png"}}}},
                    op("\n")}),
       "<p></p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuillHtmlConverter::deltaToHtml(doc(c.ops)), QString::fromUtf8(c.html)) << c.ops.dump();
}

TEST(QuillDeltaToHtml, NeverWritesAnUnsafeColourOrLinkEvenFromAnUnsanitisedDocument) {
  const QString html = QuillHtmlConverter::deltaToHtml(
      doc(Json::array({op("a", {{"color", "red\" onclick=\"x()"}, {"link", "javascript:x()"}}), op("\n")})));
  EXPECT_EQ(html, "<p>a</p>");
}

TEST(QuillDeltaToPlainText, ImagesAndText) {
  EXPECT_EQ(QuillHtmlConverter::deltaToPlainText(doc(Json::array(
                {Json{{"insert", {{"image", "https://a.example/x.png"}}}}, Json{{"insert", {{"image", "/x.png"}}}},
                 op("x\n")}))),
            "[图片]x\n");
}

TEST(QuillSanitize, AttributeTable) {
  const Json dropped = Json::array({op("a", {{"color", "red"}}), op("b", {{"color", "rgb(1,2,3)"}}),
                                    op("c", {{"list", "checked"}}), op("d", {{"header", 7}}), op("e", {{"size", 0}}),
                                    op("f", {{"size", 250}}), op("g", {{"link", "javascript:x"}}),
                                    op("h", {{"background", "#12"}}), Json{{"insert", {{"video", "v"}}}}, op("\n")});
  EXPECT_EQ(QuillHtmlConverter::sanitizeDelta(doc(dropped)).toJson(), Json::array({op("abcdefgh\n")}));
  const Json kept = Json::array({op("a", {{"bold", true}, {"link", "https://x.example"}, {"custom", 1}}),
                                 op("b", {{"font", " Serif "}, {"color", "#abcd"}, {"size", "huge"}}), op("\n")});
  EXPECT_EQ(QuillHtmlConverter::sanitizeDelta(doc(kept)).toJson(),
            Json::array({op("a", {{"bold", true}, {"link", "https://x.example"}, {"custom", 1}}),
                         op("b", {{"font", "Serif"}, {"color", "#abcd"}, {"size", "huge"}}), op("\n")}));
  EXPECT_EQ(QuillHtmlConverter::sanitizeDelta(doc(Json::array({op("no newline")}))).toJson(),
            Json::array({op("no newline\n")}));
}

TEST(QuillAutoLink, ExistingLinksStayWhole) {
  const Json linked = Json::array({op("see www.a.example", {{"link", "https://b.example"}}), op("\n")});
  EXPECT_EQ(QuillHtmlConverter::autoLinkPlainUrls(doc(linked)).toJson(), linked);
}

TEST(QuillRoundTrip, KeepsWhatTheWriterWrites) {
  const Json original = Json::array({
      op("b", {{"bold", true}}), op("i", {{"italic", true}}), op("u", {{"underline", true}}),
      op("s", {{"strike", true}}), op("l", {{"link", "https://a.example/"}}),
      op("c", {{"color", "#ff0000"}, {"background", "#00ff00"}}), op("f", {{"font", "Serif"}}),
      op("z", {{"size", 18}}), op("\n", {{"header", 2}}), op("x"), op("\n", {{"align", "right"}, {"indent", 3}}),
      op("l1"), op("\n", {{"list", "bullet"}}), op("l2"), op("\n", {{"indent", 1}, {"list", "ordered"}}),
      Json{{"insert", {{"image", "https://a.example/i.png"}}}, {"attributes", {{"image-alt", "alt"}}}}, op("\n")});
  const NoteDocument once = doc(original);
  const NoteDocument back = QuillHtmlConverter::htmlToDelta(QuillHtmlConverter::deltaToHtml(once));
  EXPECT_EQ(back.toJson(), original);
}

// --- golden files ---

QString readHtmlFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::vector<std::string> noteHtmlCases() {
  std::vector<std::string> out;
  const QDir dir(QStringLiteral(TEST_DATA_DIR "/note_html"));
  for (const QString& name : dir.entryList({"*.html"}, QDir::Files, QDir::Name))
    if (!name.endsWith(QLatin1String(".out.html"))) out.push_back(name.chopped(5).toStdString());
  return out;
}

class NoteHtmlGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(NoteHtmlGolden, DocumentAndRewrittenHtml) {
  const QDir dir(QStringLiteral(TEST_DATA_DIR "/note_html"));
  const QString name = QString::fromStdString(GetParam());
  const NoteDocument document = QuillHtmlConverter::htmlToDelta(readHtmlFile(dir.filePath(name + ".html")));
  const QString json = QString::fromStdString(document.toJson().dump(2)) + u'\n';
  const QString html = QuillHtmlConverter::deltaToHtml(document) + u'\n';
  if (qEnvironmentVariableIsSet("ORUVELIA_WRITE_GOLDENS")) {
    for (const auto& [suffix, text] : {std::pair{QStringLiteral(".json"), json}, std::pair{QStringLiteral(".out.html"), html}}) {
      QFile f(dir.filePath(name + suffix));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(text.toUtf8());
    }
  }
  EXPECT_EQ(json, readHtmlFile(dir.filePath(name + ".json")));
  EXPECT_EQ(html, readHtmlFile(dir.filePath(name + ".out.html")));
}

INSTANTIATE_TEST_SUITE_P(Files, NoteHtmlGolden, ::testing::ValuesIn(noteHtmlCases()),
                         [](const auto& info) { return info.param; });

}  // namespace
