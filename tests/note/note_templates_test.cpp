// Note templates on a set day and the list preview.

#include "note/note_templates.h"

#include "note/note_item.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

NoteItem noteWith(const QString& title, const QString& text) {
  return NoteItem(text.toHtmlEscaped(), title, DateTime::fromMillis(0));
}

TEST(NoteTemplates, TenTemplatesInOrderWithTheirShape) {
  const auto& all = NoteTemplateData::all();
  QStringList ids;
  for (const auto& t : all) ids << t.id;
  EXPECT_EQ(ids, (QStringList{"meeting", "idea", "study", "diary", "shopping", "reading", "travel", "project",
                              "work_log", "health"}));
  const QRegularExpression paragraph(
      QStringLiteral("^(<p></p>|<p><span style=\"font-size:(24px;font-weight:bold;|14px;font-style:italic;|"
                     "16px;font-weight:bold;|14px;)\">[^<]*</span></p>)"));
  for (const auto& t : all) {
    EXPECT_EQ(t.html.count("<p></p>"), 4) << t.id.toStdString();
    EXPECT_TRUE(t.html.startsWith("<p><span style=\"font-size:24px;font-weight:bold;\">" + t.name + "</span></p>"));
    for (const char* number : {"01  ", "02  ", "03  "}) EXPECT_TRUE(t.html.contains(number)) << t.id.toStdString();
    // Nothing but the four kinds of paragraph, one after another.
    QString rest = t.html;
    while (!rest.isEmpty()) {
      const auto m = paragraph.match(rest);
      ASSERT_TRUE(m.hasMatch()) << rest.left(80).toStdString();
      rest = rest.mid(m.capturedLength());
    }
  }
}

TEST(NoteTemplates, PlaceholdersOnTheNinthOfMarch2025) {
  const DateTime sunday = DateTime::local(2025, 3, 9, 10);
  for (const auto& t : NoteTemplateData::all()) {
    const QString html = t.createHtml(sunday);
    EXPECT_FALSE(html.contains("{{")) << t.id.toStdString();
    if (t.id == "diary" || t.id == "work_log") {
      EXPECT_TRUE(html.contains("日期：2025-03-09  星期日")) << t.id.toStdString();
    }
    if (t.id == "reading" || t.id == "travel")
      EXPECT_FALSE(html.contains("2025-03-09")) << t.id.toStdString();
    else
      EXPECT_TRUE(html.contains("2025-03-09")) << t.id.toStdString();
  }
  EXPECT_TRUE(NoteTemplateData::all()[0].createHtml(DateTime::local(987, 1, 2)).contains("日期：987-01-02"));
}

TEST(NotePreview, LeavesOutWhatTheTitleShows) {
  const QString long60 = QString(60, u'长');
  struct Case {
    QString title;
    QString text;
    QString preview;
  };
  const std::vector<Case> cases = {
      {"标题", "标题\n第二行\n第三行", "第二行\n第三行"},
      {"标题", "标题", ""},
      {long60.left(50) + "...", long60 + "\n下一行", QString(10, u'长') + "\n下一行"},
      {long60.left(50) + "…", long60, QString(10, u'长')},
      {long60.left(49) + "...", long60, long60},
      {"", "全部文字\n两行", "全部文字\n两行"},
      {"别的", "  正文  ", "正文"},
  };
  for (const Case& c : cases) EXPECT_EQ(NotePreview::summary(noteWith(c.title, c.text)), c.preview) << c.text.toStdString();
  // The list's own plain text wins over the note's.
  EXPECT_EQ(NotePreview::summary(noteWith("t", "x"), QStringLiteral("t\r\ny")), "y");
}

TEST(NotePreview, DerivedTitleThatStoppedBeforeAnEmojiLeavesTheRest) {
  const QString line = QString(49, u'a') + QStringLiteral("😀") + QStringLiteral("tail");
  const NoteItem note(line, NoteItem::_extractTitle(line), DateTime::fromMillis(0));
  EXPECT_EQ(NotePreview::summary(note), QStringLiteral("😀tail"));
}

}  // namespace
