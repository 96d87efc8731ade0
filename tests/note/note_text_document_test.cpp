#include "note/utils/note_list_markers.h"
#include "note/utils/note_text_document.h"
#include "note/utils/quill_html_converter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

QString ntd(const char* s) { return QString::fromUtf8(s); }

NoteDocument roundTrip(const NoteDocument& delta) {
  QTextDocument document;
  NoteTextDocument::load(document, delta);
  return NoteTextDocument::toDelta(document);
}

}  // namespace

// Note HTML → operations → text document → operations gives the same list:
// what loads unchanged saves unchanged.
TEST(NoteTextDocument, NoteHtmlRoundTrips) {
  const char* const cases[] = {
      "<p>一行</p>",
      "<p>第一行</p><p>第二行</p><p><br></p><p>空行之后</p>",
      "<p><strong>粗</strong><em>斜</em><u>下划线</u><s>删除</s> 普通</p>",
      "<p><span style=\"color:#f00\">红</span><span style=\"background-color:#ffeb3b\">底</span></p>",
      "<p><span style=\"font-size:18px\">大字</span> 与 <span style=\"font-size:large\">large</span></p>",
      "<p>看 <a href=\"https://example.com/a?b=1\">链接</a> 吧</p>",
      "<h1>标题一</h1><h2>标题<strong>二</strong></h2><p>正文</p>",
      "<ul><li>甲</li><li>乙</li></ul><ol><li>一</li><li>二</li></ol>",
      "<ol><li>一</li><li style=\"margin-left:42px\">a</li><li style=\"margin-left:84px\">i</li><li>二</li></ol>",
      "<p style=\"text-align:center\">居中</p><p style=\"margin-left:84px\">缩进二</p>",
      "<p>图<img src=\"https://example.com/x.png\">后</p>",
      "<p><img src=\"https://example.com/x.png\" alt=\"示意图\"></p><p><img src=\"https://example.com/y.png\"></p>",
      "<p><br></p>",
      "<p>emoji 😀 和 \"引号\" &lt;tag&gt; &amp;</p>",
  };
  for (const char* html : cases) {
    const NoteDocument delta = QuillHtmlConverter::htmlToDelta(ntd(html));
    const NoteDocument back = roundTrip(delta);
    EXPECT_EQ(json::dump(back.toJson()).toStdString(), json::dump(delta.toJson()).toStdString()) << html;
  }
}

// Check-list lines are shown as bullets; saving keeps each line's check state.
TEST(NoteTextDocument, CheckListLinesKeepTheirStateWhenSaved) {
  const Json ops = json::parse(QStringLiteral(
      R"([{"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},)"
      R"({"insert":"open"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
      R"({"insert":"plain"},{"insert":"\n","attributes":{"list":"bullet"}}])")).value();
  const NoteDocument delta = NoteDocument::fromJson(ops);
  EXPECT_EQ(json::dump(roundTrip(delta).toJson()).toStdString(), json::dump(delta.toJson()).toStdString());
}

TEST(NoteTextDocument, LinesImagesAndPlainText) {
  QTextDocument document;
  NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(ntd("<p>ab<img src=\"https://e.com/i.png\">c</p><p>d</p>")));
  EXPECT_EQ(document.blockCount(), 2);
  EXPECT_EQ(document.firstBlock().length(), 5);  // a b image c + the block end: an image is one position
  EXPECT_EQ(NoteTextDocument::plainText(document), ntd("ab[图片]c\nd\n"));
  EXPECT_EQ(NoteTextDocument::wordCount(document), 9);  // "ab[图片]c\nd"
  EXPECT_FALSE(document.isUndoAvailable());  // loading is no edit
}

TEST(NoteTextDocument, ListMarkersFollowTheNesting) {
  struct Case {
    const char* html;
    QStringList markers;  // per line; empty outside a list
  };
  const Case cases[] = {
      {"<ol><li>一</li><li style=\"margin-left:42px\">a</li><li style=\"margin-left:42px\">b</li>"
       "<li style=\"margin-left:84px\">i</li><li>二</li></ol>",
       {"1.", "a.", "b.", "i.", "2."}},
      // A shallower line restarts the level below it.
      {"<ol><li>一</li><li style=\"margin-left:42px\">a</li><li>二</li><li style=\"margin-left:42px\">a</li></ol>",
       {"1.", "a.", "2.", "a."}},
      // Anything but an ordered line restarts every count, a bullet line too.
      {"<ol><li>一</li><li>二</li></ol><p>段</p><ol><li>一</li></ol><ul><li>点</li></ul><ol><li>一</li></ol>",
       {"1.", "2.", "", "1.", "•", "1."}},
      {"<ul><li>甲</li><li style=\"margin-left:42px\">乙</li></ul>", {"•", "•"}},
      {"<ol><li style=\"margin-left:126px\">x</li></ol>", {"1."}},  // level 3 counts in digits again
  };
  for (const Case& c : cases) {
    QTextDocument document;
    NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(ntd(c.html)));
    EXPECT_EQ(NoteListMarkers::texts(document, document.blockCount() - 1), c.markers) << c.html;
  }
}

TEST(NoteTextDocument, OrdinalsByLevel) {
  struct Case {
    int n, level;
    const char* text;
  };
  for (const Case& c : {Case{1, 0, "1"}, Case{12, 3, "12"}, Case{1, 1, "a"}, Case{26, 1, "z"}, Case{27, 1, "aa"},
                        Case{28, 4, "ab"}, Case{702, 1, "zz"}, Case{703, 1, "aaa"}, Case{1, 2, "i"}, Case{4, 2, "iv"},
                        Case{9, 5, "ix"}, Case{14, 2, "xiv"}, Case{1994, 8, "mcmxciv"}, Case{4000, 2, "4000"}})
    EXPECT_EQ(NoteListMarkers::ordinal(c.n, c.level), ntd(c.text)) << c.n << " " << c.level;
}

// The layout draws no marker of its own for any list line, however it came to be.
TEST(NoteTextDocument, ListLinesKeepTheLayoutsMarkerAway) {
  const auto hidden = [](const QTextBlock& block) {
    return block.blockFormat().hasProperty(QTextFormat::ListStyle) &&
           block.blockFormat().intProperty(QTextFormat::ListStyle) == int(QTextListFormat::ListStyleUndefined);
  };
  QTextDocument document;
  NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(ntd("<ol><li>一</li><li>二</li></ol><p>段</p>")));
  EXPECT_TRUE(hidden(document.findBlockByNumber(0)));
  EXPECT_TRUE(hidden(document.findBlockByNumber(1)));
  QTextCursor cursor(document.findBlockByNumber(1));
  cursor.movePosition(QTextCursor::EndOfBlock);
  cursor.insertBlock();  // Enter at the end of a list line
  ASSERT_TRUE(cursor.block().textList());
  EXPECT_TRUE(hidden(cursor.block()));
  NoteTextDocument::setIndent(cursor, 1);
  ASSERT_TRUE(cursor.block().textList());
  EXPECT_TRUE(hidden(cursor.block()));
  QTextCursor paragraph(document.lastBlock());
  NoteTextDocument::setList(paragraph, ntd("bullet"));
  ASSERT_TRUE(paragraph.block().textList());
  EXPECT_TRUE(hidden(paragraph.block()));
  NoteTextDocument::setList(paragraph, ntd("bullet"));  // off again
  EXPECT_FALSE(paragraph.block().textList());
  EXPECT_FALSE(paragraph.block().blockFormat().hasProperty(QTextFormat::ListStyle));
  // The mark is no attribute of the note.
  EXPECT_EQ(json::dump(NoteTextDocument::toDelta(document).toJson()),
            ntd("[{\"insert\":\"一\"},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},{\"insert\":\"二\"},"
                "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\"}},"
                "{\"insert\":\"\\n\",\"attributes\":{\"list\":\"ordered\",\"indent\":1}},{\"insert\":\"段\\n\"}]"));
}

// A marker takes the size and font of its line's first text and stands on the
// baseline of the line's first row, whatever sizes that row holds.
TEST(NoteTextDocument, ListMarkerStandsOnTheFirstRowsBaseline) {
  QTextDocument document;
  document.setDefaultFont(QFont(QStringLiteral("Noto Sans CJK SC")));
  QFont base = document.defaultFont();
  base.setPixelSize(14);
  document.setDefaultFont(base);
  document.setTextWidth(400);
  NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(ntd(
      "<ol><li>正文</li><li><span style=\"font-size:36px\">大</span>小</li>"
      "<li>小<span style=\"font-size:28px\">后大</span></li></ol>")));
  // A size word as the editor's own documents may carry it.
  QTextCursor end(&document);
  end.movePosition(QTextCursor::End);
  end.insertBlock();
  end.insertText(ntd("巨"), NoteTextDocument::charFormat(Json{{"size", "huge"}}));
  document.documentLayout();  // lays the blocks out
  (void)document.size();
  const QStringList texts = NoteListMarkers::texts(document, document.blockCount() - 1);
  const int sizes[] = {14, 36, 14, 37};
  for (int i = 0; i < document.blockCount(); ++i) {
    const QTextBlock block = document.findBlockByNumber(i);
    const auto marker = NoteListMarkers::layout(block, texts[i], base);
    ASSERT_TRUE(marker) << i;
    EXPECT_EQ(marker->font.pixelSize(), sizes[i]) << i;
    const QTextLine first = block.layout()->lineAt(0);
    EXPECT_DOUBLE_EQ(marker->origin.y(), block.layout()->position().y() + first.y() + first.ascent()) << i;
    // It ends a little before the text.
    const double end = marker->origin.x() + QFontMetricsF(marker->font).horizontalAdvance(marker->text);
    EXPECT_NEAR(end, block.layout()->position().x() + first.naturalTextRect().left() - NoteListMarkers::endPadding, 0.01);
  }
  // An empty line takes the format its text will get.
  QTextCursor cursor(document.lastBlock());
  cursor.movePosition(QTextCursor::EndOfBlock);
  cursor.insertBlock(cursor.blockFormat(), QTextCharFormat());
  QTextCharFormat typing;
  typing.setProperty(QTextFormat::FontPixelSize, 24);
  typing.setFontFamilies(QStringList{QStringLiteral("DejaVu Serif")});
  (void)document.size();
  const auto pending = NoteListMarkers::layout(cursor.block(), ntd("5."), base, typing);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->font.pixelSize(), 24);
  EXPECT_EQ(pending->font.families().value(0), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(NoteListMarkers::layout(cursor.block(), ntd("5."), base)->font.pixelSize(), 14);
}

// A line's "line-height" (the normal, tight, one-and-a-half and double heights)
// sets its rows' height, its list marker still stands on the first row's
// baseline, and saving keeps it; other values leave the editor's own height.
TEST(NoteTextDocument, LineHeightSetsTheRowsAndTheMarkerKeepsTheBaseline) {
  struct Case {
    Json lineHeight;
    int percent;
  };
  for (const Case& c : {Case{1.0, 100}, Case{1.15, 115}, Case{1.5, 150}, Case{2, 200}, Case{1.3, 160},
                        Case{Json(), 160}}) {
    Json block = {{"list", "bullet"}};
    if (!c.lineHeight.is_null()) block["line-height"] = c.lineHeight;
    const NoteDocument delta = NoteDocument::fromJson(Json::array(
        {Json{{"insert", ntd("一行写得很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长").toStdString()}},
         Json{{"insert", "\n"}, {"attributes", block}}}));
    QTextDocument document;
    QFont base(QStringLiteral("Noto Sans CJK SC"));
    base.setPixelSize(14);
    document.setDefaultFont(base);
    document.setTextWidth(200);
    NoteTextDocument::load(document, delta);
    (void)document.size();
    const QTextBlock block0 = document.firstBlock();
    // A multiple of the 14 px text size, never closer than the font's own line.
    EXPECT_EQ(block0.blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
    EXPECT_NEAR(block0.blockFormat().lineHeight(), 14 * c.percent / 100.0, 0.01) << c.lineHeight.dump();
    const QTextLayout* layout = block0.layout();
    ASSERT_GE(layout->lineCount(), 2) << c.lineHeight.dump();
    const QTextLine first = layout->lineAt(0);
    EXPECT_NEAR(layout->lineAt(1).y() - first.y(), std::max(QFontMetricsF(base).height(), 14 * c.percent / 100.0), 1)
        << c.lineHeight.dump();
    const auto marker = NoteListMarkers::layout(block0, ntd("•"), base);
    ASSERT_TRUE(marker);
    EXPECT_DOUBLE_EQ(marker->origin.y(), layout->position().y() + first.y() + first.ascent()) << c.lineHeight.dump();
    EXPECT_EQ(json::dump(NoteTextDocument::toDelta(document).toJson()), json::dump(delta.toJson()))
        << c.lineHeight.dump();
  }
}

TEST(NoteTextDocument, HeadingLookIsNotSavedAsFormatting) {
  QTextDocument document;
  NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(ntd("<p>标题</p>")));
  QTextCursor cursor(&document);
  NoteTextDocument::setHeading(cursor, 2);
  EXPECT_EQ(json::dump(NoteTextDocument::toDelta(document).toJson()),
            json::dump(QuillHtmlConverter::htmlToDelta(ntd("<h2>标题</h2>")).toJson()));
  NoteTextDocument::setHeading(cursor, 0);
  EXPECT_EQ(json::dump(NoteTextDocument::toDelta(document).toJson()),
            json::dump(QuillHtmlConverter::htmlToDelta(ntd("<p>标题</p>")).toJson()));
}

// Headings draw at 22, 19 and 17 px (the first at weight 800, the others 700),
// paragraphs at 14 px; bold text takes weight 800, and all of it reads back as
// the note's own attributes.
TEST(NoteTextDocument, HeadingsAndBoldTakeTheirSizesAndWeights) {
  QTextDocument document;
  NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(ntd("<h1>一</h1><h2>二</h2><h3>三</h3>"
                                                                        "<p>正文<strong>粗</strong></p>")));
  struct Row {
    int size;  // 0: the document's own
    int weight;
  };
  const Row rows[] = {{22, 800}, {19, 700}, {17, 700}, {0, 400}};
  QTextBlock block = document.begin();
  for (const Row& row : rows) {
    ASSERT_TRUE(block.isValid());
    SCOPED_TRACE(block.text().toStdString());
    const QTextCharFormat format = block.begin().fragment().charFormat();
    if (row.size) EXPECT_EQ(format.property(QTextFormat::FontPixelSize).toInt(), row.size);
    else EXPECT_FALSE(format.hasProperty(QTextFormat::FontPixelSize));
    EXPECT_EQ(format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() : 400, row.weight);
    block = block.next();
  }
  QTextCursor bold(&document);
  bold.setPosition(document.lastBlock().position() + 3);
  EXPECT_EQ(bold.charFormat().fontWeight(), 800);
  EXPECT_EQ(json::dump(NoteTextDocument::toDelta(document).toJson()),
            json::dump(QuillHtmlConverter::htmlToDelta(ntd("<h1>一</h1><h2>二</h2><h3>三</h3><p>正文<strong>粗</strong></p>"))
                           .toJson()));
}

TEST(NoteTextDocument, TypedTextAndToolbarFormatsBecomeAttributes) {
  QTextDocument document;
  NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(ntd("<p>前</p>")));
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText(ntd("粗"), bold);
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.insertText(ntd("链接"), QTextCharFormat());
  cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  NoteTextDocument::setLink(cursor, ntd("https://example.com"));
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.insertText(ntd("项"), QTextCharFormat());
  NoteTextDocument::setList(cursor, ntd("bullet"));
  EXPECT_EQ(QuillHtmlConverter::deltaToHtml(NoteTextDocument::toDelta(document)).toStdString(),
            std::string("<p>前<strong>粗</strong></p><p><a href=\"https://example.com\">链接</a></p><ul><li>项</li></ul>"));
}

#include "note/note_editor_labels.h"

TEST(NoteEditorLabels, CountAndSaveTime) {
  using namespace NoteEditorLabels;
  EXPECT_EQ(wordCountText(2699, false, false), ntd("2699 字"));
  EXPECT_EQ(wordCountTone(2699), CountTone::normal);
  EXPECT_EQ(wordCountText(2700, false, false), ntd("2700 字"));
  EXPECT_EQ(wordCountTone(2700), CountTone::warning);
  EXPECT_EQ(wordCountText(2700, false, true), ntd("2700/3000字"));
  EXPECT_EQ(wordCountText(2699, false, true), ntd("2699字"));
  EXPECT_EQ(wordCountTone(3000), CountTone::over);
  EXPECT_EQ(wordCountText(0, true, false), ntd("0/3000 字"));

  const DateTime now = DateTime::local(2025, 3, 20, 12, 0, 0);  // no clock change in the day before, in any test zone
  const auto ago = [&now](qint64 s) { return std::optional<DateTime>(now.addSeconds(-s)); };
  EXPECT_EQ(saveTimeLabel(std::nullopt, now), ntd("未保存"));
  EXPECT_EQ(saveTimeLabel(ago(9), now), ntd("刚刚保存"));
  EXPECT_EQ(saveTimeLabel(ago(59), now), ntd("59秒前保存"));
  EXPECT_EQ(saveTimeLabel(ago(61), now), ntd("1分钟前保存"));
  EXPECT_EQ(saveTimeLabel(ago(23 * 3600 + 59 * 60), now), ntd("23小时前保存"));
  EXPECT_EQ(saveTimeLabel(ago(24 * 3600), now), ntd("3月19日 12:00"));
  EXPECT_EQ(lastEditedLabel(DateTime::local(2025, 3, 8, 9, 5)), ntd("上次编辑：2025年3月8日 09:05"));
  EXPECT_EQ(lastEditedLabel(std::nullopt), ntd("尚未保存"));
}

#include "note/note_find.h"

TEST(NoteFind, MatchesNavigationAndCounter) {
  QTextDocument document;
  NoteTextDocument::load(document, QuillHtmlConverter::htmlToDelta(ntd("<p>aaaa</p><p>AbA</p>")));
  EXPECT_EQ(NoteFind::findMatches(document, ntd("aa")), (QList<int>{0, 1, 2}));  // overlapping ones count
  EXPECT_EQ(NoteFind::findMatches(document, ntd("a")), (QList<int>{0, 1, 2, 3, 5, 7}));  // any case
  EXPECT_TRUE(NoteFind::findMatches(document, ntd("a\nA")).isEmpty());  // never across a line end
  EXPECT_TRUE(NoteFind::findMatches(document, {}).isEmpty());

  NoteFind find;
  find.setOpen(true);
  find.setQuery(ntd("aa"));
  // The first match at or after the caret is selected.
  EXPECT_EQ(find.refresh(document, {1, 1}, true), (NoteFind::Selection{1, 3}));
  EXPECT_EQ(find.statusText(), ntd("2 / 3"));
  EXPECT_EQ(find.navigate({2, 4}, false), (NoteFind::Selection{0, 2}));  // F3 on the last wraps to the first
  EXPECT_EQ(find.navigate({0, 2}, true), (NoteFind::Selection{2, 4}));   // Shift+F3 on the first goes to the last
  // The caret moved away: the total shows and F3 continues from the caret.
  find.refresh(document, {4, 4}, false);
  EXPECT_EQ(find.statusText(), ntd("共 3 项"));
  EXPECT_EQ(find.navigate({4, 4}, false), (NoteFind::Selection{0, 2}));
  find.setQuery(ntd("zz"));
  EXPECT_EQ(find.refresh(document, {0, 2}, true), (NoteFind::Selection{0, 0}));  // no match: collapsed at its start
  EXPECT_EQ(find.statusText(), ntd("无匹配"));
  find.setQuery({});
  find.refresh(document, {0, 0}, true);
  EXPECT_EQ(find.statusText(), QString());

  NoteFind selection;
  selection.takeSelectionAsQuery(QString(256, QLatin1Char('x')));
  EXPECT_EQ(selection.query().size(), 256);
  selection.takeSelectionAsQuery(QString(257, QLatin1Char('y')));
  EXPECT_EQ(selection.query().size(), 256);
  selection.takeSelectionAsQuery(ntd("a") + QChar(QChar::ParagraphSeparator) + ntd("b"));
  EXPECT_EQ(selection.query(), QString(256, QLatin1Char('x')));
}

#include "note/note_export.h"

TEST(NoteExport, TitleInFrontUnlessTheBodyStartsWithIt) {
  using NoteExport::Format;
  EXPECT_EQ(NoteExport::prependTitle(ntd("# 周报\n\n内容"), Format::markdown, ntd("周报")), ntd("# 周报\n\n内容"));
  EXPECT_EQ(NoteExport::prependTitle(ntd("> 周报\n内容"), Format::markdown, ntd("周报")), ntd("> 周报\n内容"));
  EXPECT_EQ(NoteExport::prependTitle(ntd("内容"), Format::markdown, ntd("周报")), ntd("# 周报\n\n内容"));
  EXPECT_EQ(NoteExport::prependTitle(ntd("内容"), Format::plainText, ntd("周报")), ntd("周报\n\n内容"));
  EXPECT_EQ(NoteExport::prependTitle({}, Format::markdown, ntd("周报")), ntd("# 周报"));
  EXPECT_EQ(NoteExport::prependTitle({}, Format::plainText, ntd(" 周报 ")), ntd("周报"));
  EXPECT_EQ(NoteExport::prependTitle({}, Format::plainText, {}), QString());
  EXPECT_EQ(NoteExport::prependTitle(ntd("周报 "), Format::plainText, ntd("周报")), ntd("周报"));
  const QString md = NoteExport::buildExportText(ntd("<h1>周报</h1><p><strong>完成</strong>三件事</p>"), ntd("周报"), Format::markdown);
  EXPECT_TRUE(md.startsWith(ntd("# 周报"))) << md.toStdString();
  EXPECT_EQ(md.count(ntd("周报")), 1) << md.toStdString();
}

#include "note/note_assistant.h"

TEST(NoteAssistant, AnswersBecomeNoteHtml) {
  using namespace NoteAssistant;
  EXPECT_EQ(normalizeAnswer(ntd("第一行\n第二行 & \"引\" a/b")), ntd("<p>第一行<br>第二行 &amp; &quot;引&quot; a&#x2F;b</p>"));
  EXPECT_EQ(normalizeAnswer(ntd("好的：\n```html\n<p>只要这里</p>\n```\n完")), ntd("<p>只要这里</p>"));
  EXPECT_EQ(normalizeAnswer(ntd("<h1>大<strong>标题</strong></h1><h6>小</h6><p>正文</p>")),
            ntd("<p><strong><span style=\"font-size:22px\">大标题</span></strong></p><p><strong>小</strong></p><p>正文</p>"));
  EXPECT_EQ(normalizeAnswer(ntd("   ")), QString());
  EXPECT_EQ(stripHtml(ntd("<p>你好 &amp; <strong>世界</strong></p><p clas")), ntd("你好 & 世界"));
  EXPECT_EQ(failureMessage(AiError::format(ntd("x"))), ntd("内容解析失败，请重试"));
  EXPECT_EQ(failureMessage({AiError::Kind::network, 0, ntd("refused")}), ntd("网络异常，请检查连接后重试"));
  EXPECT_EQ(failureMessage(AiError::server(500, {})), ntd("AI 处理失败，请重试"));
  EXPECT_EQ(actions().size(), 6);
  EXPECT_EQ(config(Action::summarize).title, ntd("总结内容"));
}

TEST(NoteEditorLabels, TimeStamp) {
  // 2026-03-19 is the first day of the second lunar month; a Thursday.
  EXPECT_EQ(NoteEditorLabels::currentTimeStamp(DateTime::local(2026, 3, 19, 8, 5)), ntd("2026年3月19日 农历二月初一 周四 08:05"));
}
