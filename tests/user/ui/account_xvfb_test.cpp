// The account screens once in a real X window (the "services_account_xvfb"
// test; skipped offscreen): signed in over the emulator of the maker's
// services, each screen grabbed from the screen.

#include "support/screenshots.h"
#include "user/checkin/ui/checkin_leaderboard_page.h"
#include "user/checkin/ui/checkin_page.h"
#include "user/ui/account_page_world.h"
#include "user/ui/verify_code_dialog.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

// The window as the screen shows it, saved under xvfb/; whether it came.
bool accountXvfbShot(AccountPageWorld& w, const QString& name) {
  drainEvents(600);
  const QImage shot = w.window.screen()->grabWindow(w.window.winId()).toImage();
  if (shot.isNull()) return false;
  saveScreenshot(shot, QStringLiteral("xvfb/") + name);
  return true;
}

// Closes the open dialog of this name; whether it went.
bool accountXvfbClose(AccountPageWorld& w, const QString& name) {
  OvModalDialog* d = w.dialogNamed(name);
  if (!d) return false;
  d->closeWith(std::nullopt);
  return w.dialogGone(name);
}

}  // namespace

TEST(AccountXvfb, TheAccountScreensInARealWindow) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  AccountPageWorld w;
  w.window.move(0, 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));

  UserInfoPage* page = w.openPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(accountXvfbShot(w, QStringLiteral("account_page")));
  // Unbinding the phone: the code dialog.
  ASSERT_TRUE(w.press(page, QStringLiteral("手机")));
  auto* code = w.waitFor<VerifyCodePanel>();
  ASSERT_TRUE(code);
  ASSERT_TRUE(accountXvfbShot(w, QStringLiteral("account_code_dialog")));
  account_ui::closePanel(code);
  ASSERT_TRUE(waitUntil([&] { return w.find<VerifyCodePanel>() == nullptr; }));
  // Without a password the guard asks first.
  w.serviceUser().passwordMd5.clear();
  w.refresh();
  page = w.find<UserInfoPage>();
  ASSERT_TRUE(w.press(page, QStringLiteral("手机")));
  ASSERT_TRUE(w.waitForDialog(QStringLiteral("passwordGuardAlert")));
  ASSERT_TRUE(accountXvfbShot(w, QStringLiteral("account_guard_alert")));
  ASSERT_TRUE(w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerNo")));
  ASSERT_TRUE(w.dialogGone(QStringLiteral("passwordGuardAlert")));
  // The deletion dialog, with the password set again.
  w.serviceUser().passwordMd5 = AccountPageWorld::md5(QStringLiteral("secret-7"));
  w.refresh();
  page = w.find<UserInfoPage>();
  page->_startDeleteAccountFlow();
  ASSERT_TRUE(w.waitForDialog(QStringLiteral("accountDeletionDialog")));
  ASSERT_TRUE(accountXvfbShot(w, QStringLiteral("account_deletion_dialog")));
  ASSERT_TRUE(accountXvfbClose(w, QStringLiteral("accountDeletionDialog")));
  ASSERT_TRUE(accountXvfbClose(w, QStringLiteral("accountPageDialog")));

  ASSERT_TRUE(w.openPopover());
  ASSERT_TRUE(accountXvfbShot(w, QStringLiteral("account_popover")));
  ASSERT_TRUE(accountXvfbClose(w, QStringLiteral("userInfoPopover")));

  showCheckinDialog(*w.engine, &w.window);
  ASSERT_TRUE(w.waitFor<CheckinPage>());
  ASSERT_TRUE(waitUntil([&] { return w.find<CheckinPage>()->bodyState() != QLatin1String("loading"); }, 15000));
  ASSERT_TRUE(accountXvfbShot(w, QStringLiteral("account_checkin_page")));
  ASSERT_TRUE(accountXvfbClose(w, QStringLiteral("checkinDialog")));

  showCheckinLeaderboardDialog(*w.engine, &w.window, {});
  ASSERT_TRUE(w.waitFor<CheckinLeaderboardPage>());
  drainEvents(1500);
  ASSERT_TRUE(accountXvfbShot(w, QStringLiteral("account_leaderboard")));
}
