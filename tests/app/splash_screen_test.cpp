#include "app/ui/splash_screen.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The minimum display time counts from the splash's making, whatever the start-up does.
TEST(AppSplashWrapper, AStartUpDoneEarlyWaitsOutTheMinimumTime) {
  ShellFixture f;
  QElapsedTimer made;
  made.start();
  qint64 readyAfter = -1;
  int readyCalls = 0;
  AppSplashWrapper::Options options;
  options.initialization = [](std::function<void()> settled) { QTimer::singleShot(100, std::move(settled)); };
  options.onReady = [&] {
    readyAfter = made.elapsed();
    ++readyCalls;
  };
  AppSplashWrapper splash(f.engine, std::move(options));
  ASSERT_TRUE(QTest::qWaitFor([&] { return readyCalls > 0; }, 5000));
  EXPECT_GE(readyAfter, 360);
  QTest::qWait(100);
  EXPECT_EQ(readyCalls, 1);
}

TEST(AppSplashWrapper, WithoutAStartUpItHandsOverAfterTheMinimumTime) {
  ShellFixture f;
  QElapsedTimer made;
  made.start();
  qint64 readyAfter = -1;
  AppSplashWrapper::Options options;
  options.onReady = [&] { readyAfter = made.elapsed(); };
  AppSplashWrapper splash(f.engine, std::move(options));
  ASSERT_TRUE(QTest::qWaitFor([&] { return readyAfter >= 0; }, 5000));
  EXPECT_GE(readyAfter, 360);
}

// A start-up that outlasts the minimum time is waited for: the hand-over never comes first.
TEST(AppSplashWrapper, ASlowStartUpIsWaitedFor) {
  ShellFixture f;
  bool settledYet = false;
  bool readyBeforeSettled = false;
  bool ready = false;
  AppSplashWrapper::Options options;
  options.initialization = [&](std::function<void()> settled) {
    QTimer::singleShot(600, [&settledYet, settled] {
      settledYet = true;
      settled();
    });
  };
  options.onReady = [&] {
    ready = true;
    readyBeforeSettled = !settledYet;
  };
  AppSplashWrapper splash(f.engine, std::move(options));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 5000));
  EXPECT_FALSE(readyBeforeSettled);
}

// No time limit: the home page never comes before the start-up has settled.
TEST(AppSplashWrapper, AStartUpThatNeverSettlesKeepsTheSplash) {
  ShellFixture f;
  bool ready = false;
  AppSplashWrapper::Options options;
  options.initialization = [](std::function<void()>) {};
  options.onReady = [&] { ready = true; };
  AppSplashWrapper splash(f.engine, std::move(options));
  QTest::qWait(10'500);
  EXPECT_FALSE(ready);
}

TEST(AppSplashWrapper, ASplashRemovedBeforeTheHandOverNeverCallsReady) {
  ShellFixture f;
  bool ready = false;
  AppSplashWrapper::Options options;
  options.onReady = [&] { ready = true; };
  auto splash = std::make_unique<AppSplashWrapper>(f.engine, std::move(options));
  QTest::qWait(100);
  splash.reset();
  QTest::qWait(500);
  EXPECT_FALSE(ready);
}

}  // namespace
