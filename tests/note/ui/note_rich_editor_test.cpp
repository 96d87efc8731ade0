#include "app/theme/theme_provider.h"
#include "calendar/search/note_search_source.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_compact_toolbar_button.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_progress_ring.h"
#include "common/ui/ov_tag_chip.h"
#include "note/note_rich_editor_state.h"
#include "note/note_test_support.h"
#include "note/ui/note_editor_controls.h"
#include "note/ui/note_rich_editor.h"
#include "picker/ui/quick_date_picker.h"
#include "picker/ui/tag_picker.h"
#include "todo/event_item_actions.h"
#include "utils/color_ops.h"
#include "wiring/note_install.h"

#include <QApplication>
#include <QFontInfo>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

QString ue(const char* s) { return QString::fromUtf8(s); }

// A note store whose engine has a still theme, and a window to show screens in.
struct EditorScreen {
  NoteStore store;
  NoteItem note;
  QWidget window;

  explicit EditorScreen(bool dark = false, const QString& content = ue("<h2>周末计划</h2><p>买菜、<strong>打扫</strong>，还有"
                                                                      "<a href=\"https://example.com\">链接</a>。</p>"
                                                                      "<ol><li>早起</li><li>跑步</li></ol>")) {
    auto& themes = store.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    EXPECT_EQ(store.load(), QString());
    NoteItem item = store.make(ue("周末计划"), content);
    item.tag = ue("生活");
    note = store.create(item);
    window.resize(900, 600);
  }
  NoteRichEditor* open(bool embedded, QSize size = QSize(900, 600)) {
    window.resize(size);
    auto* editor = new NoteRichEditor(*store.engine, {.noteId = note.id, .embedded = embedded}, &window);
    editor->setGeometry(0, 0, size.width(), size.height());
    window.show();
    EXPECT_TRUE(waitUntil([editor] { return !editor->state().isLoading(); }));
    return editor;
  }
  QString shot(QWidget* widget, const QString& name) {
    return saveScreenshot(widget->grab(), name);
  }
  QString label(QWidget* editor, const char* name) {
    auto* l = editor->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
  }
};

}  // namespace

TEST(NoteRichEditorScreen, TypingSavesAndTheStatusBarFollows) {
  for (const bool dark : {false, true}) {
    EditorScreen screen(dark);
    NoteRichEditor* editor = screen.open(true);
    EXPECT_EQ(screen.label(editor, "note_editor_word_count"), ue("22 字"));
    QTextCursor end = editor->textEdit()->textCursor();
    end.movePosition(QTextCursor::End);
    editor->textEdit()->setTextCursor(end);
    editor->textEdit()->setFocus();
    QTest::keyClicks(editor->textEdit(), QStringLiteral(" ok"));
    EXPECT_TRUE(editor->state().isModified());
    screen.shot(editor, dark ? ue("note_editor_embedded_dark") : ue("note_editor_embedded_light"));
    ASSERT_TRUE(waitUntil([editor] { return !editor->state().isModified(); }, 10000));
    EXPECT_TRUE(screen.store.manager().getNoteById(screen.note.id)->content.endsWith(ue("<li>跑步 ok</li></ol>")));
    EXPECT_EQ(screen.label(editor, "note_editor_word_count"), ue("25 字"));
    EXPECT_EQ(screen.label(editor, "note_editor_save_time"), ue("刚刚保存"));
  }
}

TEST(NoteRichEditorScreen, CtrlSSavesAtOnce) {
  EditorScreen screen;
  NoteRichEditor* editor = screen.open(true);
  editor->textEdit()->setFocus();
  QTest::keyClicks(editor->textEdit(), QStringLiteral("x"));
  QTest::keyClick(editor->textEdit(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([editor] { return !editor->state().isModified(); }, 800));  // well before the autosave
}

TEST(NoteRichEditorScreen, PageLayoutLightAndDark) {
  for (const bool dark : {false, true}) {
    for (const QSize size : {QSize(1280, 800), QSize(900, 700)}) {
      EditorScreen screen(dark);
      NoteRichEditor* editor = screen.open(false, size);
      auto* tag = editor->findChild<NoteAppBarMetaAction*>(QStringLiteral("note_editor_meta_tag"));
      ASSERT_TRUE(tag);
      EXPECT_TRUE(tag->chip()->isVisible());
      EXPECT_EQ(tag->chip()->tag(), ue("生活"));
      screen.shot(editor, QStringLiteral("note_editor_page_%1_%2").arg(size.width()).arg(dark ? "dark" : "light"));
    }
  }
}

namespace {

OvModalDialog* topNoteDialog() {
  OvModalDialog* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(w); d && d->isVisible()) found = d;
  return found;
}

void closeNoteDialogs() {
  while (OvModalDialog* d = topNoteDialog()) {
    d->closeWith(std::nullopt);
    QApplication::processEvents();
  }
}

}  // namespace

// The page's app bar shows the note's date and tag as chips (an icon while
// there is none); each opens its picker.
TEST(NoteRichEditorScreen, PageAppBarDateAndTagOpenTheirPickers) {
  EditorScreen screen;
  NoteRichEditor* editor = screen.open(false, QSize(1280, 800));
  auto* date = editor->findChild<NoteAppBarMetaAction*>(QStringLiteral("note_editor_meta_date"));
  auto* tag = editor->findChild<NoteAppBarMetaAction*>(QStringLiteral("note_editor_meta_tag"));
  ASSERT_TRUE(date && tag);
  EXPECT_TRUE(date->value().isEmpty());
  EXPECT_FALSE(date->chip()->isVisible());
  EXPECT_EQ(date->accessibleName(), ue("设置笔记日期"));
  EXPECT_EQ(date->tooltipText(), ue("设置笔记日期"));
  EXPECT_GE(date->width(), 44);
  EXPECT_GE(date->height(), 44);
  EXPECT_EQ(tag->accessibleName(), ue("编辑笔记标签，生活"));
  EXPECT_EQ(tag->tooltipText(), ue("编辑笔记标签：生活"));
  EXPECT_LE(tag->chip()->width(), 96);

  NoteChanges changes;
  changes.year = 2025;
  changes.month = 3;
  changes.day = 10;  // the day after the store's today
  changes.tag = QString();
  screen.store.manager().updateFields(screen.note.id, changes, {});
  ASSERT_TRUE(waitUntil([date] { return date->value() == ue("明天"); }));
  EXPECT_TRUE(date->chip()->isVisible());
  EXPECT_EQ(date->accessibleName(), ue("编辑笔记日期，明天"));
  EXPECT_EQ(date->tooltipText(), ue("编辑笔记日期：明天"));
  EXPECT_TRUE(tag->value().isEmpty());
  EXPECT_FALSE(tag->chip()->isVisible());
  EXPECT_EQ(tag->accessibleName(), ue("添加标签"));
  screen.shot(editor, QStringLiteral("note_editor_page_app_bar_dated"));

  QTest::mouseClick(date, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] { return topNoteDialog() && topNoteDialog()->findChild<QuickDatePickerWidget*>(); }));
  // Clearing is offered: the note has a date.
  EXPECT_TRUE(topNoteDialog()->findChild<QuickDatePickerWidget*>()->clearButton());
  closeNoteDialogs();
  QTest::mouseClick(tag, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] { return topNoteDialog() && topNoteDialog()->findChild<TagPickerWidget*>(); }));
  closeNoteDialogs();
}

TEST(NoteRichEditorScreen, NarrowPageCutsTheTagAndShortensTheTitle) {
  EditorScreen screen;
  NoteChanges changes;
  changes.tag = ue("一个相当相当长的标签名字");
  screen.store.manager().updateFields(screen.note.id, changes, {});
  ASSERT_TRUE(waitUntil([&] { return screen.store.manager().getNoteById(screen.note.id)->tag == *changes.tag; }));
  NoteRichEditor* editor = screen.open(false, QSize(340, 640));
  auto* tag = editor->findChild<NoteAppBarMetaAction*>(QStringLiteral("note_editor_meta_tag"));
  ASSERT_TRUE(tag);
  EXPECT_TRUE(waitUntil([tag] { return tag->chip()->width() > 0 && tag->chip()->width() <= 72; }));
  EXPECT_TRUE(tag->chip()->shownText().endsWith(QChar(0x2026)));
  bool shortTitle = false;
  for (auto* label : editor->findChildren<QLabel*>()) shortTitle |= label->text() == ue("笔记");
  EXPECT_TRUE(shortTitle);
  screen.shot(editor, QStringLiteral("note_editor_page_narrow"));
}

TEST(NoteRichEditorScreen, CountLabelWarnsNearTheLimit) {
  struct Case {
    int length;
    QString text;
    QString color;  // in the style sheet; empty: the normal tone
  };
  for (const Case& c : {Case{2699, ue("2699 字"), {}}, Case{2700, ue("2700 字"), ue("#ffffa726")},
                        Case{3000, ue("3000 字"), ue("#ffef5350")}}) {
    EditorScreen screen(false, ue("<p>") + QString(c.length, QLatin1Char('a')) + ue("</p>"));
    NoteRichEditor* editor = screen.open(true);
    auto* count = editor->findChild<QLabel*>(QStringLiteral("note_editor_word_count"));
    EXPECT_EQ(count->text(), c.text);
    if (!c.color.isEmpty()) { EXPECT_TRUE(count->styleSheet().contains(c.color)) << count->styleSheet().toStdString(); }
    if (c.length >= 2700) screen.shot(editor, QStringLiteral("note_editor_status_%1").arg(c.length));
  }
}

TEST(NoteRichEditorScreen, PasteKeepsTheNoteVocabularyAndTheLimit) {
  EditorScreen screen(false, ue("<p>开头</p>"));
  NoteRichEditor* editor = screen.open(true);
  QTextCursor end = editor->textEdit()->textCursor();
  end.movePosition(QTextCursor::End);
  editor->textEdit()->setTextCursor(end);
  QMimeData html;
  html.setHtml(ue("<h6>小标题</h6><p style=\"font-family:evil;color:rgb(1,2,3)\">正文<script>x</script></p>"));
  editor->textEdit()->insertFromMimeData(&html);
  const QString saved = editor->state().currentHtml();
  EXPECT_TRUE(saved.contains(ue("小标题"))) << saved.toStdString();
  EXPECT_FALSE(saved.contains(ue("script"))) << saved.toStdString();
  EXPECT_FALSE(saved.contains(ue("rgb("))) << saved.toStdString();

  EditorScreen full(false, ue("<p>") + QString(2990, QLatin1Char('a')) + ue("</p>"));
  NoteRichEditor* near = full.open(true);
  QTextCursor at = near->textEdit()->textCursor();
  at.movePosition(QTextCursor::End);
  near->textEdit()->setTextCursor(at);
  QMimeData eleven;
  eleven.setText(QString(11, QLatin1Char('b')));
  near->textEdit()->insertFromMimeData(&eleven);
  drainEvents(20);  // the limit takes the insertion back
  EXPECT_EQ(near->state().currentPlainText().size(), 2990);
  QMimeData ten;
  ten.setText(QString(10, QLatin1Char('b')));
  near->textEdit()->insertFromMimeData(&ten);
  EXPECT_EQ(near->state().currentPlainText().size(), 3000);
}

TEST(NoteRichEditorScreen, CalendarOpensTheNoteInADialogAndTheCloseButtonSaves) {
  EditorScreen screen;
  installNotes(*screen.store.engine);
  const auto& entries = screen.store.engine->get<CalendarVirtualEntries>();
  ASSERT_TRUE(entries.editNote);
  screen.window.resize(1280, 800);
  screen.window.show();
  bool closed = false;
  entries.editNote(&screen.window, screen.note.id, [&closed] { closed = true; });
  NoteRichEditor* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* w : QApplication::topLevelWidgets())
      if (auto* found = w->findChild<NoteRichEditor*>(); found && w->isVisible()) editor = found;
    return editor && !editor->state().isLoading();
  }));
  EXPECT_EQ(editor->parentWidget()->size(), QSize(700, 560));
  const QRect card = editor->parentWidget()->geometry();
  EXPECT_EQ(card.top(), (800 - 560) / 2);  // centred in the window
  editor->textEdit()->setFocus();
  QTest::keyClicks(editor->textEdit(), QStringLiteral("!"));
  QTest::qWait(400);  // the dialog's entrance
  if (auto* dialog = OvModalDialog::of(editor)) {
    screen.shot(dialog, QStringLiteral("note_editor_dialog_light"));
  }
  editor->leaveEditor();
  ASSERT_TRUE(waitUntil([&closed] { return closed; }, 10000));
  EXPECT_TRUE(screen.store.manager().getNoteById(screen.note.id)->content.contains(ue("!")));
}

// A click beside the calendar's note dialog, or Escape, closes it as its close
// button does: what was typed is saved first.
TEST(NoteRichEditorScreen, CalendarNoteDialogClosesByAClickBesideOrEscapeAndSaves) {
  EditorScreen screen;
  installNotes(*screen.store.engine);
  const auto& entries = screen.store.engine->get<CalendarVirtualEntries>();
  screen.window.resize(1280, 800);
  screen.window.show();
  for (const bool escape : {false, true}) {
    bool closed = false;
    entries.editNote(&screen.window, screen.note.id, [&closed] { closed = true; });
    NoteRichEditor* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      editor = screen.window.findChild<NoteRichEditor*>();
      return editor && !editor->state().isLoading();
    }));
    OvModalDialog* dialog = OvModalDialog::of(editor);
    ASSERT_NE(dialog, nullptr);
    const QString typed = escape ? QStringLiteral("E") : QStringLiteral("B");
    editor->textEdit()->setFocus();
    QTest::keyClicks(editor->textEdit(), typed);
    QTest::qWait(400);  // the dialog's entrance
    if (escape)
      QTest::keyClick(editor->textEdit(), Qt::Key_Escape);
    else
      QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitUntil([&closed] { return closed; }, 10000)) << (escape ? "Escape" : "a click beside");
    EXPECT_TRUE(screen.store.manager().getNoteById(screen.note.id)->content.contains(typed));
    ASSERT_TRUE(waitUntil([&] { return screen.window.findChild<NoteRichEditor*>() == nullptr; }));
  }
}

TEST(NoteRichEditorScreen, SearchOpensTheNoteAsAPage) {
  EditorScreen screen;
  installNotes(*screen.store.engine);
  auto* root = new QWidget;
  auto* navigator = new OvNavigator(root, &screen.window);
  navigator->resize(900, 600);
  screen.window.show();
  bool closed = false;
  screen.store.engine->get<EventSearchPorts>().notes->openNote(screen.note.id, root, [&closed] { closed = true; });
  ASSERT_EQ(navigator->depth(), 2);
  auto* page = qobject_cast<NoteRichEditor*>(navigator->top());
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([page] { return !page->state().isLoading(); }));
  page->leaveEditor();
  ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1 && closed; }));
}

TEST(NoteRichEditorScreen, StarWhileASaveRunsKeepsBoth) {
  EditorScreen screen;
  NoteRichEditor* editor = screen.open(true);
  editor->textEdit()->setFocus();
  QTest::keyClicks(editor->textEdit(), QStringLiteral("z"));
  editor->state().saveContent();  // the save and the star are queued together
  auto* star = editor->findChild<QWidget*>(QStringLiteral("note_editor_star"));
  ASSERT_TRUE(star && star->isVisible());
  QTest::mouseClick(star, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    const NotePtr n = screen.store.manager().getNoteById(screen.note.id);
    return n->isStar && !editor->state().isSaving() && !editor->state().isModified();
  }, 10000));
  EXPECT_TRUE(screen.store.manager().getNoteById(screen.note.id)->content.contains(QStringLiteral("z")));
  EXPECT_TRUE(editor->findChild<QWidget*>(QStringLiteral("note_editor_unstar"))->isVisible());
}

#include "note/ui/note_find_bar.h"

#include "support/screenshots.h"

#include <QInputMethodEvent>

TEST(NoteRichEditorScreen, FindBarTakesTheSelectionStepsAndCloses) {
  EditorScreen screen(false, ue("<p>苹果 apple</p><p>APPLE 苹果</p>"));
  NoteRichEditor* editor = screen.open(true);
  QTextCursor cursor(editor->textEdit()->document());
  cursor.setPosition(3);
  cursor.setPosition(8, QTextCursor::KeepAnchor);  // "apple"
  editor->textEdit()->setTextCursor(cursor);
  editor->textEdit()->setFocus();
  QTest::keyClick(editor->textEdit(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(editor->findBar()->isVisible());
  EXPECT_EQ(editor->findBar()->field()->text(), ue("apple"));
  EXPECT_EQ(editor->findBar()->statusText(), ue("1 / 2"));
  ASSERT_TRUE(waitUntil([editor] { return editor->findBar()->field()->hasFocus(); }));
  QTest::keyClick(editor->findBar()->field(), Qt::Key_Return);
  EXPECT_EQ(editor->findBar()->statusText(), ue("2 / 2"));
  EXPECT_EQ(editor->textEdit()->textCursor().selectionStart(), 9);
  screen.shot(editor, QStringLiteral("note_editor_find_light"));
  QTest::keyClick(editor->findBar()->field(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(editor->findBar()->statusText(), ue("1 / 2"));
  // Typing a query with no match.
  editor->findBar()->field()->clear();
  QTest::keyClicks(editor->findBar()->field(), QStringLiteral("pear"));
  EXPECT_EQ(editor->findBar()->statusText(), ue("无匹配"));
  // Escape while an input method composes belongs to the input method.
  QInputMethodEvent composing(QStringLiteral("pin"), {});
  QApplication::sendEvent(editor->findBar()->field(), &composing);
  QTest::keyClick(editor->findBar()->field(), Qt::Key_Escape);
  EXPECT_TRUE(editor->findBar()->isVisible());
  QInputMethodEvent committed;
  committed.setCommitString(QString());
  QApplication::sendEvent(editor->findBar()->field(), &committed);
  QTest::keyClick(editor->findBar()->field(), Qt::Key_Escape);
  EXPECT_FALSE(editor->findBar()->isVisible());
  EXPECT_TRUE(editor->textEdit()->hasFocus());
}

#include <QAccessible>

// The counter is a live region: each new count becomes its accessible name,
// which a screen reader is told changed (read out as it comes); it carried the
// description "live", which a screen reader read as words.
TEST(NoteRichEditorScreen, TheFindCounterNamesEachCount) {
  EditorScreen screen(false, ue("<p>苹果 apple</p><p>APPLE 苹果</p>"));
  NoteRichEditor* editor = screen.open(true);
  editor->textEdit()->setFocus();
  QTest::keyClick(editor->textEdit(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(editor->findBar()->isVisible());
  auto* status = editor->findBar()->findChild<QWidget*>(QStringLiteral("note_find_status"));
  ASSERT_NE(status, nullptr);
  const auto named = [&] { return QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name); };
  QTest::keyClicks(editor->findBar()->field(), QStringLiteral("apple"));
  EXPECT_EQ(named(), ue("1 / 2"));
  EXPECT_EQ(status->accessibleName(), ue("1 / 2"));
  QTest::keyClick(editor->findBar()->field(), Qt::Key_Return);
  EXPECT_EQ(named(), ue("2 / 2"));
  QTest::keyClicks(editor->findBar()->field(), QStringLiteral("x"));
  EXPECT_EQ(named(), ue("无匹配"));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description).isEmpty());
}

#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextEdit>

TEST(NoteRichEditorScreen, ExportPanelsShowAndCopy) {
  for (const bool dark : {false, true}) {
    EditorScreen screen(dark);
    screen.window.resize(1280, 800);
    NoteRichEditor* editor = screen.open(true, QSize(1280, 800));
    editor->showExportPanel(NoteExport::Format::markdown);
    QTextEdit* text = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (auto* w : QApplication::topLevelWidgets())
        if (auto* found = w->findChild<QTextEdit*>(QStringLiteral("note_export_text")); found && found->isVisible()) text = found;
      return text != nullptr;
    }));
    EXPECT_TRUE(text->toPlainText().startsWith(ue("## 周末计划"))) << text->toPlainText().toStdString();
    EXPECT_FALSE(text->acceptRichText());
    // Lines 1.65 times the text size apart.
    const double lineHeight = 1.65 * QFontInfo(text->document()->defaultFont()).pixelSize();
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
      EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight)) << block.text().toStdString();
      EXPECT_NEAR(block.blockFormat().lineHeight(), lineHeight, 0.01) << block.text().toStdString();
    }
    QTest::qWait(400);
    if (auto* dialog = OvModalDialog::of(text)) {
      screen.shot(dialog, dark ? ue("note_export_markdown_dark") : ue("note_export_markdown_light"));
      auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("note_export_copy"));
      ASSERT_TRUE(copy);
      EXPECT_FALSE(copy->icon().isNull()) << "the copy button leads with its copy icon";
      copy->click();
      EXPECT_EQ(QGuiApplication::clipboard()->text(), text->toPlainText());
    }
  }
  EditorScreen empty(false, QString());
  NoteItem untitled = empty.note;
  untitled.title.clear();
  empty.store.update(untitled);  // neither title nor text
  NoteRichEditor* editor = empty.open(true);
  const auto panels = [] {
    int n = 0;
    for (auto* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("note_export_plain_text")) ++n;
    return n;
  };
  const int before = panels();
  editor->showExportPanel(NoteExport::Format::plainText);  // says it is empty; no panel
  drainEvents(50);
  EXPECT_EQ(panels(), before);
}

TEST(NoteRichEditorScreen, InsertTimeAtTheSelectionBaseKeepsTheSelectedText) {
  EditorScreen screen(false, ue("<p>前后</p>"));
  screen.store.clock->setMicros(DateTime::local(2026, 3, 19, 8, 5).microsecondsSinceEpoch());
  NoteRichEditor* editor = screen.open(true);
  QTextCursor cursor(editor->textEdit()->document());
  cursor.setPosition(1);
  cursor.setPosition(2, QTextCursor::KeepAnchor);  // "后" selected, base after "前"
  editor->textEdit()->setTextCursor(cursor);
  auto* button = editor->findChild<QWidget*>(QStringLiteral("note_editor_insert_time"));
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(editor->state().currentPlainText(), ue("前2026年3月19日 农历二月初一 周四 08:05后"));
  ASSERT_TRUE(waitUntil([editor] { return !editor->state().isModified(); }, 800));  // saved at once
}

// The editor takes its colours from the note's: the strips, the editing area and
// the page are tinted by it, and the text is black at 87 % where the tint over the
// surface is light, else white; a note without a colour keeps the theme's.
TEST(NoteRichEditorScreen, TheEditorsColoursFollowTheNotesColour) {
  const QColor black87(0, 0, 0, qRound(0.87 * 255));
  const auto over = [](qint64 note, double opacity, const QColor& base) {
    return colorops::over(colorops::at(QColor::fromRgba(quint32(note)), opacity), base);
  };
  for (const bool dark : {false, true}) {
    EditorScreen screen(dark);
    const ColorScheme& s = screen.store.engine->get<ThemeProvider>().scheme();
    // A navy and a pale yellow note: at 16 % over the light surface both stay light, over the dark one both dark.
    for (const qint64 color : {qint64(0), qint64(0xFF1A237E), qint64(0xFFFFF59D)}) {
      for (const bool embedded : {true, false}) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(dark).arg(color, 0, 16).arg(embedded).toStdString());
        const NoteRichEditor::Colors colors = NoteRichEditor::colorsFor(s, color, embedded);
        const QColor chromeBase = s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
        if (color == 0) {
          EXPECT_EQ(colors.text, s.onSurface);
          EXPECT_EQ(colors.chrome, chromeBase);
          EXPECT_EQ(colors.page, embedded ? OvPanelColors::embeddedWorkspace(s) : s.background);
          EXPECT_EQ(colors.workspace, embedded ? colors.page : s.surface);
          continue;
        }
        EXPECT_EQ(colors.text, dark ? QColor(Qt::white) : black87);
        EXPECT_EQ(colors.text, colorops::luminance(over(color, 0.16, s.surface)) > 0.5 ? black87 : QColor(Qt::white));
        EXPECT_EQ(colors.chrome, over(color, 0.16, chromeBase));
        EXPECT_EQ(colors.page, embedded ? over(color, 0.08, OvPanelColors::embeddedWorkspace(s))
                                        : over(color, 0.12, s.background));
        EXPECT_EQ(colors.workspace, embedded ? colors.page : over(color, 0.08, s.surface));
      }
    }
  }

  // The running editor paints them and follows a new colour of its note.
  EditorScreen screen;
  NoteChanges none;
  none.colorValue = 0;
  screen.store.manager().updateFields(screen.note.id, none, {});
  ASSERT_TRUE(waitUntil([&] { return screen.store.manager().getNoteById(screen.note.id)->colorValue == 0; }));
  for (const bool embedded : {true, false}) {
    NoteRichEditor* editor = screen.open(embedded);
    const ColorScheme& s = screen.store.engine->get<ThemeProvider>().scheme();
    auto* bold = editor->findChild<OvCompactToolbarButton*>(ue("note_tool_face_粗体"));
    auto* size = editor->findChild<NoteToolbarDropdown*>(QStringLiteral("note_font_size_face"));
    ASSERT_TRUE(bold && size);
    auto* strip = editor->findChild<QWidget*>(QStringLiteral("note_editor_toolbar"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(bold->color(), s.onSurface);
    EXPECT_EQ(editor->textEdit()->viewport()->palette().color(QPalette::Base), NoteRichEditor::colorsFor(s, 0, embedded).workspace);

    NoteChanges navy;
    navy.colorValue = 0xFF1A237E;
    screen.store.manager().updateFields(screen.note.id, navy, {});
    const NoteRichEditor::Colors tinted = NoteRichEditor::colorsFor(s, 0xFF1A237E, embedded);
    ASSERT_TRUE(waitUntil([&] { return editor->colors() == tinted; }));
    EXPECT_EQ(bold->color(), tinted.text);
    EXPECT_EQ(size->color(), tinted.text);
    EXPECT_NE(tinted.text, s.onSurface);
    EXPECT_EQ(editor->textEdit()->viewport()->palette().color(QPalette::Base), tinted.workspace);
    EXPECT_EQ(editor->textEdit()->palette().color(QPalette::Text), tinted.text);
    const QImage shot = editor->grab().toImage();
    screen.shot(editor, QStringLiteral("note_editor_tinted_%1").arg(embedded ? "embedded" : "page"));
    // The toolbar strip is painted in the tinted chrome colour (its first pixel row, above its controls).
    const QPoint top = strip->mapTo(editor, QPoint(strip->width() / 2, 0));
    EXPECT_EQ(shot.pixelColor(top).rgb(), tinted.chrome.rgb());
    screen.store.manager().updateFields(screen.note.id, none, {});
    ASSERT_TRUE(waitUntil([&] { return editor->colors() == NoteRichEditor::colorsFor(s, 0, embedded); }));
    EXPECT_EQ(bold->color(), s.onSurface);
    delete editor;
  }
}

// Until its note is loaded the editor shows only a turning ring over its page
// colour; a note that cannot be found leaves only the ring.
TEST(NoteRichEditorScreen, ALoadingEditorShowsOnlyARing) {
  EditorScreen screen;
  screen.window.show();
  for (const bool found : {true, false}) {
    SCOPED_TRACE(found);
    auto* editor = new NoteRichEditor(*screen.store.engine, {.noteId = found ? screen.note.id : 987654, .embedded = true},
                                      &screen.window);
    editor->setGeometry(0, 0, 900, 600);
    editor->show();
    auto* cover = editor->findChild<QWidget*>(QStringLiteral("note_editor_loading"));
    ASSERT_TRUE(cover);
    auto* ring = cover->findChild<OvProgressRing*>();
    ASSERT_TRUE(ring);
    if (found) EXPECT_TRUE(editor->state().isLoading());
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->geometry(), editor->rect());
    EXPECT_TRUE(ring->isTurning());
    EXPECT_LE((ring->geometry().center() - cover->rect().center()).manhattanLength(), 2);
    QTest::qWait(50);
    if (found) {
      ASSERT_TRUE(waitUntil([editor] { return !editor->state().isLoading(); }));
      EXPECT_FALSE(cover->isVisible());
      EXPECT_FALSE(ring->isTurning());
    } else {
      EXPECT_TRUE(cover->isVisible());
      screen.shot(editor, QStringLiteral("note_editor_loading"));
    }
    delete editor;
  }
}

// A new note colour eases the toolbar strip to its chrome colour over 200 ms.
TEST(NoteRichEditorScreen, TheToolbarsColourEasesToANewNoteColour) {
  EditorScreen screen;
  for (const bool embedded : {true, false}) {
    NoteRichEditor* editor = screen.open(embedded);
    screen.store.engine->get<ThemeProvider>().setAnimationsEnabled(true);
    const ColorScheme& s = screen.store.engine->get<ThemeProvider>().scheme();
    const QColor before = editor->toolbarChrome();
    ASSERT_EQ(before, editor->colors().chrome);
    auto* strip = editor->findChild<QWidget*>(QStringLiteral("note_editor_toolbar"));
    ASSERT_TRUE(strip);
    NoteChanges navy;
    navy.colorValue = 0xFF1A237E;
    screen.store.manager().updateFields(screen.note.id, navy, {});
    const QColor target = NoteRichEditor::colorsFor(s, 0xFF1A237E, embedded).chrome;
    ASSERT_TRUE(waitUntil([&] { return editor->colors().chrome == target; }));
    ASSERT_NE(before, target);
    EXPECT_NE(editor->toolbarChrome(), target) << "no step straight to the new colour";
    QTest::qWait(80);
    EXPECT_NE(editor->toolbarChrome(), target) << "still on its way at 80 ms";
    EXPECT_NE(editor->toolbarChrome(), before);
    EXPECT_TRUE(waitUntil([&] { return editor->toolbarChrome() == target; }, 1000));
    if (embedded) EXPECT_EQ(strip->palette().color(QPalette::Window), target);
    screen.store.engine->get<ThemeProvider>().setAnimationsEnabled(false);
    NoteChanges back;
    back.colorValue = screen.note.colorValue;
    screen.store.manager().updateFields(screen.note.id, back, {});
    ASSERT_TRUE(waitUntil([&] { return editor->toolbarChrome() == editor->colors().chrome && editor->colors().chrome != target; }));
    delete editor;
  }
}
