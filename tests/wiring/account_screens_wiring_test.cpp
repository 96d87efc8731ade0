#include "app/home_page_hooks.h"
#include "app/shell_screens.h"
#include "app/shell_test_support.h"
#include "app/ui/home_page.h"
#include "app/ui/my_app.h"
#include "automation/local_automation_server.h"
#include "common/ui/common_dialog.h"
#include "support/event_loop.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/user_info_page.h"
#include "user/ui/user_info_popover.h"
#include "user/user_manager.h"
#include "wiring/install_subsystems.h"

#include <QAbstractButton>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

// The assembled main window, its home page shown.
struct AccountWiredApp : ShellFixture {
  AccountWiredApp() : ShellFixture(Json{{"policiesAccepted", true}}) {
    installSubsystems(engine);
    engine.get<LocalAutomationServer>().options.socketPath = dir.path() + QStringLiteral("/run/automation.sock");
    window.resize(1280, 800);
    app = new MyApp(engine);
    window.setCentralWidget(app);
    app->start();
    EXPECT_TRUE(waitUntil([&] { return app->homePage() && app->state().homeReady(); }, 20000));
  }
  [[nodiscard]] OvModalDialog* openDialog(const QString& name) {
    for (OvModalDialog* d : window.findChildren<OvModalDialog*>())
      if (d->isVisible() && (name.isEmpty() || d->objectName() == name)) return d;
    return nullptr;
  }
  void closeDialogs() {
    for (OvModalDialog* d : window.findChildren<OvModalDialog*>())
      if (d->isVisible()) d->closeWith(std::nullopt);
    drainEvents(50);
  }
  void signInLocally(bool demo) {
    auto& users = engine.get<UserManager>();
    users.currentUser = UserInfo{.id = 7, .nickName = QStringLiteral("小林"), .phone = QStringLiteral("13800138000")};
    users.isDemoSession = demo;
    if (!demo) users.token = QStringLiteral("t0k3n");
    users.notifyAuthStateChanged();
  }
  QMainWindow window;
  MyApp* app = nullptr;
};

}  // namespace

// The popup's account request: the sign-in dialog for nobody, an expired session
// or a session without a token; the popover for a signed-in user.
TEST(AccountScreensWiring, ThePopupsAccountRequestOpensSignInOrThePopover) {
  AccountWiredApp f;
  auto& hooks = f.engine.get<HomePageHooks>();
  ASSERT_TRUE(hooks.openUserActionCallback);
  hooks.openUserActionCallback();
  EXPECT_TRUE(waitUntil([&] { return f.window.findChild<UnifiedEntry*>() != nullptr && f.openDialog({}); }));
  EXPECT_EQ(f.window.findChild<UserInfoPopover*>(), nullptr);
  f.closeDialogs();

  f.signInLocally(false);
  hooks.openUserActionCallback();
  ASSERT_TRUE(waitUntil([&] { return f.openDialog(QStringLiteral("userInfoPopover")) != nullptr; }));
  f.closeDialogs();

  f.engine.get<UserManager>().isSessionExpired = true;
  hooks.openUserActionCallback();
  EXPECT_TRUE(waitUntil([&] { return f.openDialog({}) && !f.openDialog(QStringLiteral("userInfoPopover")); }));
  f.closeDialogs();

  // The demo session has no token and still counts as signed in.
  f.engine.get<UserManager>().isSessionExpired = false;
  f.engine.get<UserManager>().token.reset();
  f.signInLocally(true);
  hooks.openUserActionCallback();
  EXPECT_TRUE(waitUntil([&] { return f.openDialog(QStringLiteral("userInfoPopover")) != nullptr; }));
}

// The rail's account entry: sign-in signed out, the popover beside it signed in;
// the sidebar header's account page is the page in a dialog.
TEST(AccountScreensWiring, TheRailEntryAndTheAccountPage) {
  AccountWiredApp f;
  auto* entry = f.app->homePage()->findChild<QWidget*>(QStringLiteral("user_entry"));
  ASSERT_TRUE(entry);
  f.signInLocally(true);
  auto* button = qobject_cast<QAbstractButton*>(entry);
  ASSERT_TRUE(button);
  button->click();
  ASSERT_TRUE(waitUntil([&] { return f.openDialog(QStringLiteral("userInfoPopover")) != nullptr; }));
  OvModalDialog* popover = f.openDialog(QStringLiteral("userInfoPopover"));
  EXPECT_EQ(popover->card()->width(), 330) << "320 and the arrow";
  EXPECT_GT(popover->card()->geometry().left(), entry->mapTo(&f.window, QPoint(entry->width(), 0)).x() - 8)
      << "to the right of the entry";
  f.closeDialogs();
  auto& screens = f.engine.get<ShellScreens>();
  ASSERT_TRUE(screens.accountPage);
  screens.accountPage(f.app->homePage(), {});
  EXPECT_TRUE(waitUntil([&] { return f.window.findChild<UserInfoPage*>() != nullptr; }));
}
