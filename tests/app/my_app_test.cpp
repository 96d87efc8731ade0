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
