#include "app/home_page_hooks.h"
#include "app/theme/theme_provider.h"
#include "app/ui/my_app.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "engine/data_alerts.h"
#include "remote_config/remote_config_manager.h"
#include "running_app.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The data alert showing in the app's window and its text; empty when none shows.
QString shownAlert(RunningApp& f) {
  for (auto* d : f.window.findChildren<OvModalDialog*>(QStringLiteral("data_alert_dialog")))
    if (d->isVisible())
      if (auto* text = d->findChild<QLabel*>(QStringLiteral("data_alert_text"))) return text->text();
  return {};
}

// Closes the showing data alert with its button.
void readAlert(RunningApp& f) {
  for (auto* d : f.window.findChildren<OvModalDialog*>(QStringLiteral("data_alert_dialog")))
    if (d->isVisible()) QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("data_alert_ok")), Qt::LeftButton);
}

TEST(MyAppDataAlerts, AStoreProblemStaysOnScreenUntilTheUserReadsIt) {
  RunningApp f;
  f.start();
  f.engine.get<DataAlerts>().raise(QStringLiteral("日程未能保存，已恢复为保存前的内容：disk I/O error"));
  EXPECT_EQ(shownAlert(f), QStringLiteral("日程未能保存，已恢复为保存前的内容：disk I/O error"));
  EXPECT_TRUE(f.engine.get<DataAlerts>().unread());
  for (auto* d : f.window.findChildren<OvModalDialog*>(QStringLiteral("data_alert_dialog"))) {
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(2, 2));  // beside the card
  }
  drainEvents();
  EXPECT_FALSE(shownAlert(f).isEmpty()) << "neither Escape nor a click beside takes it away";
  readAlert(f);
  EXPECT_TRUE(waitUntil([&] { return shownAlert(f).isEmpty(); }));
  EXPECT_FALSE(f.engine.get<DataAlerts>().unread());
}

TEST(MyAppDataAlerts, AnAlertRaisedBeforeTheWindowIsShownOnceItIsUp) {
  RunningApp f;
  f.engine.get<DataAlerts>().raise(QStringLiteral("节日数据无法读取：file is not a database"));
  f.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shownAlert(f).isEmpty(); }, 2000));
  EXPECT_EQ(shownAlert(f), QStringLiteral("节日数据无法读取：file is not a database"));
}

TEST(MyAppDataAlerts, ASecondAlertWhileTheFirstShowsKeepsBoth) {
  RunningApp f;
  f.start();
  f.engine.get<DataAlerts>().raise(QStringLiteral("第一条"));
  f.engine.get<AdaptiveOperationFeedback>().show(f.app, QStringLiteral("已复制"));  // an ordinary toast in between
  f.engine.get<DataAlerts>().raise(QStringLiteral("第二条"));
  EXPECT_EQ(shownAlert(f), QStringLiteral("第一条\n第二条"));
  EXPECT_EQ(f.window.findChildren<OvModalDialog*>(QStringLiteral("data_alert_dialog")).size(), 1);
  readAlert(f);
  f.engine.get<DataAlerts>().raise(QStringLiteral("第三条"));
  EXPECT_TRUE(waitUntil([&] { return shownAlert(f) == QStringLiteral("第三条"); }));
}

// A damaged sync queue at start, on a day with a start-up promotion: the
// salvage's alert is the first thing over the window and stays until read;
// only then does the promotion come.
TEST(MyAppDataAlerts, TheAlertOfADamagedQueueComesBeforeTheStartUpPromotion) {
  const Json promotion{{"id", "spring"},        {"slot_id", "startup_popup"}, {"enabled", true},
                       {"title", "春季会员限时优惠"}, {"text", "开通即送一个月"},   {"show_delay_seconds", 0},
                       {"jump_url", "tavuri://show/todo"}};
  RunningApp f(Json{{"policiesAccepted", true},
                    {json::toStd(RemoteConfigManager::firstLaunchCompletedKey), true},
                    {json::toStd(RemoteConfigManager::cacheKey), json::dump(Json{{"ad_list", Json::array({promotion})}})}});
  {
    QFile queue(QDir(f.dir.path()).filePath(QStringLiteral("sync_queue.db")));
    ASSERT_TRUE(queue.open(QIODevice::WriteOnly));
    queue.write(QByteArray(8192, 'G'));
  }
  const auto promotions = [&] {
    int open = 0;
    for (auto* d : f.window.findChildren<OvModalDialog*>(QStringLiteral("remote_popup_ad_dialog"))) open += d->isVisible();
    return open;
  };
  f.window.show();
  ASSERT_TRUE(f.startHome());
  ASSERT_TRUE(waitUntil([&] { return !shownAlert(f).isEmpty(); }));
  EXPECT_TRUE(shownAlert(f).startsWith(QStringLiteral("同步队列数据库已损坏"))) << shownAlert(f).toStdString();
  QTest::qWait(500);
  EXPECT_EQ(promotions(), 0) << "the promotion waits for the alert";
  for (auto* d : f.window.findChildren<OvModalDialog*>(QStringLiteral("data_alert_dialog")))
    saveScreenshot(d->grab(), QStringLiteral("shell_data_alert_before_promotion"));
  readAlert(f);
  EXPECT_TRUE(waitUntil([&] { return promotions() == 1; })) << "and comes once it was read";
  EXPECT_TRUE(shownAlert(f).isEmpty());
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

namespace {

// The splash fades out over the home page as the picture of its last frame:
// drawn once when the fade starts, not again at each of the fade's frames
// (each drawing a fresh picture of the window's size), and showing what the
// splash showed.
TEST(MyAppHomePage, TheSplashFadesOutAsOnePictureOfItsLastFrame) {
  RunningApp f;
  f.engine.get<ThemeProvider>().setAnimationsEnabled(true);
  auto& state = f.engine.get<RootAppState>();
  // Connected before the root view's own: the splash as it stands when the home page is asked for.
  QImage splashFrame;
  QObject::connect(&state, &RootAppState::homePageRequested, &f.window, [&] {
    if (AppSplashWrapper* splash = f.app->splash()) splashFrame = splash->grab().toImage();
  });
  f.start();
  ASSERT_NE(f.app->splash(), nullptr);
  QImage fadeFirstFrame;
  QObject::connect(&state, &RootAppState::homePageRequested, &f.window, [&] {
    if (auto* picture = f.app->findChild<QWidget*>(QStringLiteral("splash_fading"))) fadeFirstFrame = picture->grab().toImage();
  });
  int splashPaintsWhileFading = 0;
  QSignalSpy gone(&state, &RootAppState::splashGone);  // only a fade ends with it
  struct PaintCount final : QObject {
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted();
      return false;
    }
  } count;
  count.painted = [&] {
    if (state.splashFading()) ++splashPaintsWhileFading;
  };
  f.app->splash()->installEventFilter(&count);
  ASSERT_TRUE(waitUntil([&] { return gone.count() == 1; }, 20000));
  EXPECT_EQ(splashPaintsWhileFading, 0);
  EXPECT_EQ(f.app->splash(), nullptr);
  EXPECT_EQ(f.app->findChild<QWidget*>(QStringLiteral("splash_fading")), nullptr) << "the picture goes with the fade";
  ASSERT_FALSE(splashFrame.isNull());
  // The splash is opaque: its own grab has no alpha channel.
  EXPECT_EQ(fadeFirstFrame.convertToFormat(QImage::Format_RGB32), splashFrame.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
