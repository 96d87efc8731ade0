#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_background.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_compact_toolbar_button.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/ov_pull_refresh.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/sidebar_menu_icon.h"
#include "common/ui/sidebar_resize_handle.h"
#include "picker/picker_test_support.h"
#include "support/stdout_capture.h"
#include "support/text.h"
#include "support/segment_slide.h"
#include "todo/account/todo_account_manager.h"
#include "todo/list/todo_list_edit.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_filter_notifier.h"
#include "todo/todo_store_ports.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include <QElapsedTimer>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QMap>
#include <QScrollBar>
#include <QToolButton>
#include "todo/todo_test_support.h"
#include "todo/tag/ui/todo_tag_chip.h"
#include "todo/tag/ui/todo_tag_picker.h"
#include "common/ui/common_dialog.h"
#include "todo/ui/todo_board_view.h"
#include "todo/todo_csv_transfer.h"
#include "todo/ui/todo_csv_flows.h"
#include "todo/ui/todo_list_view.h"
#include "todo/ui/todo_page.h"
#include "common/ov_menu.h"
#include "todo/ui/todo_row_actions.h"
#include "todo/ui/todo_slider_widget.h"
#include "todo/ui/todo_subtask_drag.h"

#include "common/ui/ov_nav_bar_selector.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QFile>
#include <QWheelEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include "common/ui/context_menu_helper.h"
#include "common/color_palettes.h"
#include "common/ui/hsv_color_picker.h"

#include <gtest/gtest.h>

namespace todopage {

// A real store with lists, tags and a spread of to-dos, in a theme.
struct PageStore : TodoStore {
  explicit PageStore(bool dark = false) {
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    EXPECT_EQ(waitFor([&](auto done) { engine->get<TodoAccountManager>().init(done); }), QString());
    EXPECT_EQ(waitFor([&](auto done) { engine->get<TodoTagManager>().init(done); }), QString());
    load();
  }
  void seed() {
    const auto tag = [&](const char* id, const char* name, quint32 color) {
      TodoTag t(TodoTagFields{.id = id, .name = QString::fromUtf8(name), .color = color, .sortOrder = 9});
      EXPECT_EQ(waitFor([&](auto d) { engine->get<TodoTagManager>().addTag(t, false, [d](auto, QString e) { d(e); }); }), QString());
    };
    tag("t_proj", "项目", 0xFF7E57C2);
    tag("t_read", "阅读", 0xFF26A69A);
    const auto todo = [&](const char* id, const char* title, std::function<void(TodoItemFields&)> edit) {
      TodoItemFields f;
      f.id = id;
      f.title = QString::fromUtf8(title);
      f.createdAt = at(2025, 4, 20);
      edit(f);
      add(TodoItem(f));
    };
    todo("a", "提交季度报告", [](auto& f) {
      f.start = at(2025, 4, 29, 17);
      f.priority = TodoPriority::high;
      f.listId = "work";
      f.tagIds = {"t_proj"};
    });
    todo("b", "和设计团队对齐首页改版方案", [](auto& f) {
      f.start = at(2025, 5, 1, 14, 30);
      f.priority = TodoPriority::medium;
      f.listId = "work";
      f.star = true;
      f.description = QString("带上上周的用户访谈记录");
      f.checklist = {ChecklistItem{"整理访谈要点", true}, ChecklistItem{"准备三个方案"}};
    });
    todo("c", "读完《置身事内》第三章", [](auto& f) {
      f.start = at(2025, 5, 3);
      f.allDay = true;
      f.tagIds = {"t_read"};
      f.priority = TodoPriority::low;
    });
    todo("d", "每周健身", [](auto& f) {
      f.start = at(2025, 4, 28, 19);
      f.recurrence = EventRecurrence(FrequencyType::weekly);
      f.listId = "personal";
      f.location = QString("公司楼下健身房");
    });
    todo("e", "买牛奶", [](auto&) {});
    todo("f", "更新简历", [](auto& f) {
      f.isCompleted = true;
      f.completedAt = at(2025, 4, 30, 20);
      f.listId = "personal";
    });
  }
};

struct Host {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  TodoPage* page = nullptr;
  Host(PageStore& s, int width, int height = 800) {
    window->resize(width, height);
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, s.engine->get<ThemeProvider>().theme().scheme.surfaceContainerLow);
    window->setPalette(pal);
    page = new TodoPage(*s.engine, s.engine->get<EventManager>(), s.manager(), s.engine->get<TodoTagManager>(), window.get());
    page->resize(window->size());
    window->show();
    QTest::qWait(50);
  }
  void shot(const QString& name) {
    QTest::qWait(30);
    savePickerScreenshot(window.get(), name);
  }
};

const char* themeName(bool dark) { return dark ? "dark" : "light"; }

// The board's 清单 / 标签 switch builds the board's bar again; the switch built
// in its place still slides its selection to the choice (it showed it at once).
TEST(TodoPageScreens, TheBoardsGroupingSwitchSlidesThoughItsBarIsBuiltAgain) {
  PageStore s(false);
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::board);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  QTest::qWait(30);
  const auto toggle = [&]() -> OvSegmentedControl* {
    for (auto* c : h.page->findChildren<OvSegmentedControl*>())
      if (c->accessibleName() == QStringLiteral("清单/标签") && c->isVisible()) return c;
    return nullptr;
  };
  expectSlideTo(toggle, 1);
  h.page->viewState()._updateBoardGroupBy(TodoBoardGroupBy::list);
}

TEST(TodoPageScreens, GroupingsSelectionAndQuadrants) {
  for (bool dark : {false, true}) {
    for (int width : {1280, 900}) {
      PageStore s(dark);
      s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
      s.seed();
      Host h(s, width);
      const QString suffix = QStringLiteral("_%1_%2").arg(themeName(dark)).arg(width);
      for (auto [type, name] : {std::pair{TodoGroupType::date, "date"}, std::pair{TodoGroupType::priority, "priority"},
                                std::pair{TodoGroupType::list, "list"}, std::pair{TodoGroupType::tag, "tag"},
                                std::pair{TodoGroupType::quadrant, "quadrant"}}) {
        h.page->setGroupType(type);
        h.shot(QStringLiteral("todo_page_") + name + suffix);
      }
      if (width >= 820) {
        h.page->setGroupType(TodoGroupType::board);
        h.shot(QStringLiteral("todo_page_board_lane") + suffix);
        h.page->viewState()._updateBoardGroupBy(TodoBoardGroupBy::tag);
        h.page->setGroupType(TodoGroupType::board);
        h.shot(QStringLiteral("todo_page_board_tag") + suffix);
        h.page->listView()->boardState().toggleFocus("tag:t_proj");
        h.page->listView()->_refreshTodos();
        h.shot(QStringLiteral("todo_page_board_focus") + suffix);
        h.page->viewState()._updateBoardGroupBy(TodoBoardGroupBy::list);
      } else {
        // 900 wide still offers the board; 819 would not.
        EXPECT_TRUE(TodoPageLayout::supportsBoardView(width));
      }
      h.page->setGroupType(TodoGroupType::quadrant);
      h.page->listView()->setExpandedQuadrant(0);
      h.shot(QStringLiteral("todo_page_quadrant_enlarged") + suffix);
      h.page->setGroupType(TodoGroupType::date);
      h.page->listView()->groupedList()->swipeBy("e", -150);
      h.page->listView()->groupedList()->settleSwipe();
      h.shot(QStringLiteral("todo_page_swipe_open") + suffix);
      h.page->listView()->groupedList()->closeSwipe();
      h.page->listView()->_enterSelectionMode("b");
      h.page->listView()->_toggleSelection("c");
      h.shot(QStringLiteral("todo_page_selection") + suffix);
      h.page->listView()->_exitSelectionMode();
      s.manager().filterNotifier.update("tag", "t_proj", true);
      s.manager().filterNotifier.update("tag", "t_read", true);
      h.page->updateSearchKeyword("报告");
      h.shot(QStringLiteral("todo_page_filtered") + suffix);
    }
  }
}

TEST(TodoPage, BoardCardDropMovesTheTodoToTheColumnsList) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::board);
  TodoListView* view = h.page->listView();
  const auto columns = view->_buildBoardColumns();
  QStringList ids;
  for (const auto& c : columns) ids << c.id;
  EXPECT_EQ(ids, (QStringList{"inbox", "work", "personal"}));
  EXPECT_EQ(view->boardGrid()->trackCount(), 3);
  const TodoPtr e = s.manager().getTodoById("e");
  view->_handleBoardDrop(TodoBoardCardDrag{e, "inbox", {}}, columns[2], std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return s.manager().getTodoById("e")->listId == "personal"; }));
  // A column moved before another by its handle: only the board's order changes.
  view->_handleBoardColumnReorder("personal", columns[0]);
  QStringList after;
  for (const auto& c : view->_buildBoardColumns()) after << c.id;
  EXPECT_EQ(after, (QStringList{"personal", "inbox", "work"}));
  // The card that follows the pointer: a dated, tagged to-do with a note gets its chip row.
  const TodoRowContent b = TodoRowContent::of(*s.engine, s.manager().getTodoById("e"), s.engine->get<TodoTagManager>(), false);
  TodoItem tagged = *s.manager().getTodoById("a");
  tagged.description = QString("附件在邮件里");
  const TodoRowContent a = TodoRowContent::of(*s.engine, std::make_shared<TodoItem>(tagged), s.engine->get<TodoTagManager>(), false);
  const QPixmap plain = view->boardGrid()->cardPreview(b, QColor(0xFF1E88E5));
  const QPixmap withChips = view->boardGrid()->cardPreview(a, QColor(0xFF43A047));
  EXPECT_EQ(withChips.deviceIndependentSize().width(), 260);
  EXPECT_GT(withChips.deviceIndependentSize().height(), plain.deviceIndependentSize().height());
  saveScreenshot(withChips, "todo_board_card_preview");
  // The search keyword is highlighted in the preview's title.
  h.page->updateSearchKeyword("季度");
  QTest::qWait(50);
  const QPixmap highlighted = view->boardGrid()->cardPreview(a, QColor(0xFF43A047));
  EXPECT_NE(highlighted.toImage(), withChips.toImage());
  saveScreenshot(highlighted, "todo_board_card_preview_search");
  h.page->updateSearchKeyword("");
  QTest::qWait(50);
  saveScreenshot(plain, "todo_board_card_preview_plain");
  // A dragged column: its header over its first two sections (two to-dos each shown).
  const auto& cards = view->boardGrid()->cards();
  ASSERT_FALSE(cards.isEmpty());
  int most = 0;
  for (int i = 0; i < cards.size(); ++i)
    if (cards[i].column.todos.size() > cards[most].column.todos.size()) most = i;
  const QPixmap column = view->boardGrid()->columnPreview(cards[most]);
  EXPECT_EQ(column.deviceIndependentSize().width(), 300);
  EXPECT_GT(column.deviceIndependentSize().height(), 60);
  saveScreenshot(column, "todo_board_column_preview");
}

// A column with nothing in it shows an inbox icon over its one centred line.
TEST(TodoPage, AnEmptyBoardColumnShowsAnInboxIconOverItsLine) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::board);
  TodoListView* view = h.page->listView();
  const auto columns = view->_buildBoardColumns();
  ASSERT_EQ(columns.size(), 3);
  for (const auto& todo : columns[0].todos) view->_handleBoardDrop(TodoBoardCardDrag{todo, columns[0].id, {}}, columns[2], std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return view->_buildBoardColumns()[0].todos.isEmpty(); }));
  TodoBoardGrid* grid = view->boardGrid();
  QTest::qWait(50);
  const auto empty = std::find_if(grid->parts().begin(), grid->parts().end(),
                                  [](const TodoBoardGrid::Part& p) { return p.kind == TodoBoardGrid::Part::empty; });
  ASSERT_NE(empty, grid->parts().end());
  const QImage shown = grid->viewport()->grab().toImage();
  const QRect band = empty->rect.translated(0, -grid->verticalScrollBar()->value()).toRect();
  const QColor card = shown.pixelColor(band.left() + 4, band.top() + 2);
  // The icon's band above the line: ink that is not the card's ground.
  int ink = 0;
  for (int y = band.top() + 8; y < band.top() + 24; ++y)
    for (int x = band.center().x() - 12; x < band.center().x() + 12; ++x)
      if (std::abs(shown.pixelColor(x, y).lightness() - card.lightness()) > 40) ++ink;
  EXPECT_GT(ink, 20);
  saveScreenshot(shown, QStringLiteral("todo_board_empty_column"));
}

// The board paints its own ground: grabbed alone (as a dialog's backdrop grabs it), the
// room between and below its columns is the page's colour, never transparent or black.
TEST(TodoPage, BoardPaintsThePageGroundBetweenItsColumns) {
  for (bool dark : {false, true}) {
    PageStore s(dark);
    s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
    s.seed();
    Host h(s, 1280);
    h.page->setGroupType(TodoGroupType::board);
    QTest::qWait(30);
    TodoBoardGrid* grid = h.page->listView()->boardGrid();
    const QImage image = grid->grab().toImage();
    const QColor ground = grid->palette().color(QPalette::Window);
    const QPoint corner = grid->viewport()->geometry().bottomRight() - QPoint(3, 3);  // below and beside the last column
    EXPECT_EQ(QColor(image.pixel(corner)).rgb(), ground.rgb()) << (dark ? "dark" : "light");
    EXPECT_EQ(qAlpha(image.pixel(corner)), 255);
    saveScreenshot(image, QStringLiteral("todo_board_alone_%1").arg(dark ? "dark" : "light"));
  }
}

// The to-do page on its board in the picture wrapper, under the picture theme `theme`.
struct PictureBoard {
  explicit PictureBoard(const char* theme) {
    s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
    s.seed();
    page = new TodoPage(*s.engine, s.engine->get<EventManager>(), s.manager(), s.engine->get<TodoTagManager>());
    background = std::make_unique<ImageThemeBackground>(*s.engine, page);
    background->resize(1280, 800);
    background->show();
    s.engine->get<SettingsManager>().selectImageTheme(*findImageTheme(QString::fromLatin1(theme)));
    page->setGroupType(TodoGroupType::board);
    QTest::qWait(50);
    grid = page->listView()->boardGrid();
  }
  PageStore s;
  TodoPage* page = nullptr;
  std::unique_ptr<ImageThemeBackground> background;
  TodoBoardGrid* grid = nullptr;
};

// Under a picture theme the room between and below the board's columns shows
// the picture, as the other views of the page do: never black or a stale frame.
TEST(TodoPage, BoardShowsThePictureThemeBetweenItsColumns) {
  PictureBoard b("cloud_water_jade");
  ASSERT_TRUE(b.background->isDrawing());
  TodoBoardGrid* grid = b.grid;
  ASSERT_TRUE(grid && grid->isVisible());
  const QPoint corner = grid->viewport()->mapTo(b.background.get(), grid->viewport()->rect().bottomRight() - QPoint(3, 3));
  const QImage shown = b.background->grab().toImage();
  saveScreenshot(shown, QStringLiteral("todo_board_picture_theme"));
  // What lies below the board: the same window without the board's own paint.
  grid->viewport()->hide();
  const QImage beneath = b.background->grab().toImage();
  grid->viewport()->show();
  const QColor got = shown.pixelColor(corner), want = beneath.pixelColor(corner);
  EXPECT_EQ(got.alpha(), 255);
  EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) + std::abs(got.blue() - want.blue()), 6)
      << got.name().toStdString() << " over " << want.name().toStdString();
}

// Under a picture theme the cards of the grouped list and of the four quadrants are
// the content-card colour at 78 %, the picture showing through them as through the
// other cards of the app (they were opaque).
TEST(TodoPage, ListAndQuadrantCardsLetThePictureThemeThrough) {
  PictureBoard b("cloud_water_jade");
  ASSERT_TRUE(b.background->isDrawing());
  const QColor card = OvPanelColors::desktopContentCard(b.s.engine->get<ThemeProvider>().theme().scheme);
  // What `area` shows at `at` against what lies beneath it once `hide` is gone.
  const auto expectCardOverPicture = [&](QWidget* area, QPoint at, QWidget* hide, const char* what) {
    const QPoint point = area->mapTo(b.background.get(), at);
    const QColor shown = b.background->grab().toImage().pixelColor(point);
    hide->hide();
    const QColor beneath = b.background->grab().toImage().pixelColor(point);
    hide->show();
    QTest::qWait(20);
    const QColor want = colorops::over(colorops::at(card, 0.78), beneath);
    // The point tells the two apart: an opaque card would be far from it.
    ASSERT_GT(std::abs(card.red() - want.red()) + std::abs(card.green() - want.green()) + std::abs(card.blue() - want.blue()),
              18)
        << what;
    EXPECT_LE(std::abs(shown.red() - want.red()) + std::abs(shown.green() - want.green()) +
                  std::abs(shown.blue() - want.blue()),
              6)
        << what << ": " << shown.name().toStdString() << " where " << want.name().toStdString() << " over "
        << beneath.name().toStdString();
  };
  b.page->setGroupType(TodoGroupType::date);
  QTest::qWait(50);
  TodoRowList* list = b.page->listView()->groupedList();
  ASSERT_TRUE(list && list->isVisible());
  saveScreenshot(b.background->grab(), QStringLiteral("todo_list_picture_theme"));
  // Beside the title of the last row ("买牛奶", undated), low on the darker part of the picture.
  ASSERT_FALSE(list->items().empty());
  const QRectF last = list->itemRect(int(list->items().size()) - 1);
  expectCardOverPicture(list->viewport(), QPoint(int(last.left() + last.width() * 0.75), int(last.center().y())),
                        list->viewport(), "group card");
  b.page->setGroupType(TodoGroupType::quadrant);
  QTest::qWait(50);
  TodoRowList* quadrant = b.page->listView()->quadrantList(3);
  ASSERT_TRUE(quadrant && quadrant->isVisible());
  saveScreenshot(b.background->grab(), QStringLiteral("todo_quadrants_picture_theme"));
  // Below the quadrant's rows, inside its card.
  QWidget* quadrantCard = quadrant->parentWidget();
  expectCardOverPicture(quadrantCard, QPoint(quadrantCard->width() / 2, quadrantCard->height() - 12), quadrantCard,
                        "quadrant card");
}

// Under a dark picture theme the board's scroll bar is the app's thin bar on a
// clear track, as dark as the picture beside it: never a light, unthemed bar.
TEST(TodoPage, BoardScrollBarTakesTheThemeOverADarkPicture) {
  PictureBoard b("deep_ocean_blue");
  ASSERT_TRUE(b.background->isDrawing());
  ASSERT_TRUE(b.grid && b.grid->verticalScrollBar()->isVisible());
  const QImage shown = b.background->grab().toImage();
  saveScreenshot(shown, QStringLiteral("todo_board_scroll_bar_dark_picture"));
  const QScrollBar* bar = b.grid->verticalScrollBar();
  const QRect track(bar->mapTo(b.background.get(), QPoint(0, 0)), bar->size());
  double sum = 0;
  int n = 0;
  for (int y = track.top(); y <= track.bottom(); y += 4)
    for (int x = track.left(); x <= track.right(); ++x, ++n) sum += colorops::luminance(shown.pixelColor(x, y));
  ASSERT_GT(n, 0);
  EXPECT_LT(sum / n, 0.2) << "mean luminance of the bar " << sum / n;
}

// The row menu's entries carry the icons of their meaning, by the to-do's state:
// an undo arrow to reopen, a folder to move, a label for the tags, an outlined or
// filled star, a calendar with a pencil for the date (they were a list, a text
// mark and a plain calendar).
TEST(TodoPage, RowMenuEntriesCarryTheIconsOfTheirMeaning) {
  PageStore s;
  s.seed();
  auto host = makePickerHost(*s.engine, 900, 700);
  TodoRowActions::Context c{s.engine.get(), host.get(), &s.manager(), &s.engine->get<EventManager>(),
                            &s.engine->get<TodoTagManager>(), {}};
  const auto icons = [&](const TodoPtr& todo) {
    QMap<QString, OvIconSource> out;
    for (const auto& section : TodoRowActions::contextMenuSections(c, todo))
      for (const auto& item : section.items) out.insert(item.label, item.icon);
    return out;
  };
  TodoItem open = *s.manager().getTodoById("a");
  open.isCompleted = false;
  open.star = false;
  TodoItem done = open;
  done.isCompleted = true;
  done.star = true;
  const auto forOpen = icons(std::make_shared<TodoItem>(open));
  EXPECT_EQ(forOpen.value("标记完成"), OvIconSource(OvIcon::checkCircle));
  EXPECT_EQ(forOpen.value("移动"), OvIconSource(QStringLiteral("folder_open")));
  EXPECT_EQ(forOpen.value("标签"), OvIconSource(QStringLiteral("label")));
  EXPECT_EQ(forOpen.value("星标"), OvIconSource(QStringLiteral("star_outline")));
  EXPECT_EQ(forOpen.value("设置日期…"), OvIconSource(QStringLiteral("edit_calendar_outlined")));
  const auto forDone = icons(std::make_shared<TodoItem>(done));
  EXPECT_EQ(forDone.value("取消完成"), OvIconSource(QStringLiteral("undo")));
  EXPECT_EQ(forDone.value("取消星标"), OvIconSource(OvIcon::star));
}

// The batch priority dialog names its four choices.
TEST(TodoPage, PriorityChoicesShowTheirLabels) {
  for (bool dark : {false, true}) {
    PageStore s(dark);
    auto host = makePickerHost(*s.engine, 900, 700);
    TodoRowActions::choosePriority(*s.engine, host.get(), std::nullopt, true, [](std::optional<TodoPriority>) {});
    QTest::qWait(50);
    auto* dialog = openPickerDialog(host.get());
    ASSERT_TRUE(dialog);
    QStringList shown;
    for (auto* label : dialog->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) shown << label->text();
    for (const char* text : {"无优先级", "低优先级", "中优先级", "高优先级"})
      EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " in " << shown.join(',').toStdString();
    savePickerScreenshot(host.get(), QStringLiteral("todo_priority_choice_%1").arg(dark ? "dark" : "light"));
    dialog->closeWith(std::nullopt);
  }
}

// A row's "优先级" is a plain list: choosing a priority closes it and stores
// it; choosing the current one writes nothing. No "确定" to press.
TEST(TodoPage, RowPriorityDialogClosesOnAChoice) {
  for (bool dark : {false, true}) {
    PageStore s(dark);
    s.seed();
    auto host = makePickerHost(*s.engine, 900, 700);
    TodoRowActions::Context c{s.engine.get(), host.get(), &s.manager(), &s.engine->get<EventManager>(),
                              &s.engine->get<TodoTagManager>(), {}};
    const auto open = [&] {
      TodoRowActions::setPriority(c, s.manager().getTodoById("a"));
      QTest::qWait(50);
      return openPickerDialog(host.get());
    };
    const auto option = [](OvModalDialog* dialog, const char* text) -> QAbstractButton* {
      for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == QString::fromUtf8(text)) return b;
      return nullptr;
    };
    auto* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(option(dialog, "确定"));
    for (const char* text : {"无优先级", "低优先级", "中优先级", "高优先级"}) EXPECT_TRUE(option(dialog, text)) << text;
    savePickerScreenshot(host.get(), QStringLiteral("todo_row_priority_%1").arg(dark ? "dark" : "light"));
    QPointer<OvModalDialog> first(dialog);
    const TodoPtr before = s.manager().getTodoById("a");
    option(dialog, "高优先级")->click();  // the current one
    ASSERT_TRUE(waitUntil([&] { return !first || !first->isVisible(); }, 5000));
    drainEvents(100);
    EXPECT_EQ(s.manager().getTodoById("a"), before);  // not stored again
    dialog = open();
    ASSERT_TRUE(dialog);
    QPointer<OvModalDialog> second(dialog);
    option(dialog, "低优先级")->click();
    ASSERT_TRUE(waitUntil([&] { return !second || !second->isVisible(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return s.manager().getTodoById("a")->priority == TodoPriority::low; }, 5000));
  }
}

// "移动到清单": a long list name takes two lines at most, cut with "…"; the
// to-do's own list starts selected and confirming it writes nothing.
TEST(TodoPage, RowListDialogCutsALongNameAfterTwoLines) {
  PageStore s;
  s.seed();
  const QString longName = QString(QStringLiteral("季度规划与跨部门协作事项")).repeated(6);
  ASSERT_EQ(waitFor([&](auto d) {
              s.engine->get<TodoAccountManager>().addList(
                  TodoListItem(TodoListItemFields{.accountId = "default_todo_account", .id = "long", .name = longName, .sortOrder = 99,
                                                  .color = 0xFF26A69A}),
                  false, d);
            }),
            QString());
  auto host = makePickerHost(*s.engine, 900, 620);
  TodoRowActions::Context c{s.engine.get(), host.get(), &s.manager(), &s.engine->get<EventManager>(),
                            &s.engine->get<TodoTagManager>(), {}};
  const TodoPtr before = s.manager().getTodoById("a");
  TodoRowActions::moveCategory(c, before);
  QTest::qWait(100);
  auto* dialog = openPickerDialog(host.get());
  ASSERT_TRUE(dialog);
  OvElidedLabel* name = nullptr;
  for (auto* l : dialog->findChildren<OvElidedLabel*>())
    if (l->fullText() == longName) name = l;
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->text().endsWith(QStringLiteral("…"))) << name->text().toStdString();
  EXPECT_EQ(name->text().split(u'\n').size(), 2) << name->text().toStdString();
  // "取消" and "确定" stand below a divider.
  int dividers = 0;
  for (auto* f : dialog->findChildren<QFrame*>())
    if (f->isVisible() && f->height() == 1 && f->width() > 200) ++dividers;
  EXPECT_EQ(dividers, 1);
  savePickerScreenshot(host.get(), QStringLiteral("todo_row_move_list"));
  OvButton* ok = nullptr;
  for (auto* b : dialog->findChildren<OvButton*>())
    if (b->text() == QStringLiteral("确定")) ok = b;
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ok->isEnabled());
  QPointer<OvModalDialog> open(dialog);
  ok->click();
  ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }, 5000));
  drainEvents(100);
  EXPECT_EQ(s.manager().getTodoById("a"), before);
}

QStringList boardColumnIds(TodoListView* view) {
  QStringList ids;
  for (const auto& c : view->_buildBoardColumns()) ids << c.id;
  return ids;
}

void sendMouse(QWidget* to, QEvent::Type type, QWidget* over, Qt::MouseButtons buttons) {
  const QPoint global = over->mapToGlobal(over->rect().center());
  QMouseEvent e(type, to->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(to, &e);
}

// Long enough for a loaded machine; each wait ends as soon as its condition holds.
constexpr int kChipWaitMs = 30000;

// A card and a column dragged on the board carry their previews with the corner at the pointer.
TEST(TodoPage, ABoardDragCarriesItsPreviewWithItsCornerAtThePointer) {
  for (const auto kind : {TodoBoardGrid::Part::todoRow, TodoBoardGrid::Part::handle}) {
    PageStore s;
    s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
    s.seed();
    Host h(s, 1280);
    h.page->setGroupType(TodoGroupType::board);
    QTest::qWait(50);
    TodoListView* view = h.page->listView();
    TodoBoardGrid* grid = view->boardGrid();
    const auto part = std::find_if(grid->parts().begin(), grid->parts().end(),
                                   [&](const TodoBoardGrid::Part& p) { return p.kind == kind; });
    ASSERT_NE(part, grid->parts().end()) << int(kind);
    const QPoint press = part->rect.center().toPoint() - QPoint(0, grid->verticalScrollBar()->value());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, press);
    const QPoint to = press + QPoint(30, 40);
    QMouseEvent move(QEvent::MouseMove, to, grid->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    ASSERT_TRUE(view->drags().isDragging()) << int(kind);
    ASSERT_TRUE(view->drags().preview());
    EXPECT_EQ(view->drags().preview()->pos(), h.window->mapFromGlobal(grid->viewport()->mapToGlobal(to))) << int(kind);
    view->drags().cancel();
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, to);
  }
}

TEST(TodoPage, AColumnChipDraggedAfterALongPressGoesBeforeTheTargetChip) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::board);
  TodoListView* view = h.page->listView();
  ASSERT_EQ(boardColumnIds(view), (QStringList{"inbox", "work", "personal"}));
  const auto chips = [&] { return h.window->findChildren<TodoBoardColumnChip*>(); };
  const auto chip = [&](const QString& id) -> TodoBoardColumnChip* {
    for (auto* c : chips())
      if (c->columnId() == id && c->isVisible()) return c;
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return chips().size() == 3 && chip("inbox"); }, kChipWaitMs));
  // Holds a chip past the long press. The start-up's refreshes and the save of
  // the view settings may rebuild the bar while it is held, whenever a loaded
  // machine gets to them: then the new chip is pressed again. Moves and the
  // release that follow are sent at once, with no turn of the loop between.
  const auto holdUntilDragging = [&](const QString& id) -> QPointer<TodoBoardColumnChip> {
    QDeadlineTimer deadline(kChipWaitMs);
    while (!deadline.hasExpired()) {
      QPointer<TodoBoardColumnChip> held = chip(id);
      if (!held) {
        QTest::qWait(10);
        continue;
      }
      sendMouse(held, QEvent::MouseButtonPress, held, Qt::LeftButton);
      if (QTest::qWaitFor([&] { return !held || held->isDragging(); }, int(deadline.remainingTime())) && held)
        return held;
      if (view->drags().isDragging()) view->drags().cancel();
    }
    return nullptr;
  };

  // Held past the long press, dragged onto the last chip: it lands just before it.
  QPointer<TodoBoardColumnChip> inbox = holdUntilDragging("inbox");
  ASSERT_TRUE(inbox);
  EXPECT_TRUE(view->drags().isDragging());

  sendMouse(inbox, QEvent::MouseMove, chip("work"), Qt::LeftButton);
  EXPECT_TRUE(chip("work")->isDropHover());
  // The pill follows with its corner at the pointer.
  ASSERT_TRUE(view->drags().preview());
  EXPECT_EQ(view->drags().preview()->pos(), h.window->mapFromGlobal(chip("work")->mapToGlobal(chip("work")->rect().center())));
  TodoBoardColumnChip* personal = chip("personal");
  sendMouse(inbox, QEvent::MouseMove, personal, Qt::LeftButton);
  EXPECT_FALSE(chip("work")->isDropHover());
  EXPECT_TRUE(personal->isDropHover());
  sendMouse(inbox, QEvent::MouseButtonRelease, personal, Qt::NoButton);
  EXPECT_FALSE(view->drags().isDragging());
  EXPECT_EQ(boardColumnIds(view), (QStringList{"work", "inbox", "personal"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox && chip("inbox"); }, kChipWaitMs));  // the bar was rebuilt
  EXPECT_TRUE(view->boardState().visibleColumnIds.isEmpty());  // the drag was no tap

  // Released on itself: nothing moves. A short tap is a tap: it shows only that column.
  inbox = holdUntilDragging("inbox");
  ASSERT_TRUE(inbox);
  EXPECT_FALSE(inbox->acceptsDrag(*view->drags().payload(), {}));
  EXPECT_FALSE(view->boardGrid()->acceptsDrag(*view->drags().payload(), view->boardGrid()->rect().center()));
  sendMouse(inbox, QEvent::MouseButtonRelease, inbox, Qt::NoButton);
  EXPECT_EQ(boardColumnIds(view), (QStringList{"work", "inbox", "personal"}));
  TodoBoardColumnChip* work = chip("work");
  ASSERT_TRUE(work);
  sendMouse(work, QEvent::MouseButtonPress, work, Qt::LeftButton);
  sendMouse(work, QEvent::MouseButtonRelease, work, Qt::NoButton);
  EXPECT_FALSE(work->isDragging());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->boardState().effectiveVisibleColumnIds(view->_buildBoardColumns()) ==
                                            QSet<QString>{"work"}; }, kChipWaitMs));
  // A column payload is no chip's business.
  EXPECT_FALSE(chip("personal")->acceptsDrag(TodoBoardColumnDrag{"work"}, {}));
  h.shot(QStringLiteral("todo_page_board_chip_moved"));
}

// A chip hovered by a dragged chip opens a 12 px slot before its pill (150 ms),
// holding the 2.5 × 22 insertion bar in its column's colour, and closes it again
// when the drag leaves; the row makes room for the slot.
TEST(TodoPage, AHoveredColumnChipOpensASlotBeforeItsPill) {
  PageStore s;
  TodoDragController drags;
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const QColor accent(0xFF, 0x98, 0x00);
  auto* work = new TodoBoardColumnChip(QStringLiteral("工作 2"), QStringLiteral("work"), QColor(0x4C, 0xAF, 0x50), drags);
  auto* personal = new TodoBoardColumnChip(QStringLiteral("个人 1"), QStringLiteral("personal"), accent, drags);
  for (auto* chip : {work, personal}) {
    chip->setStyleSheet(QStringLiteral("QPushButton{border-radius:12px;padding:3px 10px;font-size:12px;}"));
    layout->addWidget(chip);
  }
  layout->addStretch(1);
  row.resize(400, 32);
  row.show();
  QTest::qWait(20);
  const int narrow = personal->width();
  const TodoDragPayload payload = TodoBoardChipDrag{QStringLiteral("work")};
  ASSERT_TRUE(personal->acceptsDrag(payload, {}));
  EXPECT_FALSE(work->acceptsDrag(payload, {}));
  personal->dragMove(payload, {});
  EXPECT_LT(personal->slotWidth(), TodoBoardColumnChip::kSlotWidth);  // it grows
  ASSERT_TRUE(QTest::qWaitFor([&] { return personal->slotWidth() == TodoBoardColumnChip::kSlotWidth; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return personal->width() >= narrow + 11; }, 2000)) << personal->width();
  EXPECT_EQ(personal->pillRect().left(), 12);
  const QImage image = personal->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  const QColor bar = image.pixelColor(int(6 * dpr), int(personal->height() / 2.0 * dpr));
  EXPECT_LE(std::abs(bar.red() - accent.red()) + std::abs(bar.green() - accent.green()) + std::abs(bar.blue() - accent.blue()), 30)
      << bar.name().toStdString() << " where the bar is " << accent.name().toStdString();
  saveScreenshot(row.grab(), QStringLiteral("todo_board_chip_slot"));
  personal->dragLeave();
  ASSERT_TRUE(QTest::qWaitFor([&] { return personal->slotWidth() == 0; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return personal->width() == narrow; }, 2000)) << personal->width();
  EXPECT_EQ(personal->pillRect().left(), 0);
  // A chip held past its long press drags: it stays in place at 35 %, its slot
  // fading on to 38 % of that; dropped, it is whole again.
  QTest::mousePress(work, Qt::LeftButton, {}, work->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return work->isDragging(); }, 2000));
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(work->graphicsEffect());
  ASSERT_TRUE(fade);
  EXPECT_LE(fade->opacity(), TodoBoardColumnChip::kLeftInPlaceOpacity + 1e-6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(fade->opacity() - 0.35 * 0.38) < 1e-3; }, 2000)) << fade->opacity();
  QTest::mouseRelease(work, Qt::LeftButton, {}, work->rect().center());
  EXPECT_FALSE(work->isDragging());
  EXPECT_EQ(work->graphicsEffect(), nullptr);
}

// Lists added while the board shows become columns at once, after the inbox; ten
// of them overflow the chip row, which the arrows and a plain wheel turn scroll.
TEST(TodoPage, BoardChipRowScrollsAndNewListsJoinAfterTheInbox) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1000);
  h.page->setGroupType(TodoGroupType::board);
  TodoListView* view = h.page->listView();
  ASSERT_EQ(boardColumnIds(view), (QStringList{"inbox", "work", "personal"}));
  auto& accounts = s.engine->get<TodoAccountManager>();
  for (int i = 1; i <= 7; ++i) {
    std::optional<QString> r;
    TodoListEdit::save(accounts, "default_todo_account", std::nullopt, QStringLiteral("新清单%1").arg(i), QColor(0xFF43A047),
                       [&](QString e) { r = e; });
    ASSERT_TRUE(waitUntil([&] { return r.has_value(); }));
  }
  // No change of grouping: the grid itself shows the ten columns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->boardGrid()->cards().size() == 10; }, kChipWaitMs));
  EXPECT_EQ(view->boardGrid()->cards().first().column.id, "inbox");
  EXPECT_EQ(view->boardGrid()->cards().last().column.title, "新清单7");

  // The bar is rebuilt on every refresh, keeping where its row was scrolled to.
  const auto chips = [&] { return h.window->findChild<OvSideScrollArea*>("board_column_chips"); };
  const auto scrolled = [&] { return chips() ? chips()->horizontalScrollBar()->value() : -1; };
  const auto press = [&](const char* arrow) {
    auto* b = h.window->findChild<QToolButton*>(arrow);
    ASSERT_TRUE(b);
    b->click();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return chips() && chips()->horizontalScrollBar()->maximum() > 240; }, kChipWaitMs));
  EXPECT_EQ(scrolled(), 0);
  press("board_chips_right");
  press("board_chips_right");
  EXPECT_EQ(chips()->scrollTarget(), 240);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scrolled() == 240; }, kChipWaitMs));
  press("board_chips_left");
  ASSERT_TRUE(QTest::qWaitFor([&] { return scrolled() == 120; }, kChipWaitMs));
  // A plain wheel turn down moves the row on, and up moves it back.
  const auto turn = [&](int dy) {
    QWidget* vp = chips()->viewport();
    const QPoint at = vp->rect().center();
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
    return scrolled();
  };
  EXPECT_GT(turn(-120), 120);
  EXPECT_EQ(turn(120), 120);
  press("board_chips_left");
  press("board_chips_left");
  ASSERT_TRUE(QTest::qWaitFor([&] { return scrolled() == 0; }, kChipWaitMs));  // clamped at the start
  // A refresh keeps the row where it was.
  press("board_chips_right");
  ASSERT_TRUE(QTest::qWaitFor([&] { return scrolled() == 120; }, kChipWaitMs));
  view->_refreshTodos();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scrolled() == 120; }, kChipWaitMs));
  h.shot(QStringLiteral("todo_page_board_many_lists"));
}

// The board's grid animates in (0.9 → 1 over 340 ms) when it first shows and again
// whenever its layout, its focused column or its number of tracks changes; a refresh
// of its to-dos does not replay it, and without animations it stands at once.
TEST(TodoPage, TheBoardGridAnimatesInWhenItsFocusOrTracksChange) {
  PageStore s;
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::board);
  TodoListView* view = h.page->listView();
  TodoBoardGrid* grid = view->boardGrid();
  ASSERT_TRUE(grid && grid->isVisible() && !grid->cards().isEmpty());
  const auto settled = [&] { return QTest::qWaitFor([&] { return grid->entranceProgress() == 1; }, 2000); };
  ASSERT_TRUE(settled());
  EXPECT_EQ(grid->entranceKey(), QStringLiteral("board_lane_all_%1").arg(grid->trackCount()));
  // A refresh with the same layout, focus and tracks: no new entrance.
  view->_refreshTodos();
  EXPECT_EQ(grid->entranceProgress(), 1);
  // Focusing a column: one track, and the grid comes in again from 0.9.
  const QString id = grid->cards().first().column.id;
  QElapsedTimer clock;
  clock.start();
  view->boardState().toggleFocus(id);
  view->_refreshTodos();
  EXPECT_EQ(grid->entranceKey(), QStringLiteral("board_lane_%1_1").arg(id));
  EXPECT_LT(grid->entranceProgress(), 1);
  EXPECT_GE(grid->entranceProgress(), 0.9);
  ASSERT_TRUE(settled());
  EXPECT_GE(clock.elapsed(), TodoBoardGrid::entranceMs - 40);
  // Narrower: fewer tracks is another entrance; without animations it stands at once.
  view->boardState().toggleFocus(id);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  view->_refreshTodos();
  EXPECT_EQ(grid->entranceProgress(), 1);
  h.window->resize(1000, 800);
  h.page->resize(h.window->size());
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->trackCount() == 2; }, 2000)) << grid->trackCount();
  EXPECT_EQ(grid->entranceKey(), QStringLiteral("board_lane_all_2"));
  EXPECT_EQ(grid->entranceProgress(), 1);
}

// Two rows of one board section are parted by a hairline 10 px in from the row's
// sides; the section's last row has none under it.
TEST(TodoPage, BoardRowsOfASectionArePartedByAHairline) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->toggleCustomSort();  // one untitled section per column, its rows in one run
  h.page->setGroupType(TodoGroupType::board);
  QTest::qWait(30);
  TodoBoardGrid* grid = h.page->listView()->boardGrid();
  ASSERT_TRUE(grid && grid->isVisible());
  const QImage image = grid->viewport()->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  const QColor card = OvPanelColors::desktopContentCard(s.engine->get<ThemeProvider>().theme().scheme);
  // The card's colour a row's height below (nothing is drawn there) against what lies on a row's bottom edge.
  const auto inkAt = [&](double x, double y) {
    const QColor c = image.pixelColor(int(x * dpr), int(y * dpr));
    return std::abs(c.red() - card.red()) + std::abs(c.green() - card.green()) + std::abs(c.blue() - card.blue());
  };
  int checked = 0;
  for (const auto& part : grid->parts()) {
    if (part.kind != TodoBoardGrid::Part::todoRow) continue;
    const auto& rows = grid->cards()[part.card].rows[part.section];
    const QRectF r = part.rect.translated(0, -grid->verticalScrollBar()->value());
    const double y = r.bottom();
    if (part.row + 1 < rows.size()) {
      EXPECT_GT(inkAt(r.center().x(), y), 6) << "a divider under row " << part.row << " of card " << part.card;
      EXPECT_LE(inkAt(r.left() + 4, y), 6) << "the divider starts 10 px in";
      ++checked;
    } else {
      EXPECT_LE(inkAt(r.center().x(), y), 6) << "no divider under the last row of card " << part.card;
    }
  }
  EXPECT_GT(checked, 0) << "a section with two rows";
  saveScreenshot(image, QStringLiteral("todo_board_row_dividers"));
}

// The height of the board's card of `columnId` (-1 when it is not shown).
double boardCardHeight(TodoBoardGrid* grid, const QString& columnId) {
  for (int i = 0; i < grid->cards().size(); ++i)
    if (grid->cards()[i].column.id == columnId) return grid->placements()[size_t(i)].height;
  return -1;
}

// Samples `value` every few milliseconds until it stays put for 150 ms.
QList<double> sampleUntilSettled(const std::function<double()>& value) {
  QList<double> seen{value()};
  QElapsedTimer still;
  still.start();
  while (still.elapsed() < 150) {
    QTest::qWait(8);
    const double v = value();
    if (std::abs(v - seen.last()) > 0.01) still.restart();
    seen << v;
  }
  return seen;
}

// A column's body and a section's rows open and shut over 220 ms: the card's
// height passes through the heights between, steadily, and ends where a snap
// would have put it (at the smallest window, 900 × 620).
TEST(TodoPage, BoardBodiesAndSectionsGlideOpenAndShut) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 900, 620);
  h.page->setGroupType(TodoGroupType::board);
  TodoListView* view = h.page->listView();
  TodoBoardGrid* grid = view->boardGrid();
  ASSERT_TRUE(QTest::qWaitFor([&] { return boardCardHeight(grid, "work") > 0; }, kChipWaitMs));
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  const double full = boardCardHeight(grid, "work");
  const auto toggle = [&](const std::function<void()>& change, double expectedEnd) {
    change();
    view->_refreshTodos();
    const QList<double> seen = sampleUntilSettled([&] { return boardCardHeight(grid, "work"); });
    EXPECT_NEAR(seen.last(), expectedEnd, 0.5);
    const double from = seen.first();
    int between = 0;
    for (double v : seen)
      if (v > std::min(from, expectedEnd) + 1 && v < std::max(from, expectedEnd) - 1) ++between;
    EXPECT_GE(between, 2) << "the height glides, it does not snap: "
                          << ::testing::PrintToString(std::vector<double>(seen.begin(), seen.end()));
    for (qsizetype i = 1; i < seen.size(); ++i)
      EXPECT_TRUE(expectedEnd < from ? seen[i] <= seen[i - 1] + 0.01 : seen[i] >= seen[i - 1] - 0.01) << "steadily";
    return seen.last();
  };
  const double collapsed = toggle([&] { view->boardState().toggleColumnExpanded("work"); }, 44 + 8);
  const auto work = [&] {
    for (int i = 0; i < grid->cards().size(); ++i)
      if (grid->cards()[i].column.id == "work") return i;
    return -1;
  };
  EXPECT_DOUBLE_EQ(grid->openness(work()), 0);
  EXPECT_LT(collapsed, full);
  toggle([&] { view->boardState().toggleColumnExpanded("work"); }, full);
  // A section: "今天" of the work column shuts to its header.
  QString section;
  for (const auto& card : grid->cards())
    if (card.column.id == "work")
      for (const auto& sec : card.sections)
        if (sec.title == QStringLiteral("今天")) section = sec.title;
  ASSERT_FALSE(section.isEmpty());
  const double withoutRows = [&] {
    s.engine->get<ThemeProvider>().setAnimationsEnabled(false);
    view->boardState().toggleSectionExpanded("work", section);
    view->_refreshTodos();
    QTest::qWait(50);
    const double h = boardCardHeight(grid, "work");
    view->boardState().toggleSectionExpanded("work", section);
    view->_refreshTodos();
    QTest::qWait(50);
    s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
    return h;
  }();
  ASSERT_LT(withoutRows, full);
  toggle([&] { view->boardState().toggleSectionExpanded("work", section); }, withoutRows);
  // Nothing of the shut rows takes a click.
  for (const auto& part : grid->parts())
    if (part.kind == TodoBoardGrid::Part::todoRow && grid->cards()[part.card].column.id == "work")
      EXPECT_NE(grid->cards()[part.card].sections[part.section].title, section);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(false);
}

// A focused column's frame takes its accent border, deeper header tint and
// shadow over 180 ms rather than at once.
TEST(TodoPage, BoardFrameGlidesToTheFocusedState) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1024, 768);
  h.page->setGroupType(TodoGroupType::board);
  TodoListView* view = h.page->listView();
  TodoBoardGrid* grid = view->boardGrid();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->cards().size() > 1; }, kChipWaitMs));
  EXPECT_DOUBLE_EQ(grid->frameStyle(1).width, 1);
  EXPECT_DOUBLE_EQ(grid->frameStyle(1).shadowAlpha, 0);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  const QString id = grid->cards()[1].column.id;
  view->boardState().toggleFocus(id);
  view->_refreshTodos();
  QList<TodoBoardGrid::FrameStyle> seen;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 400) {
    if (grid->cards().size() == 1) seen << grid->frameStyle(0);
    QTest::qWait(8);
  }
  ASSERT_FALSE(seen.isEmpty());
  const auto between = std::count_if(seen.begin(), seen.end(), [](const auto& f) { return f.width > 1.01 && f.width < 1.29; });
  EXPECT_GE(between, 2) << "the border glides";
  EXPECT_NEAR(seen.last().width, 1.3, 1e-9);
  EXPECT_NEAR(seen.last().headerAlpha, 0.14, 1e-9);
  EXPECT_GT(seen.last().shadowAlpha, 0);
  QTest::qWait(300);  // the entrance too
  saveScreenshot(grid->viewport()->grab().toImage(), QStringLiteral("todo_board_focused_1024"));
  s.engine->get<ThemeProvider>().setAnimationsEnabled(false);
}

// Each header button of a column card names what it does.
TEST(TodoPage, BoardHeaderButtonsHaveToolTips) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::board);
  TodoListView* view = h.page->listView();
  TodoBoardGrid* grid = view->boardGrid();
  const auto tipOf = [&](TodoBoardGrid::Part::Kind kind) {
    for (const auto& part : grid->parts())
      if (part.card == 1 && part.kind == kind) {
        const QPoint at = part.rect.center().toPoint() - QPoint(0, grid->verticalScrollBar()->value());
        const auto [text, rect] = grid->toolTipAt(at);
        EXPECT_TRUE(rect.contains(at));
        return text;
      }
    return QStringLiteral("(no such button)");
  };
  EXPECT_EQ(tipOf(TodoBoardGrid::Part::handle), "拖动并插入到目标分组前");
  EXPECT_EQ(tipOf(TodoBoardGrid::Part::createButton), "在该分组中新建待办");
  EXPECT_EQ(tipOf(TodoBoardGrid::Part::focusButton), "放大聚焦当前分组");
  EXPECT_EQ(tipOf(TodoBoardGrid::Part::expandButton), "收起分组内容");
  EXPECT_EQ(grid->toolTipAt(QPoint(2, 2)).first, QString());
  view->boardState().toggleFocus("work");
  view->boardState().toggleColumnExpanded("work");
  view->_refreshTodos();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->cards().size() == 1; }, kChipWaitMs));
  const auto focusedTip = [&](TodoBoardGrid::Part::Kind kind) {
    for (const auto& part : grid->parts())
      if (part.kind == kind) return grid->toolTipAt(part.rect.center().toPoint() - QPoint(0, grid->verticalScrollBar()->value())).first;
    return QStringLiteral("(no such button)");
  };
  EXPECT_EQ(focusedTip(TodoBoardGrid::Part::focusButton), "退出聚焦");
  EXPECT_EQ(focusedTip(TodoBoardGrid::Part::expandButton), "展开分组内容");
  // The top bar's focus chip: a focus icon, the column's title on one line and a close icon, at most 190 wide.
  QPushButton* chip = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (auto* c : h.window->findChildren<QPushButton*>(QStringLiteral("board_focus_chip")))
      if (c->isVisible()) chip = c;
    return chip != nullptr;
  }, kChipWaitMs));
  EXPECT_LE(chip->width(), 190);
  EXPECT_TRUE(chip->text().isEmpty());
  auto* title = chip->findChild<OvElidedLabel*>(QStringLiteral("board_focus_title"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->fullText(), "工作");
  int marks = 0;
  for (QLabel* l : chip->findChildren<QLabel*>())
    if (l != title) marks += !l->pixmap().isNull();
  EXPECT_EQ(marks, 2);
}

// A repeating to-do's row draws its repeat mark as the repeat icon in the primary colour, before its date.
TEST(TodoPage, ARepeatingRowDrawsItsRepeatMarkAsAnIcon) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoRowList* list = h.page->listView()->groupedList();
  const int item = list->itemOfTodo("d");
  ASSERT_GE(item, 0);
  const TodoRowGeometry& g = list->items()[size_t(item)].geometry();
  ASSERT_FALSE(g.repeat.isEmpty());
  EXPECT_LE(g.repeat.right(), g.meta.right());
  EXPECT_GE(g.repeat.left(), g.meta.left());
  const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QRect band = g.repeat.translated(list->itemRect(item).topLeft()).toAlignedRect();
  const QColor ground = shown.pixelColor(band.left() - 2, band.top() - 3);
  const auto inked = [&](const QImage& image, QPoint at) {
    return std::abs(image.pixelColor(at).lightness() - ground.lightness()) > 40;
  };
  QImage alone(band.size(), QImage::Format_ARGB32);
  alone.fill(ground);
  {
    QPainter p(&alone);
    p.setRenderHint(QPainter::Antialiasing);
    paintOvIcon(p, OvIcon::repeat, QRectF(g.repeat.topLeft() - QPointF(band.topLeft() - list->itemRect(item).topLeft()), g.repeat.size()),
                s.engine->get<ThemeProvider>().theme().scheme.primary);
  }
  int ink = 0, mismatches = 0;
  for (int y = 0; y < band.height(); ++y)
    for (int x = 0; x < band.width(); ++x) {
      const bool mine = inked(shown, band.topLeft() + QPoint(x, y));
      ink += mine;
      mismatches += mine != inked(alone, QPoint(x, y));
    }
  EXPECT_GT(ink, 10);
  EXPECT_LT(mismatches, ink / 3) << ink << " inked";
}

// A swipe uncovers the actions with the icons of their meaning: a check (an undo arrow on a
// completed to-do), the star as it would become, a folder, a calendar day and the bin.
TEST(TodoPage, SwipeActionsCarryTheIconsOfTheirMeaning) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoRowList* list = h.page->listView()->groupedList();
  using Shown = QList<std::pair<QString, OvIconSource>>;
  const auto shown = [&](const QString& id, bool leading) {
    Shown out;
    for (const OvSwipeAction& a : list->swipeActionsOf(id, leading)) out << std::pair{a.label, a.icon};
    return out;
  };
  const Shown trailing{{"移动", OvIconSource(QStringLiteral("folder_open"))},
                       {"日期", OvIconSource(QStringLiteral("event_outlined"))},
                       {"删除", OvIconSource(OvIcon::deleteOutline)}};
  struct Case {
    const char* id;
    bool leading;
    Shown icons;
  };
  const Case open[] = {
      {"e", true, {{"完成", OvIconSource(OvIcon::check)}, {"星标", OvIconSource(QStringLiteral("star_outline"))}}},
      {"b", true, {{"完成", OvIconSource(OvIcon::check)}, {"星标", OvIconSource(OvIcon::star)}}},
      {"e", false, trailing}};
  for (const Case& c : open) EXPECT_EQ(shown(c.id, c.leading), c.icons) << c.id << " " << c.leading;
  // A completed to-do, in the completed view.
  s.manager().filterNotifier.update(QStringLiteral("quick"), QStringLiteral("completed"));
  ASSERT_TRUE(waitUntil([&] { return list->itemOfTodo("f") >= 0; }));
  EXPECT_EQ(shown("f", true).value(0), (std::pair{QStringLiteral("取消"), OvIconSource(QStringLiteral("undo"))}));
  EXPECT_EQ(shown("f", false), trailing);
}

TEST(TodoPage, AFullSwipeCompletesAndASwipeOpensItsActions) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoRowList* list = h.page->listView()->groupedList();
  const int item = list->itemOfTodo("e");
  ASSERT_GE(item, 0);
  const QPointF at = list->itemRect(item).center();
  // A horizontal wheel opens the trailing actions, then a click on 删除's place... only closes here:
  QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(-160, 0), QPoint(-640, 0), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &wheel);
  QTest::qWait(400);
  EXPECT_EQ(list->swipedTodo(), "e");
  EXPECT_EQ(list->swipeOffset(), -204);
  list->closeSwipe();
  // Dragged right past three quarters: completed.
  const QPoint from = list->itemRect(item).center().toPoint();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
  for (int dx = 20; dx <= 1000; dx += 40) {
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)), list->viewport()->mapToGlobal(QPointF(from + QPoint(dx, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
  }
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, from + QPoint(1000, 0));
  ASSERT_TRUE(waitUntil([&] { return s.manager().getTodoById("e")->isCompleted; }));
}

TEST(TodoPage, TheDelayedChangeGoesWithTheView) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.engine->get<SettingsManager>().set(Setting::todoCustomSortEnabled, true);  // a reorderable list waits 500 ms
  s.seed();
  int changes = 0;
  {
    Host h(s, 1280);
    TodoListView* view = h.page->listView();
    view->onTodoChanged = [&] { ++changes; };
    TodoRowList* list = view->groupedList();
    const int item = list->itemOfTodo("e");
    const QRectF circle = list->items()[size_t(item)].geometry().circle.translated(list->itemRect(item).topLeft());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, circle.center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return s.manager().getTodoById("e")->isCompleted; }));
    QTest::qWait(50);
    EXPECT_EQ(changes, 0);  // still waiting when the view goes
  }
  QTest::qWait(700);
  EXPECT_EQ(changes, 0);
}

TEST(TodoPage, ImportReadsOnAWorkerAndAddsEveryRow) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  Host h(s, 1280);
  QTemporaryDir dir;
  const QString path = dir.filePath("in.csv");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF待办,优先级,截止日期,全天,清单,标签,星标,已完成,备注\r\n买菜,高,2025-05-02,是,工作,,否,否,\r\n\"写周报, 周五前\",,,,,,,,");
  }
  QString missing = dir.filePath("gone.csv");
  bool missingAsked = false;
  s.engine->get<TodoCsvDialogs>().pickOpenPath = [&](QWidget*, TodoCsvDialogs::PathDone done) {
    if (!missingAsked) {
      missingAsked = true;
      return done(missing);
    }
    done(path);
  };
  auto& feedback = s.engine->get<AdaptiveOperationFeedback>();
  h.page->_handleImportCsv();
  ASSERT_TRUE(waitUntil([&] { return feedback.currentMessage() == q("所选文件不存在，请重新选择。"); }));
  h.page->_handleImportCsv();
  ASSERT_TRUE(waitUntil([&] { return feedback.currentMessage() == q("已导入 2 条待办"); }));
  EXPECT_EQ(s.manager().getAllTodos().size(), 2);
}

// A file of more to-dos than an import takes is told so, and adds none.
TEST(TodoPage, ImportOfMoreRowsThanTheBoundIsRefusedAndAddsNone) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  Host h(s, 1280);
  QTemporaryDir dir;
  const QString path = dir.filePath("many.csv");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text = "待办\r\n";
    for (qsizetype i = 0; i <= TodoCsvTransfer::maxTodos; ++i) text += "t\r\n";
    f.write(text);
  }
  s.engine->get<TodoCsvDialogs>().pickOpenPath = [&](QWidget*, TodoCsvDialogs::PathDone done) { done(path); };
  auto& feedback = s.engine->get<AdaptiveOperationFeedback>();
  h.page->_handleImportCsv();
  ASSERT_TRUE(waitUntil([&] { return feedback.currentMessage() == q("一次最多导入 100000 条待办，请拆分文件后重试。"); }))
      << feedback.currentMessage().toStdString();
  EXPECT_TRUE(s.manager().getAllTodos().isEmpty());
}

TEST(TodoPage, WelcomeTipsOnceNeverSynced) {
  PageStore s;
  {
    Host h(s, 1280);
    ASSERT_TRUE(waitUntil([&] { return s.manager().getAllTodos().size() == 5; }));
    QTest::qWait(100);
    EXPECT_EQ(s.manager().getAllTodos().size(), 5);
    for (const TodoPtr& t : s.manager().getAllTodos()) EXPECT_TRUE(t->id.startsWith("tip_")) << t->id.toStdString();
    EXPECT_TRUE(s.sync->tasks.isEmpty());
    EXPECT_TRUE(s.engine->get<SettingsManager>().get(Setting::welcomeTipsShown));
    h.shot("todo_page_welcome_tips");
  }
  for (const TodoPtr& t : s.manager().getAllTodos()) EXPECT_EQ(waitFor([&](auto d) { s.manager().deleteTodo(t->id, d); }), QString());
  Host again(s, 1280);
  QTest::qWait(200);
  EXPECT_TRUE(s.manager().getAllTodos().isEmpty());  // the setting is now true
}

// The grouping selector in the middle of the app bar is at most 420 wide: in a wide
// window its six options draw a little tighter rather than growing past it.
TEST(TodoPage, TheGroupingSelectorIsAtMost420Wide) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  for (const int width : {900, 1024, 1280, 1600}) {
    Host h(s, width);
    OvNavBarSelector* selector = h.page->groupSelector();
    ASSERT_TRUE(selector);
    EXPECT_LE(selector->width(), int(TodoPage::maxSelectorWidth)) << width;
    if (width >= 1280) {
      // Room for every option: none goes into the "更多" menu.
      const auto layout = selector->layoutFor(selector->width());
      EXPECT_TRUE(layout.hidden.isEmpty()) << width;
      EXPECT_EQ(layout.items.size(), size_t(6)) << width;
    }
  }
}

TEST(TodoPage, TitleBannerAndClear) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  auto& f = s.manager().filterNotifier;
  f.update("quick", "today");
  EXPECT_EQ(h.page->titleLabel()->text(), "今天");
  EXPECT_FALSE(h.page->banner());
  f.update("list", "work");
  ASSERT_TRUE(h.page->banner());
  EXPECT_TRUE(h.page->banner()->text().startsWith("今天 · 清单:"));
  // Only the open to-dos of "work" due today or overdue.
  EXPECT_EQ(idsOf(h.page->listView()->todos()), (QStringList{"a", "b"}));
  h.page->banner()->clearButton()->click();
  QTest::qWait(20);
  EXPECT_EQ(f.value().serialize(), "today");
  EXPECT_FALSE(h.page->banner());
}

// The sidebar toggle is the split-pane button of the other pages: 36 square, an
// outline and one line with the side pane left empty, and a tooltip that says what
// a press does. It was a list icon whose tooltip never left "收起侧栏" for a reader.
TEST(TodoPage, TheSidebarToggleIsTheSplitPaneButtonAndSaysWhatAPressDoes) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  Host h(s, 1280);
  auto* toggle = h.page->findChild<SidebarMenuIcon*>();
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->size(), QSize(36, 36));
  EXPECT_EQ(toggle->tooltipText(), QStringLiteral("收起侧栏"));
  ASSERT_TRUE(h.page->sidebar()->isVisible());
  const QImage glyph = toggle->grab().toImage();
  const QColor ground = glyph.pixelColor(2, 2);
  EXPECT_EQ(glyph.pixelColor(12, 18), ground) << "the side pane is not filled";
  EXPECT_NE(glyph.pixelColor(15, 18), ground) << "the line between the panes";
  EXPECT_NE(glyph.pixelColor(18, 11), ground) << "the outline's top edge";
  toggle->click();
  EXPECT_FALSE(h.page->sidebar()->isVisible());
  EXPECT_EQ(toggle->tooltipText(), QStringLiteral("展开侧栏"));
  EXPECT_EQ(toggle->accessibleName(), QStringLiteral("展开侧栏"));
  toggle->click();
  EXPECT_TRUE(h.page->sidebar()->isVisible());
  EXPECT_EQ(toggle->accessibleName(), QStringLiteral("收起侧栏"));
}

// The sidebar slides shut and open over 300 ms rather than at once, its list
// drawn only while 100 wide or more, the resize handle fading out and in with it
// (at the smallest window, 900 × 620).
TEST(TodoPage, TheSidebarSlidesShutAndOpen) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  Host h(s, 900, 620);
  auto* toggle = h.page->findChild<SidebarMenuIcon*>();
  auto* box = h.page->findChild<QWidget*>(QStringLiteral("todo_sidebar_box"));
  auto* handle = h.page->findChild<SidebarResizeHandle*>();
  ASSERT_TRUE(toggle && box && handle);
  const int full = int(s.engine->get<SettingsManager>().get(Setting::todoSidebarWidth));
  ASSERT_EQ(box->width(), full);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  const auto slide = [&](int target) {
    QList<int> widths;
    bool listHiddenWhileNarrow = true, faded = false, shot = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600) {
      const int w = box->isVisible() ? box->width() : 0;
      widths << w;
      if (w < 100 && h.page->sidebar()->isVisible()) listHiddenWhileNarrow = false;
      if (!shot && w > 120 && w < full - 60) {
        savePickerScreenshot(h.window.get(), QStringLiteral("todo_sidebar_sliding_%1").arg(target));
        shot = true;
      }
      if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(handle->graphicsEffect());
          fade && fade->isEnabled() && fade->opacity() > 0.05 && fade->opacity() < 0.95)
        faded = true;
      QTest::qWait(10);
    }
    EXPECT_EQ(widths.last(), target);
    const auto between = std::count_if(widths.begin(), widths.end(), [&](int w) { return w > 2 && w < full - 2; });
    EXPECT_GE(between, 3) << "the width slides";
    EXPECT_TRUE(listHiddenWhileNarrow);
    EXPECT_TRUE(faded) << "the handle fades";
  };
  toggle->click();
  slide(0);
  EXPECT_FALSE(handle->isVisible());
  EXPECT_FALSE(h.page->sidebar()->isVisible());
  toggle->click();
  slide(full);
  EXPECT_TRUE(handle->isVisible());
  EXPECT_TRUE(h.page->sidebar()->isVisible());
  s.engine->get<ThemeProvider>().setAnimationsEnabled(false);
}

TEST(TodoPage, ExportWritesWhatTheViewShowsToTheChosenPath) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  QTemporaryDir dir;
  QString suggested;
  s.engine->get<TodoCsvDialogs>().pickSavePath = [&](QWidget*, const QString& name, TodoCsvDialogs::PathDone done) {
    suggested = name;
    done(dir.filePath("x.CSV"));
  };
  // The inbox list: the view counts a to-do with an empty list id in it, the
  // export compares the stored list id and writes none of them.
  s.manager().filterNotifier.update("list", "inbox");
  EXPECT_EQ(idsOf(h.page->listView()->todos()), (QStringList{"c", "e"}));
  h.page->_handleExportCsv();
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("x.CSV.csv")); }));
  EXPECT_EQ(suggested, "待办_20250501.csv");
  QFile file(dir.filePath("x.CSV.csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(bytes.count("\r\n"), 0);  // the header alone
  EXPECT_FALSE(bytes.contains(QString("买牛奶").toUtf8()));
  // A list that is stored: its open to-dos.
  s.manager().filterNotifier.update("list", "work");
  s.engine->get<TodoCsvDialogs>().pickSavePath = [&](QWidget*, const QString&, TodoCsvDialogs::PathDone done) {
    done(dir.filePath("work"));
  };
  h.page->_handleExportCsv();
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("work.csv")); }));
  QFile work(dir.filePath("work.csv"));
  ASSERT_TRUE(work.open(QIODevice::ReadOnly));
  bytes = work.readAll();
  EXPECT_EQ(bytes.count("\r\n"), 2);  // the header and two rows, no line break at the end
  EXPECT_TRUE(bytes.contains(QString("提交季度报告").toUtf8()));
}

TEST(TodoPage, DoubleClickOnTheCircleCompletesOnce) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoListView* view = h.page->listView();
  TodoRowList* list = view->groupedList();
  const int item = list->itemOfTodo("d");  // the weekly series
  ASSERT_GE(item, 0);
  const QRectF circle = list->items()[size_t(item)].geometry().circle.translated(list->itemRect(item).topLeft());
  const QPoint at = circle.center().toPoint();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(waitUntil([&] { return !view->completionGuard().isRunning("d"); }));
  QTest::qWait(200);
  const TodoPtr d = s.manager().getTodoById("d");
  ASSERT_TRUE(d->repeatOffsetDate);
  // Only the first occurrence (28 April) was ticked off.
  EXPECT_EQ(d->repeatOffsetDate->day(), 28);
}

// The completion log names the row's place in a group that moves by hand (-1 outside manual order).
TEST(TodoPage, TheCompletionLogNamesTheRowsManualOrderIndex) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoListView* view = h.page->listView();
  TodoRowList* list = view->groupedList();
  const auto completeLogOf = [&](const char* id) {
    StdoutCapture out;
    const int item = list->itemOfTodo(id);
    EXPECT_GE(item, 0);
    const QRectF circle = list->items()[size_t(item)].geometry().circle.translated(list->itemRect(item).topLeft());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, circle.center().toPoint());
    EXPECT_TRUE(waitUntil([&] { return !view->completionGuard().isRunning(id); }));
    QTest::qWait(50);
    const QString text = out.text();
    const int at = text.indexOf("TodoWidget: onChanged called for todo id: ");
    return at < 0 ? QString() : text.mid(at, text.indexOf(u'\n', at) - at);
  };
  EXPECT_EQ(completeLogOf("e"), "TodoWidget: onChanged called for todo id: e index: -1");
  h.page->toggleCustomSort();
  QTest::qWait(50);
  // "读完…" is the only to-do of its group ("计划"): the first place.
  EXPECT_EQ(completeLogOf("c"), "TodoWidget: onChanged called for todo id: c index: 0");
}

TEST(TodoPage, SelectionCountsOnlyListedIdsAndBatchPriority) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoListView* view = h.page->listView();
  view->_enterSelectionMode("a");
  view->_toggleSelection("e");
  h.page->updateSearchKeyword("报告");  // hides e
  QTest::qWait(50);
  EXPECT_EQ(view->selectionToolbar()->counterText(), "1/1");
  h.page->updateSearchKeyword("");
  QTest::qWait(50);
  EXPECT_EQ(view->selectionToolbar()->counterText(), "2/5");
  bool written = false;
  view->runBatch("处理中...", view->_selectedTodos(),
                 [&](const TodoItem& t, std::function<void(const QString&)> done) {
                   s.manager().updateTodo(t.copyWith({.priority = TodoPriority::low}), done);
                 },
                 [&](int n) {
                   written = true;
                   return QString("已设置 %1 条待办的优先级").arg(n);
                 });
  ASSERT_TRUE(waitUntil([&] { return written; }));
  EXPECT_FALSE(view->selection().isActive());
  EXPECT_EQ(s.manager().getTodoById("e")->priority, TodoPriority::low);
}

// The select-all box moves between its states over 150 ms.
TEST(TodoPage, TheSelectAllBoxAnimatesBetweenItsStates) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoListView* view = h.page->listView();
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  view->_enterSelectionMode("a");
  auto* toolbar = view->selectionToolbar();
  EXPECT_LT(toolbar->partlySelectedShown(), 1);  // on its way
  EXPECT_TRUE(waitUntil([&] { return toolbar->partlySelectedShown() == 1; }));
  EXPECT_EQ(toolbar->allSelectedShown(), 0);
  view->_selectAll();
  EXPECT_TRUE(waitUntil([&] { return toolbar->allSelectedShown() == 1 && toolbar->partlySelectedShown() == 0; }));
  h.shot("todo_page_selection_all");
  // The buttons stand on a strip that scrolls sideways, with an arrow, when the bar is narrow.
  OvCompactHScroll* strip = toolbar->buttonStrip();
  ASSERT_TRUE(strip);
  strip->updateEnds();
  EXPECT_FALSE(strip->showRight());
  EXPECT_NE(strip->findChild<QToolButton*>("selection_标签"), nullptr);
  toolbar->resize(260, toolbar->height());
  QTest::qWait(30);
  strip->updateEnds();
  EXPECT_TRUE(strip->showRight());
  saveScreenshot(toolbar->grab(), "todo_page_selection_toolbar_narrow");
}

// The select-all box answered only a click: Tab reaches it, Space or Return
// presses it as a click does, and a screen reader hears a check box.
TEST(TodoPage, TheSelectAllBoxTakesTheKeys) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoListView* view = h.page->listView();
  view->_enterSelectionMode("a");
  auto* toolbar = view->selectionToolbar();
  EXPECT_TRUE(toolbar->focusPolicy() & Qt::TabFocus);
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(toolbar);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_EQ(box->text(QAccessible::Name), QString::fromUtf8("全选"));
  toolbar->setFocus(Qt::TabFocusReason);
  QTest::keyClick(toolbar, Qt::Key_Space);
  const QString all = toolbar->counterText();
  EXPECT_EQ(all.section(u'/', 0, 0), all.section(u'/', 1, 1)) << "all selected: " << all.toStdString();
  QTest::keyClick(toolbar, Qt::Key_Return);
  EXPECT_TRUE(toolbar->counterText().startsWith(u"0/")) << "cleared, the mode stays on";
  EXPECT_TRUE(view->selection().isActive());
}

TEST(TodoPage, BatchFailureKeepsTheUnwrittenSelected) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  TodoListView* view = h.page->listView();
  for (const char* id : {"a", "b", "c"}) view->_toggleSelection(id);
  view->enterSelectionMode();
  int calls = 0;
  view->runBatch("处理中...", view->_selectedTodos(),
                 [&](const TodoItem& t, std::function<void(const QString&)> done) {
                   if (++calls == 2) return done("磁盘已满");
                   s.manager().updateTodo(t.copyWith({.star = true}), done);
                 },
                 [](int n) { return QString::number(n); });
  ASSERT_TRUE(waitUntil([&] { return view->selection().ids().size() == 2; }));
  EXPECT_TRUE(view->selection().isActive());
  EXPECT_EQ(calls, 2);
}

TEST(TodoPage, TheBuildLogNamesTheTime) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  StdoutCapture out;
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::priority);
  const QString now = DateTime::now(s.engine->clock()).toIso8601();
  EXPECT_TRUE(out.text().contains("TodoPage initState: " + now)) << out.text().toStdString();
  EXPECT_TRUE(out.text().contains("TodoPage build: " + now)) << out.text().toStdString();
}

OvModalDialog* shownDialog(const QString& name) {
  for (auto* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<OvModalDialog*>(w);
  return nullptr;
}

// The batch tag dialog starts at the tags all selected to-dos share; tags only
// some of them carry stay as they are.
TEST(TodoPage, BatchTagDialogAddsAndRemovesOnlyAgainstTheCommonTags) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  for (const char* id : {"x", "y", "z", "w"}) {
    TodoTag t(TodoTagFields{.id = id, .name = QString("标签") + id, .color = 0xFF26A69A});
    ASSERT_EQ(waitFor([&](auto d) { s.engine->get<TodoTagManager>().addTag(t, false, [d](auto, QString e) { d(e); }); }), QString());
  }
  for (auto [id, tags] : {std::pair{"p", QStringList{"x", "y"}}, std::pair{"q", QStringList{"x", "z"}}}) {
    TodoItemFields f;
    f.id = id;
    f.title = id;
    f.createdAt = at(2025, 4, 20);
    f.tagIds = tags;
    s.add(TodoItem(f));
  }
  Host h(s, 1280);
  TodoListView* view = h.page->listView();
  view->_enterSelectionMode("p");
  view->_toggleSelection("q");

  // Applied unchanged: nothing written, the selection stays.
  view->_batchEditTags();
  OvModalDialog* dialog = shownDialog("batch_tags_dialog");
  ASSERT_NE(dialog, nullptr);
  auto* picker = dialog->findChild<TodoTagPicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->selectedIds(), QStringList{"x"});
  dialog->findChild<QPushButton*>("batch_tags_apply")->click();
  QTest::qWait(50);
  EXPECT_TRUE(view->selection().isActive());
  EXPECT_EQ(s.manager().getTodoById("p")->tagIds, (QStringList{"x", "y"}));

  view->_batchEditTags();
  dialog = shownDialog("batch_tags_dialog");
  ASSERT_NE(dialog, nullptr);
  picker = dialog->findChild<TodoTagPicker*>();
  QStringList shownSelected;
  for (TodoTagChip* chip : picker->chips())
    if (chip->isSelected()) shownSelected << chip->tagId();
  EXPECT_EQ(shownSelected, QStringList{"x"});
  const auto chipOf = [&](const char* id) {
    for (TodoTagChip* chip : picker->chips())
      if (chip->tagId() == id) return chip;
    return static_cast<TodoTagChip*>(nullptr);
  };
  EXPECT_EQ(chipOf("w")->accessibleName(), "标签 标签w");
  QTest::mouseClick(chipOf("x"), Qt::LeftButton);
  QTest::mouseClick(chipOf("w"), Qt::LeftButton);
  EXPECT_TRUE(chipOf("w")->isSelected());
  EXPECT_FALSE(chipOf("x")->isSelected());
  h.shot("todo_page_batch_tags");
  dialog->findChild<QPushButton*>("batch_tags_apply")->click();
  ASSERT_TRUE(waitUntil([&] { return !view->selection().isActive(); }));
  EXPECT_EQ(s.manager().getTodoById("p")->tagIds, (QStringList{"y", "w"}));
  EXPECT_EQ(s.manager().getTodoById("q")->tagIds, (QStringList{"z", "w"}));
}

TEST(TodoPage, BatchTagDialogWithoutTagsSaysSoAndCancelWritesNothing) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  auto& tags = s.engine->get<TodoTagManager>();
  for (const TodoTag& t : tags.getAllTags())
    ASSERT_EQ(waitFor([&](auto d) { tags.deleteTag(t.id, false, d); }), QString());
  ASSERT_TRUE(tags.getAllTags().isEmpty());
  TodoItemFields f;
  f.id = "p";
  f.title = "p";
  f.createdAt = at(2025, 4, 20);
  s.add(TodoItem(f));
  Host h(s, 1280);
  TodoListView* view = h.page->listView();
  view->_enterSelectionMode("p");
  view->_batchEditTags();
  OvModalDialog* dialog = shownDialog("batch_tags_dialog");
  ASSERT_NE(dialog, nullptr);
  auto* empty = dialog->findChild<QLabel*>("batch_tags_empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), "暂无标签，请先创建标签。");
  EXPECT_EQ(dialog->findChild<TodoTagPicker*>(), nullptr);
  dialog->findChild<QPushButton*>("batch_tags_cancel")->click();
  QTest::qWait(30);
  EXPECT_EQ(shownDialog("batch_tags_dialog"), nullptr);
  EXPECT_TRUE(view->selection().isActive());
}

// A merged chip (two tags of one name) counts as selected through either id and
// gives up both; it adds only its own id.
TEST(TodoTagPicker, AMergedChipStandsForAllItsIds) {
  TodoStore s;
  const QList<TodoTag> tags{TodoTag(TodoTagFields{.id = "a", .name = "工作", .color = 0xFFE53935}),
                            TodoTag(TodoTagFields{.id = "b", .cloudId = "cb", .name = " 工作 ", .color = 0xFF1E88E5}),
                            TodoTag(TodoTagFields{.id = "c", .name = "家庭"})};
  QList<QStringList> changes;
  TodoTagPicker picker(*s.engine, tags, {"cb"}, [&](QStringList ids) { changes << ids; });
  ASSERT_EQ(picker.chips().size(), 2);
  EXPECT_EQ(picker.chips()[0]->tag(), "工作");
  EXPECT_EQ(picker.chips()[0]->color(), QColor(0xE5, 0x39, 0x35));
  EXPECT_TRUE(picker.chips()[0]->isSelected());
  picker._toggleTag(0);
  EXPECT_EQ(changes.last(), QStringList());
  EXPECT_FALSE(picker.chips()[0]->isSelected());
  picker._toggleTag(0);
  EXPECT_EQ(changes.last(), QStringList{"a"});
  picker._toggleTag(1);
  EXPECT_EQ(changes.last(), (QStringList{"a", "c"}));
}

TEST(TodoSidebar, ReorderWritesOnlyChangedOrdersAndDeletesAnotherAccountsList) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  auto& accounts = s.engine->get<TodoAccountManager>();
  Host h(s, 1280);
  TodoSliderWidget* side = h.page->sidebar();
  ASSERT_EQ(side->lists().size(), 3);
  QStringList before;
  for (const auto& l : side->lists()) before << l.id + ":" + QString::number(l.sortOrder);
  s.sync->listTasks.clear();
  side->_onListReorder(2, 0);  // the third list to the top
  const auto orders = [&] {
    QStringList out;
    for (const auto& l : accounts.getAllLists()) out << l.id + ":" + QString::number(l.sortOrder);
    return out;
  };
  ASSERT_TRUE(waitUntil([&] { return orders() == QStringList{"personal:0", "inbox:1", "work:2"}; }))
      << before.join(",").toStdString() << " -> " << orders().join(",").toStdString();
  QTest::qWait(100);
  // Every list moved here, so each was written once, and nothing else.
  EXPECT_EQ(s.sync->listTasks.size(), 3);

  // A second account's list: deleted in its own account.
  TodoAccountItem second;
  second.id = "acc2";
  second.displayName = "第二个";
  second.lists = {TodoListItem(TodoListItemFields{.accountId = "acc2", .id = "b1", .name = "副清单", .sortOrder = 5}),
                  TodoListItem(TodoListItemFields{.accountId = "acc2", .id = "b2", .name = "副清单二", .sortOrder = 6})};
  ASSERT_EQ(waitFor([&](auto d) { accounts.addAccount(second, d); }), QString());
  s.add(makeTodo("in_b1", "副清单里的待办").copyWith({.listId = QString("b1")}));
  side->rebuild();
  const TodoListItem b1 = *accounts.getListByAccountAndListId("acc2", "b1");
  side->deleteList(b1);
  QTest::qWait(50);
  auto* dialog = openPickerDialog(h.window.get());
  ASSERT_TRUE(dialog);
  h.shot("todo_sidebar_delete_list");
  auto* ok = dialog->findChild<QPushButton*>("list_delete_ok");
  ASSERT_TRUE(ok);
  ok->click();
  ASSERT_TRUE(waitUntil([&] { return !accounts.getListByAccountAndListId("acc2", "b1"); }));
  // Its to-do moved within its own account; the first account kept its lists.
  EXPECT_EQ(s.manager().getTodoById("in_b1")->listId, "b2");
  EXPECT_EQ(accounts.getAccount("default_todo_account")->lists.size(), 3);
}


// The styled menu on screen, and the entry of its colour row (-1: none).
OvStyledMenu* shownStyledMenu() {
  OvStyledMenu* menu = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<OvStyledMenu*>(w); m && m->isVisible()) menu = m;
  return menu;
}

int colorRowOf(const OvStyledMenu& menu) {
  int row = -1;
  for (int i = 0; i < menu.entries().size(); ++i)
    if (menu.entries()[i].kind == OvStyledMenu::Entry::colorRow) row = i;
  return row;
}

// A header tap enlarges its quadrant; enlarged, only the restore button goes back to the grid.
TEST(TodoQuadrants, TheHeaderEnlargesAndTheRestoreButtonReturnsToTheGrid) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::quadrant);
  TodoListView* view = h.page->listView();
  QTest::qWait(30);
  const auto shown = [&](const char* name) {
    QList<QWidget*> out;
    for (auto* w : view->findChildren<QWidget*>(name))
      if (w->isVisibleTo(view)) out << w;
    return out;
  };
  ASSERT_EQ(shown("quadrant_header").size(), 4);
  EXPECT_EQ(shown("quadrant_header")[1]->accessibleName(), "放大重要不紧急象限");
  // The title is drawn in the quadrant's header text colour (amber for 重要不紧急).
  auto* title = shown("quadrant_header")[1]->findChild<QLabel*>("quadrant_title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->palette().color(title->foregroundRole()), QColor(0xCB, 0x8A, 0x00));
  EXPECT_TRUE(shown("quadrant_restore").isEmpty());
  QTest::mouseClick(shown("quadrant_header")[1], Qt::LeftButton);
  EXPECT_EQ(view->expandedQuadrant(), 1);
  ASSERT_EQ(shown("quadrant_restore").size(), 1);
  EXPECT_EQ(shown("quadrant_restore")[0]->toolTip(), "缩小并返回四象限");
  h.shot("todo_page_quadrant_restore");
  QTest::mouseClick(shown("quadrant_header")[0], Qt::LeftButton, {}, QPoint(20, 18));
  EXPECT_EQ(view->expandedQuadrant(), 1);  // enlarged, the header tap changes nothing
  QTest::mouseClick(shown("quadrant_restore")[0], Qt::LeftButton);
  EXPECT_EQ(view->expandedQuadrant(), std::nullopt);
  EXPECT_EQ(shown("quadrant_header").size(), 4);
  // Without animations the switch is immediate; with them it cross-fades and then goes.
  EXPECT_EQ(view->findChild<QWidget*>("quadrant_switch_fade"), nullptr);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  view->setExpandedQuadrant(2);
  EXPECT_NE(view->findChild<QWidget*>("quadrant_switch_fade"), nullptr);
  QTest::qWait(90);
  h.shot("todo_page_quadrant_switching");
  EXPECT_TRUE(waitUntil([&] { return view->findChild<QWidget*>("quadrant_switch_fade") == nullptr; }));
  EXPECT_EQ(view->expandedQuadrant(), 2);
}

// The painted sidebar answered the pointer only: Tab reaches it, the arrows,
// Home and End walk the views, headers, buttons, lists and tags, Return or
// Space does what a click does, the menu key opens a list's menu, and a
// screen reader hears each stop named with its count.
TEST(TodoSidebar, TheKeysWalkAndChooseEveryStop) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  Host h(s, 1280);
  TodoSliderWidget* side = h.page->sidebar();
  auto& filter = s.manager().filterNotifier;
  EXPECT_TRUE(side->focusPolicy() & Qt::TabFocus);
  side->setFocus(Qt::TabFocusReason);
  const auto current = [&]() -> const TodoSliderWidget::Region* {
    const int at = side->keyRegion();
    return at < 0 ? nullptr : &side->regions()[at];
  };
  // Tab lands on the view shown, its mark drawn.
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->id, filter.value().id());
  QTest::keyClick(side, Qt::Key_Home);
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->kind, TodoSliderWidget::Region::view);
  EXPECT_EQ(current()->id, "today");
  QTest::keyClick(side, Qt::Key_Down);
  EXPECT_EQ(current()->id, "plan");
  QTest::keyClick(side, Qt::Key_Return);
  EXPECT_EQ(filter.value().id(), "plan");
  // Down to the first list, past the list header and its "+".
  while (current() && current()->kind != TodoSliderWidget::Region::list) QTest::keyClick(side, Qt::Key_Down);
  ASSERT_NE(current(), nullptr);
  const QString list = current()->id;
  QTest::keyClick(side, Qt::Key_Space);
  EXPECT_EQ(filter.value().listId(), std::optional<QString>(list));
  QTest::keyClick(side, Qt::Key_Menu);
  QTest::qWait(30);
  bool menu = false;
  for (QWidget* w : QApplication::topLevelWidgets()) menu = menu || (w->isVisible() && w->inherits("OvStyledMenu"));
  EXPECT_TRUE(menu) << "the list's menu opens";
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->inherits("OvStyledMenu")) w->close();
  QTest::qWait(30);
  // The last stop is a tag chip: Return selects it.
  side->setFocus(Qt::TabFocusReason);
  QTest::keyClick(side, Qt::Key_End);
  ASSERT_NE(current(), nullptr);
  ASSERT_EQ(current()->kind, TodoSliderWidget::Region::tag);
  const QString tag = current()->id;
  QTest::keyClick(side, Qt::Key_Return);
  EXPECT_TRUE(filter.value().tagIds().contains(tag));
  // A screen reader's stops: named, the chosen ones selected.
  const QList<PaintedElement> elements = side->accessibleElements();
  ASSERT_FALSE(elements.isEmpty());
  EXPECT_TRUE(elements.first().name.startsWith(QString::fromUtf8("今天")));
  bool tagSelected = false;
  for (const PaintedElement& e : elements) tagSelected = tagSelected || (e.selected && e.role == QAccessible::ListItem);
  EXPECT_TRUE(tagSelected);
}

TEST(TodoSidebar, ThePaintedButtonsHaveToolTips) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  Host h(s, 1280);
  TodoSliderWidget* side = h.page->sidebar();
  const auto tipOf = [&](TodoSliderWidget::Region::Kind kind) {
    for (const auto& r : side->regions())
      if (r.kind == kind) return side->toolTipAt(r.rect.center());
    return QString("(none)");
  };
  EXPECT_EQ(tipOf(TodoSliderWidget::Region::addList), "新建清单");
  EXPECT_EQ(tipOf(TodoSliderWidget::Region::addTag), "新建标签");
  EXPECT_EQ(tipOf(TodoSliderWidget::Region::multiSelect), "多选标签");
  side->_toggleTagMultiSelect();
  side->scrollTagHeader(1000);  // the chip is at the end of the wider header
  EXPECT_EQ(tipOf(TodoSliderWidget::Region::multiSelect), "退出多选，保留第一个已选标签");
  EXPECT_EQ(tipOf(TodoSliderWidget::Region::view), "");
}

// With multiple selection the rule stands centred over the tag header, which
// needs 284 px: in a narrower sidebar the header scrolls sideways.
TEST(TodoSidebar, TheRuleStandsOverTheTagHeaderWhichScrollsWhenNarrow) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  Host h(s, 1280);
  TodoSliderWidget* side = h.page->sidebar();
  const auto regionOf = [&](TodoSliderWidget::Region::Kind kind) {
    for (const auto& r : side->regions())
      if (r.kind == kind) return r.rect;
    return QRectF();
  };
  side->_toggleTagMultiSelect();
  QTest::qWait(20);
  const QRectF header = regionOf(TodoSliderWidget::Region::tagHeader);
  const QRect rule = side->ruleControl()->geometry();
  // On the header's line, not below it.
  EXPECT_LT(std::abs(rule.center().y() - header.center().y()), 3);
  ASSERT_LT(side->width(), 284 + 24);
  h.shot("todo_sidebar_rule_header");
  // The "+" lies beyond the strip until the header is scrolled to its end.
  const QRectF add = regionOf(TodoSliderWidget::Region::addTag);
  EXPECT_GT(add.right(), side->tagHeaderStrip().right());
  EXPECT_EQ(side->regionAt(add.center()), nullptr);
  QWheelEvent wheel(QPointF(side->tagHeaderStrip().center()), side->mapToGlobal(side->tagHeaderStrip().center()), {}, {0, -600},
                    Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(side, &wheel);
  EXPECT_GT(side->tagHeaderScroll(), 0);
  const QRectF addNow = regionOf(TodoSliderWidget::Region::addTag);
  EXPECT_LE(addNow.right(), side->tagHeaderStrip().right() + 0.5);
  ASSERT_NE(side->regionAt(addNow.center()), nullptr);
  EXPECT_EQ(side->regionAt(addNow.center())->kind, TodoSliderWidget::Region::addTag);
  // The rule runs into neither the title nor "多选".
  const QRect ruleNow = side->ruleControl()->geometry();
  EXPECT_GE(ruleNow.left(), regionOf(TodoSliderWidget::Region::tagHeader).right());
  EXPECT_LE(ruleNow.right(), regionOf(TodoSliderWidget::Region::multiSelect).left());
  h.shot("todo_sidebar_rule_header_scrolled");
  // At the end only the left arrow shows; a tap on it scrolls back by 150.
  EXPECT_TRUE(regionOf(TodoSliderWidget::Region::tagHeaderRight).isNull());
  const QRectF back = regionOf(TodoSliderWidget::Region::tagHeaderLeft);
  ASSERT_FALSE(back.isNull());
  const double end = side->tagHeaderScroll();
  QTest::mouseClick(side, Qt::LeftButton, {}, back.center().toPoint());
  EXPECT_EQ(side->tagHeaderScroll(), std::max(0.0, end - 150));
  EXPECT_FALSE(regionOf(TodoSliderWidget::Region::tagHeaderRight).isNull());
  // Off again: the header fits and is not scrolled.
  side->_toggleTagMultiSelect();
  EXPECT_EQ(side->tagHeaderScroll(), 0);
}

TEST(TodoSidebar, ListMenuColourRowStoresTheListsColour) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  auto& accounts = s.engine->get<TodoAccountManager>();
  Host h(s, 1280);
  TodoSliderWidget* side = h.page->sidebar();
  const TodoListItem work = *accounts.getListByAccountAndListId("default_todo_account", "work");
  s.sync->listTasks.clear();
  side->openListMenu(work, h.window->mapToGlobal(QPoint(200, 200)));
  OvStyledMenu* menu = shownStyledMenu();
  ASSERT_TRUE(menu);
  const int row = colorRowOf(*menu);
  ASSERT_GE(row, 1);
  EXPECT_EQ(menu->entries()[row - 1].kind, OvStyledMenu::Entry::dividerRow);
  QTest::qWait(30);
  saveScreenshot(menu->grab(), QStringLiteral("todo_sidebar_list_menu"));
  menu->chooseColor(row, 0);
  const QColor first = ColorPalettes::rowColorsFor(QColor::fromRgba(work.color)).first();
  ASSERT_TRUE(waitUntil([&] {
    return accounts.getListByAccountAndListId("default_todo_account", "work")->color == first.rgba();
  }));
  QTest::qWait(50);
  EXPECT_EQ(s.sync->listTasks.size(), 1);
  // Everything else of the list is as it was.
  const TodoListItem after = *accounts.getListByAccountAndListId("default_todo_account", "work");
  EXPECT_EQ(after.name, work.name);
  EXPECT_EQ(after.sortOrder, work.sortOrder);
  bool shown = false;
  for (const auto& l : side->lists())
    if (l.id == "work") shown = l.color == first.rgba();
  EXPECT_TRUE(shown);
}


TEST(TodoSidebar, ListMenuPlusOpensTheAppsOwnColourDialog) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  auto& accounts = s.engine->get<TodoAccountManager>();
  Host h(s, 1280);
  TodoSliderWidget* side = h.page->sidebar();
  const TodoListItem work = *accounts.getListByAccountAndListId("default_todo_account", "work");
  side->openListMenu(work, h.window->mapToGlobal(QPoint(200, 200)));
  OvStyledMenu* menu = shownStyledMenu();
  ASSERT_TRUE(menu);
  const int row = colorRowOf(*menu);
  ASSERT_GE(row, 0);
  const auto plus = int(ColorPalettes::rowColorsFor(QColor::fromRgba(work.color)).size());
  menu->chooseColor(row, plus);
  QTest::qWait(50);
  auto* dialog = openPickerDialog(h.window.get());
  ASSERT_TRUE(dialog) << "the custom-colour dialog, over the page's window";
  auto* picker = dialog->findChild<HsvColorPicker*>("custom_color_picker");
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->hexText().toUpper(), QColor::fromRgba(work.color).name().toUpper()) << "starts at the list's colour";
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<QColorDialog*>(w) && w->isVisible());
  savePickerScreenshot(h.window.get(), QStringLiteral("todo_sidebar_list_custom_colour"));
  const QRectF square = picker->squareRect();
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPointF(square.right() - 2, square.top() + 2).toPoint());
  const QRgb chosen = picker->color().rgba();
  ASSERT_NE(chosen, work.color);
  for (auto* b : dialog->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("确定")) b->click();
  ASSERT_TRUE(waitUntil([&] {
    return accounts.getListByAccountAndListId("default_todo_account", "work")->color == chosen;
  }));
}


// The quadrant rows as a screen reader finds them, with their actions.
QStringList quadrantRowActions(TodoRowList* list, int row) {
  QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
  QAccessibleInterface* child = rows ? rows->child(row) : nullptr;
  return child && child->actionInterface() ? child->actionInterface()->actionNames() : QStringList();
}

TEST(TodoQuadrants, AccessibilityMovesARowUpOrDownInManualOrder) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  for (const char* id : {"q1", "q2", "q3"}) {
    TodoItemFields f;
    f.id = id;
    f.title = QString::fromLatin1(id);
    f.priority = TodoPriority::high;
    f.createdAt = at(2025, 4, 20);
    s.add(TodoItem(f));
  }
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::quadrant);
  TodoRowList* list = h.page->listView()->quadrantList(0);
  ASSERT_TRUE(list);
  const auto titles = [&] {
    QStringList out;
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    for (int i = 0; i < rows->childCount(); ++i) out << rows->child(i)->text(QAccessible::Name);
    return out;
  };
  ASSERT_EQ(titles().size(), 3);
  // Automatic order: rows only open.
  EXPECT_EQ(quadrantRowActions(list, 1), QStringList{QAccessibleActionInterface::pressAction()});
  h.page->toggleCustomSort();
  QTest::qWait(30);
  const QStringList before = titles();
  EXPECT_EQ(quadrantRowActions(list, 0), (QStringList{QAccessibleActionInterface::pressAction(), "向下移动"}));
  EXPECT_EQ(quadrantRowActions(list, 1),
            (QStringList{QAccessibleActionInterface::pressAction(), "向上移动", "向下移动"}));
  EXPECT_EQ(quadrantRowActions(list, 2), (QStringList{QAccessibleActionInterface::pressAction(), "向上移动"}));
  // The last but one moves down to the end.
  QAccessible::queryAccessibleInterface(list)->child(1)->actionInterface()->doAction("向下移动");
  const QStringList down{before[0], before[2], before[1]};
  ASSERT_TRUE(waitUntil([&] { return titles() == down; })) << titles().join(",").toStdString();
  // The first row cannot move up; the last moves above the one before it.
  QAccessible::queryAccessibleInterface(list)->child(0)->actionInterface()->doAction("向上移动");
  QAccessible::queryAccessibleInterface(list)->child(2)->actionInterface()->doAction("向上移动");
  const QStringList up{before[0], before[1], before[2]};
  ASSERT_TRUE(waitUntil([&] { return titles() == up; })) << titles().join(",").toStdString();
  // The order is stored: a fresh look at the store gives the same sequence.
  QList<int> orders;
  for (const QString& t : up) orders << s.manager().getTodoById(t)->order;
  EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()));
}

// A row dragged out of the grouped list carries a card 280 wide that keeps the place where the row was held;
// one dragged out of a quadrant a small card of its title on one line, its corner at the pointer.
TEST(TodoQuadrants, ADraggedRowIsASmallOneLineCardAtThePointer) {
  struct Case {
    TodoGroupType type;
    int width;
    bool atPointer;
  };
  const QString title = QStringLiteral("整理下周出差的行程、酒店和会议资料，并提前发给同行的同事们确认一遍");
  std::map<TodoGroupType, int> heights;
  for (const Case& c : {Case{TodoGroupType::priority, 280, false}, Case{TodoGroupType::quadrant, 200, true}}) {
    PageStore s;
    s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
    TodoItemFields f;
    f.id = "long";
    f.title = title;
    f.priority = TodoPriority::high;
    f.createdAt = at(2025, 4, 20);
    s.add(TodoItem(f));
    Host h(s, 1280);
    h.page->setGroupType(c.type);
    QTest::qWait(30);
    TodoListView* view = h.page->listView();
    TodoRowList* list = c.type == TodoGroupType::quadrant ? view->quadrantList(0) : view->groupedList();
    const int item = list->itemOfTodo("long");
    ASSERT_GE(item, 0);
    const QRectF r = list->itemRect(item);
    const QPoint press = (r.topLeft() + QPointF(120, 12)).toPoint();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, press);
    const QPoint to = press + QPoint(0, 40);
    QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QWidget* card = view->drags().preview();
    ASSERT_TRUE(card) << int(c.type);
    EXPECT_EQ(card->width(), c.width);
    const QPoint pointer = h.window->mapFromGlobal(list->viewport()->mapToGlobal(to));
    if (c.atPointer) EXPECT_EQ(card->pos(), pointer);
    else EXPECT_EQ(card->mapFrom(h.window.get(), pointer), (QPointF(press) - r.topLeft()).toPoint());
    heights[c.type] = card->height();
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
  }
  // One line of the title against the three the grouped list's card gives it.
  EXPECT_LT(heights[TodoGroupType::quadrant], heights[TodoGroupType::priority]);
}

// With no to-do, the grouped list shows an inbox icon over "暂无任务"; an empty quadrant the line alone.
TEST(TodoQuadrants, AnEmptyGroupedListShowsAnInboxIconAndAnEmptyQuadrantItsLine) {
  for (const auto type : {TodoGroupType::date, TodoGroupType::quadrant}) {
    PageStore s;
    s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
    Host h(s, 1280);
    h.page->setGroupType(type);
    QTest::qWait(30);
    TodoListView* view = h.page->listView();
    TodoRowList* list = type == TodoGroupType::quadrant ? view->quadrantList(0) : view->groupedList();
    const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint centre = list->viewport()->rect().center();
    const QColor ground = shown.pixelColor(4, 4);
    // The icon's band above the line, as ink or not, against an icon drawn alone in the same ink.
    const QRect band(centre.x() - 20, centre.y() - 44, 40, 40);
    const auto inked = [&](const QImage& image, QPoint at) {
      return std::abs(image.pixelColor(at).lightness() - ground.lightness()) > 30;
    };
    const auto mismatches = [&](const OvIconSource& icon) {
      QImage alone(band.size(), QImage::Format_ARGB32);
      alone.fill(ground);
      QPainter p(&alone);
      p.setRenderHint(QPainter::Antialiasing);
      paintOvIcon(p, icon, QRectF(0, 0, 40, 40), colorops::at(s.engine->get<ThemeProvider>().theme().scheme.onSurfaceVariant, 0.5));
      p.end();
      int n = 0;
      for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x)
          if (inked(shown, band.topLeft() + QPoint(x, y)) != inked(alone, QPoint(x, y))) ++n;
      return n;
    };
    int ink = 0;
    for (int y = band.top(); y < centre.y() - 14; ++y)  // clear of a centred line's ascent
      for (int x = band.left(); x <= band.right(); ++x) ink += inked(shown, QPoint(x, y));
    if (type == TodoGroupType::quadrant) {
      EXPECT_EQ(ink, 0);
    } else {
      EXPECT_GT(ink, 30);
      EXPECT_LT(mismatches(QStringLiteral("inbox")), mismatches(OvIcon::list));
    }
    saveScreenshot(shown, type == TodoGroupType::quadrant ? QStringLiteral("todo_quadrant_empty")
                                                          : QStringLiteral("todo_grouped_list_empty"));
  }
}

// The cloud sync's full sync as the pull-down starts it: each call waits until the test finishes it.
struct RecordingCloudSync final : TodoCloudSync {
  QList<std::function<void()>> running;
  void syncAll(std::function<void()> done) override { running << std::move(done); }
};

// Wheel scrolling up over a quadrant list, as a mouse wheel gives it (two notches a turn).
void wheelUp(TodoRowList* list, int notches) {
  const QPointF at(list->viewport()->width() / 2.0, 20);
  for (int i = 0; i < notches; ++i) {
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
  }
}

TEST(TodoQuadrants, PullingDownSyncsOnceWhenSignedIn) {
  struct Case {
    const char* name;
    bool port;
    bool signedIn;
    int syncs;
  };
  for (const Case& c : {Case{"signed in", true, true, 1}, Case{"signed out", true, false, 0},
                        Case{"no cloud sync", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    PageStore s;
    s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
    s.seed();
    auto sync = std::make_shared<RecordingCloudSync>();
    if (c.port) s.engine->get<TodoStorePorts>().cloudSync = sync;
    auto& users = s.engine->get<UserManager>();
    if (c.signedIn) {
      users.currentUser = UserInfo{.id = 3};
      users.token = QStringLiteral("t");
    }
    Host h(s, 1280);
    h.page->setGroupType(TodoGroupType::quadrant);
    OvPullRefresh* pull = h.page->listView()->pullRefresh();
    ASSERT_TRUE(pull);
    wheelUp(h.page->listView()->quadrantList(1), 3);
    // Without a cloud sync the wheel does nothing that shows.
    EXPECT_EQ(pull->isVisible(), c.port);
    if (c.port) {
      EXPECT_TRUE(pull->gesture().armed());
      if (c.signedIn) h.shot(QStringLiteral("todo_quadrant_pull_armed"));
    }
    // The wheel rests: the pull ends (a loaded machine may take longer than the rest).
    ASSERT_TRUE(waitUntil([&] { return pull->gesture().phase() != PullRefreshGesture::Phase::pulling; }));
    EXPECT_EQ(sync->running.size(), c.syncs);
    EXPECT_EQ(pull->isRefreshing(), c.syncs > 0);
    EXPECT_EQ(pull->isVisible(), c.syncs > 0);
    if (c.syncs == 0) continue;
    h.shot(QStringLiteral("todo_quadrant_pull_refreshing"));
    // More pulling while it runs joins nothing new.
    wheelUp(h.page->listView()->quadrantList(0), 3);
    QTest::qWait(400);
    EXPECT_EQ(sync->running.size(), 1);
    sync->running.front()();
    EXPECT_FALSE(pull->isRefreshing());
    EXPECT_FALSE(pull->isVisible());
  }
}

TEST(TodoQuadrants, AShortPullOrAScrolledListStartsNoSync) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  for (int i = 0; i < 40; ++i) {
    TodoItemFields f;
    f.id = QStringLiteral("h%1").arg(i);
    f.title = QStringLiteral("紧急事项 %1").arg(i);
    f.priority = TodoPriority::high;
    f.createdAt = at(2025, 4, 20);
    s.add(TodoItem(f));
  }
  auto sync = std::make_shared<RecordingCloudSync>();
  s.engine->get<TodoStorePorts>().cloudSync = sync;
  auto& users = s.engine->get<UserManager>();
  users.currentUser = UserInfo{.id = 3};
  users.token = QStringLiteral("t");
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::quadrant);
  OvPullRefresh* pull = h.page->listView()->pullRefresh();
  // One notch does not reach the threshold.
  wheelUp(h.page->listView()->quadrantList(3), 1);
  EXPECT_TRUE(pull->isVisible());
  QTest::qWait(400);
  EXPECT_FALSE(pull->isVisible());
  // A long list scrolled down scrolls back up first.
  TodoRowList* list = h.page->listView()->quadrantList(0);
  ASSERT_GT(list->verticalScrollBar()->maximum(), 200);
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  wheelUp(list, 2);
  EXPECT_LT(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
  EXPECT_FALSE(pull->isVisible());
  QTest::qWait(400);
  EXPECT_TRUE(sync->running.isEmpty());
}

// What a press on a painted row's sub-task starts: its handle moves it at once,
// done or not; a tile of an open to-do after a long press; nothing else.
TEST(TodoSubTaskDrag, PressesThatStartAMove) {
  TodoItemFields f;
  f.title = QStringLiteral("t");
  f.checklist = {ChecklistItem{"a"}, ChecklistItem{"b"}};
  const TodoItem open(f);
  f.isCompleted = true;
  const TodoItem done(f);
  using S = TodoSubTaskDrag::Start;
  struct Case {
    TodoRowHit hit;
    S open, done;
  };
  for (const Case& c : {Case{{TodoRowPart::subTaskHandle, 1}, S::now, S::now},
                        Case{{TodoRowPart::subTask, 0}, S::onLongPress, S::none},
                        Case{{TodoRowPart::subTaskMark, 1}, S::onLongPress, S::none},
                        Case{{TodoRowPart::subTaskHandle, 2}, S::none, S::none},  // no such sub-task
                        Case{{TodoRowPart::body, -1}, S::none, S::none}}) {
    EXPECT_EQ(TodoSubTaskDrag::startFor(c.hit, open), c.open) << int(c.hit.part) << " " << c.hit.subTask;
    EXPECT_EQ(TodoSubTaskDrag::startFor(c.hit, done), c.done) << int(c.hit.part) << " " << c.hit.subTask;
  }
  // Dropped in a gap: counted as the editor's handles count it.
  f.isCompleted = false;
  f.checklist = {ChecklistItem{"a"}, ChecklistItem{"b"}, ChecklistItem{"c"}};
  const auto three = std::make_shared<TodoItem>(f);
  TodoSubTaskDrag drag;
  const QList<QRectF> tiles{QRectF(0, 0, 100, 20), QRectF(0, 21, 100, 20), QRectF(0, 42, 100, 20)};
  for (const auto& [from, y, order] : {std::tuple{0, 60.0, "bca"}, std::tuple{2, 2.0, "cab"}, std::tuple{1, 30.0, ""},
                                       std::tuple{1, 25.0, ""}, std::tuple{0, 35.0, "bac"}}) {
    drag.begin(QStringLiteral("row"), from);
    drag.track(tiles, y);
    const TodoPtr moved = drag.end(three);
    EXPECT_FALSE(drag.isActive());
    if (!*order) {
      EXPECT_FALSE(moved) << from << " " << y;
      continue;
    }
    ASSERT_TRUE(moved) << from << " " << y;
    QString got;
    for (const ChecklistItem& c : moved->checklist) got += c.content;
    EXPECT_EQ(got, QString::fromLatin1(order)) << from << " " << y;
    EXPECT_EQ(three->checklist.first().content, QStringLiteral("a"));  // the shown copy is left alone
  }
}

namespace {

QStringList subTaskTexts(const TodoPtr& todo) {
  QStringList out;
  for (const ChecklistItem& c : todo->checklist) out << c.content;
  return out;
}

void moveMouse(QWidget* viewport, QPointF to) {
  QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
}

}  // namespace

// In the painted rows a sub-task moves inside its row by its handle, or by a
// long press on its tile; the row shows the new order at once and the store
// keeps it, each sub-task with its own state.
// A row's sub-task list opens and closes over 260 ms: the row's height passes
// through the heights between, steadily, and ends where a snap would have put
// it; the chevron shows where it is going at once (at the smallest window).
TEST(TodoPage, ASubTaskListGlidesOpenAndShut) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  TodoItemFields f;
  f.id = "g";
  f.title = QStringLiteral("整理书架");
  f.createdAt = at(2025, 4, 20);
  f.checklist = {ChecklistItem{"清空一层"}, ChecklistItem{"擦灰"}, ChecklistItem{"按类别放回"}};
  s.add(TodoItem(f));
  Host h(s, 900, 620);
  TodoRowList* list = h.page->listView()->groupedList();
  ASSERT_TRUE(waitUntil([&] { return list->itemOfTodo("g") >= 0; }));
  const auto height = [&] { return list->items()[size_t(list->itemOfTodo("g"))].height; };
  const auto styleOf = [&] { return list->items()[size_t(list->itemOfTodo("g"))].layout->style; };
  const double open = height();
  ASSERT_TRUE(styleOf().subTasksExpanded);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  const auto toggle = [&] {
    const int item = list->itemOfTodo("g");
    const TodoRowGeometry g = list->items()[size_t(item)].geometry();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (g.chevron.center() + list->itemRect(item).topLeft()).toPoint());
    QList<double> seen{height()};
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) {
      QTest::qWait(8);
      seen << height();
    }
    return seen;
  };
  const QList<double> closing = toggle();
  EXPECT_FALSE(styleOf().subTasksExpanded);
  const double shut = closing.last();
  EXPECT_LT(shut, open - 60);
  const auto between = [&](const QList<double>& seen) {
    return std::count_if(seen.begin(), seen.end(), [&](double v) { return v > shut + 1 && v < open - 1; });
  };
  EXPECT_GE(between(closing), 3) << "the list glides shut: " << ::testing::PrintToString(std::vector<double>(closing.begin(), closing.end()));
  for (qsizetype i = 1; i < closing.size(); ++i) EXPECT_LE(closing[i], closing[i - 1] + 0.01);
  const QList<double> opening = toggle();
  EXPECT_DOUBLE_EQ(opening.last(), open);
  EXPECT_GE(between(opening), 3) << "the list glides open";
  EXPECT_TRUE(styleOf().subTasksExpanded);
  s.engine->get<ThemeProvider>().setAnimationsEnabled(false);
}

// On the board, a card row's chevron opens and shuts its sub-task list too.
TEST(TodoPage, ABoardCardsChevronOpensAndShutsItsSubTasks) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::board);
  TodoBoardGrid* grid = h.page->listView()->boardGrid();
  const auto tiles = [&] {
    for (const auto& part : grid->parts())
      if (part.kind == TodoBoardGrid::Part::todoRow && !part.geometry.chevron.isEmpty()) return part.geometry.subTasks.size();
    return qsizetype(-1);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return tiles() > 0; }, kChipWaitMs));
  for (const auto& part : grid->parts())
    if (part.kind == TodoBoardGrid::Part::todoRow && !part.geometry.chevron.isEmpty()) {
      const QPoint at = (part.geometry.chevron.center() + part.rect.topLeft()).toPoint() - QPoint(0, grid->verticalScrollBar()->value());
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
      break;
    }
  ASSERT_TRUE(QTest::qWaitFor([&] { return tiles() == 0; }, 3000));
}

TEST(TodoPage, SubTasksMoveInsideTheirRowByHandleOrLongPress) {
  for (const bool dark : {false, true}) {
    PageStore s(dark);
    s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
    s.seed();
    TodoItemFields f;
    f.id = "g";
    f.title = QStringLiteral("整理书架");
    f.createdAt = at(2025, 4, 20);
    f.checklist = {ChecklistItem{"清空一层", true, at(2025, 4, 30, 8), at(2025, 4, 20)}, ChecklistItem{"擦灰"},
                   ChecklistItem{"按类别放回"}};
    s.add(TodoItem(f));
    Host h(s, 1280);
    TodoRowList* list = h.page->listView()->groupedList();
    ASSERT_TRUE(waitUntil([&] { return list->itemOfTodo("g") >= 0; }));
    const auto geometry = [&] {
      const int item = list->itemOfTodo("g");
      return std::pair{list->items()[size_t(item)].geometry(), list->itemRect(item).topLeft()};
    };
    TodoRowGeometry g;
    QPointF origin;
    std::tie(g, origin) = geometry();
    ASSERT_EQ(g.subTaskHandles.size(), 3);

    // By the handle: the first sub-task dropped below the last.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, (g.subTaskHandles[0].center() + origin).toPoint());
    EXPECT_TRUE(list->subTaskDrag().isActive());
    moveMouse(list->viewport(), QPointF(g.subTasks[1].center() + origin));
    moveMouse(list->viewport(), QPointF(g.subTasks[2].bottomLeft() + origin + QPointF(40, -2)));
    h.shot(QStringLiteral("todo_page_subtask_moving_%1").arg(themeName(dark)));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, (g.subTasks[2].bottomLeft() + origin + QPointF(40, -2)).toPoint());
    EXPECT_FALSE(list->subTaskDrag().isActive());
    const QStringList moved{QStringLiteral("擦灰"), QStringLiteral("按类别放回"), QStringLiteral("清空一层")};
    EXPECT_EQ(subTaskTexts(list->groups()[list->items()[size_t(list->itemOfTodo("g"))].group]
                               .rows[list->items()[size_t(list->itemOfTodo("g"))].index].todo),
              moved);  // shown at once
    ASSERT_TRUE(waitUntil([&] { return subTaskTexts(s.manager().getTodoById("g")) == moved; }));
    const ChecklistItem last = s.manager().getTodoById("g")->checklist.last();
    EXPECT_TRUE(last.isCompleted);
    EXPECT_EQ(last.completedAt, at(2025, 4, 30, 8));
    EXPECT_EQ(last.createdAt, at(2025, 4, 20));

    // By a long press on a tile: the last one back to the top.
    std::tie(g, origin) = geometry();
    const QPointF tile = g.subTasks[2].center() + origin + QPointF(20, 0);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, tile.toPoint());
    EXPECT_FALSE(list->subTaskDrag().isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->subTaskDrag().isActive(); }, 5000));
    moveMouse(list->viewport(), QPointF(g.subTasks[0].topLeft() + origin + QPointF(40, 2)));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, (g.subTasks[0].topLeft() + origin + QPointF(40, 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] {
      return subTaskTexts(s.manager().getTodoById("g")) ==
             QStringList{QStringLiteral("清空一层"), QStringLiteral("擦灰"), QStringLiteral("按类别放回")};
    }));

    // A handle released where it started moves nothing; the press opens no popup.
    std::tie(g, origin) = geometry();
    const auto before = s.manager().getTodoById("g")->updatedAt;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (g.subTaskHandles[1].center() + origin).toPoint());
    QTest::qWait(200);
    EXPECT_EQ(s.manager().getTodoById("g")->updatedAt, before);
  }
}

// The board's cards take the same moves.
TEST(TodoPage, BoardCardsMoveSubTasksByTheirHandles) {
  PageStore s;
  s.engine->get<SettingsManager>().set(Setting::welcomeTipsShown, true);
  s.seed();
  Host h(s, 1280);
  h.page->setGroupType(TodoGroupType::board);
  TodoBoardGrid* grid = h.page->listView()->boardGrid();
  const auto rowOf = [&](const QString& id) -> const TodoBoardGrid::Part* {
    for (const auto& part : grid->parts())
      if (part.kind == TodoBoardGrid::Part::todoRow && grid->cards()[part.card].rows[part.section][part.row].todo->id == id)
        return &part;
    return nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return rowOf("b") != nullptr; }));
  const TodoBoardGrid::Part* part = rowOf("b");
  ASSERT_EQ(part->geometry.subTaskHandles.size(), 2);
  const QPointF origin = part->rect.topLeft() - QPointF(0, grid->verticalScrollBar()->value());
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, (part->geometry.subTaskHandles[1].center() + origin).toPoint());
  const QPointF top = part->geometry.subTasks[0].topLeft() + origin + QPointF(30, 2);
  moveMouse(grid->viewport(), top);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, top.toPoint());
  ASSERT_TRUE(waitUntil([&] {
    return subTaskTexts(s.manager().getTodoById("b")) == QStringList{QStringLiteral("准备三个方案"), QStringLiteral("整理访谈要点")};
  }));
  EXPECT_TRUE(s.manager().getTodoById("b")->checklist.last().isCompleted);
  h.shot(QStringLiteral("todo_page_board_subtasks_moved"));
}

}  // namespace todopage
