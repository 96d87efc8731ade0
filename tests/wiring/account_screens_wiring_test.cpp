#include "accounts/calendar_account_manager.h"
#include "accounts/outlook/outlook_client.h"
#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "app/shell_test_support.h"
#include "app/ui/home_page.h"
#include "app/ui/my_app.h"
#include "automation/local_automation_server.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_store_ports.h"
#include "common/ui/common_dialog.h"
#include "engine/memory_preferences_store.h"
#include "engine/window_messenger.h"
#include "settings/settings_manager.h"
#include "sharing/calendar_share_entry.h"
#include "support/environment_scope.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/user_info_page.h"
#include "user/ui/user_info_popover.h"
#include "user/user_manager.h"
#include "utils/ui/my_web_view.h"
#include "utils/web_page_controller.h"
#include "wiring/install_subsystems.h"
#include "wiring/popup_install.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QMainWindow>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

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

// Whether every port through which the calendar's core and screens reach the
// calendar accounts is set on the engine.
bool accountPortsSet(Engine& engine) {
  const auto& ports = engine.get<EventStorePorts>();
  const auto& screens = engine.get<CalendarAccountScreens>();
  return ports.registry && ports.calendars && screens.categoryList && screens.newCategoryForm &&
         screens.newEmptyCalendar && screens.subscriptionForm;
}

}  // namespace

// The calendars come with the accounts' install, in the main window's engine
// and in the popup's: an engine without it sees no account and no calendar,
// offers no account screen and no share entry, and stores no calendar.
TEST(AccountScreensWiring, TheCalendarsAndTheirScreensComeWithTheAccountsInstall) {
  ShellFixture bare(Json{{"policiesAccepted", true}});
  auto& accounts = bare.engine.get<CalendarAccountManager>();
  accounts.setAccounts(CalendarAccountManager::builtInAccounts());
  ASSERT_NE(accounts.getCategory(QStringLiteral("default_category_work")), nullptr);
  EXPECT_FALSE(accountPortsSet(bare.engine));
  CalendarRegistry& none = calendarRegistry(bare.engine);
  EXPECT_NE(&none, static_cast<CalendarRegistry*>(&accounts));
  EXPECT_TRUE(none.accounts().isEmpty());
  EXPECT_TRUE(none.getAllCategories().isEmpty());
  EXPECT_EQ(none.getCategory(QStringLiteral("default_category_work")), nullptr);
  EXPECT_FALSE(none.updateCategory(*accounts.getCategory(QStringLiteral("default_category_work"))));
  EXPECT_FALSE(calendarCategoryInfo(bare.engine, QStringLiteral("default_category_work")).has_value());
  auto& share = bare.engine.get<CalendarShareEntry>();
  share.showShareDialog = [](QWidget*, const auto&, const auto&, auto, auto closed) { closed(); };
  EXPECT_FALSE(share.offered());

  AccountWiredApp f;
  EXPECT_TRUE(accountPortsSet(f.engine));
  EXPECT_EQ(&calendarRegistry(f.engine), static_cast<CalendarRegistry*>(&f.engine.get<CalendarAccountManager>()));
  EXPECT_NE(calendarRegistry(f.engine).getCategory(QStringLiteral("default_category_work")), nullptr);
  EXPECT_TRUE(calendarCategoryInfo(f.engine, QStringLiteral("default_category_work")).has_value());

  // The popup's registry is its copy of the main window's calendars.
  WindowMessenger messenger;
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = QStringLiteral("popup"),
                               .dataDir = f.dir.path(),
                               .preferences = std::make_shared<MemoryPreferencesStore>(f.store->values()),
                               .messenger = &messenger});
  popup.get<SettingsManager>().preferencesReadOnly = true;
  installPopupWindow(popup);
  EXPECT_TRUE(accountPortsSet(popup));
  EXPECT_EQ(&calendarRegistry(popup), static_cast<CalendarRegistry*>(&popup.get<CalendarAccountManager>()));
  EXPECT_EQ(calendarRegistry(popup).applyPopupSnapshot(f.engine.get<CalendarAccountManager>().exportPopupSnapshot()),
            QString());
  EXPECT_NE(calendarRegistry(popup).getCategory(QStringLiteral("default_category_work")), nullptr);
}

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

// The Microsoft sign-in page opens over the active window under the title
// "Outlook授权", the dialog's and the page's own.
TEST(AccountScreensWiring, TheOutlookSignInPageIsTitledOutlookAuthorisation) {
  AccountWiredApp f;
  f.window.show();
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  bool closed = false;
  // Every navigation goes on: the page stays until it is closed.
  f.engine.get<OutlookClient>().authPage(QUrl(QStringLiteral("about:blank")), [](const QUrl&) { return false; },
                                         [&] { closed = true; });
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = f.openDialog(QString())) != nullptr; }));
  QStringList titles;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->text().contains(QStringLiteral("Outlook"))) titles << label->text();
  EXPECT_TRUE(titles.contains(QStringLiteral("Outlook授权"))) << titles.join(QStringLiteral(" | ")).toStdString();
  EXPECT_FALSE(titles.contains(QStringLiteral("Outlook 授权")));
  // 480 × 600 where the window has room; whole, 24 from the edges, in the smallest window.
  auto* page = dialog->findChild<MyWebView*>();
  ASSERT_NE(page, nullptr);
  for (const QSize window : {QSize(1280, 800), QSize(900, 620)}) {
    f.window.resize(window);
    drainEvents(30);
    SCOPED_TRACE(window.height());
    EXPECT_TRUE(QRect(QPoint(), window).adjusted(24, 24, -24, -24).contains(dialog->card()->geometry()))
        << dialog->card()->geometry().height();
    if (window.height() == 800) EXPECT_GE(page->height(), 600);
    EXPECT_EQ(page->width(), 480);
  }
  f.closeDialogs();
  EXPECT_TRUE(waitUntil([&] { return closed; }));
}

// The Microsoft sign-in page on its own road: every navigation the page starts
// is put to the client, also while the page closes after the redirect. The first
// redirect answers the sign-in with its code; a second one is only cancelled
// (its code not read, the sign-in not answered again), and the dialog closes.
TEST(AccountScreensWiring, TheOutlookSignInIsAnsweredOnceWhenItsRedirectComesTwice) {
  EnvironmentScope env;
  env.set("ORUVELIA_MICROSOFT_LOGIN_BASE_URL", "http://127.0.0.1:9");
  env.set("ORUVELIA_GRAPH_API_BASE_URL", "http://127.0.0.1:9");
  env.set("ORUVELIA_OUTLOOK_CLIENT_ID", "client-test");
  AccountWiredApp f;
  f.window.show();
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  OutlookClient& client = f.engine.get<OutlookClient>();
  using Answer = std::optional<std::pair<QString, QString>>;
  int answers = 0;
  Answer answer;
  auto run = [&](QCoro::Task<Answer> t) -> QCoro::Task<> {
    answer = co_await t;
    ++answers;
  };
  (void)run(client.openAuth());
  QPointer<MyWebView> page;
  ASSERT_TRUE(waitUntil([&] { return (page = f.window.findChild<MyWebView*>()) != nullptr && page->isVisible(); }));
  QPointer<OvModalDialog> dialog = OvModalDialog::of(page);
  ASSERT_NE(dialog, nullptr);
  const QString state = QUrlQuery(page->controller().addressToShow()).queryItemValue(QStringLiteral("state"));
  ASSERT_FALSE(state.isEmpty());
  const auto redirect = [&](const QString& code) {
    return QUrl(client.redirectUri() + QStringLiteral("?code=") + code + QStringLiteral("&state=") + state);
  };
  const auto closed = [&] { return !dialog || !dialog->isVisible(); };
  int codesRead = 0;
  {
    StdoutCapture log;  // (also holds the test's own output while it lives)
    page->backend().load(redirect(QStringLiteral("first")));
    page->backend().load(redirect(QStringLiteral("second")));
    waitUntil([&] { return answers == 1 && closed(); }, 5000);
    drainEvents(100);
    codesRead = log.count(QStringLiteral("[OutlookClient] openAuth: authCode received"));
  }
  EXPECT_EQ(answers, 1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->first, QStringLiteral("first"));
  EXPECT_TRUE(closed());
  EXPECT_EQ(codesRead, 1);
}
