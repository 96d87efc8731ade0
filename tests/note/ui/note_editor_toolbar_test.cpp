// The editor's font size and colour tools, and the status bar's note actions.

#include "app/theme/theme_provider.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_picker_button.h"
#include "note/note_editor_labels.h"
#include "note/note_group_manager.h"
#include "note/note_rich_editor_state.h"
#include "note/note_test_support.h"
#include "note/ui/note_editor_controls.h"
#include "note/ui/note_rich_editor.h"
#include "note/ui/note_text_view.h"
#include "note/utils/note_list_markers.h"
#include "note/utils/note_text_document.h"

#include "support/screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>

namespace {

QString ut(const char* s) { return QString::fromUtf8(s); }

struct ToolbarBench {
  NoteStore store;
  NoteItem note;
  QWidget window;
  NoteRichEditor* editor = nullptr;

  explicit ToolbarBench(const QString& content, bool dark = false, NoteRichEditor::Options options = {}) {
    auto& themes = store.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    EXPECT_EQ(store.load(), QString());
    note = store.create(store.make(ut("工具"), content));
    window.resize(1280, 800);
    options.noteId = note.id;
    options.embedded = true;
    editor = new NoteRichEditor(*store.engine, options, &window);
    editor->setGeometry(0, 0, 1280, 800);
    window.show();
    EXPECT_TRUE(waitUntil([this] { return !editor->state().isLoading(); }));
  }
  void select(int from, int to) {
    QTextCursor cursor(editor->textEdit()->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->textEdit()->setTextCursor(cursor);
  }
  NotePtr stored() { return store.manager().getNoteById(note.id); }
  template <class T>
  T* child(const char* name) {
    return editor->findChild<T*>(QString::fromLatin1(name));
  }
};

OvStyledMenu* openMenu(const QString& name) {
  for (auto* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<OvStyledMenu*>(w); menu && menu->objectName() == name && menu->isVisible()) return menu;
  return nullptr;
}

}  // namespace

TEST(NoteEditorToolbar, SizeLabelsAndColourValues) {
  struct SizeCase {
    Json value;
    QString label;
  };
  for (const SizeCase& c : {SizeCase{Json(), ut("14")}, SizeCase{Json(16), ut("16")}, SizeCase{Json("16px"), ut("16")},
                            SizeCase{Json("large"), ut("14")}, SizeCase{Json(12.7), ut("12")},
                            SizeCase{Json::array(), ut("14")}})
    EXPECT_EQ(NoteEditorLabels::fontSizeLabel(c.value.is_null() ? nullptr : &c.value), c.label) << c.value.dump();
  struct ColorCase {
    Json value;
    std::optional<QColor> color;
  };
  for (const ColorCase& c : {ColorCase{Json("#ff0000"), QColor(255, 0, 0)},
                             ColorCase{Json("80ff0000"), QColor(255, 0, 0, 0x80)},
                             ColorCase{Json("rgb(1,2,3)"), std::nullopt}, ColorCase{Json("#fff"), std::nullopt},
                             ColorCase{Json("#gg0000"), std::nullopt}, ColorCase{Json(5), std::nullopt}}) {
    const auto got = NoteEditorLabels::attributeColor(&c.value);
    EXPECT_EQ(got.has_value(), c.color.has_value()) << c.value.dump();
    if (got && c.color) { EXPECT_EQ(got->rgba(), c.color->rgba()) << c.value.dump(); }
  }
  EXPECT_EQ(NoteEditorLabels::colorAttributeText(QColor(0x12, 0xAB, 0x56)), ut("#12ab56"));
}

TEST(NoteEditorToolbar, FontSizeMenuSetsAndFourteenRemoves) {
  ToolbarBench bench(ut("<p>大小测试</p>"));
  auto* face = bench.child<NoteToolbarDropdown>("note_font_size_face");
  ASSERT_TRUE(face);
  EXPECT_EQ(face->text(), ut("14"));
  EXPECT_FALSE(face->isActive());
  struct Case {
    QString chosen;
    QString html;
    bool active;
  };
  for (const Case& c : {Case{ut("24"), ut("<p><span style=\"font-size:24px\">大小</span>测试</p>"), true},
                        Case{ut("14"), ut("<p>大小测试</p>"), false}}) {
    bench.select(0, 2);
    QTest::mouseClick(face, Qt::LeftButton);
    OvStyledMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = openMenu(ut("note_font_size_menu"))) != nullptr; }));
    menu->choose(menu->entryIndexOf(c.chosen));
    ASSERT_TRUE(waitUntil([&] { return bench.editor->state().currentHtml() == c.html; }))
        << c.chosen.toStdString() << ": " << bench.editor->state().currentHtml().toStdString();
    bench.select(0, 1);
    EXPECT_EQ(face->text(), c.chosen);
    EXPECT_EQ(face->isActive(), c.active);
  }
  // At a collapsed caret the size applies to what is typed next.
  QTextCursor end(bench.editor->textEdit()->document());
  end.movePosition(QTextCursor::End);
  bench.editor->textEdit()->setTextCursor(end);
  bench.editor->applyInlineAttribute(ut("size"), Json(20));
  QTest::keyClicks(bench.editor->textEdit(), ut("xy"));
  EXPECT_EQ(bench.editor->state().currentHtml(), ut("<p>大小测试<span style=\"font-size:20px\">xy</span></p>"));
}

TEST(NoteEditorToolbar, ColourToolsSetAndClear) {
  ToolbarBench bench(ut("<p>颜色测试</p>"));
  auto* text = bench.editor->findChild<NoteColorTool*>(ut("note_tool_face_文字颜色"));
  auto* background = bench.editor->findChild<NoteColorTool*>(ut("note_tool_face_文字背景色"));
  ASSERT_TRUE(text && background);
  bench.select(0, 2);
  bench.editor->applyInlineAttribute(ut("color"), Json("#e53935"));
  bench.editor->applyInlineAttribute(ut("background"), Json("#fff59d"));
  const QString html = bench.editor->state().currentHtml();
  EXPECT_TRUE(html.contains(ut("color:#e53935"))) << html.toStdString();
  EXPECT_TRUE(html.contains(ut("background-color:#fff59d"))) << html.toStdString();
  bench.select(0, 1);
  ASSERT_TRUE(text->value().has_value());
  EXPECT_EQ(text->value()->name(), ut("#e53935"));
  ASSERT_TRUE(background->value().has_value());
  saveScreenshot(bench.editor->grab(), QStringLiteral("note_editor_toolbar_colours_light"));
  bench.select(0, 2);
  bench.editor->applyInlineAttribute(ut("color"), Json());
  bench.editor->applyInlineAttribute(ut("background"), Json());
  EXPECT_EQ(bench.editor->state().currentHtml(), ut("<p>颜色测试</p>"));
  bench.select(0, 1);
  EXPECT_FALSE(text->value().has_value());
  EXPECT_FALSE(background->value().has_value());
}

TEST(NoteEditorStatusBar, NoteActionsFollowTheNote) {
  for (const bool dark : {false, true}) {
    ToolbarBench bench(ut("<p>状态栏</p>"), dark);
    auto* dateIcon = bench.child<QWidget>("note_editor_date_icon");
    auto* date = bench.child<NoteStatusButton>("note_editor_date");
    auto* tagIcon = bench.child<QWidget>("note_editor_tag_icon");
    auto* group = bench.child<NoteStatusButton>("note_editor_group");
    ASSERT_TRUE(dateIcon && date && tagIcon && group);
    EXPECT_TRUE(dateIcon->isVisible());
    EXPECT_FALSE(date->isVisible());
    EXPECT_TRUE(tagIcon->isVisible());
    EXPECT_EQ(group->text(), ut("默认"));
    // Lock is a field update with no question.
    QTest::mouseClick(bench.child<QWidget>("note_editor_lock"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bench.stored()->isLock; }));
    EXPECT_TRUE(waitUntil([&] { return bench.child<QWidget>("note_editor_unlock")->isVisible(); }));
    // A bound date and a tag show as text.
    NoteChanges changes;
    changes.year = 2025;
    changes.month = 3;
    changes.day = 9;  // the bench's today
    changes.tag = ut("工作");
    bench.store.manager().updateFields(bench.note.id, changes, {});
    ASSERT_TRUE(waitUntil([&] { return date->isVisible(); }));
    EXPECT_EQ(date->text(), ut("今天"));
    EXPECT_FALSE(dateIcon->isVisible());
    EXPECT_EQ(bench.child<NoteStatusButton>("note_editor_tag")->text(), ut("工作"));
    saveScreenshot(bench.editor->grab(), QStringLiteral("note_editor_status_actions_%1").arg(dark ? "dark" : "light"));
    QTest::mouseClick(bench.child<QWidget>("note_editor_unlock"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !bench.stored()->isLock; }));
  }
}

TEST(NoteEditorStatusBar, TheGroupButtonShowsTheGroupAndItsHostMoves) {
  // The note-editor window hands in its group label, colour and move.
  int moves = 0;
  NoteRichEditor::Options options;
  options.defaultGroupName = ut("工作 / 周报");
  options.defaultGroupColor = QColor(0xFF4CAF50);
  options.onMoveToGroup = [&moves] { ++moves; };
  ToolbarBench bench(ut("<p>分组</p>"), false, options);
  auto* group = bench.child<NoteStatusButton>("note_editor_group");
  EXPECT_EQ(group->text(), ut("工作 / 周报"));
  EXPECT_EQ(group->toolTip(), ut("便签分组：工作 / 周报"));
  QTest::mouseClick(group, Qt::LeftButton);
  EXPECT_EQ(moves, 1);
  bench.editor->setGroupLabel(ut("默认"), QColor(0xFF2196F3));
  EXPECT_EQ(group->text(), ut("默认"));
}

TEST(NoteEditorStatusBar, ThePageBarMovesThroughTheGroupDropDown) {
  NoteStore store;
  store.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  EXPECT_EQ(store.load(), QString());
  auto& groups = store.engine->get<NoteGroupManager>();
  std::optional<QString> created;
  groups.init([&](const QString&) {
    groups.createGroup(ut("旅行"), 0xFFFF9800, [&](QString uuid, QString) { created = uuid; });
  });
  ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
  const NoteItem note = store.create(store.make(ut("页面"), QString(2700, QLatin1Char('a'))));
  QWidget window;
  window.resize(420, 760);
  auto* editor = new NoteRichEditor(*store.engine, {.noteId = note.id, .embedded = false}, &window);
  editor->setGeometry(0, 0, 420, 760);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return !editor->state().isLoading(); }));
  ASSERT_TRUE(editor->findChild<QWidget*>(ut("note_editor_mobile_status_bar")));
  EXPECT_EQ(editor->findChild<QLabel*>(ut("note_editor_word_count"))->text(), ut("2700/3000字"));
  auto* dropdown = editor->findChild<OvPickerButton*>(ut("note_editor_group_dropdown"));
  ASSERT_TRUE(dropdown);
  EXPECT_EQ(dropdown->label(), ut("默认"));
  EXPECT_EQ(dropdown->toolTip(), ut("便签分组：默认"));
  saveScreenshot(editor->grab(), QStringLiteral("note_editor_page_status_bar_light"));
  editor->moveToGroup(dropdown->mapToGlobal(QPoint(0, 0)));
  OvStyledMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<OvStyledMenu*>(w); m && m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  int index = -1;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (const OvMenuItem* item = menu->itemAt(i); item && item->label == ut("旅行")) index = i;
  ASSERT_GE(index, 0);
  menu->choose(index);
  ASSERT_TRUE(waitUntil([&] { return groups.groupFor(*store.manager().getNoteById(note.id)) == *created; }));
  EXPECT_TRUE(waitUntil([&] { return dropdown->label() == ut("旅行"); }));
}

namespace {

// The colours the layout draws over the document's own formats in `block`.
QList<QColor> drawnLinkColors(const QTextBlock& block) {
  QList<QColor> out;
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    if (range.format.hasProperty(QTextFormat::ForegroundBrush)) out << range.format.foreground().color();
  return out;
}

// Whether some pixel of `rect` in `image` is within a small distance of `color`.
bool showsColor(const QImage& image, const QRect& rect, const QColor& color) {
  for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
    for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 40)
        return true;
    }
  return false;
}

// The lowest row of `image` in `area` with a pixel darker than mid-grey; -1 when none.
int lowestInk(const QImage& image, const QRect& area) {
  for (int y = std::min(image.height() - 1, area.bottom()); y >= std::max(0, area.top()); --y)
    for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
      if (qGray(image.pixel(x, y)) < 110) return y;
  return -1;
}

int highestInk(const QImage& image, const QRect& area) {
  for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
      if (qGray(image.pixel(x, y)) < 110) return y;
  return -1;
}

}  // namespace

// Links take the theme's accent, in light and dark and with another accent,
// without an edit; a link the user coloured keeps its colour.
TEST(NoteEditorLook, LinksFollowTheThemesAccent) {
  ToolbarBench bench(ut("<p>看 <a href=\"https://example.com\">链接链接</a> 与 "
                        "<a href=\"https://e.com\"><span style=\"color:#00aa00\">绿色</span></a></p>"));
  QTextEdit* edit = bench.editor->textEdit();
  const QTextBlock block = edit->document()->firstBlock();
  auto& themes = bench.store.engine->get<ThemeProvider>();
  QTextCursor link(edit->document());
  link.setPosition(3);
  const QRect linkRect = edit->cursorRect(link).united(edit->cursorRect([&] {
    QTextCursor end(edit->document());
    end.setPosition(6);
    return end;
  }()));
  struct Case {
    int mode;
    const char* accent;
    QColor primary;
    const char* shot;
  };
  for (const Case& c : {Case{1, "default", QColor(0x3B82F6), "note_editor_links_light"},
                        Case{1, "vermilion", QColor(0xDC2626), "note_editor_links_vermilion"},
                        Case{2, "vermilion", QColor(0xF87171), "note_editor_links_dark"}}) {
    themes.setChoice(c.mode, QString::fromLatin1(c.accent));
    ASSERT_EQ(themes.theme().scheme.primary.rgb(), c.primary.rgb()) << c.accent;
    ASSERT_TRUE(waitUntil([&] { return drawnLinkColors(block) == QList<QColor>{c.primary}; })) << c.accent;
    const QImage image = edit->viewport()->grab().toImage();
    EXPECT_TRUE(showsColor(image, linkRect.adjusted(0, 0, 60, 0), c.primary)) << c.accent;
    saveScreenshot(image, QString::fromLatin1(c.shot));
  }
  EXPECT_FALSE(bench.editor->state().isModified());
  EXPECT_FALSE(edit->document()->isUndoAvailable());
}

// A list marker is as large as its line's first text and stands on the
// baseline of the line's first row: its lowest ink meets the digits' lowest ink.
TEST(NoteEditorLook, ListMarkersStandOnTheTextsBaseline) {
  for (const bool dark : {false, true}) {
    ToolbarBench bench(ut("<ol><li><span style=\"font-size:36px\">11</span>1</li><li>22</li>"
                          "<li>3<span style=\"font-size:28px\">33</span></li></ol>"
                          "<ul><li><span style=\"font-size:24px\">44</span></li></ul>"),
                       dark);
    QTextEdit* edit = bench.editor->textEdit();
    QImage image = edit->viewport()->grab().toImage();
    saveScreenshot(image, QStringLiteral("note_editor_list_markers_%1").arg(dark ? "dark" : "light"));
    if (dark) image.invertPixels();  // light text on dark: the ink search looks for dark pixels
    const QPoint scroll(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
      const QTextLine line = block.layout()->lineAt(0);
      const QPointF at = block.layout()->position() - scroll;
      const int textLeft = int(at.x() + line.naturalTextRect().left());
      const int top = int(at.y() + line.y()), bottom = int(at.y() + line.y() + line.height());
      const QRect markerArea(0, top, textLeft - 1, bottom - top);
      const QRect textArea(textLeft, top, 40, bottom - top);
      const int markerBottom = lowestInk(image, markerArea), textBottom = lowestInk(image, textArea);
      ASSERT_GE(markerBottom, 0) << block.text().toStdString();
      const bool bullet = block.textList() && NoteTextDocument::listKind(block.textList()) == QLatin1String("bullet");
      if (bullet) {
        // A bullet sits on the text's x-height band, not at the line's top.
        EXPECT_GT(highestInk(image, markerArea), highestInk(image, textArea));
        EXPECT_LT(markerBottom, textBottom);
      } else {
        EXPECT_NEAR(markerBottom, textBottom, 1) << block.text().toStdString();
      }
    }
    // The first marker is drawn at the first text's size: its digits as tall as the text's.
    const QTextBlock first = edit->document()->firstBlock();
    const QTextLine line = first.layout()->lineAt(0);
    const QPointF at = first.layout()->position() - scroll;
    const int textLeft = int(at.x() + line.naturalTextRect().left());
    const QRect markerArea(0, int(at.y()), textLeft - 1, int(line.height()));
    const QRect textArea(textLeft, int(at.y()), 20, int(line.height()));
    const int markerHeight = lowestInk(image, markerArea) - highestInk(image, markerArea);
    const int textHeight = lowestInk(image, textArea) - highestInk(image, textArea);
    EXPECT_NEAR(markerHeight, textHeight, 2);
  }
}

// A check-list line keeps the editor's own marker: a check box, filled and
// ticked in the accent when checked, on the line's baseline; a press on it
// ticks or unticks the line (one undo step) and saving writes the new state;
// a read-only view only shows it.
TEST(NoteEditorLook, CheckListLinesShowACheckBoxThatAPressToggles) {
  const Json ops = json::parse(QStringLiteral(
      R"([{"insert":"已完成"},{"insert":"\n","attributes":{"list":"checked"}},)"
      R"({"insert":"待办"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
      R"({"insert":"要点"},{"insert":"\n","attributes":{"list":"bullet"}}])")).value();
  const QColor accent(0x3B82F6);
  for (const bool readOnly : {false, true}) {
    NoteTextView view;
    view.resize(600, 300);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(14);
    view.document()->setDefaultFont(font);
    NoteTextDocument::load(*view.document(), NoteDocument::fromJson(ops));
    view.setLinkColor(accent);
    view.setReadOnly(readOnly);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QTextBlock done = view.document()->firstBlock(), open = done.next(), point = open.next();
    EXPECT_EQ(NoteTextDocument::checkState(done), true);
    EXPECT_EQ(NoteTextDocument::checkState(open), false);
    EXPECT_EQ(NoteTextDocument::checkState(point), std::nullopt);
    const auto box = [&](const QTextBlock& block) {
      return NoteListMarkers::layout(block, QStringLiteral("•"), view.document()->defaultFont())->box.toRect();
    };
    const QImage image = view.viewport()->grab().toImage();
    if (!readOnly) saveScreenshot(image, QStringLiteral("note_editor_check_list_light"));
    EXPECT_TRUE(showsColor(image, box(done), accent));
    EXPECT_FALSE(showsColor(image, box(open), accent));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box(open).center());
    EXPECT_EQ(NoteTextDocument::checkState(open), !readOnly);
    const QString saved = json::dump(NoteTextDocument::toDelta(*view.document()).toJson());
    EXPECT_EQ(saved.count(QStringLiteral("\"list\":\"checked\"")), readOnly ? 1 : 2) << saved.toStdString();
    if (!readOnly) {
      view.document()->undo();
      EXPECT_EQ(NoteTextDocument::checkState(open), false);
    }
  }
}

// An empty list line with the caret in it shows the marker its text will get:
// a size chosen before typing enlarges the marker at once.
TEST(NoteEditorLook, AnEmptyListLineShowsThePendingSize) {
  ToolbarBench bench(ut("<ol><li>项</li></ol>"));
  QTextEdit* edit = bench.editor->textEdit();
  QTextCursor end(edit->document());
  end.movePosition(QTextCursor::End);
  edit->setTextCursor(end);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_EQ(edit->document()->blockCount(), 2);
  ASSERT_TRUE(edit->textCursor().block().textList());
  // How far the marker reaches out before the line's text, on the line's own rows
  // (a larger marker also rises above a small empty line, into the one before).
  const auto markerWidth = [edit] {
    const QTextBlock block = edit->document()->lastBlock();
    const QTextLine line = block.layout()->lineAt(0);
    const QPointF at = block.layout()->position() - QPointF(0, edit->verticalScrollBar()->value());
    const int textStart = int(at.x() + line.naturalTextRect().left()) - 1;
    const QImage image = edit->viewport()->grab().toImage();
    for (int x = 0; x < textStart; ++x)
      for (int y = std::max(0, int(at.y())); y < std::min(image.height(), int(at.y() + line.height())); ++y)
        if (qGray(image.pixel(x, y)) < 110) return textStart - x;
    return 0;
  };
  const int plain = markerWidth();
  ASSERT_GT(plain, 0);
  bench.editor->applyInlineAttribute(QStringLiteral("size"), Json(32));
  EXPECT_TRUE(waitUntil([&] { return markerWidth() > plain * 3 / 2; })) << plain << " " << markerWidth();
  saveScreenshot(bench.editor->grab(), QStringLiteral("note_editor_list_marker_pending_size"));
}

// The size menu puts a check before the current size and a sample at each size;
// the alignment menu and its face are the alignments' icons.
TEST(NoteEditorToolbar, SizeSamplesAndAlignmentIcons) {
  ToolbarBench bench(ut("<p>对齐测试</p>"));
  auto* sizeFace = bench.child<NoteToolbarDropdown>("note_font_size_face");
  ASSERT_TRUE(sizeFace);
  bench.select(0, 2);
  QTest::mouseClick(sizeFace, Qt::LeftButton);
  OvStyledMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (menu = openMenu(ut("note_font_size_menu"))) != nullptr; }));
  for (const char* size : {"10", "14", "36"}) {
    const OvMenuItem* item = menu->itemAt(menu->entryIndexOf(QString::fromLatin1(size)));
    ASSERT_TRUE(item) << size;
    EXPECT_EQ(item->trailing, ut("示例"));
    EXPECT_EQ(item->trailingSize, QString::fromLatin1(size).toDouble());
    EXPECT_EQ(item->icon == OvIconSource(OvIcon::check), QLatin1String(size) == QLatin1String("14")) << size;
  }
  saveScreenshot(menu->grab(), QStringLiteral("note_editor_font_size_menu_light"));
  menu->dismiss();

  auto* alignFace = bench.child<NoteToolbarDropdown>("note_alignment_face");
  ASSERT_TRUE(alignFace);
  EXPECT_EQ(alignFace->iconName(), ut("format_align_left"));
  EXPECT_FALSE(alignFace->isActive());
  struct Case {
    const char* value;
    const char* icon;
    bool active;
  };
  for (const Case& c : {Case{"center", "format_align_center", true}, Case{"right", "format_align_right", true},
                        Case{"justify", "format_align_justify", true}, Case{"left", "format_align_left", false}}) {
    bench.select(0, 1);
    QTest::mouseClick(alignFace, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return (menu = openMenu(ut("note_alignment_menu"))) != nullptr; })) << c.value;
    for (int i = 0; i < menu->entries().size(); ++i)
      if (const OvMenuItem* item = menu->itemAt(i)) {
        EXPECT_TRUE(item->label.isEmpty());
        EXPECT_EQ(item->icon.materialName(), NoteEditorLabels::alignmentIcon(item->value.toString()));
      }
    if (QLatin1String(c.value) == QLatin1String("right")) saveScreenshot(menu->grab(), QStringLiteral("note_editor_alignment_menu_light"));
    menu->choose(menu->entryIndexOf(QString::fromLatin1(c.value)));
    ASSERT_TRUE(waitUntil([&] { return alignFace->iconName() == ut(c.icon); })) << c.value;
    EXPECT_EQ(alignFace->isActive(), c.active) << c.value;
  }
  saveScreenshot(bench.editor->grab(QRect(0, 0, 900, 120)), QStringLiteral("note_editor_toolbar_alignment_light"));
}

// Every entry of the status bar's "更多" menu has its icon; "保存" only while modified.
TEST(NoteEditorToolbar, MoreMenuEntriesHaveTheirIcons) {
  ToolbarBench bench(ut("<p>更多</p>"));
  for (bool modified : {false, true}) {
    if (modified) QTest::keyClicks(bench.editor->textEdit(), QStringLiteral("x"));
    ASSERT_EQ(bench.editor->state().isModified(), modified);
    auto* more = bench.editor->findChild<QWidget*>(ut("note_editor_more"));
    ASSERT_TRUE(more);
    QTest::mouseClick(more, Qt::LeftButton);
    OvStyledMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = openMenu(ut("note_editor_more_menu"))) != nullptr; }));
    QMap<QString, QString> icons;
    for (int i = 0; i < menu->entries().size(); ++i)
      if (const OvMenuItem* item = menu->itemAt(i)) icons.insert(item->value.toString(), item->icon.materialName());
    QMap<QString, QString> expected{{ut("export_image"), ut("image_outlined")},
                                    {ut("export_markdown"), ut("description_outlined")},
                                    {ut("export_plain_text"), ut("subject")}};
    if (modified) expected.insert(ut("save"), ut("save"));
    EXPECT_EQ(icons, expected);
    if (modified) saveScreenshot(menu->grab(), QStringLiteral("note_editor_more_menu_light"));
    menu->dismiss();
    QTest::qWait(20);
  }
}
