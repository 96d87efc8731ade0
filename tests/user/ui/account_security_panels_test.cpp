#include "user/ui/account_panels_world.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/bind_account_panel.h"
#include "user/ui/change_password.h"
#include "user/ui/messenger_accounts.h"
#include "user/ui/profile_completion_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace account_security_panels_test {

struct Panels : AccountPanelsWorld {
  // A signed-in user with exactly these bindings (the record as the service keeps it).
  void signInAs(qint64 id, const QString& phone, const QString& email, bool password) {
    AccountServiceEmulator::User& u = account.addUser(id, phone, email, password ? QStringLiteral("pw-old-1") : QString());
    (void)u;
    const QByteArray token = account.issueToken(id);
    UserInfo info;
    info.id = id;
    info.phone = phone;
    info.email = email;
    info.hasPassword = password;
    users().currentUser = info;
    users().token = QString::fromLatin1(token);
  }
  template <class Panel>
  Panel* openAnd(const std::function<void()>& open) {
    result.reset();
    closed = false;
    open();
    return waitFor<Panel>();
  }
  std::function<void(std::optional<bool>)> recorder() {
    return [this](std::optional<bool> r) {
      result = r;
      closed = true;
    };
  }
  void type(QLineEdit* field, const QString& text) {
    field->clear();
    field->insert(text);
  }
  std::optional<bool> result;
  bool closed = false;
};

TEST(PasswordPanel, ModesTitlesAndSubtitlesFollowTheUser) {
  struct Case {
    const char* name;
    bool signedIn;
    const char* phone;
    const char* email;
    bool password;
    bool forgot;  // the sign-in panel's entry
    const char* title;
    QList<PwdMode> modes;
    PwdMode mode;
    const char* account;
    const char* subtitle;
  };
  const Case cases[] = {
      {"all three", true, "13900000001", "a@example.org", true, false, "修改密码",
       {PwdMode::loggedIn, PwdMode::phoneReset, PwdMode::emailReset}, PwdMode::loggedIn, "", "修改或重置登录密码"},
      {"no password, phone and mail", true, "13900000002", "b@example.org", false, false, "设置密码",
       {PwdMode::phoneReset, PwdMode::emailReset}, PwdMode::phoneReset, "13900000002", "设置登录密码，方便后续登录"},
      {"phone only", true, "13900000003", "", false, false, "设置密码", {PwdMode::phoneReset}, PwdMode::phoneReset,
       "13900000003", "设置登录密码，方便后续登录"},
      {"password only", true, "", "", true, false, "修改密码", {PwdMode::loggedIn}, PwdMode::loggedIn, "", "修改或重置登录密码"},
      {"nothing bound", true, "", "", false, false, "设置密码", {}, PwdMode::phoneReset, "", "设置登录密码，方便后续登录"},
      {"signed out", false, "", "", false, true, "找回密码", {PwdMode::phoneReset, PwdMode::emailReset},
       PwdMode::phoneReset, "", "通过手机号或邮箱重置登录密码"},
  };
  qint64 id = 300;
  for (const Case& c : cases) {
    Panels w;
    if (c.signedIn) w.signInAs(++id, QString::fromUtf8(c.phone), QString::fromUtf8(c.email), c.password);
    auto* panel = w.openAnd<ChangePasswordPanel>([&] {
      if (c.forgot) showForgotPassword(*w.engine, &w.window, w.recorder());
      else showChangePassword(*w.engine, &w.window, w.recorder());
    });
    ASSERT_NE(panel, nullptr) << c.name;
    EXPECT_EQ(panel->titleText(), QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(panel->availableModes(), c.modes) << c.name;
    EXPECT_EQ(panel->mode(), c.mode) << c.name;
    EXPECT_EQ(panel->accountField()->text(), QString::fromUtf8(c.account)) << c.name;
    EXPECT_EQ(panel->subtitleText(), QString::fromUtf8(c.subtitle)) << c.name;
    QStringList tabs;
    if (c.modes.size() >= 2)
      for (PwdMode m : c.modes)
        tabs << (m == PwdMode::loggedIn ? QStringLiteral("原密码") : m == PwdMode::phoneReset ? QStringLiteral("手机找回") : QStringLiteral("邮箱找回"));
    EXPECT_EQ(panel->tabLabels(), tabs) << c.name;
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("needBinding")) != nullptr, c.modes.isEmpty()) << c.name;
  }
}

TEST(PasswordPanel, TheShortPasswordIsRefusedBeforeAnyOtherCheck) {
  Panels w;
  w.signInAs(311, QStringLiteral("13900000011"), {}, false);
  auto* panel = w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); });
  w.type(panel->accountField(), QStringLiteral("bad"));  // also wrong, and no code
  w.type(panel->newPasswordField(), QStringLiteral("12345"));
  panel->_submit();
  EXPECT_EQ(w.toast(), QStringLiteral("请设置至少6位新密码"));
  w.type(panel->newPasswordField(), QStringLiteral("123456"));
  panel->_submit();
  EXPECT_EQ(w.toast(), QStringLiteral("请输入正确的手机号"));
  w.type(panel->accountField(), QStringLiteral("13900000011"));
  panel->_submit();
  EXPECT_EQ(w.toast(), QStringLiteral("请输入验证码"));
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/update/password")).isEmpty());
}

TEST(PasswordPanel, SwitchingModesDuringACountdownStopsItAndRefillsTheAccount) {
  Panels w;
  w.signInAs(312, QStringLiteral("13900000012"), QStringLiteral("m@example.org"), false);
  auto* panel = w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); });
  ASSERT_EQ(panel->mode(), PwdMode::phoneReset);
  panel->_sendCode();
  ASSERT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  EXPECT_EQ(panel->sendCodeButton()->text(), QStringLiteral("重发(60)"));
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/sms_code")).last().json()->at("from"), "3");
  w.type(panel->codeField(), QStringLiteral("999"));
  w.type(panel->newPasswordField(), QStringLiteral("kept-pw"));
  panel->_switchMode(PwdMode::emailReset);
  EXPECT_EQ(panel->sendCodeButton()->text(), QStringLiteral("发送验证码"));
  EXPECT_TRUE(panel->sendCodeButton()->isEnabled());
  EXPECT_TRUE(panel->codeField()->text().isEmpty());
  EXPECT_EQ(panel->accountField()->text(), QStringLiteral("m@example.org"));
  EXPECT_EQ(panel->newPasswordField()->text(), QStringLiteral("kept-pw"));
}

TEST(PasswordPanel, ATokenInTheReplyKeepsTheSessionWithTheNewToken) {
  Panels w;
  w.account.passwordReplyToken = true;
  w.signInAs(313, {}, {}, true);
  const QString before = *w.users().token;
  auto* panel = w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); });
  w.type(panel->oldPasswordField(), QStringLiteral(" pw-old-1 "));
  w.type(panel->newPasswordField(), QStringLiteral("  pw-new-1  "));
  panel->_submit();
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_EQ(w.result, std::optional<bool>(true));
  EXPECT_EQ(w.toast(), QStringLiteral("修改成功，已更新登录状态"));
  EXPECT_TRUE(w.users().isLoggedIn());
  ASSERT_TRUE(w.users().token);
  EXPECT_NE(*w.users().token, before);
  EXPECT_TRUE(waitUntil([&] { return w.storedToken() == w.users().token; }));
  const Json sent = *w.account.requestsTo(QStringLiteral("/1.0/user/update/password")).last().json();
  EXPECT_EQ(json::getString(sent, "password"), UserManager::md5Hex(QStringLiteral("pw-new-1")));
  EXPECT_EQ(json::getString(sent, "old_password"), UserManager::md5Hex(QStringLiteral("pw-old-1")));
}

TEST(PasswordPanel, WithoutATokenTheUserSignsOutAndTheSignInOpensOverTheWindow) {
  Panels w;
  w.signInAs(314, {}, {}, true);
  auto* panel = w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); });
  w.type(panel->oldPasswordField(), QStringLiteral("pw-old-1"));
  w.type(panel->newPasswordField(), QStringLiteral("pw-new-2"));
  panel->_submit();
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_EQ(w.result, std::optional<bool>(true));
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_TRUE(w.stepsOf(QStringLiteral("sync.retainLocalChangesForLogout")).size() == 1) << "the unsent changes are kept";
  UnifiedEntry* signIn = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (signIn = w.find<UnifiedEntry>()) != nullptr; }));
  OvModalDialog* dialog = OvModalDialog::of(signIn);
  EXPECT_EQ(dialog->parentWidget(), &w.window);
  // The result shows where the user looks: over the sign-in dialog, not under it.
  EXPECT_EQ(w.toast(), QStringLiteral("修改成功，已退出，请重新登录"));
  QWidget* card = w.engine->get<AdaptiveOperationFeedback>().currentCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->window(), dialog->window()) << "the toast stands in the sign-in dialog";
  EXPECT_TRUE(card->isVisible());
}

TEST(PasswordPanel, AFailedSignOutMarksTheSessionExpired) {
  Panels w;
  w.signInAs(315, {}, {}, true);
  w.failing.insert(QStringLiteral("local.clearWidgets"), QStringLiteral("disk full"));
  auto* panel = w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); });
  w.type(panel->oldPasswordField(), QStringLiteral("pw-old-1"));
  w.type(panel->newPasswordField(), QStringLiteral("pw-new-3"));
  panel->_submit();
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_TRUE(w.users().isSessionExpired);
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_TRUE(waitUntil([&] { return w.find<UnifiedEntry>() != nullptr; }));
}

TEST(PasswordPanel, AResetFromTheSignInPanelOpensANewSignInAboveIt) {
  Panels w;
  AuthDialog::show(*w.engine, &w.window, {});
  UnifiedEntry* first = w.waitFor<UnifiedEntry>();
  ASSERT_NE(first, nullptr);
  showForgotPassword(*w.engine, first, w.recorder());
  ChangePasswordPanel* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (panel = first->window()->findChild<ChangePasswordPanel*>()) != nullptr; }));
  w.type(panel->accountField(), QStringLiteral("13800138000"));
  panel->_sendCode();
  ASSERT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  w.type(panel->codeField(), w.account.issuedCode(QStringLiteral("13800138000"), QStringLiteral("3")));
  w.type(panel->newPasswordField(), QStringLiteral("reset-pw-1"));
  panel->_submit();
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_TRUE(w.stepsOf(QStringLiteral("local.saveNotes")).size() == 1) << "the sign-out runs although nobody is signed in";
  ASSERT_TRUE(waitUntil([&] {
    int entries = 0;
    for (UnifiedEntry* e : w.window.findChildren<UnifiedEntry*>())
      if (account_ui::panelShown(e)) ++entries;
    return entries == 2;
  })) << "the new sign-in panel opens while the first is still open";
  // The service took the new password.
  EXPECT_EQ(w.account.user(7)->passwordMd5, UserManager::md5Hex(QStringLiteral("reset-pw-1")));
}

TEST(PasswordPanel, BindingFromTheEmptyStateRebuildsTheModes) {
  Panels w;
  w.signInAs(316, {}, {}, false);
  auto* panel = w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); });
  ASSERT_TRUE(panel->availableModes().isEmpty());
  panel->bindPhoneFromEmptyState();
  BindAccountPanel* bind = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (bind = panel->window()->findChild<BindAccountPanel*>()) != nullptr; }));
  EXPECT_TRUE(bind->needPassword()) << "no password yet: the phone binding sets one";
  w.type(bind->accountField(), QStringLiteral("13900000016"));
  bind->_sendCode();
  ASSERT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  w.type(bind->codeField(), w.account.issuedCode(QStringLiteral("13900000016"), QStringLiteral("4")));
  w.type(bind->passwordField(), QStringLiteral("bound-pw-1"));
  bind->_submit();
  ASSERT_TRUE(waitUntil([&] { return panel->availableModes().size() == 2; }, 15000));
  EXPECT_EQ(panel->availableModes(), (QList<PwdMode>{PwdMode::loggedIn, PwdMode::phoneReset}));
  EXPECT_EQ(panel->mode(), PwdMode::phoneReset);
  EXPECT_EQ(panel->accountField()->text(), QStringLiteral("13900000016"));
  EXPECT_EQ(panel->tabLabels(), (QStringList{QStringLiteral("原密码"), QStringLiteral("手机找回")}));
}

TEST(BindPanels, APhoneForAUserWithoutPasswordAsksForOneAtOnce) {
  Panels w;
  w.signInAs(320, {}, {}, false);
  auto* bind = w.openAnd<BindAccountPanel>([&] { showBindPhone(*w.engine, &w.window, w.recorder()); });
  EXPECT_TRUE(bind->needPassword());
  EXPECT_TRUE(bind->passwordField()->isVisible());
  EXPECT_EQ(bind->primaryButton()->text(), QStringLiteral("设置密码并绑定"));
  w.type(bind->accountField(), QStringLiteral("13900000020"));
  w.type(bind->codeField(), QStringLiteral("123456"));
  w.type(bind->passwordField(), QStringLiteral("12345"));
  bind->_submit();
  EXPECT_EQ(w.toast(), QStringLiteral("请设置至少6位密码"));
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/bind/phone")).isEmpty());
}

TEST(BindPanels, TheMailPanelAddsThePasswordWhenTheServiceAsksKeepingTheInputs) {
  Panels w;
  w.signInAs(321, {}, {}, false);
  auto* bind = w.openAnd<BindAccountPanel>([&] { showBindEmail(*w.engine, &w.window, w.recorder()); });
  EXPECT_FALSE(bind->needPassword());
  EXPECT_FALSE(bind->passwordField()->isVisible());
  EXPECT_EQ(bind->primaryButton()->text(), QStringLiteral("确认绑定"));
  bind->_sendCode();
  EXPECT_EQ(w.toast(), QStringLiteral("请输入邮箱"));
  w.type(bind->accountField(), QStringLiteral("bind@example.org"));
  bind->_sendCode();
  ASSERT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  const QString code = w.account.issuedCode(QStringLiteral("bind@example.org"), QStringLiteral("4"));
  w.type(bind->codeField(), code);
  bind->_submit();
  ASSERT_TRUE(w.toastShows(QStringLiteral("请先设置密码后再进行此操作")));
  EXPECT_TRUE(bind->needPassword());
  EXPECT_TRUE(bind->passwordField()->isVisible());
  EXPECT_EQ(bind->primaryButton()->text(), QStringLiteral("设置密码并绑定"));
  EXPECT_EQ(bind->accountField()->text(), QStringLiteral("bind@example.org"));
  EXPECT_EQ(bind->codeField()->text(), code);
  EXPECT_FALSE(w.closed);
  w.type(bind->passwordField(), QStringLiteral(" mail-pw-1 "));
  bind->_submit();
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_EQ(w.result, std::optional<bool>(true));
  EXPECT_EQ(w.toast(), QStringLiteral("绑定成功"));
  const Json sent = *w.account.requestsTo(QStringLiteral("/1.0/user/bind/email")).last().json();
  EXPECT_EQ(json::getString(sent, "password"), UserManager::md5Hex(QStringLiteral("mail-pw-1")));
  EXPECT_EQ(w.users().currentUser->email, QStringLiteral("bind@example.org"));
}

TEST(BindPanels, AClosedPanelStartsAgainWithoutACountdown) {
  Panels w;
  w.signInAs(322, {}, {}, true);
  auto* bind = w.openAnd<BindAccountPanel>([&] { showBindPhone(*w.engine, &w.window, w.recorder()); });
  EXPECT_FALSE(bind->needPassword()) << "a user with a password is not asked for one";
  w.type(bind->accountField(), QStringLiteral("13900000022"));
  bind->_sendCode();
  ASSERT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  EXPECT_EQ(bind->sendCodeButton()->text(), QStringLiteral("重发(60)"));
  account_ui::closePanel(bind);
  ASSERT_TRUE(waitUntil([&] { return w.closed; }));
  EXPECT_EQ(w.result, std::nullopt);
  auto* again = w.openAnd<BindAccountPanel>([&] { showBindPhone(*w.engine, &w.window, w.recorder()); });
  EXPECT_EQ(again->sendCodeButton()->text(), QStringLiteral("发送验证码"));
}

TEST(CompletionPanel, TheModeSwitchClearsAccountAndCodeAndKeepsThePassword) {
  Panels w;
  w.signInAs(330, {}, {}, false);
  auto* panel = new ProfileCompletionPanel(*w.engine);
  account_ui::openPanelDialog(*w.engine, &w.window, panel, {400}, [&](std::optional<QVariant>) { w.closed = true; });
  w.type(panel->accountField(), QStringLiteral("13900000030"));
  panel->_sendCode();
  ASSERT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  EXPECT_EQ(panel->sendCodeButton()->text(), QStringLiteral("重发(60)"));
  w.type(panel->codeField(), QStringLiteral("1234"));
  w.type(panel->passwordField(), QStringLiteral("kept-pw-1"));
  panel->_switchMode(false);
  EXPECT_TRUE(panel->accountField()->text().isEmpty());
  EXPECT_TRUE(panel->codeField()->text().isEmpty());
  EXPECT_EQ(panel->passwordField()->text(), QStringLiteral("kept-pw-1"));
  EXPECT_EQ(panel->sendCodeButton()->text(), QStringLiteral("发送验证码"));
  EXPECT_TRUE(panel->sendCodeButton()->isEnabled());
  EXPECT_EQ(panel->accountField()->placeholderText(), QStringLiteral("输入邮箱"));
}

TEST(CompletionPanel, TwoQuickSendsMakeOneRequestAndABindingCloses) {
  Panels w;
  w.signInAs(331, {}, {}, false);
  w.account.delayMs = 200;
  auto* panel = new ProfileCompletionPanel(*w.engine);
  account_ui::openPanelDialog(*w.engine, &w.window, panel, {400}, [&](std::optional<QVariant> r) {
    w.closed = true;
    w.result = r ? std::optional<bool>(r->toBool()) : std::nullopt;
  });
  w.type(panel->accountField(), QStringLiteral("13900000031"));
  panel->_sendCode();
  panel->_sendCode();
  ASSERT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/sms_code")).size(), 1);
  w.type(panel->codeField(), w.account.issuedCode(QStringLiteral("13900000031"), QStringLiteral("4")));
  w.type(panel->passwordField(), QStringLiteral("abcde"));
  panel->_submit();
  EXPECT_EQ(w.toast(), QStringLiteral("请设置至少6位密码"));
  w.type(panel->passwordField(), QStringLiteral(" abcdef "));
  panel->_submit();
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_EQ(w.result, std::optional<bool>(true));
  EXPECT_EQ(w.account.user(331)->passwordMd5, UserManager::md5Hex(QStringLiteral("abcdef")));
  EXPECT_EQ(w.account.user(331)->phone, QStringLiteral("13900000031"));
}

TEST(AccountPanels, SecretFieldsHideTheirTextAsBulletsUntilTheEyeShowsIt) {
  struct Case {
    const char* name;
    std::function<void(Panels&)> open;
    std::function<QList<account_ui::PanelField*>(Panels&)> fields;
  };
  const Case cases[] = {
      {"change password", [](Panels& w) { showChangePassword(*w.engine, &w.window, w.recorder()); },
       [](Panels& w) {
         auto* p = w.waitFor<ChangePasswordPanel>();
         return QList<account_ui::PanelField*>{p->oldPasswordField(), p->newPasswordField()};
       }},
      {"bind phone", [](Panels& w) { showBindPhone(*w.engine, &w.window, w.recorder()); },
       [](Panels& w) { return QList<account_ui::PanelField*>{w.waitFor<BindAccountPanel>()->passwordField()}; }},
  };
  for (const Case& c : cases) {
    Panels w;
    w.signInAs(330, QStringLiteral("13900000030"), {}, std::string_view(c.name) == "change password");
    c.open(w);
    const QList<account_ui::PanelField*> fields = c.fields(w);
    for (account_ui::PanelField* field : fields) {
      ASSERT_NE(field, nullptr) << c.name;
      ASSERT_NE(field->eyeAction(), nullptr) << c.name;
      w.type(field, QStringLiteral("pw-1"));
      EXPECT_EQ(field->displayText(), QStringLiteral("••••")) << c.name;
      field->eyeAction()->trigger();
      EXPECT_EQ(field->displayText(), QStringLiteral("pw-1")) << c.name;
      field->eyeAction()->trigger();
      EXPECT_EQ(field->displayText(), QStringLiteral("••••")) << c.name;
    }
  }
}

TEST(AccountPanels, Screenshots) {
  for (const bool dark : {false, true}) {
    Panels w;
    w.setDark(dark);
    const QString theme = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    w.signInAs(340, QStringLiteral("13900000040"), QStringLiteral("s@example.org"), true);
    auto* pwd = w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); });
    drainEvents(50);
    w.grab(pwd, QStringLiteral("password") + theme);
    pwd->_switchMode(PwdMode::phoneReset);
    drainEvents(50);
    w.grab(pwd, QStringLiteral("password-phone") + theme);
    account_ui::closePanel(pwd);
    w.users().currentUser->hasPassword = false;
    auto* phone = w.openAnd<BindAccountPanel>([&] { showBindPhone(*w.engine, &w.window, w.recorder()); });
    drainEvents(50);
    w.grab(phone, QStringLiteral("bind-phone") + theme);
    account_ui::closePanel(phone);
    auto* mail = w.openAnd<BindAccountPanel>([&] { showBindEmail(*w.engine, &w.window, w.recorder()); });
    drainEvents(50);
    w.grab(mail, QStringLiteral("bind-email") + theme);
    account_ui::closePanel(mail);
    auto* completion = new ProfileCompletionPanel(*w.engine);
    account_ui::openPanelDialog(*w.engine, &w.window, completion, {400}, {});
    drainEvents(50);
    w.grab(completion, QStringLiteral("completion") + theme);
    account_ui::closePanel(completion);
    w.users().currentUser = UserInfo{341, {}, {}, {}};
    auto* empty = w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); });
    drainEvents(50);
    w.grab(empty, QStringLiteral("password-empty") + theme);
  }
}

// At the window's least size (900 × 620) every form panel keeps each of its
// rows at its own height inside its dialog and scrolls what does not fit; the
// completion panel's rows were squeezed over each other (the tile over the
// welcome line, the fields over one another, the button cut).
TEST(AccountPanels, AShortWindowScrollsEveryFormPanelAndSqueezesNoRow) {
  struct Case {
    const char* name;
    bool password;
    std::function<QWidget*(Panels&)> open;
  };
  const Case cases[] = {
      {"change password", true,
       [](Panels& w) { return w.openAnd<ChangePasswordPanel>([&] { showChangePassword(*w.engine, &w.window, w.recorder()); }); }},
      {"forgot password", true,
       [](Panels& w) { return w.openAnd<ChangePasswordPanel>([&] { showForgotPassword(*w.engine, &w.window, w.recorder()); }); }},
      {"bind phone", false,
       [](Panels& w) { return w.openAnd<BindAccountPanel>([&] { showBindPhone(*w.engine, &w.window, w.recorder()); }); }},
      {"bind e-mail", false,
       [](Panels& w) { return w.openAnd<BindAccountPanel>([&] { showBindEmail(*w.engine, &w.window, w.recorder()); }); }},
      {"profile completion", false,
       [](Panels& w) {
         auto& accounts = w.engine->get<MessengerAccounts>();
         accounts.mainWindow = [&w] { return &w.window; };
         accounts.completionDelayMs = 0;
         showProfileCompletionDialog(*w.engine);
         return w.waitFor<ProfileCompletionPanel>();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panels w;
    w.signInAs(350, QStringLiteral("13900000050"), QStringLiteral("s@example.org"), c.password);
    w.window.resize(900, 620);
    drainEvents(30);
    QWidget* panel = c.open(w);
    ASSERT_NE(panel, nullptr);
    drainEvents(80);
    OvModalDialog* dialog = OvModalDialog::of(panel);
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->card()->geometry().bottom(), dialog->height());
    EXPECT_GE(panel->height(), panel->minimumSizeHint().height());
    QList<QWidget*> rows;
    for (QWidget* row : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (row->isVisible() && !row->isWindow()) rows << row;
    ASSERT_GE(rows.size(), 3);
    for (QWidget* row : rows) {
      EXPECT_GE(row->height(), row->minimumSizeHint().height()) << row->objectName().toStdString();
      for (QWidget* other : rows)
        if (other != row)
          EXPECT_FALSE(row->geometry().intersects(other->geometry()))
              << row->objectName().toStdString() << " over " << other->objectName().toStdString();
    }
    auto* scroll = qobject_cast<QScrollArea*>(panel->parentWidget() ? panel->parentWidget()->parentWidget() : nullptr);
    ASSERT_NE(scroll, nullptr) << "the panel scrolls in its dialog";
    if (panel->minimumSizeHint().height() > scroll->viewport()->height()) EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    w.grab(dialog, QStringLiteral("short-window-") + QString::fromLatin1(c.name).replace(u' ', u'-'));
  }
}

}  // namespace account_security_panels_test
