// The card editor in the popup window: changes reach the main window, which stores them.

#include "app/main_window_messages.h"
#include "almanac/almanac_card_manager.h"
#include "almanac/ui/card_edit_page.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "platform/json_file_preferences_store.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"
#include "wiring/almanac_install.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QStringList describeCards(const QList<AlmanacCardConfig>& list) {
  QStringList out;
  for (const AlmanacCardConfig& c : list)
    out << QStringLiteral("%1:%2:%3").arg(almanacCardTypeName(c.type)).arg(c.enabled ? 1 : 0).arg(c.order);
  return out;
}

struct TwoWindows {
  QTemporaryDir dir;
  WindowMessenger messenger;
  std::shared_ptr<JsonFilePreferencesStore> prefs = std::make_shared<JsonFilePreferencesStore>(dir.filePath("p.json"));
  std::shared_ptr<MemoryPreferencesStore> popupPrefs = std::make_shared<MemoryPreferencesStore>();
  Engine main{Engine::Options{.kind = EngineKind::main, .windowId = "main", .dataDir = dir.path(), .preferences = prefs,
                              .messenger = &messenger}};
  Engine popup{Engine::Options{.kind = EngineKind::almanacPopup, .windowId = "popup", .dataDir = dir.path(),
                               .preferences = popupPrefs, .messenger = &messenger}};
  explicit TwoWindows(bool dark = false) {
    installAlmanac(main);
    main.get<MainWindowMessages>().install();
    main.get<AlmanacCardManager>().init();
    installAlmanacPopupProxies(popup, [] { return QStringLiteral("main"); });
    (void)popup.get<AlmanacCardManager>().applySnapshot(main.get<AlmanacCardManager>().exportSnapshot());
    auto& themes = popup.get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
  }
  AlmanacCardManager& mainCards() { return main.get<AlmanacCardManager>(); }
};

// The editor wore the almanac pages' bar, a round back button and a centred title of 17,
// with the subtitle down in the list: its own header has the back arrow in a small rounded
// square and the title of 20 in bold over the subtitle of 12; the arrow goes back.
TEST(CardEditPage, ItsHeaderHasTheArrowInARoundedSquareAndTheTitleOverTheSubtitle) {
  TwoWindows w;
  auto* root = new QWidget;
  OvNavigator nav(root);
  nav.resize(360, 700);
  nav.show();
  QPointer<CardEditPage> page = new CardEditPage(w.popup);
  nav.push(page);
  drainEvents(30);
  auto* back = page->findChild<OvAppBarActionButton*>(QStringLiteral("card_edit_back"));
  auto* title = page->findChild<QLabel*>(QStringLiteral("card_edit_title"));
  auto* subtitle = page->findChild<QLabel*>(QStringLiteral("card_edit_subtitle"));
  ASSERT_TRUE(back && title && subtitle);
  EXPECT_EQ(title->text(), QStringLiteral("管理卡片"));
  EXPECT_EQ(title->font(), w.popup.get<ThemeProvider>().font(20, 700));
  EXPECT_EQ(subtitle->text(), QStringLiteral("自定义显示内容与排列顺序"));
  EXPECT_EQ(subtitle->font(), w.popup.get<ThemeProvider>().font(12));
  // Title and subtitle beside the arrow, one over the other.
  const QRect b(back->mapTo(page, QPoint(0, 0)), back->size());
  const QRect t(title->mapTo(page, QPoint(0, 0)), title->size());
  const QRect u(subtitle->mapTo(page, QPoint(0, 0)), subtitle->size());
  EXPECT_GT(t.left(), b.right());
  EXPECT_EQ(u.left(), t.left());
  EXPECT_GE(u.top(), t.bottom());
  // A rounded square, not a circle: its corner pixels are filled.
  EXPECT_EQ(back->buttonSize(), QSize(36, 36));
  const QImage image = back->grab().toImage();
  const double dpr = image.devicePixelRatio();
  const QColor corner = image.pixelColor(QPoint(int(4 * dpr), int(4 * dpr)));
  const QColor middleOfEdge = image.pixelColor(QPoint(int(18 * dpr), int(1 * dpr)));
  EXPECT_EQ(corner.rgba(), middleOfEdge.rgba()) << "the corner is filled as the edge is";
  QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
  drainEvents(30);
  EXPECT_TRUE(page.isNull() || !page->isVisible());
  EXPECT_EQ(nav.depth(), 1);
}

TEST(CardEditPage, ReorderToggleAndResetReachTheMainWindow) {
  TwoWindows w;
  auto* page = new CardEditPage(w.popup);
  OvNavigator nav(page);
  nav.resize(360, 700);
  nav.show();
  QTest::qWait(10);
  // The first of six rows dragged to the end: dropped at 6, it lands at 5.
  page->_onReorder(0, 6);
  const QStringList moved = {"schedule:1:0", "almanac:1:1", "upcomingEvents:1:2", "weather:1:3", "tools:1:4", "date:1:5"};
  ASSERT_TRUE(waitUntil([&] { return describeCards(w.mainCards().getAllCards()) == moved; }));
  EXPECT_EQ(page->cards().last().type, AlmanacCardType::date);
  // The switch of a row, after the reorder: that card once, on screen and in the main window.
  leftClick(page->switchOf(3), page->switchOf(3)->rect().center());
  ASSERT_TRUE(waitUntil([&] { return !w.mainCards().getAllCards()[3].enabled; }));
  EXPECT_FALSE(page->cards()[3].enabled);
  EXPECT_EQ(page->cards()[3].type, AlmanacCardType::weather);
  ASSERT_TRUE(waitUntil([&] { return page->switchOf(3) && page->switchOf(3)->value() == false; }));
  // Every card off is allowed; the rows stay.
  for (AlmanacCardType t : {AlmanacCardType::schedule, AlmanacCardType::almanac, AlmanacCardType::upcomingEvents,
                            AlmanacCardType::tools, AlmanacCardType::date})
    page->_toggleCard(t);
  ASSERT_TRUE(waitUntil([&] { return w.mainCards().getEnabledCards().isEmpty(); }));
  QTest::qWait(10);
  EXPECT_EQ(page->cards().size(), 6);
  // "取消" keeps everything; "恢复" brings the defaults back.
  OvModalDialog* dialog = page->_confirmReset();
  dialog->findChild<QPushButton*>(QStringLiteral("reset_cancel"))->click();
  QTest::qWait(20);
  EXPECT_TRUE(w.mainCards().getEnabledCards().isEmpty());
  dialog = page->_confirmReset();
  dialog->findChild<QPushButton*>(QStringLiteral("reset_confirm"))->click();
  const QStringList defaults = {"date:1:0", "schedule:1:1", "almanac:1:2", "upcomingEvents:1:3", "weather:1:4", "tools:1:5"};
  ASSERT_TRUE(waitUntil([&] { return describeCards(w.mainCards().getAllCards()) == defaults; }));
  ASSERT_TRUE(waitUntil([&] { return describeCards(page->cards()) == defaults; }));
  // Only the main window wrote the preferences.
  EXPECT_EQ(w.popupPrefs->writeCount(), 0);
}

TEST(CardEditPage, ALongPressPicksARowUpAndTheDropMovesIt) {
  TwoWindows w;
  auto* page = new CardEditPage(w.popup);
  OvNavigator nav(page);
  nav.resize(360, 700);
  nav.show();
  QTest::qWait(10);
  QWidget* first = page->row(0);
  QWidget* list = first->parentWidget();
  EXPECT_DOUBLE_EQ(page->dragScale(), 1.0);
  QTest::mousePress(first, Qt::LeftButton, {}, QPoint(60, 30));
  QTest::qWait(CardEditPage::kLongPressMs + 150);
  EXPECT_DOUBLE_EQ(page->dragScale(), 1.03);  // grown (at once: animations are off here)
  // Picked up: the pointer now belongs to the list.
  QTest::mouseMove(list, QPoint(60, 30 + 2 * 78 + 10));
  QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(60, 30 + 2 * 78 + 10));
  ASSERT_TRUE(waitUntil([&] { return page->cards()[2].type == AlmanacCardType::date; }));
  EXPECT_TRUE(waitUntil([&] { return w.mainCards().getAllCards()[2].type == AlmanacCardType::date; }));
}

// A switched row was built again and took its new look at once; it now eases
// there (220 ms, its texts 200 ms), and jumps with animations off.
TEST(CardEditPage, ASwitchedRowEasesIntoItsNewLook) {
  TwoWindows w;
  w.popup.get<ThemeProvider>().setAnimationsEnabled(true);
  auto* page = new CardEditPage(w.popup);
  OvNavigator nav(page);
  nav.resize(360, 700);
  nav.show();
  QTest::qWait(10);
  ASSERT_EQ(page->cards()[0].type, AlmanacCardType::date);
  EXPECT_EQ(page->rowLook(0), std::pair(1.0, 1.0));
  QWidget* row = page->row(0);
  leftClick(page->switchOf(0), page->switchOf(0)->rect().center());
  EXPECT_EQ(page->row(0), row);  // the same row, not a new one
  EXPECT_GT(page->rowLook(0).first, 0);
  EXPECT_GT(page->rowLook(0).second, 0);
  ASSERT_TRUE(waitUntil([&] { return page->rowLook(0) == std::pair(0.0, 0.0); }));
  QTest::qWait(20);
  EXPECT_EQ(page->row(0), row);
  EXPECT_FALSE(page->cards()[0].enabled);
  EXPECT_EQ(page->switchOf(0)->value(), false);
  w.popup.get<ThemeProvider>().setAnimationsEnabled(false);
  page->_toggleCard(AlmanacCardType::date);
  EXPECT_EQ(page->rowLook(0), std::pair(1.0, 1.0));
  EXPECT_EQ(page->switchOf(0)->value(), true);
}

TEST(CardEditPage, Screenshots) {
  for (bool dark : {false, true}) {
    TwoWindows w(dark);
    auto* page = new CardEditPage(w.popup);
    page->_toggleCard(AlmanacCardType::weather);
    OvNavigator nav(page);
    nav.resize(360, 640);
    nav.show();
    QTest::qWait(50);
    saveScreenshot(&nav, QStringLiteral("almanac_card_editor") + (dark ? "_dark" : "_light"),
                   w.popup.get<ThemeProvider>().scheme().surface);
  }
}

}  // namespace
