#include "remote_config/remote_config_manager.h"
#include "support/environment_scope.h"
#include "user/messenger_login.h"
#include "user/ui/account_panels_world.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/messenger_accounts.h"
#include "user/ui/messenger_login_dialog.h"
#include "user/ui/profile_completion_panel.h"
#include "utils/ui/my_web_view.h"

#include <QAbstractButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace messenger_panels_test {

const char* const kRedirect = "https://login.example.test/wx/callback";

// The messenger set up: app id and QR page from the environment, the redirect
// address from the remote configuration; the completion prompt 50 ms after.
struct Messenger : AccountPanelsWorld {
  Messenger() {
    env.set("ORUVELIA_WX_APP_ID", "wx-app-test");
    env.set("ORUVELIA_WX_QR_API_BASE_URL", services.origin().toUtf8());
    EXPECT_TRUE(engine->get<RemoteConfigManager>().setConfig(
        Json{{"ai_enabled", true}, {"checkin_enabled", true}, {"wx_redirect_uri", kRedirect}}));
    auto& accounts = engine->get<MessengerAccounts>();
    accounts.mainWindow = [this] { return &window; };
    accounts.completionDelayMs = 50;
  }
  messenger::ExchangeOutcome exchange(const QString& code, bool bind = false, std::optional<qint64> user = std::nullopt) {
    return run(engine->get<messenger::MessengerLogin>().exchange(code, QStringLiteral("st"), bind, user));
  }
  // The redirect the messenger would send to the dialog `panel`.
  static QString redirectFor(MessengerLoginPanel* panel, const QString& code) {
    return QString::fromLatin1(kRedirect) + QStringLiteral("?code=") + code + QStringLiteral("&state=") + panel->expectedState();
  }
  MessengerLoginPanel* openDialog(bool bind) {
    closed = false;
    result.reset();
    showMessengerDialog(*engine, &window, bind, [this](std::optional<bool> r) {
      closed = true;
      result = r;
    });
    return waitFor<MessengerLoginPanel>();
  }
  EnvironmentScope env;
  bool closed = false;
  std::optional<bool> result;
};

TEST(MessengerExchange, ScriptedRepliesEndInTheirToasts) {
  Messenger w;
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    const char* toast;
  };
  const Case cases[] = {
      {"a refusal", 503, R"({"errcode":0})", "网络错误(503)"},
      {"no JSON", 200, "<html>oops</html>", "响应解析失败"},
      {"no errcode", 200, R"({"errmsg":"?"})", "未知错误 (-9999)"},
      {"errcode as text", 200, R"({"errcode":"-18","errmsg":"x"})", "微信账号已绑定其它用户"},
      {"no token", 200, R"({"errcode":0,"user_info":{"id":5}})", "数据不完整"},
      {"no record", 200, R"({"errcode":0,"token":"t"})", "数据不完整"},
  };
  for (const Case& c : cases) {
    w.account.scripted = {{c.status, c.body}};
    const messenger::ExchangeOutcome out = w.exchange(QStringLiteral("k-1"));
    EXPECT_FALSE(out.ok) << c.name;
    EXPECT_EQ(out.toast, QString::fromUtf8(c.toast)) << c.name;
    EXPECT_TRUE(out.toastIsError) << c.name;
  }
  EXPECT_FALSE(w.users().isLoggedIn());
  // The code went as a query value and never reached the request log.
  const EmuRequest sent = w.account.requestsTo(QStringLiteral("/1.0/user/weixin/web/login")).last();
  EXPECT_EQ(sent.queryValue(QStringLiteral("code")), QStringLiteral("k-1"));
  EXPECT_EQ(sent.queryValue(QStringLiteral("version")), QStringLiteral("desktop"));
  EXPECT_FALSE(sent.queryValue(QStringLiteral("device_id")).isEmpty());
  EXPECT_TRUE(sent.header("Authorization").isEmpty());
  QFile log(w.services.requestLogFile());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_FALSE(log.readAll().contains("k-1"));
}

TEST(MessengerExchange, TimeOutsSayWhichFlowTimedOut) {
  Messenger w;
  w.engine->get<messenger::MessengerLogin>().timeoutMs = 300;
  w.account.stall = true;
  EXPECT_EQ(w.exchange(QStringLiteral("k-2")).toast, QStringLiteral("微信登录超时，请重试"));
  w.account.stall = false;
  ASSERT_TRUE(w.signIn().success);
  w.account.stall = true;
  EXPECT_EQ(w.exchange(QStringLiteral("k-3"), true, 7).toast, QStringLiteral("微信绑定超时，请重试"));
}

TEST(MessengerExchange, OnlyExactlyTrueCreatedCountsAsANewAccount) {
  Messenger w;
  w.account.weixinCreated = Json("true");
  const messenger::ExchangeOutcome out = w.exchange(w.account.issueWeixinCode(QStringLiteral("wx-u1")));
  EXPECT_TRUE(out.ok);
  EXPECT_FALSE(out.newAccount);
  EXPECT_EQ(out.toast, QStringLiteral("登录成功"));
  EXPECT_TRUE(w.users().isLoggedIn());
}

TEST(MessengerExchange, ADemoBindingSendsNoAuthorization) {
  Messenger w;
  ASSERT_TRUE(w.run(w.users().loginWithDemoAccount(QString::fromLatin1(UserSessionWorld::demoIdentifier),
                                                   QString::fromLatin1(UserSessionWorld::demoPassword)))
                  .success);
  const messenger::ExchangeOutcome out =
      w.exchange(w.account.issueWeixinCode(QStringLiteral("wx-demo")), true, w.users().currentUser->id);
  EXPECT_FALSE(out.ok);
  const QList<EmuRequest> sent = w.account.requestsTo(QStringLiteral("/1.0/user/weixin/web/bind"));
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_TRUE(sent[0].header("Authorization").isEmpty());
}

TEST(MessengerExchange, ABindingForAnotherUserThanTheOneWhoOpenedIsNotSent) {
  Messenger w;
  ASSERT_TRUE(w.signIn().success);  // user 7
  const messenger::ExchangeOutcome out = w.exchange(w.account.issueWeixinCode(QStringLiteral("wx-x")), true, 8);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/weixin/web/bind")).isEmpty());
}

TEST(MessengerDialog, ANewAccountSignsInAndIsOfferedTheCompletion) {
  Messenger w;
  MessengerLoginPanel* panel = w.openDialog(false);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->expectedState().size(), 32);
  const QUrlQuery query(QUrl(panel->pageAddress()));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("state")), panel->expectedState());
  // A redirect with another dialog's state is an ordinary page.
  EXPECT_FALSE(panel->handleNavigation(QString::fromLatin1(kRedirect) + QStringLiteral("?code=x&state=0")));
  const QString code = w.account.issueWeixinCode(QStringLiteral("wx-new"));
  EXPECT_TRUE(panel->handleNavigation(Messenger::redirectFor(panel, code)));
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_EQ(w.result, std::optional<bool>(true));
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_EQ(w.users().currentUser->weixinId, QString()) << "the record as the service sent it";
  EXPECT_EQ(w.toast(), QStringLiteral("注册成功"));
  ASSERT_NE(w.waitFor<ProfileCompletionPanel>(), nullptr);
}

TEST(MessengerDialog, AnExistingAccountGetsNoCompletionAndACodeIsExchangedOnce) {
  Messenger w;
  w.account.addUser(40, QStringLiteral("13900000040"), {}, QStringLiteral("pw")).weixinId = QStringLiteral("wx-old");
  MessengerLoginPanel* panel = w.openDialog(false);
  const QString code = w.account.issueWeixinCode(QStringLiteral("wx-old"));
  EXPECT_TRUE(panel->handleNavigation(Messenger::redirectFor(panel, code)));
  EXPECT_TRUE(panel->handleNavigation(Messenger::redirectFor(panel, code))) << "swallowed, not sent again";
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_EQ(w.users().currentUser->id, 40);
  EXPECT_EQ(w.toast(), QStringLiteral("登录成功"));
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/weixin/web/login")).size(), 1);
  drainEvents(300);
  EXPECT_EQ(w.find<ProfileCompletionPanel>(), nullptr);
}

// While an exchange runs, the page's close request for the redirect that
// started it waits for the exchange; a second handled redirect (the same code
// or a new one) and the close button close the dialog at once, and the
// exchange still finishes and tells its outcome over the window below.
TEST(MessengerDialog, ASecondCloseDuringTheExchangeClosesTheDialogAtOnce) {
  enum class Second { sameCode, newCode, closeButton };
  for (const Second second : {Second::sameCode, Second::newCode, Second::closeButton}) {
    SCOPED_TRACE(int(second));
    Messenger w;
    w.account.addUser(41, QStringLiteral("13900000041"), {}, QStringLiteral("pw")).weixinId = QStringLiteral("wx-41");
    w.account.delayMs = 1500;  // the exchange is held
    MessengerLoginPanel* panel = w.openDialog(false);
    ASSERT_NE(panel, nullptr);
    auto* page = panel->findChild<MyWebView*>();
    ASSERT_NE(page, nullptr);
    const QString code = w.account.issueWeixinCode(QStringLiteral("wx-41"));
    // The page asks to close after each handled redirect, on a later turn.
    EXPECT_TRUE(panel->handleNavigation(Messenger::redirectFor(panel, code)));
    Q_EMIT page->closeRequested();
    drainEvents(100);
    ASSERT_TRUE(panel->busy());
    EXPECT_FALSE(w.closed) << "the exchange's own redirect waits for it";
    if (second != Second::closeButton)
      EXPECT_TRUE(panel->handleNavigation(
          Messenger::redirectFor(panel, second == Second::sameCode ? code : QStringLiteral("other-code"))));
    Q_EMIT page->closeRequested();
    ASSERT_TRUE(waitUntil([&] { return w.closed; }, 300)) << "closed at once";
    EXPECT_EQ(w.result, std::nullopt);
    EXPECT_TRUE(w.toastShows(QStringLiteral("登录成功"))) << "the exchange still finishes";
    EXPECT_EQ(w.users().currentUser->id, 41);
    EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/weixin/web/login")).size(), 1);
  }
}

// The same on the page's own road: each redirect is a navigation the page
// starts, which its controller puts to the dialog's callback, also once the page
// is closing after the first one. A second handled redirect during the exchange
// closes the dialog at once in both modes; the code is exchanged once and the
// outcome still told.
TEST(MessengerDialog, ASecondRedirectThroughThePageClosesTheDialogDuringTheExchange) {
  const struct {
    const char* name;
    bool bind;
    bool sameCode;
  } rows[] = {
      {"login, the same code again", false, true},
      {"login, another code", false, false},
      {"binding, the same code again", true, true},
      {"binding, another code", true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Messenger w;
    if (row.bind) {
      ASSERT_TRUE(w.signIn().success);
    } else {
      w.account.addUser(42, QStringLiteral("13900000042"), {}, QStringLiteral("pw")).weixinId = QStringLiteral("wx-42");
    }
    const QString path = row.bind ? QStringLiteral("/1.0/user/weixin/web/bind") : QStringLiteral("/1.0/user/weixin/web/login");
    w.account.delayMs = 1500;  // the exchange is held
    MessengerLoginPanel* panel = w.openDialog(row.bind);
    ASSERT_NE(panel, nullptr);
    auto* page = panel->findChild<MyWebView*>();
    ASSERT_NE(page, nullptr);
    const QString code = w.account.issueWeixinCode(row.bind ? QStringLiteral("wx-7") : QStringLiteral("wx-42"));
    page->backend().load(QUrl(Messenger::redirectFor(panel, code)));
    ASSERT_TRUE(waitUntil([&] { return panel->busy(); }, 1000));
    drainEvents(200);
    EXPECT_FALSE(w.closed) << "the exchange's own redirect waits for it";
    page->backend().load(QUrl(Messenger::redirectFor(panel, row.sameCode ? code : QStringLiteral("other-code"))));
    ASSERT_TRUE(waitUntil([&] { return w.closed; }, 500)) << "closed at once";
    EXPECT_EQ(w.result, std::nullopt);
    EXPECT_TRUE(w.toastShows(row.bind ? QStringLiteral("绑定成功") : QStringLiteral("登录成功"))) << "the exchange still finishes";
    EXPECT_EQ(w.account.requestsTo(path).size(), 1);
  }
}

TEST(MessengerDialog, BindingRefreshesTheUserAndTellsTheListeners) {
  Messenger w;
  ASSERT_TRUE(w.signIn().success);
  int heard = 0;
  QObject owner;
  auto& accounts = w.engine->get<MessengerAccounts>();
  accounts.addAccountListener(&owner, [&] { ++heard; });
  accounts.addAccountListener(&owner, [&] { heard += 100; });  // one per owner
  bool done = false;
  accounts.startBind(&w.window, [&] { done = true; });
  MessengerLoginPanel* panel = w.waitFor<MessengerLoginPanel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->bindMode());
  EXPECT_TRUE(panel->handleNavigation(Messenger::redirectFor(panel, w.account.issueWeixinCode(QStringLiteral("wx-7")))));
  ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(w.account.user(7)->weixinId, QStringLiteral("wx-7"));
  EXPECT_EQ(w.users().currentUser->weixinId, QStringLiteral("wx-7"));
  const EmuRequest sent = w.account.requestsTo(QStringLiteral("/1.0/user/weixin/web/bind")).last();
  EXPECT_EQ(sent.header("Authorization"), "Bearer " + w.users().token->toUtf8());
  // Closing the dialog without binding still refreshes and tells.
  done = false;
  accounts.startBind(&w.window, [&] { done = true; });
  panel = w.waitFor<MessengerLoginPanel>();
  ASSERT_NE(panel, nullptr);
  account_ui::closePanel(panel);
  ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
  EXPECT_EQ(heard, 2);
  accounts.removeAccountListener(&owner);
  accounts._notifyAccountChanged();
  EXPECT_EQ(heard, 2);
}

TEST(MessengerDialog, BindingWhileSignedOutOpensNoDialog) {
  Messenger w;
  bool done = false;
  w.engine->get<MessengerAccounts>().startBind(&w.window, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(w.toast(), QStringLiteral("请先登录账号"));
  EXPECT_EQ(w.find<MessengerLoginPanel>(), nullptr);
}

TEST(MessengerDialog, TheButtonShowsInTheFirstStepAndCancellingClosesTheSignInToo) {
  Messenger w;
  bool signInClosed = false;
  AuthDialog::show(*w.engine, &w.window, [&] { signInClosed = true; });
  UnifiedEntry* entry = w.waitFor<UnifiedEntry>();
  ASSERT_NE(entry->messengerButton(), nullptr);
  EXPECT_TRUE(entry->messengerButton()->isVisible());
  entry->accountField()->setText(QStringLiteral("13800138000"));
  entry->onNext();
  ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::login; }));
  EXPECT_FALSE(entry->messengerButton()->isVisible());
  entry->backToInput(true);
  EXPECT_TRUE(entry->messengerButton()->isVisible());
  entry->messengerButton()->click();
  MessengerLoginPanel* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (panel = entry->window()->findChild<MessengerLoginPanel*>()) != nullptr; }));
  w.grab(panel, QStringLiteral("messenger-qr-light"));
  account_ui::closePanel(panel);  // a click beside it
  ASSERT_TRUE(waitUntil([&] { return signInClosed; }));
  EXPECT_FALSE(w.users().isLoggedIn());
}

TEST(MessengerDialog, WithoutItsSettingsThereIsNoButton) {
  AccountPanelsWorld w;
  EnvironmentScope env;
  env.unset("ORUVELIA_WX_APP_ID");
  AuthDialog::show(*w.engine, &w.window, {});
  UnifiedEntry* entry = w.waitFor<UnifiedEntry>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->messengerButton(), nullptr);
  EXPECT_FALSE(w.engine->get<MessengerAccounts>().available());
}

}  // namespace messenger_panels_test
