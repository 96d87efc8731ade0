// The dashboard page in a window over real stores: its layout, edit mode with
// the card menu and undo, the board's drag with synthesized pointer events,
// the gallery, the clocks' ticking and what the page looks like.

#include "overview/ui/overview_page.h"
#include "arrange/arrange_manager.h"
#include "app/screen_checks.h"
#include "user/user_manager.h"

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_background.h"
#include "app/theme/ui/image_theme_material.h"
#include "common/ui/ov_spinner.h"
#include "settings/settings_manager.h"
#include "calendar/calendar_world.h"
#include "calendar/event/todo_item.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ui_test_support.h"
#include "overview/overview_board_geometry.h"
#include "overview/ui/overview_board.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_gallery.h"
#include "picker/ui/time_zone_picker.h"
#include "time/time_zone_catalog.h"
#include "utils/color_ops.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QTimeZone>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

using calendar_test::at;
using calendar_test::CalendarWorld;

struct PageWorld : CalendarWorld {
  std::unique_ptr<QWidget> window;
  OverviewPage* page = nullptr;
  QStringList opened;  // "tab:calendar", "tool:weather", …

  explicit PageWorld(bool dark = false, DateTime now = at(2026, 3, 18, 9, 30)) : CalendarWorld(now, dark) {}
  ~PageWorld() override { window.reset(); }

  OverviewPage& make(QSize size = {1280, 800}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    OverviewPagePorts ports;
    ports.openTab = [this](const QString& id) { opened << QStringLiteral("tab:") + id; };
    ports.openTool = [this](const QString& id) { opened << QStringLiteral("tool:") + id; };
    ports.openCalendarDate = [this](const DateTime& d) { opened << QStringLiteral("date:%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()); };
    ports.openArrange = [this](std::optional<qint64> plan) { opened << QStringLiteral("arrange:%1").arg(plan.value_or(-1)); };
    page = new OverviewPage(*engine, events(), todos(), ports, window.get());
    page->setGeometry(QRect(QPoint(), size));
    window->show();
    QTest::qWait(30);
    return *page;
  }
  void seed() {
    add("m", QStringLiteral("产品评审"), at(2026, 3, 18, 14), at(2026, 3, 18, 15));
    add("d", QStringLiteral("出差"), at(2026, 3, 18), at(2026, 3, 19), true);
    add("w", QStringLiteral("体检"), at(2026, 3, 20, 8, 30), at(2026, 3, 20, 9, 30));
    TodoItem t = calendar_test::todoAt("t1", QStringLiteral("交季度报告"), at(2026, 3, 19, 17), at(2026, 3, 19, 18));
    t.priority = TodoPriority::high;
    addTodo(t);
    TodoItem u;
    u.id = QStringLiteral("t2");
    u.title = QStringLiteral("买牛奶");
    u.categoryId = QStringLiteral("default_category_todo");
    addTodo(u);
    flush();
  }
  OverviewBoard* board() { return page->board(); }
  OverviewWidgetCard* card(const QString& id) { return board()->card(id); }
};

TEST(OverviewPage, ShowsTheDefaultLayoutWithGreetingAndData) {
  PageWorld w;
  w.seed();
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading() && page.dashboard().revision() > 0; }));
  EXPECT_EQ(page.greetingLine().left(5), QStringLiteral("早上好 ·"));
  EXPECT_TRUE(page.greetingLine().contains(QStringLiteral("农历")));
  for (const OverviewItem& item : OverviewItem::defaults()) EXPECT_NE(w.card(item.id()), nullptr) << item.id().toStdString();
  auto* agenda = w.card("agenda.large");
  ASSERT_NE(agenda, nullptr);
  QTest::qWait(20);
  agenda->repaint();
  EXPECT_NE(agenda->target(QStringLiteral("row:出差")), nullptr);
  EXPECT_NE(agenda->target(QStringLiteral("row:产品评审")), nullptr);
  saveScreenshot(w.window.get(), "overview_default_light", w.surface());
}

// The page stands on the theme's page background, which a picture theme lets
// through; its date line is 24 px at 600 with letters 0.5 closer, and its board
// area shows a turning indicator while the layout loads.
TEST(OverviewPage, TheFrameStandsOnThePageBackgroundWithItsDateLineAndLoadingIndicator) {
  PageWorld w;
  auto& themes = w.engine->get<ThemeProvider>();
  OverviewPage& page = w.make({1280, 800});
  const auto corner = [](QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    return shot.pixelColor(QPoint(3, 3) * int(shot.devicePixelRatio())).rgb();
  };
  EXPECT_EQ(corner(&page), themes.theme().pageBackground.rgb());
  // Also between the cards of the board.
  const QImage shot = page.grab().toImage();
  auto* board = page.findChild<QWidget*>(QStringLiteral("overview-board-area"));
  const QPoint gap = board->mapTo(&page, QPoint(8, 40)) * int(shot.devicePixelRatio());
  EXPECT_EQ(shot.pixelColor(gap).rgb(), themes.theme().pageBackground.rgb());
  const QFont date = page.findChild<QLabel*>(QStringLiteral("overview-date"))->font();
  EXPECT_EQ(date.pixelSize(), 24);
  EXPECT_EQ(date.weight(), QFont::DemiBold);
  EXPECT_EQ(date.letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_DOUBLE_EQ(date.letterSpacing(), -0.5);
  auto* loading = page.findChild<QWidget*>(QStringLiteral("overview-loading"));
  ASSERT_NE(loading, nullptr);
  EXPECT_NE(loading->findChild<OvSpinner*>(), nullptr);
  EXPECT_TRUE(loading->findChildren<QLabel*>().isEmpty());  // an indicator, not a text

  // Over a picture theme the page paints nothing of its own: the picture shows through.
  auto* holder = new QWidget;
  ImageThemeBackground background(*w.engine, holder);
  background.resize(1280, 800);
  w.engine->get<SettingsManager>().selectImageTheme(*findImageTheme(QStringLiteral("cloud_water_jade")));
  background.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return background.isDrawing(); }, 5000));
  QTest::qWait(30);
  const QRgb picture = corner(&background);
  const auto pixelAt = [](QWidget* widget, QPoint p) {
    const QImage shot = widget->grab().toImage();
    return shot.pixelColor(p * int(shot.devicePixelRatio())).rgb();
  };
  const QRgb pictureInGap = pixelAt(&background, gap / int(shot.devicePixelRatio()));
  page.setParent(holder);
  page.setGeometry(holder->rect());
  page.show();
  QTest::qWait(30);
  EXPECT_TRUE(ImageThemeMaterial::isActive(&page));
  EXPECT_EQ(corner(&background), picture);
  EXPECT_EQ(pixelAt(&background, gap / int(shot.devicePixelRatio())), pictureInGap);
}

TEST(OverviewPage, ABirthdaySetElsewhereReachesTheLifeRing) {
  PageWorld w;
  OverviewPage& page = w.make();
  EXPECT_FALSE(page.dashboard().birthday().has_value());
  std::optional<bool> stored;
  w.engine->get<UserManager>().setBirthday(DateInfo{1990, 5, 17}, [&](bool ok) { stored = ok; });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
  ASSERT_TRUE(*stored);
  ASSERT_TRUE(waitUntil([&] { return page.dashboard().birthday().has_value(); }));
  EXPECT_EQ(page.dashboard().birthday()->year(), 1990);
}

// The quick input's 日程/待办 toggle had a box lower than the control: its bottom
// edge was cut off. At both layouts of the input it gets its full height inside
// the input's box.
TEST(OverviewPage, TheQuickInputsToggleShowsWhole) {
  for (const QSize size : {QSize(1280, 800), QSize(1024, 768), QSize(340, 700)}) {
    PageWorld w;
    OverviewPage& page = w.make(size);
    auto* mode = page.findChild<QWidget*>(QStringLiteral("overview-quick-mode"));
    auto* box = page.findChild<QWidget*>(QStringLiteral("overview-quick-input"));
    ASSERT_TRUE(mode && box);
    EXPECT_GE(mode->height(), mode->sizeHint().height()) << size.width();
    EXPECT_TRUE(box->rect().contains(mode->geometry())) << size.width();
  }
}

TEST(OverviewPage, Screenshots) {
  for (bool dark : {false, true}) {
    PageWorld w(dark);
    w.seed();
    OverviewPage& page = w.make();
    ASSERT_TRUE(waitUntil([&] { return page.dashboard().revision() > 0; }));
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    saveScreenshot(w.window.get(), "overview_default_" + theme, w.surface());
    page.dashboard().setEditing(true);
    QTest::qWait(20);
    saveScreenshot(w.window.get(), "overview_edit_" + theme, w.surface());
    page.dashboard().setEditing(false);
    w.window->resize(900, 800);
    page.resize(900, 800);
    QTest::qWait(30);
    saveScreenshot(w.window.get(), "overview_900_" + theme, w.surface());
    // Every kind in each size.
    w.window->resize(1280, 800);
    page.resize(1280, 800);
    QList<OverviewItem> all;
    for (OverviewKind k : OverviewKinds::all())
      for (OverviewSize s : OverviewKinds::sizes(k)) all.append({k, s});
    page.dashboard().save(all);
    QTest::qWait(50);
    for (int i = 0; i * 700 < page.board()->height(); ++i) {
      page.scrollArea()->verticalScrollBar()->setValue(i * 700);
      QTest::qWait(20);
      saveScreenshot(w.window.get(), QStringLiteral("overview_kinds_%1_%2").arg(theme).arg(i), w.surface());
    }
    page.dashboard().save({});
    QTest::qWait(20);
    saveScreenshot(w.window.get(), "overview_empty_" + theme, w.surface());
  }
}


// Presses on a card, holds past the long press and moves in steps to a point.
struct Drag {
  OverviewWidgetCard* card;
  QPoint grab;
  void press() { QTest::mousePress(card, Qt::LeftButton, {}, grab); }
  void moveTo(QWidget* over, QPoint local) {
    const QPoint target = card->mapFromGlobal(over->mapToGlobal(local));
    const QPoint from = grab;
    for (int i = 1; i <= 5; ++i) QTest::mouseMove(card, from + (target - from) * i / 5);
  }
  void release(QWidget* over, QPoint local) {
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFromGlobal(over->mapToGlobal(local)));
  }
};

QStringList shownIds(const QList<OverviewItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.id();
  return out;
}

TEST(OverviewPageBoard, DragReordersAfterTheDwellAndDropSaves) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  page.dashboard().setEditing(true);
  QTest::qWait(20);
  auto* todo = w.card("todo.medium");
  auto* weather = w.card("weather.medium");
  ASSERT_TRUE(todo && weather);
  Drag drag{todo, QPoint(100, 150)};
  drag.press();
  ASSERT_TRUE(waitUntil([&] { return w.board()->isDragging(); }));
  EXPECT_TRUE(page.dashboard().dragging());
  ASSERT_NE(w.board()->feedback(), nullptr);
  drag.moveTo(weather, QPoint(100, 150));
  // The new place is taken only after the dwell.
  EXPECT_EQ(shownIds(w.board()->shownOrder()).indexOf("todo.medium"), 2);
  QTest::qWait(200);
  EXPECT_EQ(shownIds(w.board()->shownOrder()).indexOf("todo.medium"), 3);
  drag.release(weather, QPoint(100, 150));
  EXPECT_FALSE(page.dashboard().dragging());
  EXPECT_EQ(shownIds(page.dashboard().items()).indexOf("todo.medium"), 3);
  EXPECT_TRUE(waitUntil([&] { return w.engine->preferences().getString("overview_widget_layout_v1").value_or("").contains("weather"); }));
}

TEST(OverviewPageBoard, DropOutsideAndEscapeSaveNothing) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  const QStringList before = shownIds(page.dashboard().items());
  // Outside edit mode a 450 ms press starts the drag and turns edit mode on.
  Drag drag{w.card("todo.medium"), QPoint(100, 150)};
  QElapsedTimer held;
  held.start();
  drag.press();
  QTest::qWait(OverviewBoard::longPressMs(true) + 60);
  // Only a wait that a loaded machine did not stretch past the long press can tell.
  if (held.elapsed() < OverviewBoard::longPressMs(false)) EXPECT_FALSE(w.board()->isDragging());
  ASSERT_TRUE(waitUntil([&] { return w.board()->isDragging(); }));
  EXPECT_TRUE(page.dashboard().editing());
  // Released over the header, outside the board area: nothing saved.
  drag.moveTo(page.quickInput(), QPoint(10, 10));
  QTest::qWait(150);
  drag.release(page.quickInput(), QPoint(10, 10));
  EXPECT_EQ(shownIds(page.dashboard().items()), before);
  EXPECT_FALSE(w.board()->isDragging());
  // Escape while dragging cancels and keeps edit mode; a second Escape leaves it.
  drag.press();
  ASSERT_TRUE(waitUntil([&] { return w.board()->isDragging(); }));
  drag.moveTo(w.card("notes.medium"), QPoint(100, 100));
  QTest::keyClick(page.board(), Qt::Key_Escape);
  QTest::qWait(150);
  drag.release(w.card("notes.medium"), QPoint(100, 100));
  EXPECT_EQ(shownIds(page.dashboard().items()), before);
  EXPECT_TRUE(page.dashboard().editing());
  QTest::keyClick(page.board(), Qt::Key_Escape);
  EXPECT_FALSE(page.dashboard().editing());
}

TEST(OverviewPageBoard, RemoveShowsUndoAndUndoRestores) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  page.dashboard().setEditing(true);
  QTest::qWait(20);
  auto* notes = w.card("notes.medium");
  ASSERT_NE(notes, nullptr);
  OvAppBarActionButton* remove = notes->action(QStringLiteral("移除便签笔记"));
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.undoFeedback() != nullptr; }));
  auto* text = page.undoFeedback()->findChild<QLabel*>("overview-undo-text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("已移除便签笔记 · 中号"));
  // A screen reader hears the feedback as an alert, by its text.
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(page.undoFeedback());
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spoken->text(QAccessible::Name), text->text());
  EXPECT_FALSE(shownIds(page.dashboard().items()).contains("notes.medium"));
  saveScreenshot(w.window.get(), "overview_undo_light", w.surface());
  auto* undo = page.undoFeedback()->findChild<QPushButton*>("overview-undo-button");
  ASSERT_NE(undo, nullptr);
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_EQ(shownIds(page.dashboard().items()).last(), QStringLiteral("notes.medium"));
  EXPECT_TRUE(waitUntil([&] { return page.undoFeedback() == nullptr; }));
  EXPECT_EQ(OverviewPage::undoSeconds(), 5);
  // A small card in edit mode offers only its adjust button.
  page.dashboard().chooseSize(OverviewItem{OverviewKind::notes, OverviewSize::medium}, OverviewSize::small);
  QTest::qWait(20);
  EXPECT_EQ(w.card("notes.small")->actionLabels(), QStringList{"调整便签笔记"});
}

TEST(OverviewPageClock, FiresFiftyMillisecondsAfterTheMinute) {
  PageWorld w(false, DateTime::local(2026, 3, 18, 10, 15, 42).addMillis(300));
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return page.dashboard().active(); }));
  EXPECT_EQ(page.clockDelayMs(), 17750);
  EXPECT_TRUE(page.clockArmed());
  w.clock->setMicros(DateTime::local(2026, 3, 18, 23, 59, 30).microsecondsSinceEpoch());
  EXPECT_EQ(page.clockDelayMs(), 30050);
}

// The tab going away and the application leaving the foreground are two
// inputs: the first ends the dashboard's activity (the undo message goes,
// refreshes wait), the second only stops the clock (and a drag) — the undo
// message stays and data refreshes still run while the tab is showing. Where
// a minimised or hidden window ended the activity as a hidden tab does.
TEST(OverviewPageClock, ATabHiddenEndsTheActivityAndAWindowInTheBackgroundOnlyStopsTheClock) {
  struct Case {
    const char* name;
    std::function<void(PageWorld&)> away;
    std::function<void(PageWorld&)> back;
    bool tabStaysActive;
  };
  const Case cases[] = {
      {"another tab", [](PageWorld& w) { w.page->hide(); }, [](PageWorld& w) { w.page->show(); }, false},
      {"window minimised", [](PageWorld& w) { w.window->setWindowState(Qt::WindowMinimized); },
       [](PageWorld& w) { w.window->setWindowState(Qt::WindowNoState); }, true},
      {"window hidden", [](PageWorld& w) { w.window->hide(); }, [](PageWorld& w) { w.window->show(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWorld w(false, DateTime::local(2026, 3, 18, 10, 15, 42));
    OverviewPage& page = w.make();
    ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading() && page.dashboard().active(); }));
    ASSERT_TRUE(page.clockArmed());
    page.dashboard().setEditing(true);
    QTest::qWait(20);
    OvAppBarActionButton* remove = w.card("notes.medium")->action(QStringLiteral("移除便签笔记"));
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.undoFeedback() != nullptr; }));

    c.away(w);
    QTest::qWait(30);
    EXPECT_FALSE(page.clockArmed());
    EXPECT_EQ(page.dashboard().active(), c.tabStaysActive);
    EXPECT_EQ(page.undoFeedback() != nullptr, c.tabStaysActive);
    // A change of the data meanwhile: shown at once while the tab is showing, else on return.
    const auto before = page.dashboard().snapshot().shared();
    w.add("late", QStringLiteral("晚到的日程"), at(2026, 3, 18, 16), at(2026, 3, 18, 17));
    w.flush();
    if (c.tabStaysActive) {
      EXPECT_TRUE(waitUntil([&] { return page.dashboard().snapshot().shared() != before; }));
    } else {
      QTest::qWait(400);
      EXPECT_EQ(page.dashboard().snapshot().shared(), before);
    }

    c.back(w);
    QTest::qWait(30);
    EXPECT_TRUE(page.dashboard().active());
    EXPECT_TRUE(page.clockArmed());
    EXPECT_TRUE(waitUntil([&] { return page.dashboard().snapshot().shared() != before; }));
  }
}

TEST(OverviewPageGallery, AddsCardsAndLocatesTheLastAdded) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  page.openGallery();
  OverviewGallery* gallery = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (gallery = w.window->findChild<OverviewGallery*>()) != nullptr; }));
  EXPECT_EQ(gallery->previewed().id(), QStringLiteral("calendar.large"));
  // Its ground stops at the dialog's rounded corners (radius 20), where it painted square ones.
  EXPECT_FALSE(gallery->mask().contains(QPoint(1, 1)));
  EXPECT_FALSE(gallery->mask().contains(QPoint(gallery->width() - 2, gallery->height() - 2)));
  EXPECT_TRUE(gallery->mask().contains(QPoint(24, 2)));
  EXPECT_TRUE(gallery->mask().contains(gallery->rect().center()));
  // The first preview fills its panel as the dialog lays it out (it was fitted to the panel's
  // size before the layout had given it one: a thumbnail in a large empty panel).
  auto* previewPanel = gallery->findChild<QLabel*>("overview-gallery-preview");
  ASSERT_NE(previewPanel, nullptr);
  const auto fills = [&] {
    const QSizeF shown = previewPanel->pixmap().deviceIndependentSize();
    const QSize room = previewPanel->size() - QSize(32, 32);
    return shown.width() >= 0.9 * std::min(room.width(), 408) || shown.height() >= 0.9 * std::min(room.height(), 408);
  };
  EXPECT_TRUE(waitUntil(fills)) << previewPanel->pixmap().deviceIndependentSize().width() << " in "
                                << previewPanel->width() << "x" << previewPanel->height();
  EXPECT_TRUE(gallery->isAdded("calendar.large"));
  EXPECT_EQ(gallery->footerText(), QStringLiteral("已添加 · 可以继续选择其他组件"));
  // The almanac kind opens on its default size and offers only its own sizes.
  EXPECT_TRUE(gallery->listedKinds().contains(OverviewKind::almanac));
  gallery->select(OverviewKind::almanac);
  EXPECT_EQ(gallery->previewed().id(), QStringLiteral("almanac.large"));
  EXPECT_EQ(gallery->sizeLabels(), (QStringList{"大号", "超大号"}));
  {
    // Its preview draws the day arrows beside the date (their own widgets on the paper): ink
    // where the card's surface lies without them, near the top corners.
    auto* preview = gallery->findChild<QLabel*>("overview-gallery-preview");
    ASSERT_NE(preview, nullptr);
    const QImage shot = preview->pixmap().toImage();
    const auto inkIn = [&](double x0, double x1) {
      const QRect box(int(shot.width() * x0), int(shot.height() * 0.09), int(shot.width() * (x1 - x0)),
                      int(shot.height() * 0.09));
      const QColor ground = shot.pixelColor(box.topLeft());
      int ink = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          ink += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                     std::abs(c.blue() - ground.blue()) > 90;
        }
      return ink;
    };
    EXPECT_GT(inkIn(0.04, 0.14), 4) << "previous-day arrow";
    EXPECT_GT(inkIn(0.86, 0.96), 4) << "next-day arrow";
  }
  {
    // The selected kind's row alone carries the check mark and the primary tint; the search
    // field shows its glyph.
    const auto row = [&](OverviewKind kind) {
      return gallery->findChild<QPushButton*>(QStringLiteral("overview-gallery-kind-") + OverviewKinds::name(kind));
    };
    const auto marked = [&](OverviewKind kind) {
      const auto* check = row(kind)->findChild<QLabel*>(QStringLiteral("overview-gallery-kind-check"));
      return check && check->isVisibleTo(gallery);
    };
    EXPECT_TRUE(marked(OverviewKind::almanac));
    EXPECT_FALSE(marked(OverviewKind::calendar));
    const auto ground = [&](OverviewKind kind) {
      const QImage shot = row(kind)->grab().toImage();
      return shot.pixelColor(int(6 * shot.devicePixelRatio()), shot.height() / 2);
    };
    const QColor plain = ground(OverviewKind::calendar);
    const QColor tinted = ground(OverviewKind::almanac);
    const QColor expected =
        colorops::over(colorops::at(w.engine->get<ThemeProvider>().scheme().primary, 0.10), plain);
    EXPECT_LE(std::abs(tinted.red() - expected.red()) + std::abs(tinted.green() - expected.green()) +
                  std::abs(tinted.blue() - expected.blue()),
              6)
        << tinted.name().toStdString() << " vs " << expected.name().toStdString();
    auto* search = gallery->findChild<QLineEdit*>(QStringLiteral("overview-gallery-search"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->actions().size(), 1);
  }
  {
    // The extra-large card keeps its width and scrolls in its panel instead of shrinking to it.
    gallery->selectSize(OverviewSize::extraLarge);
    auto* scroll = gallery->findChild<QScrollArea*>(QStringLiteral("overview-gallery-preview-scroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    EXPECT_NEAR(previewPanel->pixmap().deviceIndependentSize().width(), 2 * 212 - 16, 1);
    EXPECT_NEAR(previewPanel->pixmap().deviceIndependentSize().height(), 4 * 212 - 16, 1);
    saveScreenshot(gallery->window(), "overview_gallery_extra_large", w.surface());
    // The panel's corners are rounded: its ground shows inside them, not at the very corner.
    const QImage panel = previewPanel->grab().toImage();
    const double dpr = panel.devicePixelRatio();
    EXPECT_NE(panel.pixelColor(int(dpr), int(dpr)), panel.pixelColor(int(40 * dpr), int(4 * dpr)));
    // The size selector takes the width of the almanac's two sizes, not the calendar's three.
    auto* sizes = gallery->findChild<QWidget*>(QStringLiteral("overview-gallery-sizes"));
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->width(), sizes->sizeHint().width());
    gallery->selectSize(OverviewSize::large);
    EXPECT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() == 0; }));
  }
  gallery->setQuery(QStringLiteral("时钟"));
  EXPECT_EQ(gallery->listedKinds(), (QList<OverviewKind>{OverviewKind::flipClock, OverviewKind::analogClock, OverviewKind::worldClock}));
  gallery->select(OverviewKind::analogClock);
  EXPECT_EQ(gallery->previewed().id(), QStringLiteral("analogClock.small"));
  EXPECT_EQ(gallery->footerText(), QStringLiteral("小号 · 1 × 1"));
  auto* clockRow = gallery->findChild<QPushButton*>("overview-gallery-kind-analogClock");
  ASSERT_NE(clockRow, nullptr);
  EXPECT_TRUE(clockRow->isVisible());
  EXPECT_GT(clockRow->height(), 20);
  saveScreenshot(gallery->window(), "overview_gallery_light", w.surface());
  gallery->add();
  EXPECT_EQ(gallery->sizeLabels(), (QStringList{"小号 ✓", "大号"}));
  gallery->select(OverviewKind::motto);
  gallery->add();
  EXPECT_EQ(shownIds(page.dashboard().items()).mid(6), (QStringList{"analogClock.small", "motto.small"}));
  auto* close = gallery->findChild<OvAppBarActionButton*>("overview-gallery-close");
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.dashboard().highlightId().has_value(); }));
  EXPECT_EQ(*page.dashboard().highlightId(), QStringLiteral("motto.small"));
}


// The keys stay in the card settings while they change them: a switch or a choice
// pressed with Space keeps the focus on the control built in its place, where the
// rebuilt sheet dropped it.
TEST(OverviewPageSettings, TheKeysStayOnTheControlTheyChanged) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  const OverviewItem clock{OverviewKind::analogClock, OverviewSize::small};
  ASSERT_TRUE(page.dashboard().add(clock));
  page.configure(clock);
  QWidget* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = w.window->findChild<QWidget*>("overview-settings")) != nullptr; }));
  const auto named = [](QWidget* w) {
    for (; w; w = w->parentWidget())
      if (!w->objectName().isEmpty()) return w->objectName();
    return QString();
  };
  struct Case {
    const char* control;
    const char* key;
  };
  for (const Case& c : {Case{"overview-switch-seconds", "seconds"}, Case{"clock-dial-1", "dial"},
                        Case{"overview-switch-seconds", "seconds"}}) {
    SCOPED_TRACE(c.control);
    QWidget* control = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (control = sheet->findChild<QWidget*>(c.control)) != nullptr && control->isVisible(); }));
    QWidget* stop = control->focusPolicy() != Qt::NoFocus ? control : control->nextInFocusChain();
    stop->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == stop; }));
    const QString before = w.engine->preferences().getString("overview_widget_options_v1").value_or("");
    QTest::keyClick(stop, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
      return w.engine->preferences().getString("overview_widget_options_v1").value_or("") != before;
    }));
    ASSERT_TRUE(waitUntil([&] {
      QWidget* now = QApplication::focusWidget();
      return now && sheet->isAncestorOf(now) && named(now) == QString::fromLatin1(c.control) && now->isVisible();
    })) << (QApplication::focusWidget() ? named(QApplication::focusWidget()).toStdString() : std::string("no focus"));
  }
  EXPECT_EQ(page.dashboard().optionsFor(clock.id()).number("dial"), 1);
  EXPECT_TRUE(page.dashboard().optionsFor(clock.id()).flag("seconds"));
}

// A city added from the zone list is named as the catalogue names its zone (上海 for
// Asia/Shanghai, not the built-in 北京); its editor shows that name, a new zone moves an
// automatic name along and keeps a typed one, and an emptied name falls back to the
// automatic label. The added city was stored without a name and shown as 北京.
TEST(OverviewPageSettings, WorldCitiesTakeTheirZonesNames) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  const OverviewItem world{OverviewKind::worldClock, OverviewSize::medium};
  ASSERT_TRUE(page.dashboard().add(world));
  page.configure(world);
  QWidget* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (panel = w.window->findChild<QWidget*>("overview-world-clock-settings")) != nullptr; }));
  const auto cities = [&] { return page.dashboard().optionsFor(world.id()).worldCities(); };
  const auto pick = [&](const QString& zone) {
    TimeZonePickerContent* zones = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (zones = panel->findChild<TimeZonePickerContent*>()) != nullptr && zones->isVisible(); }));
    zones->searchField()->setText(zone);
    QRect row;
    ASSERT_TRUE(waitUntil([&] { return !(row = zones->rowRect(zone)).isEmpty(); }));
    QTest::mouseClick(zones->list()->viewport(), Qt::LeftButton, {}, row.center());
  };
  auto* add = panel->findChild<QPushButton*>("world-city-add");
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(add->icon().isNull()) << "the plus before 添加城市";
  QTest::mouseClick(add, Qt::LeftButton);
  pick(QStringLiteral("Asia/Shanghai"));
  ASSERT_TRUE(waitUntil([&] { return cities().size() == 4; }));
  EXPECT_EQ(cities().last().name, QStringLiteral("上海"));
  EXPECT_EQ(cities().last().label(), QStringLiteral("上海"));
  // Tokyo keeps its automatic name: the editor shows 东京, a new zone brings its own name.
  const auto openEditor = [&](int index) {
    QWidget* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = panel->findChild<QWidget*>(QStringLiteral("world-city-%1").arg(index))) && row->isVisible(); }));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
  };
  QLineEdit* name = nullptr;
  const auto nameField = [&] {
    name = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (name = panel->findChild<QLineEdit*>("world-city-name")) && name->isVisible(); }));
    return name;
  };
  openEditor(0);
  ASSERT_TRUE(nameField());
  EXPECT_EQ(name->text(), QStringLiteral("东京"));
  auto* zoneButton = panel->findChild<QPushButton*>("world-city-time-zone");
  ASSERT_NE(zoneButton, nullptr);
  QTest::mouseClick(zoneButton, Qt::LeftButton);
  pick(QStringLiteral("Europe/Paris"));
  ASSERT_TRUE(nameField());
  EXPECT_EQ(name->text(), timeZoneCityName(QStringLiteral("Europe/Paris")));
  QTest::mouseClick(panel->findChild<QPushButton*>("world-city-save"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return cities().first().zone == QStringLiteral("Europe/Paris"); }));
  EXPECT_EQ(cities().first().label(), timeZoneCityName(QStringLiteral("Europe/Paris")));
  // A typed name stays when the zone changes; emptied, the automatic label returns.
  openEditor(1);
  ASSERT_TRUE(nameField());
  name->setText(QStringLiteral("伦敦办公室"));
  QTest::mouseClick(panel->findChild<QPushButton*>("world-city-time-zone"), Qt::LeftButton);
  pick(QStringLiteral("Europe/Berlin"));
  ASSERT_TRUE(nameField());
  EXPECT_EQ(name->text(), QStringLiteral("伦敦办公室"));
  name->clear();
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return cities().at(1).zone == QStringLiteral("Europe/Berlin"); }));
  EXPECT_EQ(cities().at(1).name, QString());
  EXPECT_EQ(cities().at(1).label(), timeZoneCityName(QStringLiteral("Europe/Berlin")));
  if (auto* d = OvModalDialog::of(panel)) d->closeWith(std::nullopt);
}

// The quick input's button is a filled round button: the primary under the arrow;
// it was an arrow on the box's ground.
TEST(OverviewPageQuickInput, TheOpenButtonIsFilled) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  auto* submit = page.findChild<QWidget*>("overview-quick-submit");
  ASSERT_NE(submit, nullptr);
  ASSERT_TRUE(waitUntil([&] { return submit->isVisible(); }));
  const QColor primary = w.engine->get<ThemeProvider>().scheme().primary;
  const QImage shot = submit->grab().toImage();
  const QColor ground = shot.pixelColor(QPoint(shot.width() / 4, shot.height() / 2));
  EXPECT_LT(std::abs(ground.red() - primary.red()) + std::abs(ground.green() - primary.green()) +
                std::abs(ground.blue() - primary.blue()),
            30)
      << ground.name().toStdString();
}

// The card settings: the analogue clock's sheet reports each choice at once
// and the world clock's panel lists its cities.
TEST(OverviewPageSettings, SheetsReportEveryChangeAtOnce) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  const OverviewItem clock{OverviewKind::analogClock, OverviewSize::small};
  ASSERT_TRUE(page.dashboard().add(clock));
  page.configure(clock);
  QWidget* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = w.window->findChild<QWidget*>("overview-settings")) != nullptr; }));
  EXPECT_NE(sheet->findChild<QWidget*>("overview-switch-smooth"), nullptr);  // shown while seconds are on
  QWidget* dial = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dial = sheet->findChild<QWidget*>("clock-dial-2")) != nullptr; }));
  saveScreenshot(sheet->window(), "overview_settings_clock_light", w.surface());
  // A screen reader hears each choice as a button, selected or not.
  QAccessibleInterface* chosen = QAccessible::queryAccessibleInterface(sheet->findChild<QWidget*>("clock-dial-0"));
  QAccessibleInterface* other = QAccessible::queryAccessibleInterface(dial);
  ASSERT_TRUE(chosen && other);
  EXPECT_EQ(other->role(), QAccessible::Button);
  EXPECT_EQ(other->text(QAccessible::Name), QStringLiteral("中式"));
  EXPECT_TRUE(chosen->state().selected);
  EXPECT_FALSE(other->state().selected);
  QTest::mouseClick(dial, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(page.dashboard().optionsFor(clock.id()).number("dial"), 2);
  ASSERT_TRUE(waitUntil([&] {
    return w.engine->preferences().getString("overview_widget_options_v1").value_or("").contains("\"dial\":2");
  }));
  const OverviewItem world{OverviewKind::worldClock, OverviewSize::medium};
  ASSERT_TRUE(page.dashboard().add(world));
  page.configure(world);
  QWidget* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (panel = w.window->findChild<QWidget*>("overview-world-clock-settings")) != nullptr; }));
  // The default cities: Tokyo, London and New York.
  EXPECT_NE(panel->findChild<QWidget*>("world-city-2"), nullptr);
  EXPECT_EQ(panel->findChild<QWidget*>("world-city-3"), nullptr);
  // The rows stand in one rounded box, at least 56 high, a thin line between
  // neighbours; the footnote follows its info mark.
  QWidget* cityList = panel->findChild<QWidget*>("world-city-list");
  ASSERT_NE(cityList, nullptr);
  for (int i = 0; i < 3; ++i) {
    QWidget* row = panel->findChild<QWidget*>(QStringLiteral("world-city-%1").arg(i));
    EXPECT_EQ(row->parentWidget(), cityList);
    EXPECT_GE(row->height(), 56);
  }
  EXPECT_EQ(cityList->findChildren<QFrame*>("world-city-divider").size(), 2);
  EXPECT_NE(panel->findChild<QLabel*>("world-clock-footnote-icon"), nullptr);
  EXPECT_EQ(panel->findChild<QFrame*>("world-clock-header-divider")->height(), 1);
  saveScreenshot(panel->window(), "overview_settings_world_light", w.surface());
  // Each city row marks a zone that keeps daylight-saving time now.
  for (int i = 0; i < 3; ++i) {
    QWidget* row = panel->findChild<QWidget*>(QStringLiteral("world-city-%1").arg(i));
    const QString zone = page.dashboard().optionsFor(world.id()).worldCities().at(i).zone;
    EXPECT_EQ(row->findChild<QLabel*>("world-city-dst") != nullptr,
              QTimeZone(zone.toUtf8()).isDaylightTime(QDateTime::fromMSecsSinceEpoch(w.clock->nowMillis(), Qt::UTC)))
        << zone.toStdString();
  }
  // "预览" opens a live clock of the card under "显示秒" (108 high for a medium card) and closes it again.
  auto* toggle = panel->findChild<QPushButton*>("world-clock-preview-toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->toolTip(), "预览世界时钟");
  EXPECT_EQ(panel->findChild<QWidget*>("world-clock-settings-preview"), nullptr);
  QTest::mouseClick(toggle, Qt::LeftButton);
  QWidget* preview = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (preview = panel->findChild<QWidget*>("world-clock-settings-preview")) != nullptr; }));
  EXPECT_EQ(preview->height(), 108);
  EXPECT_EQ(qobject_cast<OverviewWidgetCard*>(preview)->item().kind, OverviewKind::worldClock);
  QTest::qWait(250);
  saveScreenshot(panel->window(), "overview_settings_world_preview_light", w.surface());
  QTest::mouseClick(panel->findChild<QPushButton*>("world-clock-preview-toggle"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    auto* p = panel->findChild<QWidget*>("world-clock-settings-preview");
    return p == nullptr || !p->isVisible();
  }));
}

// The card animations: the action bar fades, the large calendar's selection
// glides within its month, the flip clock's tiles turn when their text changes;
// with animations off each change stands at once.
TEST(OverviewPageMotion, ActionBarFadesInAndOut) {
  for (bool motion : {true, false}) {
    PageWorld w;
    w.engine->get<ThemeProvider>().setAnimationsEnabled(motion);
    OverviewPage& page = w.make();
    ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
    OverviewWidgetCard* todo = w.card("todo.medium");
    ASSERT_NE(todo, nullptr);
    EXPECT_FALSE(todo->actionBarShown());
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(todo, &enter);
    QWidget* bar = todo->findChild<QWidget*>("overview-actions-todo.medium");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(todo->actionBarShown(), !motion) << motion;  // fading in, or there at once
    EXPECT_TRUE(waitUntil([&] { return todo->actionBarShown(); }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(todo, &leave);
    const auto opacity = [&] {
      auto* effect = qobject_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect());
      return effect && effect->isEnabled() ? effect->opacity() : 1.0;
    };
    EXPECT_EQ(opacity() > 0.0, motion) << motion;  // fading out, or gone at once
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Gone from sight, not from the keys: the bar stands at no opacity.
    EXPECT_TRUE(waitUntil([&] { return opacity() == 0.0; }));
    EXPECT_TRUE(bar->isVisible());
  }
}

TEST(OverviewPageMotion, CalendarSelectionGlidesWithinTheMonth) {
  PageWorld w;
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  OverviewWidgetCard* calendar = w.card("calendar.large");
  ASSERT_NE(calendar, nullptr);
  calendar->repaint();
  // 18 March 2026 is a Wednesday: with Monday first the grid starts on 23 February.
  EXPECT_EQ(calendar->selectionCell(), QPointF(2, 3));
  const auto* day = calendar->target(QStringLiteral("day:2026-3-5"));
  ASSERT_NE(day, nullptr);
  QTest::mouseClick(calendar, Qt::LeftButton, {}, day->rect.center().toPoint());
  EXPECT_TRUE(calendar->selectionMoving());
  ASSERT_TRUE(waitUntil([&] { return !calendar->selectionMoving(); }));
  calendar->repaint();
  EXPECT_EQ(calendar->selectionCell(), QPointF(3, 1));
  // Another month: the selection stands on its cell at once.
  const auto* next = calendar->target(QStringLiteral("next"));
  ASSERT_NE(next, nullptr);
  QTest::mouseClick(calendar, Qt::LeftButton, {}, next->rect.center().toPoint());
  EXPECT_FALSE(calendar->selectionMoving());
  calendar->repaint();
  EXPECT_EQ(calendar->selectionCell(), QPointF(2, 0));  // 1 April 2026, a Wednesday
}

// The large shift card's chosen day: the cell it leaves and the one it takes
// cross-fade over 200 ms, by a tap and by the month buttons; the chosen cell is
// selected for a screen reader; without animations the change stands at once.
// Its title tells the plan's name when hovered.
TEST(OverviewPageMotion, ShiftCardSelectionCrossFades) {
  for (bool motion : {true, false}) {
    PageWorld w;
    w.engine->get<ThemeProvider>().setAnimationsEnabled(motion);
    auto& arranges = w.engine->get<ArrangeManager>();
    bool loaded = false;
    arranges.init([&](const QString&) { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    ArrangeItem plan;
    plan.name = QStringLiteral("三班倒");
    plan.enable = true;
    plan.startYear = 2026, plan.startMonth = 3, plan.startDay = 1;
    plan.endYear = 2026, plan.endMonth = 12, plan.endDay = 31;
    plan.workList = {WorkItem(1, QStringLiteral("早班"), 0xFF3B82F6, 8, 0, 16, 0, 1),
                     WorkItem(2, QStringLiteral("休息"), 0xFF10B981, -1, -1, -1, -1, 2)};
    bool created = false;
    arranges.create(plan, [&](ArrangeItem, const QString&) { created = true; });
    ASSERT_TRUE(waitUntil([&] { return created; }));
    OverviewPage& page = w.make();
    ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
    const OverviewItem shifts{OverviewKind::arrange, OverviewSize::large};
    page.dashboard().save({shifts});
    OverviewWidgetCard* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = w.card(shifts.id())) != nullptr && card->isVisible(); }));
    QTest::qWait(50);  // the board has placed the card at its size
    card->repaint();
    const auto selectedDays = [&] {
      QStringList out;
      for (const auto& t : card->targets())
        if (t.selected) out << t.name;
      return out;
    };
    EXPECT_EQ(selectedDays(), QStringList{QStringLiteral("day:2026-3-18")});
    // Hovering the title shows the plan's name.
    const auto* title = card->target(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->tooltipText(), QStringLiteral("三班倒"));
    EXPECT_EQ(title->label, QStringLiteral("2026年3月 · 三班倒"));
    const auto* day = card->target(QStringLiteral("day:2026-3-5"));
    ASSERT_NE(day, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, day->rect.center().toPoint());
    EXPECT_EQ(card->selectionMoving(), motion) << motion;
    ASSERT_TRUE(waitUntil([&] { return !card->selectionMoving(); }));
    card->repaint();
    EXPECT_EQ(selectedDays(), QStringList{QStringLiteral("day:2026-3-5")});
    const auto* next = card->target(QStringLiteral("next"));
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, next->rect.center().toPoint());
    EXPECT_EQ(card->selectionMoving(), motion) << motion;
    ASSERT_TRUE(waitUntil([&] { return !card->selectionMoving(); }));
    card->repaint();
    EXPECT_EQ(selectedDays(), QStringList{QStringLiteral("day:2026-4-1")});
  }
}

TEST(OverviewPageMotion, FlipTilesTurnWhenTheirDigitChanges) {
  for (bool motion : {true, false}) {
    PageWorld w(false, DateTime::local(2026, 3, 18, 9, 30, 8));
    w.engine->get<ThemeProvider>().setAnimationsEnabled(motion);
    OverviewPage& page = w.make();
    ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
    const OverviewItem flip{OverviewKind::flipClock, OverviewSize::medium};
    page.dashboard().save({flip});
    OverviewWidgetCard* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = w.card(flip.id())) != nullptr && card->isVisible(); }));
    // The board lets the clock run once it knows the card is in view.
    ASSERT_TRUE(waitUntil([&] { return page.board()->visibleIds().contains(flip.id()); }));
    EXPECT_DOUBLE_EQ(card->flipProgress("flip-digit-5"), 1.0);
    // 09:30:08 → 09:30:09: only the last digit turns.
    w.clock->advanceMillis(1000);
    card->setInputs(card->inputs());
    EXPECT_EQ(card->flipProgress("flip-digit-5") < 1.0, motion) << motion;
    EXPECT_DOUBLE_EQ(card->flipProgress("flip-digit-4"), 1.0);
    if (motion) {
      QTest::qWait(120);
      saveScreenshot(card, "overview_flip_turning_light", w.surface());
    }
    EXPECT_TRUE(waitUntil([&] { return card->flipProgress("flip-digit-5") == 1.0; }));
  }
}

// The settings surfaces move: a clock choice's fill and border change over
// 160 ms (the new choice and the old one together), the world clock panel
// takes each stage's height over 180 ms and stays centred; with animations
// off both stand at once.
TEST(OverviewPageMotion, ClockChoicesFadeAndTheWorldClockPanelResizes) {
  for (bool motion : {true, false}) {
    SCOPED_TRACE(motion ? "animated" : "reduced motion");
    PageWorld w;
    w.engine->get<ThemeProvider>().setAnimationsEnabled(motion);
    OverviewPage& page = w.make();
    ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
    const OverviewItem clock{OverviewKind::analogClock, OverviewSize::small};
    ASSERT_TRUE(page.dashboard().add(clock));
    page.configure(clock);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = w.window->findChild<QWidget*>("overview-settings")) != nullptr; }));
    QWidget* hands = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (hands = sheet->findChild<QWidget*>("clock-hands-3")) != nullptr && hands->isVisible(); }));
    // Scrolled down to the hand colours: choosing one keeps the sheet where it is.
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int scrolled = scroll->verticalScrollBar()->value();
    QTest::mouseClick(hands, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(page.dashboard().optionsFor(clock.id()).number("hands"), 3);
    QWidget* chosen = nullptr;
    QWidget* left = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      chosen = sheet->findChild<QWidget*>("clock-hands-3");
      left = sheet->findChild<QWidget*>("clock-hands-0");
      return chosen && left && chosen != hands;
    }));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    auto* fadeIn = chosen->findChild<QVariantAnimation*>("clock-choice-fade");
    auto* fadeOut = left->findChild<QVariantAnimation*>("clock-choice-fade");
    // The dial's cells did not change: nothing moves there.
    EXPECT_EQ(sheet->findChild<QWidget*>("clock-dial-0")->findChild<QVariantAnimation*>("clock-choice-fade"), nullptr);
    if (motion) {
      ASSERT_NE(fadeIn, nullptr);
      ASSERT_NE(fadeOut, nullptr);
      EXPECT_EQ(fadeIn->duration(), 160);
      EXPECT_EQ(fadeIn->endValue().toDouble(), 1.0);
      EXPECT_EQ(fadeOut->endValue().toDouble(), 0.0);
      QTest::qWait(60);
      saveScreenshot(sheet->window(), "overview_settings_choice_fading_light", w.surface());
      EXPECT_TRUE(waitUntil([&] { return !chosen->findChild<QVariantAnimation*>("clock-choice-fade"); }));
    } else {
      EXPECT_EQ(fadeIn, nullptr);
      EXPECT_EQ(fadeOut, nullptr);
    }
    if (auto* d = OvModalDialog::of(sheet)) d->closeWith(std::nullopt);

    const OverviewItem world{OverviewKind::worldClock, OverviewSize::medium};
    ASSERT_TRUE(page.dashboard().add(world));
    page.configure(world);
    QWidget* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = w.window->findChild<QWidget*>("overview-world-clock-settings")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    auto* dialog = OvModalDialog::of(panel);
    ASSERT_NE(dialog, nullptr);
    // Three cities: the settings take their natural height, short of the limit of 568.
    const int settingsHeight = panel->height();
    // It fits: nothing to scroll.
    EXPECT_EQ(panel->findChild<QScrollArea*>("world-clock-settings-body")->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(settingsHeight, 200);
    EXPECT_LT(settingsHeight, 480);
    EXPECT_NEAR(panel->geometry().center().y(), dialog->height() / 2, 1);
    QTest::qWait(50);
    saveScreenshot(panel->window(), "overview_world_clock_settings_stage_light", w.surface());
    auto* add = panel->findChild<QPushButton*>("world-city-add");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    // The zone list is min(H, 480) high: reached over 180 ms from the settings' height, or at once.
    EXPECT_EQ(panel->height(), motion ? settingsHeight : 480);
    if (motion) {
      ASSERT_TRUE(waitUntil([&] { return panel->height() > settingsHeight; }));
      if (panel->height() < 480) saveScreenshot(panel->window(), "overview_world_clock_zones_growing_light", w.surface());
    }
    ASSERT_TRUE(waitUntil([&] { return panel->height() == 480; }));
    EXPECT_NEAR(panel->geometry().center().y(), dialog->height() / 2, 1);
    saveScreenshot(panel->window(), "overview_world_clock_zones_light", w.surface());
    // Back to the settings, at their height again.
    OvAppBarActionButton* back = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (auto* b : panel->findChildren<OvAppBarActionButton*>())
        if (b->isVisible() && b->accessibleName() == QStringLiteral("返回世界时钟设置")) back = b;
      return back != nullptr;
    }));
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel->height() == settingsHeight; })) << panel->height() << " vs " << settingsHeight;
    EXPECT_NEAR(panel->geometry().center().y(), dialog->height() / 2, 1);
    dialog->closeWith(std::nullopt);
  }
}

}  // namespace

// The flip clock's "翻页方式" choices each show the clock itself at the sample
// time 10:10:30, in their own mode: digit tiles for "数字翻页", two-digit cards
// for "卡片翻页", the date under them.
TEST(OverviewPageSettings, TheFlipChoicesPreviewTheClockInEachMode) {
  PageWorld w;
  OverviewPage& page = w.make();
  ASSERT_TRUE(waitUntil([&] { return !page.dashboard().loading(); }));
  const OverviewItem clock{OverviewKind::flipClock, OverviewSize::medium};
  ASSERT_TRUE(page.dashboard().add(clock));
  page.configure(clock);
  QWidget* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = w.window->findChild<QWidget*>("overview-settings")) != nullptr; }));
  QWidget* digits = nullptr;
  QWidget* cards = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    digits = sheet->findChild<QWidget*>("clock-flip-0");
    cards = sheet->findChild<QWidget*>("clock-flip-1");
    return digits && cards;
  }));
  saveScreenshot(sheet->window(), "overview_settings_flip_light", w.surface());
  const auto painted = [](QWidget* cell) {
    std::vector<screen_checks::PaintedText> texts;
    screen_checks::PaintTracker tracker;
    screen_checks::GroundDevice device(cell->size(), 1, false, &texts, &tracker);
    cell->render(&device);
    QStringList out;
    for (const auto& t : texts) out << t.text;
    return out;
  };
  const QStringList digitTexts = painted(digits);
  const QStringList cardTexts = painted(cards);
  // Each tile paints its text in both of its halves.
  EXPECT_TRUE(digitTexts.contains(QStringLiteral("1")) && digitTexts.contains(QStringLiteral("3")))
      << digitTexts.join(u'|').toStdString();
  EXPECT_FALSE(digitTexts.contains(QStringLiteral("10")));
  EXPECT_TRUE(cardTexts.contains(QStringLiteral("10")) && cardTexts.contains(QStringLiteral("30")))
      << cardTexts.join(u'|').toStdString();
  EXPECT_FALSE(cardTexts.contains(QStringLiteral("1")));
  // Each cell's label under its preview.
  EXPECT_TRUE(digitTexts.contains(QStringLiteral("数字翻页"))) << digitTexts.join(u'|').toStdString();
  EXPECT_TRUE(cardTexts.contains(QStringLiteral("卡片翻页"))) << cardTexts.join(u'|').toStdString();
  for (const QStringList& texts : {digitTexts, cardTexts}) {
    EXPECT_TRUE(texts.contains(QStringLiteral("10月25日  周日"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("1 0 : 1 0")));
  }
}
