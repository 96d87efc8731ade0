// The note card: its body blocks, dates, file names, picture and export panel.

#include "common/ui/ov_buttons.h"
#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_side_scroll_area.h"
#include "note/note_card.h"
#include "note/note_rich_editor_state.h"
#include "note/note_test_support.h"
#include "note/ui/note_image_export_panel.h"
#include "note/ui/note_rich_editor.h"

#include "support/screenshots.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

QString uc(const char* s) { return QString::fromUtf8(s); }

QString describe(const QList<NoteCard::Block>& blocks) {
  static const char* names[] = {"h1", "h2", "h3", "bullet", "ordered", "p", "image"};
  QStringList out;
  for (const NoteCard::Block& b : blocks) {
    QString one = QString::fromLatin1(names[int(b.type)]);
    if (b.type == NoteCard::BlockType::ordered) one += QString::number(b.number);
    one += QLatin1Char(':') + (b.type == NoteCard::BlockType::image ? b.imageSource : b.plainText());
    out << one;
  }
  return out.join(QLatin1Char('|'));
}

}  // namespace

TEST(NoteCard, BodyBlocks) {
  struct Case {
    const char* name;
    QString html;
    QString blocks;
  };
  const QList<Case> cases = {
      {"headings and paragraphs", uc("<h1>一</h1><h2>二</h2><h3>三</h3><p>正文</p><p><br></p>"),
       uc("h1:一|h2:二|h3:三|p:正文")},
      {"ordered broken by a bullet restarts", uc("<ol><li>a</li><li>b</li></ol><ul><li>c</li></ul><ol><li>d</li></ol>"),
       uc("ordered1:a|ordered2:b|bullet:c|ordered1:d")},
      {"a paragraph between ordered lines restarts", uc("<ol><li>a</li></ol><p>x</p><ol><li>b</li></ol>"),
       uc("ordered1:a|p:x|ordered1:b")},
      {"an image inside a line gives three blocks",
       uc("<p>前<img src=\"https://img.example.com/a.png\">后</p>"),
       uc("p:前|image:https://img.example.com/a.png|p:后")},
      {"a local image is dropped", uc("<p>前<img src=\"file:///tmp/a.png\">后</p>"), uc("p:前后")},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(NoteCard::parseHtmlBlocks(c.html)), c.blocks) << c.name;
  // Spans keep their inline flags.
  const auto spans = NoteCard::parseHtmlBlocks(uc("<p><strong>粗</strong><em>斜</em><u>下</u><s>删</s></p>")).first().spans;
  ASSERT_EQ(spans.size(), 4);
  EXPECT_TRUE(spans[0].bold && spans[1].italic && spans[2].underline && spans[3].strike);
}

TEST(NoteCard, TitleShownOnceDatesAndFileNames) {
  NoteItem note(uc("<p>Weekly Plan</p><p>内容</p>"), uc("weekly plan "), DateTime::local(2025, 3, 9, 10));
  EXPECT_EQ(describe(NoteCard::blocksFor(note)), uc("p:内容"));
  const DateTime now = DateTime::local(2025, 6, 1, 12);
  note.updatedAt = DateTime::local(2025, 3, 9, 10);
  EXPECT_EQ(NoteCard::formatCardDate(note, now), uc("3月9日"));
  note.updatedAt = DateTime::local(2024, 12, 31, 23);
  EXPECT_EQ(NoteCard::formatCardDate(note, now), uc("2024年12月31日"));
  note.year = 2026, note.month = 1, note.day = 2;
  EXPECT_EQ(NoteCard::formatCardDate(note, now), uc("2026年1月2日"));
  struct Case {
    QString title;
    QString file;
  };
  for (const Case& c : {Case{uc("a/b:c"), uc("a_b_c_20250601.png")}, Case{uc("  "), uc("tavuri_note_20250601.png")},
                        Case{uc("x\\y*z?\"<>|"), uc("x_y_z______20250601.png")}})
    EXPECT_EQ(NoteCard::suggestedFileName(c.title, now), c.file) << c.title.toStdString();
}

TEST(NoteCard, PictureIsThreeTimesTheCardWithClearCorners) {
  NoteItem note(uc("<p>一段正文</p>"), uc("卡片"), DateTime::local(2025, 3, 9, 10));
  note.tag = uc("生活");
  const auto blocks = NoteCard::blocksFor(note);
  const QImage image = NoteCard::render(note, blocks, {}, DateTime::local(2025, 3, 9, 12));
  EXPECT_EQ(image.width(), 1020);
  EXPECT_EQ(image.height(), int(std::ceil(NoteCard::cardHeight(note, blocks, {}) * 3)));
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
  EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
}

TEST(NoteCard, LongBodiesShortenUnlessFullText) {
  QString html;
  for (int i = 0; i < 30; ++i) html += uc("<p>第%1段，写得比较长的一行文字，让正文超过四百八十像素的高度。</p>").arg(i);
  NoteItem note(html, uc("长"), DateTime::local(2025, 3, 9, 10));
  const auto blocks = NoteCard::blocksFor(note);
  ASSERT_GT(NoteCard::fullBodyHeight(blocks, true), NoteCard::longContentHeight);
  NoteCard::Options shortened;
  shortened.longContent = true;
  NoteCard::Options full = shortened;
  full.fullText = true;
  EXPECT_LT(NoteCard::cardHeight(note, blocks, shortened), NoteCard::cardHeight(note, blocks, full));
  NoteItem small(uc("<p>短</p>"), uc("短"), DateTime::local(2025, 3, 9, 10));
  EXPECT_LE(NoteCard::fullBodyHeight(NoteCard::blocksFor(small), true), NoteCard::longContentHeight);
}

TEST(NoteImageExport, PanelPreviewsOptionsAndSaves) {
  for (const bool dark : {false, true}) {
    NoteStore store;
    auto& themes = store.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    EXPECT_EQ(store.load(), QString());
    NoteItem item = store.make(uc("a/b:c"), uc("<p>买菜、<strong>打扫</strong></p><ol><li>早起</li><li>跑步</li></ol>"
                                               "<ul><li>读书</li></ul><p>晚上写日记。</p>"));
    item.tag = uc("   ");
    const NoteItem note = store.create(item);
    QWidget window;
    window.resize(1280, 800);
    auto* editor = new NoteRichEditor(*store.engine, {.noteId = note.id, .embedded = true}, &window);
    editor->setGeometry(0, 0, 1280, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !editor->state().isLoading(); }));
    editor->showImageExport();
    NoteImageExportPanel* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = window.findChild<NoteImageExportPanel*>()) != nullptr; }));
    // A tag of blanks has no chip; a short body no "全文".
    EXPECT_EQ(panel->optionLabels(), (QStringList{uc("横线"), uc("日期"), uc("色块")}));
    for (int theme = 0; theme < NoteCard::themes().size(); ++theme) {
      panel->selectTheme(theme);
      QTest::qWait(theme == 0 ? 400 : 50);
      if (theme == 0) panel->toggleOption(uc("横线"));
      if (theme == 0 || !dark)
        saveScreenshot(OvModalDialog::of(panel)->grab(), QStringLiteral("note_image_export_%1_%2")
                                                             .arg(NoteCard::themes()[theme].id, dark ? "dark" : "light"));
      if (!dark) saveScreenshot(panel->captureImage(), QStringLiteral("note_card_%1").arg(NoteCard::themes()[theme].id));
    }
    // "另存为" writes what the preview shows, under the cleaned title.
    std::optional<SystemExportDocumentSaver::Request> asked;
    std::function<void(const SystemExportDocumentSaver::Outcome&)> answer;
    panel->saver = [&asked, &answer](QWidget*, SystemExportDocumentSaver::Request request,
                                     std::function<void(const SystemExportDocumentSaver::Outcome&)> done) {
      asked = request;
      answer = std::move(done);
    };
    auto* save = panel->findChild<OvButton*>(QStringLiteral("note_image_export_save"));
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->icon().isNull());  // "另存为" with its save icon
    save->click();
    // While the file is chosen and written: "保存中..." after a turning ring, and no second press.
    EXPECT_TRUE(save->busy());
    EXPECT_EQ(save->busyText(), uc("保存中..."));
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(answer);
    answer({true, QStringLiteral("/tmp/x.png"), {}});
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->fileName, uc("a_b_c_20250309.png"));
    EXPECT_EQ(asked->extension, uc("png"));
    QImage written;
    ASSERT_TRUE(written.loadFromData(asked->bytes, "PNG"));
    EXPECT_EQ(written.width(), 1020);
    EXPECT_TRUE(waitUntil([&] {
      return store.engine->get<AdaptiveOperationFeedback>().currentMessage() == uc("图片已保存");
    }));
    EXPECT_TRUE(waitUntil([&] { return window.findChild<NoteImageExportPanel*>() == nullptr; }));
  }
}

TEST(NoteImageExport, AFailedWriteKeepsThePanelOpen) {
  NoteStore store;
  EXPECT_EQ(store.load(), QString());
  const NoteItem note = store.create(store.make(uc("失败"), uc("<p>x</p>")));
  QWidget window;
  window.resize(900, 700);
  auto* panel = new NoteImageExportPanel(*store.engine, note, {}, &window);
  panel->resize(400, 640);
  window.show();
  panel->saver = [](QWidget*, SystemExportDocumentSaver::Request,
                    std::function<void(const SystemExportDocumentSaver::Outcome&)> done) {
    done({false, QStringLiteral("/ro/x.png"), QStringLiteral("Permission denied")});
  };
  panel->saveImage();
  EXPECT_EQ(store.engine->get<AdaptiveOperationFeedback>().currentMessage(), uc("保存失败：Permission denied"));
  EXPECT_FALSE(panel->isSaving());
}

// All five option chips stay reachable in the panel's width: their row scrolls
// sideways instead of squeezing the chips or widening the panel.
TEST(NoteImageExport, TheOptionChipsScrollInANarrowPanel) {
  NoteStore store;
  store.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  EXPECT_EQ(store.load(), QString());
  QString body;
  for (int i = 0; i < 40; ++i) body += uc("<p>第%1行，一段足够长的正文，让卡片超过四百八十像素的高度。</p>").arg(i);
  NoteItem item = store.make(uc("长便签"), body);
  item.tag = uc("生活");
  const NoteItem note = store.create(item);
  QWidget window;
  window.resize(900, 620);
  auto* panel = new NoteImageExportPanel(*store.engine, note, {}, &window);
  panel->setGeometry(0, 0, 372, 600);  // the 420-wide dialog's content
  window.show();
  QTest::qWait(50);
  EXPECT_EQ(panel->optionLabels(), (QStringList{uc("横线"), uc("全文"), uc("标签"), uc("日期"), uc("色块")}));
  auto* row = panel->findChild<OvSideScrollArea*>(QStringLiteral("note_card_options"));
  ASSERT_TRUE(row);
  EXPECT_LE(row->width(), 372);
  int chipsWidth = 0;
  for (const QString& label : panel->optionLabels()) {
    auto* chip = panel->findChild<QAbstractButton*>(QStringLiteral("note_card_option_") + label);
    ASSERT_TRUE(chip) << label.toStdString();
    EXPECT_EQ(chip->width(), chip->minimumWidth());  // at its own width, not squeezed
    chipsWidth += chip->width() + (chipsWidth ? 8 : 0);
  }
  ASSERT_GT(chipsWidth, row->viewport()->width());
  EXPECT_GT(row->horizontalScrollBar()->maximum(), 0);
  auto* last = panel->findChild<QAbstractButton*>(uc("note_card_option_色块"));
  row->ensureWidgetVisible(last, 0, 0);
  const QRect shown(last->mapTo(row->viewport(), QPoint(0, 0)), last->size());
  EXPECT_TRUE(row->viewport()->rect().contains(shown)) << shown.x() << " " << shown.right();
  saveScreenshot(panel->grab(), QStringLiteral("note_image_export_all_options"));
}
