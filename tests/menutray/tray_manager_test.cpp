// The engines' way to the one status item: clamped date icons, clicks to the
// listeners, and one item shared by two engines.
#include "engine/engine.h"
#include "menutray/tray_manager.h"

#include "support/event_loop.h"
#include "support/recording_tray_item.h"

#include <gtest/gtest.h>

namespace {

struct Listener final : TrayListener {
  QStringList heard;
  void onTrayIconMouseDown() override { heard << QStringLiteral("down"); }
  void onTrayIconRightMouseDown() override { heard << QStringLiteral("right"); }
  void onTrayMenuItemClick(const TrayMenuItem& item) override { heard << QStringLiteral("menu ") + item.key; }
};

Engine::Options options(EngineKind kind, const QString& id) {
  return Engine::Options{.kind = kind, .windowId = id, .dataDir = {}, .preferences = nullptr, .clock = nullptr,
                         .messenger = nullptr, .launchArgs = Json::object()};
}

struct TrayTwoEngines {
  Engine main{options(EngineKind::main, QStringLiteral("main"))};
  Engine popup{options(EngineKind::almanacPopup, QStringLiteral("popup"))};
  RecordingTrayItem* item = nullptr;
  int made = 0;
  TrayTwoEngines() {
    main.get<TrayManager>().setItemFactory([this]() -> std::unique_ptr<TrayItem> {
      ++made;
      auto r = std::make_unique<RecordingTrayItem>();
      item = r.get();
      return r;
    });
    popup.get<TrayManager>().shareItemWith(main.get<TrayManager>());
  }
};

TEST(TrayManager, DateIconDayIsClampedToTheMonth) {
  TrayTwoEngines e;
  auto& tray = e.main.get<TrayManager>();
  ASSERT_TRUE(tray.setDateIcon(0));
  ASSERT_TRUE(tray.setDateIcon(40));
  ASSERT_EQ(e.item->icons.size(), 2);
  EXPECT_EQ(e.item->icons[0], TrayManager::dateIcon(1));
  EXPECT_EQ(e.item->icons[1], TrayManager::dateIcon(31));
  EXPECT_NE(TrayManager::dateIcon(1), TrayManager::dateIcon(31));
}

TEST(TrayManager, TitleIsOneLineAndNeedsAnItemFirst) {
  TrayTwoEngines e;
  auto& tray = e.main.get<TrayManager>();
  EXPECT_FALSE(tray.setTitle(QStringLiteral("x")));  // nothing is up before an icon
  EXPECT_EQ(e.made, 0);
  ASSERT_TRUE(tray.setIcon());
  ASSERT_TRUE(tray.setTitle(QStringLiteral("02月24日 周二\n12:25:31")));
  EXPECT_EQ(e.item->titles.last(), QStringLiteral("02月24日 周二 12:25:31"));
  EXPECT_FALSE(tray.getBounds());
  e.item->rect = QRect(100, 0, 24, 24);
  EXPECT_EQ(tray.getBounds(), QRectF(100, 0, 24, 24));
}

TEST(TrayManager, ClicksAndMenuChoicesReachTheListenersInOrder) {
  TrayTwoEngines e;
  auto& tray = e.main.get<TrayManager>();
  Listener first, second;
  tray.addListener(&first);
  tray.addListener(&second);
  ASSERT_TRUE(tray.setIcon());
  // A choice before any menu is dropped.
  Q_EMIT e.item->menuItemClicked(7);
  TrayMenu menu;
  menu.items << TrayMenuItem{7, QStringLiteral("show"), QStringLiteral("normal"), QStringLiteral("显示主界面"), false};
  ASSERT_TRUE(tray.setContextMenu(menu));
  Q_EMIT e.item->mouseDown();
  Q_EMIT e.item->rightMouseDown();
  Q_EMIT e.item->menuItemClicked(7);
  Q_EMIT e.item->menuItemClicked(99);  // no such item
  const QStringList expected{"down", "right", "menu show"};
  EXPECT_EQ(first.heard, expected);
  EXPECT_EQ(second.heard, expected);
  tray.removeListener(&first);
  Q_EMIT e.item->mouseDown();
  EXPECT_EQ(first.heard.size(), 3);
  EXPECT_EQ(second.heard.size(), 4);
}

TEST(TrayManager, TwoEnginesShareOneItemThatTheOwnerDrives) {
  TrayTwoEngines e;
  auto& mainTray = e.main.get<TrayManager>();
  auto& popupTray = e.popup.get<TrayManager>();
  ASSERT_TRUE(mainTray.setDateIcon(24));
  // The popup's calls change nothing while the main engine owns the item.
  EXPECT_FALSE(popupTray.setIcon());
  EXPECT_FALSE(popupTray.setTitle(QStringLiteral("popup")));
  EXPECT_EQ(e.made, 1);
  EXPECT_EQ(e.item->icons.size(), 1);
  EXPECT_TRUE(e.item->titles.isEmpty());
  // Both see its bounds.
  e.item->rect = QRect(10, 0, 20, 22);
  EXPECT_EQ(popupTray.getBounds(), QRectF(10, 0, 20, 22));
  // Once the owner takes it away, the popup puts it up and drives it.
  mainTray.destroy();
  drainEvents();
  ASSERT_TRUE(popupTray.setIcon());
  EXPECT_EQ(e.made, 2);
  EXPECT_TRUE(popupTray.ownsItem());
  EXPECT_FALSE(mainTray.ownsItem());
  EXPECT_FALSE(mainTray.setTitle(QStringLiteral("main")));
  EXPECT_TRUE(popupTray.setTitle(QStringLiteral("popup")));
  EXPECT_EQ(e.item->titles, QStringList{QStringLiteral("popup")});
}

}  // namespace
