#include "app/home_page_hooks.h"
#include "app/ui/my_app.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "engine/data_alerts.h"
#include "running_app.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>

namespace {

TEST(MyAppDataAlerts, AStoreProblemIsShownToTheUserAsAnErrorToast) {
  RunningApp f;
  f.start();
  f.engine.get<DataAlerts>().raise(QStringLiteral("日程未能保存，已恢复为保存前的内容：disk I/O error"));
  EXPECT_EQ(f.toast(), QStringLiteral("日程未能保存，已恢复为保存前的内容：disk I/O error"));
  ASSERT_NE(f.engine.get<AdaptiveOperationFeedback>().currentCard(), nullptr);
  EXPECT_EQ(f.engine.get<AdaptiveOperationFeedback>().currentCard()->window(), &f.window);
}

TEST(MyAppDataAlerts, AnAlertRaisedBeforeTheWindowIsShownOnceItIsUp) {
  RunningApp f;
  f.engine.get<DataAlerts>().raise(QStringLiteral("节日数据无法读取：file is not a database"));
  f.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.toast().isEmpty(); }, 2000));
  EXPECT_EQ(f.toast(), QStringLiteral("节日数据无法读取：file is not a database"));
}

TEST(MyAppDataAlerts, ASecondAlertWhileTheFirstShowsKeepsBoth) {
  RunningApp f;
  f.start();
  f.engine.get<DataAlerts>().raise(QStringLiteral("第一条"));
  f.engine.get<AdaptiveOperationFeedback>().show(f.app, QStringLiteral("已复制"));  // an ordinary toast in between
  f.engine.get<DataAlerts>().raise(QStringLiteral("第二条"));
  EXPECT_EQ(f.toast(), QStringLiteral("第二条"));
  f.engine.get<DataAlerts>().raise(QStringLiteral("第三条"));
  EXPECT_EQ(f.toast(), QStringLiteral("第二条\n第三条"));
}

}  // namespace

namespace {

// The window menu's full-screen item: F11 enters full screen and leaves it.
TEST(MyAppWindowMenu, F11TogglesFullScreen) {
  RunningApp f;
  f.start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  f.window.activateWindow();
  QTest::keyClick(&f.window, Qt::Key_F11);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.window.isFullScreen(); }, 2000));
  QTest::keyClick(&f.window, Qt::Key_F11);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window.isFullScreen(); }, 2000));
}

}  // namespace

namespace {

// The home page is built behind the splash once the start-up is done, and only
// takes the hooks (and the waiting opens) when the splash hands over to it.
TEST(MyAppHomePage, BuiltBehindTheSplashItStartsWhenTheSplashHandsOver) {
  RunningApp f;
  f.start();
  auto& startup = f.engine.get<AppStartup>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return startup.finished(); }, 20000));
  HomePage* prepared = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (prepared = f.app->findChild<HomePage*>()) != nullptr; }, 5000));
  if (!f.engine.get<RootAppState>().homeReady()) {
    EXPECT_FALSE(prepared->started());
    EXPECT_EQ(f.app->homePage(), nullptr);
    EXPECT_FALSE(f.engine.get<HomePageHooks>().homePageReady());
    EXPECT_FALSE(prepared->isVisible());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.app->homePage() != nullptr; }, 5000));
  EXPECT_EQ(f.app->homePage(), prepared);
  EXPECT_TRUE(prepared->started());
  EXPECT_EQ(f.engine.get<HomePageHooks>().homePage.data(), prepared);
  EXPECT_EQ(f.app->findChildren<HomePage*>().size(), 1);
}

}  // namespace
