// The notes tab on screen: the list follows the stores and the choices, taps
// open (locked notes after the prompt), creation lands in the viewed group,
// the batch bar, the group dialogs, the navigation width, and screenshots.

#include "wiring/note_install.h"
#include "note/ui/note_list_page.h"

#include "app/screen_checks.h"
#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/sidebar_resize_handle.h"
#include "note/note_group_manager.h"
#include "note/note_list_actions.h"
#include "note/note_test_support.h"
#include "note/ui/note_group_dialogs.h"
#include "note/ui/note_list_view.h"
#include "note/ui/note_navigation_panel.h"
#include "common/material_icon_table.h"
#include "platform/fake_local_authentication.h"
#include "platform/local_authentication.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"

#include "support/screenshots.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace {

Json pageGroupRow(const QString& uuid, qint64 id, const QString& name, const QString& parent = {}, qint64 sort = 1024,
                  qint64 color = 0xFF42A5F5) {
  return Json{{"id", id},
              {"update_time", 10},
              {"is_delete", 0},
              {"data", Json{{"schema_version", 1},
                            {"entity_type", "group"},
                            {"uuid", uuid.toStdString()},
                            {"parent_uuid", parent.toStdString()},
                            {"name", name.toStdString()},
                            {"color", color},
                            {"sort_order", sort},
                            {"operation_id", "op"}}}};
}

QString pageUuid(int n) { return QStringLiteral("%1-0000-4000-8000-00000000abcd").arg(n, 8, 10, QLatin1Char('0')); }

struct PageWorld : NoteStore {
  std::shared_ptr<FakeLocalAuthentication> auth = std::make_shared<FakeLocalAuthentication>();
  PageWorld() {
    EXPECT_EQ(load(), QString());
    std::optional<QString> error;
    groups().init([&](const QString& e) { error = e; });
    EXPECT_TRUE(waitUntil([&] { return error.has_value(); }));
    auth->deviceSupported = true;
    engine->get<LocalAuthenticationService>().setBackend(auth);
    installNotes(*engine);
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
  }
  NoteGroupManager& groups() { return engine->get<NoteGroupManager>(); }
  void apply(const QList<Json>& rows) {
    std::optional<QString> error;
    groups().applyServerRows(rows, [] { return false; }, [&](const QString& e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
  }
  NoteItem add(const QString& title, const QString& body, std::function<void(NoteItem&)> edit = {}) {
    NoteItem n = make(title, QStringLiteral("<p>") + body + QStringLiteral("</p>"));
    n.colorValue = 0;
    if (edit) edit(n);
    return create(n);
  }
  void seed() {
    apply({pageGroupRow(pageUuid(1), 1, QStringLiteral("工作"), QString(), 10, 0xFF5C6BC0),
           pageGroupRow(pageUuid(2), 2, QStringLiteral("项目甲"), pageUuid(1), 20, 0xFF26A69A),
           pageGroupRow(pageUuid(3), 3, QStringLiteral("周会"), pageUuid(2), 30, 0xFFEF5350),
           pageGroupRow(pageUuid(4), 4, QStringLiteral("生活"), QString(), 40, 0xFFFFB74D)});
    const QStringList tags = {"工作", "生活", "灵感", "读书", "旅行", "健康", "购物", "学习", "日记"};
    int i = 0;
    for (const QString& tag : tags) {
      add(QStringLiteral("便签 %1 · %2").arg(i + 1).arg(tag),
          QStringLiteral("这是第 %1 条便签的内容，记录了一些想法和待办事项，用来看看摘要如何截断显示在卡片上。").arg(i + 1),
          [&](NoteItem& n) {
            n.tag = tag;
            n.groupUuid = i % 3 == 0 ? pageUuid(1 + i % 4) : QString();
            n.isStar = i % 4 == 1;
            n.colorValue = i % 3 == 1 ? qint64(0xFFBBDEFB) : 0;
            if (i == 2) {
              n.year = 2025;
              n.month = 3;
              n.day = 9;
            }
            n.updatedAt = now().addSeconds(-3600 * i);
          });
      ++i;
    }
    add(QStringLiteral("银行卡信息"), QStringLiteral("卡号 6222 0000"), [](NoteItem& n) {
      n.isLock = true;
      n.colorValue = 0xFFF8BBD0;
    });
  }
  void shoot(QWidget& page, const QString& name, QSize size = {1280, 800}) {
    for (bool dark : {false, true}) {
      engine->get<SettingsManager>().setThemeMode(dark ? AppThemeMode::dark : AppThemeMode::light);
      page.resize(size);
      drainEvents(60);
      saveScreenshot(page.grab(), QStringLiteral("note_list_%1_%2").arg(name, dark ? "dark" : "light"));
    }
    engine->get<SettingsManager>().setThemeMode(AppThemeMode::light);
    drainEvents(20);
  }
};

void clickAt(QWidget* target, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

QStringList listTitles(const NoteListPage& page) {
  QStringList out;
  for (const NotePtr& n : page.listView()->notes()) out << n->title;
  return out;
}

TEST(NoteListPage, ListFollowsChoicesAndTapsOpenNotes) {
  PageWorld w;
  w.seed();
  int navigationChanges = 0;
  NoteListPage page(*w.engine, [&] { ++navigationChanges; });
  page.resize(1280, 800);
  page.show();
  drainEvents(20);
  EXPECT_EQ(listTitles(page).size(), 10);
  EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("全部便签"));
  w.shoot(page, QStringLiteral("overview_summary"));
  w.shoot(page, QStringLiteral("overview_summary_900"), QSize(900, 640));

  page.selectGroup(pageUuid(1));
  EXPECT_EQ(navigationChanges, 1);
  EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("工作"));
  EXPECT_EQ(page.titleLabel()->toolTip(), QStringLiteral("工作"));
  const int inWork = int(listTitles(page).size());
  EXPECT_GT(inWork, 0);

  // The search box's keyword covers all notes; clearing it brings the group back.
  page.updateSearchKeyword(QStringLiteral("银行"));
  EXPECT_EQ(listTitles(page), QStringList{"银行卡信息"});
  page.updateSearchKeyword(QString());
  EXPECT_EQ(int(listTitles(page).size()), inWork);

  // A tap opens the note in the embedded editor; the back button closes it.
  page.selectGroup(std::nullopt);
  drainEvents(10);
  ASSERT_TRUE(page.listView()->notes().first()->isLock);  // the first is locked: take the second
  const QRectF second = page.listView()->entryRect(1);
  clickAt(page.listView()->viewport(), second.center().toPoint());
  ASSERT_TRUE(page.state().selectedNoteId.has_value());
  EXPECT_EQ(*page.state().selectedNoteId, page.listView()->notes().at(1)->id);
  ASSERT_NE(page.editor(), nullptr);
  w.shoot(page, QStringLiteral("embedded_editor"));
  page.closeNote();
  EXPECT_EQ(page.editor(), nullptr);
}

TEST(NoteListPage, LockedTapPromptsOutsideSelectionMode) {
  PageWorld w;
  const NoteItem locked = w.add(QStringLiteral("锁"), QStringLiteral("secret"), [](NoteItem& n) { n.isLock = true; });
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  page.handleNoteTap(locked);
  ASSERT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  EXPECT_EQ(w.auth->lastReason, QStringLiteral("验证后打开笔记"));
  w.auth->resolve(false);
  drainEvents(20);
  EXPECT_FALSE(page.state().selectedNoteId.has_value());
  page.handleNoteTap(locked);
  ASSERT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  w.auth->resolve(true);
  EXPECT_TRUE(waitUntil([&] { return page.state().selectedNoteId == locked.id; }));
  // In selection mode a tap selects without asking.
  page.closeNote();
  page.startBatch(std::nullopt);
  const int prompts = w.auth->prompts;
  page.handleNoteTap(locked);
  EXPECT_EQ(w.auth->prompts, prompts);
  EXPECT_TRUE(page.state().selectedNoteIds.contains(locked.id));
}

TEST(NoteListPage, UnlockNeedsThePromptLockDoesNot) {
  PageWorld w;
  const NoteItem n = w.add(QStringLiteral("n"), QStringLiteral("body"));
  NoteListPage page(*w.engine);
  page.toggleLock(n);
  ASSERT_TRUE(waitUntil([&] { return w.manager().getNoteById(n.id)->isLock; }));
  EXPECT_EQ(w.auth->prompts, 0);
  page.toggleLock(*w.manager().getNoteById(n.id));
  ASSERT_TRUE(waitUntil([&] { return w.auth->hasPendingPrompt(); }));
  EXPECT_EQ(w.auth->lastReason, QStringLiteral("验证后解锁笔记"));
  w.auth->resolve(true);
  EXPECT_TRUE(waitUntil([&] { return !w.manager().getNoteById(n.id)->isLock; }));
}

// A deleted note is confirmed by "笔记已删除" on a card 200 wide for 2 s; a
// locked one by "笔记已加锁" for the usual time, at the card's own width.
TEST(NoteListPage, DeleteAndLockAreConfirmedByTheirMessages) {
  PageWorld w;
  const NoteItem gone = w.add(QStringLiteral("待删"), QStringLiteral("body"));
  const NoteItem locked = w.add(QStringLiteral("待锁"), QStringLiteral("body"));
  QWidget window;
  window.resize(1024, 768);
  auto* page = new NoteListPage(*w.engine, {}, &window);
  page->resize(window.size());
  window.show();
  auto& feedback = w.engine->get<AdaptiveOperationFeedback>();
  page->deleteNote(gone);
  DeleteConfirmDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<DeleteConfirmDialog*>()) != nullptr; }));
  QPushButton* confirm = nullptr;
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("删除")) confirm = b;
  ASSERT_TRUE(confirm);
  confirm->click();
  ASSERT_TRUE(waitUntil([&] { return feedback.currentMessage() == QStringLiteral("笔记已删除"); }));
  EXPECT_EQ(w.manager().getNoteById(gone.id), nullptr);
  EXPECT_EQ(feedback.currentDurationMs(), 2000);
  EXPECT_DOUBLE_EQ(feedback.currentCardWidth(), 200);
  saveScreenshot(window.grab(), QStringLiteral("note_list_deleted_message_light"));

  page->toggleLock(locked);
  ASSERT_TRUE(waitUntil([&] { return feedback.currentMessage() == QStringLiteral("笔记已加锁"); }));
  EXPECT_EQ(feedback.currentDurationMs(), AdaptiveOperationFeedback::durationMs(AdaptiveOperationFeedbackType::success));
  EXPECT_LT(feedback.currentCardWidth(), 200);  // fitted to its text
}

TEST(NoteListPage, NewNotesLandInTheViewedGroupAndOpen) {
  PageWorld w;
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  page.selectGroup(pageUuid(4));
  const int before = int(w.manager().notes().size());
  page.createNewNote();
  ASSERT_TRUE(waitUntil([&] { return page.state().selectedNoteId.has_value(); }));
  const NotePtr created = w.manager().getNoteById(*page.state().selectedNoteId);
  ASSERT_TRUE(created);
  EXPECT_EQ(w.manager().notes().size(), before + 1);
  EXPECT_EQ(created->colorValue, 0);
  EXPECT_TRUE(waitUntil([&] { return w.groups().groupFor(*w.manager().getNoteById(created->id)) == pageUuid(4); }));

  // A double tap on a template makes one note; while searching it stays in the default group.
  page.updateSearchKeyword(QStringLiteral("x"));
  const auto diaries = [&] {
    QList<NotePtr> out;
    for (const NotePtr& n : w.manager().notes())
      if (n->title == QStringLiteral("每日日记")) out << n;
    return out;
  };
  page.createNoteFromTemplate(3);
  page.createNoteFromTemplate(3);
  ASSERT_TRUE(waitUntil([&] { return diaries().size() == 1; }));
  drainEvents(50);
  ASSERT_EQ(diaries().size(), 1);
  EXPECT_EQ(page.state().selectedNoteId, diaries().first()->id);
  EXPECT_EQ(w.groups().groupFor(*diaries().first()), QString());
}

// A note asked for in a group lands in it, from a template too, even when the
// page closes before the note is stored; nothing is opened then.
TEST(NoteListPage, ANewNoteKeepsItsGroupWhenThePageClosesWhileItIsStored) {
  PageWorld w;
  w.seed();
  for (const bool fromTemplate : {false, true}) {
    QList<qint64> before;
    for (const NotePtr& n : w.manager().notes()) before << n->id;
    {
      NoteListPage page(*w.engine);
      page.resize(1280, 800);
      page.show();
      page.selectGroup(pageUuid(4));
      testing::internal::CaptureStdout();
      if (fromTemplate) page.createNoteFromTemplate(0);
      else page.createNewNote();
    }
    NotePtr created;
    const bool stored = waitUntil([&] {
      for (const NotePtr& n : w.manager().notes())
        if (!before.contains(n->id)) created = n;
      return created != nullptr;
    });
    drainEvents(10);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stored) << fromTemplate;
    // A blank note's creation is logged all the same; a template note's only for an open page.
    EXPECT_EQ(printed.find(("✨ 创建新笔记: noteId=" + std::to_string(created->id))) != std::string::npos, !fromTemplate)
        << printed;
    EXPECT_TRUE(waitUntil([&] { return w.groups().groupFor(*w.manager().getNoteById(created->id)) == pageUuid(4); }))
        << fromTemplate;
  }
}

TEST(NoteListPage, EmptyStates) {
  PageWorld w;
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  drainEvents(10);
  const auto text = [&] { return page.emptyState()->findChildren<QLabel*>().at(1)->text(); };
  EXPECT_EQ(text(), QStringLiteral("还没有笔记"));
  w.shoot(page, QStringLiteral("empty_no_notes"));
  page.selectGroup(QString());
  EXPECT_EQ(text(), QStringLiteral("默认暂无便签"));
  EXPECT_EQ(page.emptyState()->objectName(), QStringLiteral("note_group_empty_state"));
  w.shoot(page, QStringLiteral("empty_default_group"));
  page.updateSearchKeyword(QStringLiteral("没有"));
  EXPECT_EQ(text(), QStringLiteral("没有符合条件的便签"));
  w.shoot(page, QStringLiteral("empty_no_match"));
}

TEST(NoteListPage, BatchBarSelectsAllAndDisablesMoveWhenEmpty) {
  PageWorld w;
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  page.startBatch(std::nullopt);
  auto* move = page.contextBar()->findChild<OvAppBarActionButton*>(QStringLiteral("note_move_selected"));
  ASSERT_NE(move, nullptr);
  EXPECT_FALSE(move->isInteractive());
  page.toggleSelectAll();
  EXPECT_EQ(page.state().selectedNoteIds.size(), 10);
  drainEvents(10);  // the bar is rebuilt; the old one goes on a later turn
  move = page.contextBar()->findChild<OvAppBarActionButton*>(QStringLiteral("note_move_selected"));
  EXPECT_TRUE(move->isInteractive());
  auto* count = page.contextBar()->findChild<QLabel*>(QStringLiteral("note_selection_count"));
  EXPECT_EQ(count->text(), QStringLiteral("已选 10 条"));
  // Its buttons are 36: the close and move buttons square, "全选" as high.
  for (const char* name : {"note_selection_close", "note_move_selected"}) {
    auto* button = page.contextBar()->findChild<OvAppBarActionButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->buttonSize(), QSize(36, 36)) << name;
  }
  // The move button shows the file-move icon.
  EXPECT_EQ(move->iconSource().materialName(), QStringLiteral("drive_file_move"));
  auto* all = page.contextBar()->findChild<QWidget*>(QStringLiteral("note_select_all"));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->height(), 36);
  w.shoot(page, QStringLiteral("batch_bar"));
  page.toggleSelectAll();
  EXPECT_TRUE(page.state().selectedNoteIds.isEmpty());
}

TEST(NoteListPage, TagFilterBannerAndNavigationTags) {
  PageWorld w;
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  const auto& tags = page.navigation()->list()->entries().tags;
  EXPECT_EQ(tags.size(), 9);
  EXPECT_EQ(page.navigation()->list()->layoutResult().chips.size(), 8);
  page.navigation()->list()->toggleShowAllTags();
  EXPECT_EQ(page.navigation()->list()->layoutResult().chips.size(), 9);
  page.selectNavigationTag(QStringLiteral("生活"));
  auto* banner = page.contextBar()->findChild<OvFilterActiveBanner*>();
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->text().contains(QStringLiteral("标签:生活")));
  EXPECT_EQ(listTitles(page).size(), 1);
  w.shoot(page, QStringLiteral("tag_filter"));
}

// The navigation panel's tag chips ease into their selected look, as the
// other tag grids do.
TEST(NoteListPage, ANavigationTagChipEasesIntoItsSelectedLook) {
  PageWorld w;
  w.seed();
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  drainEvents(20);
  auto* list = page.navigation()->list();
  const auto& tags = list->entries().tags;
  int chip = -1;
  for (int i = 0; i < tags.size(); ++i)
    if (tags[i].label == QStringLiteral("生活")) chip = i;
  ASSERT_GE(chip, 0);
  EXPECT_EQ(list->shownTagSelection(chip), 0.0);
  page.selectNavigationTag(QStringLiteral("生活"));
  list->viewport()->repaint();
  QTest::qWait(60);
  const double midway = list->shownTagSelection(chip);
  EXPECT_GT(midway, 0.0);
  EXPECT_LT(midway, 1.0);
  QTest::qWait(250);
  EXPECT_EQ(list->shownTagSelection(chip), 1.0);
}

TEST(NoteListPage, GridAndCompactModes) {
  PageWorld w;
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  page.setTitleOnly(true);
  EXPECT_EQ(page.listView()->mode(), NoteListLayout::Mode::compact);
  w.shoot(page, QStringLiteral("compact"));
  page.setDisplayMode(QStringLiteral("grid"));
  EXPECT_EQ(page.listView()->mode(), NoteListLayout::Mode::grid);
  page.startBatch(w.manager().notes().at(1)->id);
  w.shoot(page, QStringLiteral("grid"));
  // "紧凑列表" while in grid mode switches to the list as well.
  page.setTitleOnly(true);
  EXPECT_EQ(page.listView()->mode(), NoteListLayout::Mode::compact);
}

// A searched note whose title is wider than its row ends in "…" inside the row
// and keeps the keyword's mark before the cut, in each layout of the list. The
// cut line was drawn plain: its marks were lost.
TEST(NoteListPage, ASearchedTitleTooWideEndsInAnEllipsisAndKeepsItsMark) {
  for (const auto mode : {NoteListLayout::Mode::summary, NoteListLayout::Mode::compact, NoteListLayout::Mode::grid}) {
    SCOPED_TRACE(int(mode));
    PageWorld w;
    NoteListState state(*w.engine);
    state.searchKeyword = QStringLiteral("running");
    NoteListView view(*w.engine, state);
    view.resize(mode == NoteListLayout::Mode::grid ? 420 : 360, 400);
    view.show();
    const NoteItem note = w.add(QStringLiteral("Morning running notes from the lake with the whole running club"),
                                QStringLiteral("A short body."));
    view.setNotes({std::make_shared<const NoteItem>(note)}, mode, 2);
    drainEvents(30);
    const auto passes = screen_checks::renderTwice(&view);
    QStringList painted;
    int ellipses = 0, marks = 0;
    for (const screen_checks::PaintedText& t : passes.texts) {
      if (t.painter != view.viewport()) continue;
      painted << t.text;
      if (t.text.endsWith(QStringLiteral("…"))) {
        ++ellipses;
        EXPECT_LE(t.full.width(), t.rect.width() + 0.5) << "the cut line is clipped: " << t.text.toStdString();
      }
      marks += t.text == QLatin1String("running");
    }
    EXPECT_GE(ellipses, 1) << painted.join(u'|').toStdString();
    EXPECT_GE(marks, 1) << painted.join(u'|').toStdString();
  }
}

// In the compact list the row the keys stand on is tinted with the primary at
// 10 %, where it took the pointer's faint text-colour tint; the tint fades in.
TEST(NoteListPage, CompactRowsTintTheKeyboardRowWithThePrimary) {
  PageWorld w;
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);  // the fade is part of what is checked
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(1024, 768);
  page.show();
  page.setTitleOnly(true);
  NoteListView* list = page.listView();
  ASSERT_EQ(list->mode(), NoteListLayout::Mode::compact);
  QApplication::setActiveWindow(&page);
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_Down);
  drainEvents(10);
  // Frames with the mark on the second row until its tint has come in.
  const auto settled = [&] {
    return waitUntil([&] {
      (void)list->viewport()->grab();
      return !list->tintsMoving();
    }, 2000);
  };
  ASSERT_TRUE(settled());
  QTest::keyClick(list, Qt::Key_Down);
  // The first frame after the key starts the row's tint on its way rather than showing it whole.
  (void)list->viewport()->grab();
  EXPECT_TRUE(list->tintsMoving());
  ItemViewKeys* keys = ItemViewKeys::of(list);
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->current(), 2);
  ASSERT_TRUE(keys->markShown());
  drainEvents(10);
  // The tint fades in over 200 ms; its end is what is compared.
  ASSERT_TRUE(settled());
  const QImage shown = list->viewport()->grab().toImage();
  const qreal dpr = shown.devicePixelRatio();
  // A point of the row's own background: inside its rounded box, before the icon.
  const auto background = [&](int row) {
    const QRectF r = list->entryRect(row);
    return shown.pixelColor(QPointF((r.left() + 12 + 5) * dpr, r.center().y() * dpr).toPoint());
  };
  const QColor plain = background(3), keyed = background(2);
  const QColor primary = w.engine->get<ThemeProvider>().scheme().primary;
  const auto expected = [&](double a, double b) { return a + (b - a) * 0.10; };
  EXPECT_NEAR(keyed.red(), expected(plain.red(), primary.red()), 2);
  EXPECT_NEAR(keyed.green(), expected(plain.green(), primary.green()), 2);
  EXPECT_NEAR(keyed.blue(), expected(plain.blue(), primary.blue()), 2);
  w.shoot(page, QStringLiteral("compact_keyed"), QSize(1024, 768));
}

TEST(NoteListPage, TheEditorsFullScreenSwitchExpandsItOverTheTab) {
  PageWorld w;
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  page.handleNoteTap(*w.manager().notes().at(1));
  ASSERT_NE(page.editor(), nullptr);
  const auto face = [&](const char* tooltip) {
    drainEvents(20);  // a replaced face goes on a later turn
    return page.editor()->findChild<QWidget*>(QStringLiteral("note_tool_face_") + QString::fromUtf8(tooltip));
  };
  // The host's leading action is the window button alone; the switch leads the tool row.
  EXPECT_TRUE(page.editor()->findChild<QWidget*>(QStringLiteral("note_detach_button")));
  QWidget* enter = face("全屏编辑");
  ASSERT_TRUE(enter);
  EXPECT_EQ(face("退出全屏"), nullptr);
  clickAt(enter, enter->rect().center());
  EXPECT_TRUE(page.state().editorExpanded);
  EXPECT_FALSE(page.navigation()->isVisible());
  QWidget* leave = face("退出全屏");
  ASSERT_TRUE(leave);
  EXPECT_EQ(face("全屏编辑"), nullptr);
  // Full screen counts against the limit, and marks the count and the save time with their icons.
  auto* count = page.editor()->findChild<QLabel*>(QStringLiteral("note_editor_word_count"));
  ASSERT_TRUE(count);
  const int words = page.editor()->state().wordCount();
  EXPECT_EQ(count->text(), QStringLiteral("%1/3000 字").arg(words));
  auto* countIcon = page.editor()->findChild<QLabel*>(QStringLiteral("note_editor_word_count_icon"));
  auto* saveIcon = page.editor()->findChild<QLabel*>(QStringLiteral("note_editor_save_time_icon"));
  auto* saveTime = page.editor()->findChild<QLabel*>(QStringLiteral("note_editor_save_time"));
  ASSERT_TRUE(countIcon && saveIcon && saveTime);
  EXPECT_TRUE(countIcon->isVisible());
  EXPECT_TRUE(saveIcon->isVisible());
  EXPECT_FALSE(countIcon->pixmap().isNull());
  EXPECT_LT(countIcon->geometry().right(), count->geometry().left());
  EXPECT_LT(saveIcon->geometry().right(), saveTime->geometry().left());
  EXPECT_GT(saveIcon->geometry().left(), count->geometry().right());
  w.shoot(page, QStringLiteral("editor_full_screen"));
  clickAt(leave, leave->rect().center());
  EXPECT_FALSE(page.state().editorExpanded);
  EXPECT_TRUE(page.navigation()->isVisible());
  EXPECT_TRUE(face("全屏编辑"));
  EXPECT_EQ(count->text(), QStringLiteral("%1 字").arg(words));
  EXPECT_FALSE(countIcon->isVisible());
  EXPECT_FALSE(saveIcon->isVisible());
}

TEST(NoteListPage, ChangingBetweenListAndGridCrossFades) {
  PageWorld w;
  w.seed();
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  drainEvents(40);
  const auto fade = [&] { return page.findChild<QWidget*>(QStringLiteral("note_list_mode_fade")); };
  page.setDisplayMode(QStringLiteral("grid"));
  QWidget* shown = fade();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
  QTest::qWait(110);  // about half way
  saveScreenshot(page.grab(), QStringLiteral("note_list_mode_fade_light"));
  EXPECT_TRUE(waitUntil([&] { return fade() == nullptr; }, 5000));
  // The same mode again, or a new look within the list, does not fade.
  page.setDisplayMode(QStringLiteral("grid"));
  EXPECT_EQ(fade(), nullptr);
  page.setDisplayMode(QStringLiteral("list"));
  ASSERT_TRUE(fade());
  EXPECT_TRUE(waitUntil([&] { return fade() == nullptr; }, 5000));
  page.setTitleOnly(true);
  EXPECT_EQ(fade(), nullptr);
  // Without animations the body changes at once.
  w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  page.setDisplayMode(QStringLiteral("grid"));
  EXPECT_EQ(fade(), nullptr);
}

TEST(NoteListPage, NavigationWidthStaysInBoundsAndPersists) {
  PageWorld w;
  {
    NoteListPage page(*w.engine);
    page.resize(1280, 800);
    page.show();
    drainEvents(10);
    auto* handle = page.navigationHandle();
    handle->resizeTo(500);
    EXPECT_DOUBLE_EQ(page.state().navigationWidth, 360);
    handle->resizeTo(100);
    EXPECT_DOUBLE_EQ(page.state().navigationWidth, 180);
    handle->resizeTo(300);
    EXPECT_EQ(w.engine->preferences().getDouble(QStringLiteral("note_navigation_width")), std::optional<double>(300));
  }
  NoteListPage again(*w.engine);
  EXPECT_TRUE(waitUntil([&] { return again.state().navigationWidth == 300; }));
}

TEST(NoteListPage, GroupNameDialogShowsErrorsUnderTheField) {
  PageWorld w;
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  std::optional<std::optional<QString>> result;
  NoteGroupDialogs::showNoteGroupNameEditor(*w.engine, &page, {}, [&](std::optional<QString> uuid) { result = uuid; });
  drainEvents(20);
  auto* dialog = OvModalDialog::of(QApplication::focusWidget());
  QLineEdit* field = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* f = top->findChild<QLineEdit*>(QStringLiteral("note_group_name")); f && top->isVisible()) field = f;
  ASSERT_NE(field, nullptr);
  dialog = OvModalDialog::of(field);
  ASSERT_NE(dialog, nullptr);
  auto* error = dialog->findChild<QLabel*>(QStringLiteral("note_group_name_error"));
  field->setText(QStringLiteral("   "));
  Q_EMIT field->returnPressed();
  EXPECT_EQ(error->text(), QStringLiteral("请输入分组名称"));
  EXPECT_EQ(field->maxLength(), 80);
  field->setText(QStringLiteral("坏\x01名"));
  Q_EMIT field->returnPressed();
  EXPECT_TRUE(waitUntil([&] { return error->text() == QStringLiteral("分组名称需要 1–80 个字符"); }));
  drainEvents(100);  // the card grows with the error line
  saveScreenshot(dialog->grab(), QStringLiteral("note_list_name_dialog_error_light"));
  field->setText(QStringLiteral("新分组"));
  Q_EMIT field->returnPressed();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->has_value());
  EXPECT_TRUE(w.groups().group(**result).has_value());
}

TEST(NoteListPage, DefaultGroupUnchangedClosesWithEmptyText) {
  PageWorld w;
  NoteListPage page(*w.engine);
  page.show();
  std::optional<std::optional<QString>> result;
  NoteGroupDialogs::NameEditorOptions options;
  options.defaultGroup = true;
  NoteGroupDialogs::showNoteGroupNameEditor(*w.engine, &page, options, [&](std::optional<QString> uuid) { result = uuid; });
  drainEvents(20);
  QLineEdit* field = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* f = top->findChild<QLineEdit*>(QStringLiteral("note_group_name")); f && top->isVisible()) field = f;
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("默认"));
  Q_EMIT field->returnPressed();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::optional<QString>(QString()));
  EXPECT_EQ(w.groups().defaultGroupName(), QStringLiteral("默认"));
}

}  // namespace

namespace {

// The newest visible top-level window of a kind (menus and dialogs open as their own windows).
template <typename T>
T* shownTopLevel() {
  T* found = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<T*>(top); t && t->isVisible()) found = t;
  return found;
}

// The panel's header button shows the horizontal dots and opens "管理分组" with
// the folder-copy icon and "批量整理便签" with the checklist (it showed the
// vertical dots, a list and a check circle).
TEST(NoteListPage, ThePanelsMoreMenuShowsItsIcons) {
  PageWorld w;
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  drainEvents(20);
  auto* panel = page.findChild<NoteNavigationPanel*>();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->moreButton(), nullptr);
  EXPECT_EQ(panel->moreButton()->iconSource().materialName(), QStringLiteral("more_horiz"));
  QTest::mouseClick(panel->moreButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shownTopLevel<OvStyledMenu>() != nullptr; }));
  auto* menu = shownTopLevel<OvStyledMenu>();
  const struct {
    const char* value;
    const char* label;
    const char* icon;
  } items[] = {{"manage", "管理分组", "folder_copy"}, {"batch", "批量整理便签", "checklist"}};
  for (const auto& item : items) {
    const int at = menu->entryIndexOf(QString::fromLatin1(item.value));
    ASSERT_GE(at, 0) << item.value;
    EXPECT_EQ(menu->itemAt(at)->label, QString::fromUtf8(item.label));
    EXPECT_EQ(menu->itemAt(at)->icon.materialName(), QString::fromLatin1(item.icon));
    EXPECT_TRUE(findMaterialIcon(QString::fromLatin1(item.icon)).has_value()) << item.icon;
  }
  menu->dismiss();
}

TEST(NoteListPage, PickerMenusAndDropdownOpen) {
  PageWorld w;
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  drainEvents(20);
  const auto shoot = [](QWidget* widget, const QString& name) {
    ASSERT_NE(widget, nullptr) << name.toStdString();
    drainEvents(30);
    saveScreenshot(widget->grab(), QStringLiteral("note_list_%1_light").arg(name));
  };

  // The move picker: no entry for all notes, the first note's group preselected.
  NoteItem first = *w.manager().notes().at(1);
  std::optional<bool> moved;
  NoteGroupDialogs::moveNotesToGroup(*w.engine, &page, {first}, [&](bool m) { moved = m; });
  ASSERT_TRUE(waitUntil([&] { return shownTopLevel<OvModalDialog>() != nullptr; }));
  auto* picker = shownTopLevel<OvModalDialog>();
  shoot(picker, QStringLiteral("picker"));
  picker->closeWith(QVariant(pageUuid(4)));
  ASSERT_TRUE(waitUntil([&] { return moved.has_value(); }));
  EXPECT_TRUE(*moved);
  EXPECT_EQ(w.groups().groupFor(*w.manager().getNoteById(first.id)), pageUuid(4));

  // The group menu, the default group's menu, the drop-down and a note's context menu.
  const QPoint at = page.mapToGlobal(QPoint(200, 300));
  NoteGroupDialogs::showNoteGroupContextMenu(*w.engine, &page, *w.groups().group(pageUuid(1)), at);
  ASSERT_TRUE(waitUntil([&] { return shownTopLevel<OvStyledMenu>() != nullptr; }));
  auto* menu = shownTopLevel<OvStyledMenu>();
  shoot(menu, QStringLiteral("group_menu"));
  // "上移" on the first sibling changes nothing and reports nothing.
  menu->choose(menu->entryIndexOf(QStringLiteral("up")));
  drainEvents(50);
  EXPECT_EQ(w.groups().groups().first().uuid(), pageUuid(1));

  NoteGroupDialogs::showDefaultNoteGroupMenu(*w.engine, &page, at);
  ASSERT_TRUE(waitUntil([&] { return shownTopLevel<OvStyledMenu>() != nullptr; }));
  menu = shownTopLevel<OvStyledMenu>();
  shoot(menu, QStringLiteral("default_menu"));
  menu->dismiss();

  std::optional<std::optional<NoteGroupSelection>> dropped;
  NoteGroupDialogs::showNoteGroupDropdown(*w.engine, &page, page.mapToGlobal(QPoint(400, 700)), pageUuid(2),
                                          [&](std::optional<NoteGroupSelection> s) { dropped = s; });
  ASSERT_TRUE(waitUntil([&] { return shownTopLevel<OvStyledMenu>() != nullptr; }));
  menu = shownTopLevel<OvStyledMenu>();
  shoot(menu, QStringLiteral("dropdown"));
  menu->choose(menu->entryIndexOf(pageUuid(3)));
  ASSERT_TRUE(waitUntil([&] { return dropped.has_value(); }));
  ASSERT_TRUE(dropped->has_value());
  EXPECT_EQ((*dropped)->uuid, std::optional<QString>(pageUuid(3)));

  page.showNoteContextMenu(first, at);
  ASSERT_TRUE(waitUntil([&] { return shownTopLevel<OvStyledMenu>() != nullptr; }));
  menu = shownTopLevel<OvStyledMenu>();
  shoot(menu, QStringLiteral("context_menu"));
  menu->dismiss();
}

}  // namespace

namespace {

// The note menu's star and lock entries show the note's state in their icons.
TEST(NoteListPage, ContextMenuIconsFollowTheStarAndTheLock) {
  PageWorld w;
  const NoteItem plain = w.add(QStringLiteral("普通"), QStringLiteral("a"));
  const NoteItem marked = w.add(QStringLiteral("星标加锁"), QStringLiteral("b"), [](NoteItem& n) {
    n.isStar = true;
    n.isLock = true;
  });
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  drainEvents(20);
  struct Case {
    NoteItem note;
    QMap<QString, QString> icons;  // entry -> icon
  };
  for (const Case& c : {Case{plain, {{"星标", "star_outline"}, {"加锁", "lock_open"}, {"移动到分组", "folder_open"},
                                     {"批量整理", "checklist_rtl"}, {"标签", "label"}, {"颜色", "palette_outlined"}}},
                        Case{marked, {{"取消星标", "star"}, {"解锁", "lock"}}}}) {
    page.showNoteContextMenu(c.note, page.mapToGlobal(QPoint(200, 300)));
    ASSERT_TRUE(waitUntil([&] { return shownTopLevel<OvStyledMenu>() != nullptr; }));
    auto* menu = shownTopLevel<OvStyledMenu>();
    QMap<QString, QString> shown;
    for (int i = 0; i < menu->entries().size(); ++i)
      if (const OvMenuItem* item = menu->itemAt(i)) shown.insert(item->label, item->icon.materialName());
    for (auto it = c.icons.begin(); it != c.icons.end(); ++it)
      EXPECT_EQ(shown.value(it.key(), QStringLiteral("(absent)")), it.value()) << it.key().toStdString();
    if (c.note.isLock) saveScreenshot(menu->grab(), QStringLiteral("note_context_menu_starred_locked"));
    menu->dismiss();
    drainEvents(20);
  }
}

TEST(NoteListPage, RowsReportNamesAndSelectionToAccessibility) {
  PageWorld w;
  const NoteItem a = w.add(QStringLiteral("甲"), QStringLiteral("a"), [](NoteItem& n) { n.isStar = true; });
  w.add(QStringLiteral("乙"), QStringLiteral("b"));
  NoteListPage page(*w.engine);
  page.resize(1280, 800);
  page.show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page.listView());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), 2);
  int starred = -1;
  for (int i = 0; i < 2; ++i)
    if (list->child(i)->text(QAccessible::Name) == QStringLiteral("甲，已星标")) starred = i;
  ASSERT_GE(starred, 0);
  EXPECT_FALSE(list->child(starred)->state().selected);
  // Pressing the row opens the note, and the row reports itself selected.
  list->child(starred)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(page.state().selectedNoteId, a.id);
  EXPECT_TRUE(list->child(starred)->state().selected);

  QAccessibleInterface* nav = QAccessible::queryAccessibleInterface(page.navigation()->list());
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->child(0)->text(QAccessible::Name), QStringLiteral("全部便签，2 条"));
  EXPECT_TRUE(nav->child(0)->state().selected);
  nav->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());  // 星标
  EXPECT_EQ(page.state().scope, NoteScope::starred);
  EXPECT_TRUE(nav->child(2)->state().selected);
}

}  // namespace

// The overview scrolls under its fixed "数据概览" header: a 64-high row above
// the scrolling area stays where it is.
TEST(NoteListPage, TheOverviewScrollsUnderItsFixedHeader) {
  PageWorld w;
  w.seed();
  NoteListPage page(*w.engine);
  page.resize(900, 620);
  page.show();
  drainEvents(20);
  auto* header = page.findChild<QWidget*>(QStringLiteral("note_overview_header"));
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->isVisible());
  EXPECT_EQ(header->height(), 64);
  EXPECT_EQ(header->accessibleName(), QStringLiteral("数据概览"));
  auto* overview = page.findChild<QWidget*>(QStringLiteral("note_overview"));
  ASSERT_TRUE(overview);
  auto* scroll = qobject_cast<QScrollArea*>(overview->parentWidget()->parentWidget());
  ASSERT_TRUE(scroll);
  // The header is not inside what scrolls, and stands right above it.
  EXPECT_FALSE(scroll->isAncestorOf(header));
  EXPECT_EQ(header->mapTo(&page, QPoint(0, header->height())).y(), scroll->mapTo(&page, QPoint(0, 0)).y());
  // A pane shorter than the overview (a window's minimum height less the chrome around the tab).
  page.resize(900, 420);
  drainEvents(10);
  page.grab();
  drainEvents(10);
  const QPoint before = header->mapTo(&page, QPoint(0, 0));
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the overview fits: nothing scrolls at this size";
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  drainEvents(10);
  EXPECT_EQ(header->mapTo(&page, QPoint(0, 0)), before);
  saveScreenshot(page.grab(), QStringLiteral("note_list_overview_scrolled_900"));
}
