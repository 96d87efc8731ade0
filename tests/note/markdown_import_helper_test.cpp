// Markdown detection, import into note HTML and export of note HTML, with
// golden files in tests/data/note_markdown (<case>.md beside the imported
// <case>.html; <case>.note.html beside <case>.export.md and <case>.export.txt).

#include "note/utils/markdown_import_helper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

TEST(MarkdownDetect, FeaturesScoresAndVerdicts) {
  struct Case {
    const char* text;
    int score;
    QStringList features;
    bool likely;
  };
  const std::vector<Case> cases = {
      {"", 0, {}, false},
      {"   \r\n  ", 0, {}, false},
      {"# 一\n## 二", 3, {"标题"}, false},
      {"# 一\n## 二\n**粗** 和 `code`", 4, {"标题", "行内格式"}, true},
      {"- [ ] 买菜", 3, {"任务列表"}, true},
      {"- a\n1. b", 2, {"列表"}, false},
      {"| a | b |\n| --- | :---: |", 3, {"表格"}, true},
      {"| a | b |\n| c | d |", 0, {}, false},
      {"> 一行", 0, {}, false},
      {"> 一行\n> 两行", 2, {"引用"}, false},
      {"```\ncode\n```", 3, {"代码块"}, true},
      {"**粗** 但无代码", 0, {}, false},
      {"# a\n# b\n- c\n- d", 5, {"标题", "列表"}, true},
      {"１. 全角数字\n２. 不算", 0, {}, false},
  };
  for (const Case& c : cases) {
    const auto r = MarkdownImportHelper::detect(QString::fromUtf8(c.text));
    EXPECT_EQ(r.score, c.score) << c.text;
    EXPECT_EQ(r.features, c.features) << c.text;
    EXPECT_EQ(r.isLikelyMarkdown(), c.likely) << c.text;
  }
}

TEST(MarkdownImport, EdgeCases) {
  struct Case {
    const char* markdown;
    const char* html;
  };
  const std::vector<Case> cases = {
      {"", "<p><br></p>"},
      {"  \n ", "<p><br></p>"},
      {"# 一", "<h1>一</h1>"},
      {"#### 四", "<h3>四</h3>"},
      {"**粗** *斜* ~~删~~ `c`", "<p><strong>粗</strong> <em>斜</em> 删 `c`</p>"},
      {"[文字](https://a.example/x)", "<p>文字 (https:&#47;&#47;a.example&#47;x)</p>"},
      {"- [x] 完成", "<ul><li>[x] 完成</li></ul>"},
      {"> 引用", "<p>&gt; 引用</p>"},
      {"```\n  两格\n```", "<p>&nbsp;&nbsp;两格</p>"},
      {"![a](./x.png)", "<p><br></p>"},
      {"![图](https://img.example.com/x.png)",
       "<p><img src=\"https:&#47;&#47;img.example.com&#47;x.png\" alt=\"图\"></p>"},
      {"脚注[^1]\n\n[^1]: 内容", "<p>脚注[^1]</p><p>[^1]: 内容</p>"},
      {"见 https://a.example/x", "<p>见 https:&#47;&#47;a.example&#47;x</p>"},
      {"| a | b | c |\n| --- | --- | --- |\n| 1 |  | 3 |", "<p>a | b | c</p><p>1 | 3</p>"},
      // Emoji shortcodes: known names become their emoji, outside code only.
      {":tada: 完成 :+1: :no_such_name:", "<p>🎉 完成 👍 :no_such_name:</p>"},
      {"`:tada:` 与 **:rocket:**", "<p>`:tada:` 与 <strong>🚀</strong></p>"},
      {"12:30:45", "<p>12:30:45</p>"},
      // Alerts: the marker alone on the quote's first line gives a titled block.
      {"> [!NOTE]\n> 记得带伞", "<p>Note</p><p>记得带伞</p>"},
      {"> [!warning]\n> 一\n>\n> 二", "<p>Warning</p><p>一</p><p>二</p>"},
      {"> [!TIP] 同一行", "<p>&gt; [!TIP] 同一行</p>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MarkdownImportHelper::markdownToNoteHtml(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.html))
        << c.markdown;
}

TEST(MarkdownImport, PlainTextParagraphs) {
  EXPECT_EQ(MarkdownImportHelper::plainTextToNoteHtml("一\r\n二\n\n\n三"), "<p>一<br>二</p><p>三</p>");
  EXPECT_EQ(MarkdownImportHelper::plainTextToNoteHtml(" \n"), "<p><br></p>");
  EXPECT_EQ(MarkdownImportHelper::plainTextToNoteHtml("a < b"), "<p>a &lt; b</p>");
}

TEST(MarkdownExport, EdgeCases) {
  EXPECT_EQ(MarkdownImportHelper::noteHtmlToMarkdown("<p>a_b*c</p>"), "a\\_b\\*c");
  EXPECT_EQ(MarkdownImportHelper::noteHtmlToMarkdown("<h2>二</h2>"), "## 二");
  EXPECT_EQ(MarkdownImportHelper::noteHtmlToMarkdown("<ol><li>a<br>b</li></ol>"), "1. a\n   b");
  EXPECT_EQ(MarkdownImportHelper::noteHtmlToMarkdown("<ul><li>a<br>b</li></ul>"), "- a\n  b");
  EXPECT_EQ(MarkdownImportHelper::noteHtmlToMarkdown("<p><a href=\"https://a.example\">https://a.example</a></p>"),
            "https://a.example");
  EXPECT_EQ(MarkdownImportHelper::noteHtmlToPlainText("<p>a</p><p></p><p></p><p>b</p>"), "a\n\nb");
  EXPECT_EQ(MarkdownImportHelper::noteHtmlToMarkdown(""), "");
}

QString readMarkdownFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void compareOrWrite(const QString& path, const QString& actual) {
  if (qEnvironmentVariableIsSet("ORUVELIA_WRITE_GOLDENS")) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(actual.toUtf8());
  }
  EXPECT_EQ(actual, readMarkdownFile(path)) << path.toStdString();
}

std::vector<std::string> markdownCases() {
  std::vector<std::string> out;
  const QDir dir(QStringLiteral(TEST_DATA_DIR "/note_markdown"));
  for (const QString& name : dir.entryList({"*.md", "*.note.html"}, QDir::Files, QDir::Name))
    if (!name.endsWith(QLatin1String(".export.md"))) out.push_back(name.toStdString());
  return out;
}

std::string markdownCaseName(const std::string& file) {
  std::string name;
  for (char c : file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class NoteMarkdownGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(NoteMarkdownGolden, ImportOrExport) {
  const QDir dir(QStringLiteral(TEST_DATA_DIR "/note_markdown"));
  const QString file = QString::fromStdString(GetParam());
  const QString input = readMarkdownFile(dir.filePath(file));
  if (file.endsWith(QLatin1String(".note.html"))) {
    const QString base = file.chopped(10);
    compareOrWrite(dir.filePath(base + ".export.md"), MarkdownImportHelper::noteHtmlToMarkdown(input) + u'\n');
    compareOrWrite(dir.filePath(base + ".export.txt"), MarkdownImportHelper::noteHtmlToPlainText(input) + u'\n');
  } else {
    compareOrWrite(dir.filePath(file.chopped(3) + ".html"), MarkdownImportHelper::markdownToNoteHtml(input) + u'\n');
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NoteMarkdownGolden, ::testing::ValuesIn(markdownCases()),
                         [](const auto& info) { return markdownCaseName(info.param); });

}  // namespace
