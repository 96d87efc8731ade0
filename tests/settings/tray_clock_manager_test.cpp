// The menu-bar clock on a recording status item: the order of its calls, the
// icon once a day, icon-only, and one timer.
#include "menutray/tray_manager.h"
#include "settings/tray_clock_manager.h"
#include "time/date_time.h"

#include "settings_fixture.h"
#include "support/recording_tray_item.h"

#include <gtest/gtest.h>

namespace {

struct ClockFixture : SettingsFixture {
  ClockFixture() {
    engine.get<TrayManager>().setItemFactory([this]() -> std::unique_ptr<TrayItem> {
      auto made = std::make_unique<RecordingTrayItem>();
      item = made.get();
      return made;
    });
    clock->setMicros(DateTime::local(2026, 2, 24, 12, 25, 31).microsecondsSinceEpoch());
  }
  TrayClockManager& trayClock() { return engine.get<TrayClockManager>(); }
  RecordingTrayItem* item = nullptr;
};

TEST(TrayClockManager, StartPushesIconFontStyleAndTitleInOrderThenTicksTheTitle) {
  ClockFixture f;
  f.trayClock().color = 0xFF336699u;
  f.trayClock().startTimer();
  ASSERT_NE(f.item, nullptr);
  EXPECT_EQ(f.item->calls, (QStringList{"icon", "font regular 11", "style center ff336699 0",
                                        QStringLiteral("title 02月24日 周二 12:25:31")}));
  // The next ticks send the title only: the icon stays for the day.
  f.clock->setMicros(DateTime::local(2026, 2, 24, 12, 25, 32).microsecondsSinceEpoch());
  ASSERT_TRUE(waitUntil([&] { return f.item->titles.size() >= 2; }, 5000));
  EXPECT_EQ(f.item->titles.last(), QStringLiteral("02月24日 周二 12:25:32"));
  EXPECT_EQ(f.item->icons.size(), 1);
  EXPECT_EQ(f.item->icons.first(), TrayManager::dateIcon(24));
  f.trayClock().stopTimer();
}

TEST(TrayClockManager, IconOnlyWithTheLogoSendsEmptyTitlesAndTheLogoOnce) {
  ClockFixture f;
  f.trayClock().showIconOnly = true;
  f.trayClock().iconMode = TrayClockIconMode::logo;
  f.trayClock().startTimer();
  ASSERT_NE(f.item, nullptr);
  ASSERT_TRUE(waitUntil([&] { return f.item->titles.size() >= 3; }, 5000));
  for (const QString& t : f.item->titles) EXPECT_TRUE(t.isEmpty());
  ASSERT_EQ(f.item->icons.size(), 1);
  EXPECT_EQ(f.item->icons.first(), TrayManager::logoIcon());
  // A forced update sends it again.
  f.trayClock().applyIcon();
  EXPECT_EQ(f.item->icons.size(), 2);
  f.trayClock().stopTimer();
}

TEST(TrayClockManager, StartingTwiceLeavesOneTimerThatOneStopEnds) {
  ClockFixture f;
  f.trayClock().startTimer();
  f.trayClock().startTimer();
  EXPECT_TRUE(f.trayClock().timerRunning());
  f.trayClock().stopTimer();
  EXPECT_FALSE(f.trayClock().timerRunning());
  ASSERT_NE(f.item, nullptr);
  const qsizetype titles = f.item->titles.size();
  QTest::qWait(1600);
  EXPECT_EQ(f.item->titles.size(), titles);
}

TEST(TrayClockManager, NoItemLeavesTheIconUnsentForTheNextTick) {
  ClockFixture f;
  bool available = false;
  f.engine.get<TrayManager>().setItemFactory([&]() -> std::unique_ptr<TrayItem> {
    if (!available) return nullptr;
    auto made = std::make_unique<RecordingTrayItem>();
    f.item = made.get();
    return made;
  });
  f.trayClock().startTimer();
  EXPECT_EQ(f.item, nullptr);
  // Once the desktop has a tray, the next tick puts the item up with the icon.
  available = true;
  ASSERT_TRUE(waitUntil([&] { return f.item && !f.item->titles.isEmpty(); }, 5000));
  EXPECT_EQ(f.item->icons.size(), 1);
  f.trayClock().stopTimer();
}

TEST(TrayClockManager, SaveThenApplyWritesTheStyleAndRemovesAMissingColour) {
  ClockFixture f;
  f.store->setInt(QStringLiteral("trayClock_color"), 0xFFFFFFFF, {});
  f.trayClock().titleFormat = QStringLiteral("HH:mm");
  f.trayClock().color.reset();
  bool done = false;
  f.trayClock().applyStyleAndNotifyPopup([&](bool ok) { done = ok; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(f.store->containsKey(QStringLiteral("trayClock_color")));
  EXPECT_EQ(f.store->getString(QStringLiteral("trayClock_titleFormat")), QStringLiteral("HH:mm"));
  ASSERT_NE(f.item, nullptr);
  EXPECT_EQ(f.item->titles.last(), QStringLiteral("12:25"));
}

}  // namespace
