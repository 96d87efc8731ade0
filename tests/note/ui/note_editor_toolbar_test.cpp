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

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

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
    if (got && c.color) EXPECT_EQ(got->rgba(), c.color->rgba()) << c.value.dump();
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
  QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
  bench.editor->grab().save(QStringLiteral(SCREENSHOT_DIR "/note_editor_toolbar_colours_light.png"));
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
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    bench.editor->grab().save(QStringLiteral(SCREENSHOT_DIR "/note_editor_status_actions_%1.png").arg(dark ? "dark" : "light"));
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
  QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
  editor->grab().save(QStringLiteral(SCREENSHOT_DIR "/note_editor_page_status_bar_light.png"));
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
