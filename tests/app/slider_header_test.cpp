#include "app/home_page_hooks.h"
#include "app/shell_screens.h"
#include "app/ui/slider_header.h"
#include "shell_test_support.h"
#include "support/screenshots.h"
#include "support/text.h"
#include "user/user_manager.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SliderHeader, TheNameLineFallsBackFromNicknameToPhoneToEmail) {
  const struct {
    std::optional<UserInfo> user;
    const char* name;
  } cases[] = {
      {std::nullopt, "登录/注册"},
      {UserInfo{.id = 7, .nickName = q("  小林 "), .email = q("lin@example.org"), .phone = q("13800000000")}, "小林"},
      {UserInfo{.id = 7, .nickName = q("   "), .email = q("lin@example.org"), .phone = q("13800000000")},
       "13800000000"},
      {UserInfo{.id = 7, .nickName = {}, .email = q(" lin@example.org "), .phone = {}}, "lin@example.org"},
      {UserInfo{.id = 7}, "用户"},
  };
  for (const auto& c : cases) EXPECT_EQ(SliderHeaderWidget::displayName(c.user), q(c.name)) << c.name;
}

TEST(SliderHeader, FollowsTheSessionAndAnExpiredOneAsksToSignInAgain) {
  ShellFixture f;
  auto& user = f.engine.get<UserManager>();
  QStringList calls;
  f.engine.get<ShellScreens>().signIn = [&](QWidget*, std::function<void()> closed) {
    calls << q("sign in");
    closed();
  };
  f.engine.get<ShellScreens>().accountPage = [&](QWidget*, std::function<void()>) { calls << q("account"); };
  SliderHeaderWidget header(f.engine, {.horizontalPadding = 12});
  header.resize(320, 72);
  header.show();
  EXPECT_EQ(header.nameLine(), q("登录/注册"));
  EXPECT_TRUE(header.showsSignInHint());
  QTest::mouseClick(header.avatarArea(), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList{q("sign in")});

  user.currentUser = UserInfo{.id = 42, .nickName = q("小林")};
  user.token = q("t0k3n");
  user.notifyAuthStateChanged();
  EXPECT_EQ(header.nameLine(), q("小林"));
  EXPECT_TRUE(header.showsOnlineDot());
  EXPECT_FALSE(header.showsSignInHint());
  QTest::mouseClick(header.avatarArea(), Qt::LeftButton);
  EXPECT_EQ(calls.last(), q("account"));

  user.isSessionExpired = true;
  user.notifyAuthStateChanged();
  EXPECT_EQ(header.nameLine(), q("小林"));
  EXPECT_FALSE(header.showsOnlineDot());
  EXPECT_TRUE(header.showsSignInHint());
  QTest::mouseClick(header.avatarArea(), Qt::LeftButton);
  EXPECT_EQ(calls.last(), q("sign in"));

  saveScreenshot(header.grab(), QStringLiteral("shell_slider_header_expired"));
}

TEST(SliderHeader, TheSettingsButtonOpensTheHomePagesDialogWhileItLives) {
  ShellFixture f;
  int homeDialogs = 0;
  auto homePage = std::make_unique<QObject>();
  f.engine.get<HomePageHooks>().homePage = homePage.get();
  f.engine.get<HomePageHooks>().sliderHeaderOpenSettingsCallback = [&] { ++homeDialogs; };
  QWidget window;
  window.resize(900, 700);
  auto* header = new SliderHeaderWidget(f.engine, {.horizontalPadding = 4, .endPadding = 4}, &window);
  window.show();
  EXPECT_EQ(header->settingsButton()->toolTip(), q("设置"));
  QTest::mouseClick(header->settingsButton(), Qt::LeftButton);
  EXPECT_EQ(homeDialogs, 1);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("slider_header_settings")), nullptr);

  homePage.reset();  // the home page went
  QTest::mouseClick(header->settingsButton(), Qt::LeftButton);
  EXPECT_EQ(homeDialogs, 1);
  EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("slider_header_settings")), nullptr);
}

}  // namespace
