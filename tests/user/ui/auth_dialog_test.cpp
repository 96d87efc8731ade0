#include "accounts/ui/new_account_widget.h"
#include "common/ui/common_dialog.h"
#include "common/ui/credentials_notice.h"
#include "platform/credentials.h"
#include "user/ui/account_panels_world.h"
#include "user/ui/auth_dialog.h"
#include "user/ui/change_password.h"
#include "common/export/site_qr_code.h"
#include "support/screenshots.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace auth_dialog_test {

struct SignIn : AccountPanelsWorld {
  using AccountPanelsWorld::AccountPanelsWorld;
  UnifiedEntry* open() {
    closed = false;
    AuthDialog::show(*engine, &window, [this] { closed = true; });
    return waitFor<UnifiedEntry>();
  }
  void type(QLineEdit* field, const QString& text) {
    field->clear();
    field->insert(text);
  }
  bool closed = false;
};

TEST(SignInPanel, TheAccountDecidesTheStep) {
  SignIn w;
  w.account.addUser(21, {}, QStringLiteral("known@example.org"), QStringLiteral("pw-21"));
  struct Case {
    const char* account;
    const char* toast;  // empty: a step follows
    std::optional<AuthStage> stage;
    bool phone = false;
    const char* request = "";  // the check that was asked, if any
  };
  const Case cases[] = {
      {"", "请输入手机号或邮箱", std::nullopt},
      {"   ", "请输入手机号或邮箱", std::nullopt},
      {"a@b", "请输入正确的邮箱地址", std::nullopt},
      {"12345", "请输入正确的手机号", std::nullopt},
      {"13912345678", "", AuthStage::register_, true, "/1.0/user/check/phone"},
      {" 13800138000 ", "", AuthStage::login, true, "/1.0/user/check/phone"},
      {"free@example.org", "", AuthStage::register_, false, "/1.0/user/check/email"},
      {"known@example.org", "", AuthStage::login, false, "/1.0/user/check/email"},
      {"  DEMO@Oruvelia.INVALID ", "", AuthStage::login, false, ""},
  };
  for (const Case& c : cases) {
    UnifiedEntry* entry = w.open();
    ASSERT_NE(entry, nullptr);
    w.engine->get<AdaptiveOperationFeedback>().dismiss();
    w.services.clearRequests();
    w.type(entry->accountField(), QString::fromUtf8(c.account));
    entry->onNext();
    if (*c.toast) {
      EXPECT_TRUE(w.toastShows(QString::fromUtf8(c.toast))) << c.account << ": " << w.toast().toStdString();
      EXPECT_EQ(entry->stage(), AuthStage::input) << c.account;
    } else {
      ASSERT_TRUE(waitUntil([&] { return entry->stage() != AuthStage::input; })) << c.account;
      EXPECT_EQ(entry->stage(), *c.stage) << c.account;
      EXPECT_EQ(entry->isPhone(), c.phone) << c.account;
      if (c.stage == AuthStage::register_) {
        EXPECT_TRUE(entry->findChild<QLabel*>(QStringLiteral("registerHeading"))->isVisible());
      }
    }
    const QList<EmuRequest> sent = w.account.requests();
    if (*c.request) {
      ASSERT_EQ(sent.size(), 1) << c.account;
      EXPECT_EQ(sent[0].path, QString::fromUtf8(c.request)) << c.account;
    } else {
      EXPECT_TRUE(sent.isEmpty()) << c.account << " asked the service";
    }
    account_ui::closePanel(entry);
    ASSERT_TRUE(waitUntil([&] { return w.closed; }));
  }
}

TEST(SignInPanel, SignsInAfterTheAgreementAndClosesOnlyThen) {
  SignIn w;
  UnifiedEntry* entry = w.open();
  w.type(entry->accountField(), QStringLiteral("13800138000"));
  entry->onNext();
  ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::login; }));
  // The agreement is asked before anything else, even with no password typed.
  entry->doLogin();
  EXPECT_EQ(w.toast(), QStringLiteral("请先阅读并勾选“隐私政策”和“用户协议”"));
  entry->findChild<QWidget*>(QStringLiteral("agreementSignIn"))->findChild<QAbstractButton*>(QStringLiteral("agree"))->click();
  EXPECT_TRUE(entry->agreed());
  entry->doLogin();
  EXPECT_EQ(w.toast(), QStringLiteral("请输入密码"));
  w.type(entry->passwordField(), QStringLiteral("wrong-1"));
  entry->doLogin();
  ASSERT_TRUE(w.toastShows(QStringLiteral("账号或密码错误")));
  EXPECT_FALSE(w.closed);
  EXPECT_EQ(entry->stage(), AuthStage::login) << "the step and its text stay";
  EXPECT_EQ(entry->passwordField()->text(), QStringLiteral("wrong-1"));
  w.type(entry->passwordField(), QStringLiteral("  secret-7 "));
  QTest::keyClick(entry->passwordField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_EQ(w.users().currentUser->id, 7);
  EXPECT_EQ(w.toast(), QStringLiteral("登录成功"));
  const EmuRequest sent = w.account.requestsTo(QStringLiteral("/1.0/user/login/phone")).last();
  EXPECT_EQ(json::getString(*sent.json(), "password"), UserManager::md5Hex(QStringLiteral("secret-7")));
  // The password never reached the log of what was sent.
  QFile log(w.services.requestLogFile());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_FALSE(log.readAll().contains("secret-7"));
}

TEST(SignInPanel, TheDemoAccountSignsInWithoutTheService) {
  SignIn w;
  UnifiedEntry* entry = w.open();
  w.type(entry->accountField(), QStringLiteral(" Demo@Oruvelia.Invalid"));
  entry->onNext();
  ASSERT_EQ(entry->stage(), AuthStage::login);
  entry->setAgreed(true);
  w.type(entry->passwordField(), QString::fromLatin1(UserSessionWorld::demoPassword));
  entry->doLogin();
  ASSERT_TRUE(waitUntil([&] { return w.closed; }));
  EXPECT_TRUE(w.users().isDemoSession);
  EXPECT_TRUE(w.account.requests().isEmpty());
}

TEST(SignInPanel, SignUpTrimsThePasswordAndCountsTheCodeDownAcrossSteps) {
  SignIn w;
  UnifiedEntry* entry = w.open();
  w.type(entry->accountField(), QStringLiteral("new@example.org"));
  QTest::keyClick(entry->accountField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::register_; }));
  EXPECT_EQ(entry->sendCodeButton()->text(), QStringLiteral("发送验证码"));
  entry->sendRegisterCode();
  ASSERT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  EXPECT_EQ(entry->sendCodeButton()->text(), QStringLiteral("重发(60)"));
  EXPECT_FALSE(entry->sendCodeButton()->isEnabled());
  EXPECT_TRUE(entry->countdown().timerRunning());
  entry->countdown().tick();
  EXPECT_EQ(entry->sendCodeButton()->text(), QStringLiteral("重发(59)"));
  // Back to the first step and forward again: the count goes on.
  entry->backToInput(false);
  entry->onNext();
  ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::register_; }));
  EXPECT_EQ(entry->sendCodeButton()->text(), QStringLiteral("重发(59)"));
  for (int i = 0; i < 58; ++i) entry->countdown().tick();
  EXPECT_EQ(entry->sendCodeButton()->text(), QStringLiteral("重发(1)"));
  entry->countdown().tick();
  EXPECT_EQ(entry->sendCodeButton()->text(), QStringLiteral("发送验证码"));
  EXPECT_TRUE(entry->sendCodeButton()->isEnabled());
  EXPECT_FALSE(entry->countdown().timerRunning());

  entry->setAgreed(true);
  entry->doRegister();
  EXPECT_EQ(w.toast(), QStringLiteral("请输入验证码"));
  w.type(entry->codeField(), w.account.issuedCode(QStringLiteral("new@example.org"), QStringLiteral("1")));
  w.type(entry->passwordField(), QStringLiteral("abcde"));
  entry->doRegister();
  EXPECT_EQ(w.toast(), QStringLiteral("请设置至少6位密码"));
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/signup/email")).isEmpty());
  w.type(entry->passwordField(), QStringLiteral("  abcdef  "));
  entry->doRegister();
  ASSERT_TRUE(waitUntil([&] { return w.closed; }, 15000));
  EXPECT_EQ(w.toast(), QStringLiteral("注册成功"));
  EXPECT_TRUE(w.users().isLoggedIn());
  const EmuRequest sent = w.account.requestsTo(QStringLiteral("/1.0/user/signup/email")).last();
  EXPECT_EQ(json::getString(*sent.json(), "password"), UserManager::md5Hex(QStringLiteral("abcdef")));
}

TEST(SignInPanel, OtherAccountClearsThePasswordAndBackKeepsIt) {
  SignIn w;
  UnifiedEntry* entry = w.open();
  w.type(entry->accountField(), QStringLiteral("13800138000"));
  entry->onNext();
  ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::login; }));
  w.type(entry->passwordField(), QStringLiteral("typed-1"));
  entry->findChild<QPushButton*>(QStringLiteral("otherAccount"))->click();
  EXPECT_EQ(entry->stage(), AuthStage::input);
  EXPECT_TRUE(entry->passwordField()->text().isEmpty());
  EXPECT_EQ(entry->accountField()->text(), QStringLiteral("13800138000"));
  w.type(entry->accountField(), QStringLiteral("other@example.org"));
  entry->onNext();
  ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::register_; }));
  w.type(entry->passwordField(), QStringLiteral("typed-2"));
  w.type(entry->codeField(), QStringLiteral("123"));
  entry->findChild<QPushButton*>(QStringLiteral("back"))->click();
  EXPECT_EQ(entry->stage(), AuthStage::input);
  EXPECT_EQ(entry->passwordField()->text(), QStringLiteral("typed-2"));
  EXPECT_EQ(entry->codeField()->text(), QStringLiteral("123"));
}

TEST(SignInPanel, AClosedDialogIsLeftAloneWhenTheCheckAnswers) {
  SignIn w;
  w.account.delayMs = 400;
  UnifiedEntry* entry = w.open();
  QPointer<UnifiedEntry> watched(entry);
  w.type(entry->accountField(), QStringLiteral("13800138000"));
  entry->onNext();
  EXPECT_TRUE(entry->busy());
  account_ui::closePanel(entry);  // a click beside the card
  ASSERT_TRUE(waitUntil([&] { return w.closed; }));
  ASSERT_TRUE(waitUntil([&] { return !w.account.requests().isEmpty(); }));
  drainEvents(800);  // the answer arrives
  if (watched) { EXPECT_EQ(watched->stage(), AuthStage::input); }
  EXPECT_FALSE(w.users().isLoggedIn());
}

TEST(SignInPanel, WithoutTheServiceItSaysSoAndSendsNothing) {
  SignIn w;
  w.users().setConfig({QString(), QString::fromLatin1(UserSessionWorld::demoPassword),
                       QString::fromLatin1(UserSessionWorld::demoIdentifier)});
  UnifiedEntry* entry = w.open();
  w.type(entry->accountField(), QStringLiteral("13800138000"));
  entry->onNext();
  EXPECT_EQ(w.toast(), QStringLiteral("未配置账号服务"));
  EXPECT_EQ(entry->stage(), AuthStage::input);
  EXPECT_TRUE(w.services.requests().isEmpty());
}

// The agreement's two documents are links also in a build that sets no site
// address; a tap then says why nothing opens.
TEST(SignInPanel, AnAgreementLinkWithoutASiteSaysWhyNothingOpens) {
  if (!productSiteAddress().isEmpty()) GTEST_SKIP() << "this build names the site";
  SignIn w;
  UnifiedEntry* entry = w.open();
  auto* sentence = entry->findChild<QWidget*>(QStringLiteral("agreementSignIn"))->findChild<QLabel*>(QStringLiteral("agreementText"));
  ASSERT_TRUE(sentence);
  EXPECT_TRUE(sentence->text().contains(QStringLiteral("<a href=\"privacy.html\"")));
  EXPECT_TRUE(sentence->text().contains(QStringLiteral("<a href=\"agreement.html\"")));
  Q_EMIT sentence->linkActivated(QStringLiteral("privacy.html"));
  EXPECT_EQ(w.toast(), QStringLiteral("《隐私政策》暂时无法查看：此版本没有设置网站地址"));
  Q_EMIT sentence->linkActivated(QStringLiteral("agreement.html"));
  EXPECT_EQ(w.toast(), QStringLiteral("《用户协议》暂时无法查看：此版本没有设置网站地址"));
  saveScreenshot(entry->window()->grab(), QStringLiteral("user/sign_in_agreement_without_site"));
}

TEST(SignInPanel, ForgotPasswordOpensTheResetAboveTheSignIn) {
  SignIn w;
  UnifiedEntry* entry = w.open();
  w.type(entry->accountField(), QStringLiteral("13800138000"));
  entry->onNext();
  ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::login; }));
  entry->findChild<QPushButton*>(QStringLiteral("forgotPassword"))->click();
  ChangePasswordPanel* reset = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (reset = entry->window()->findChild<ChangePasswordPanel*>()) != nullptr; }));
  EXPECT_EQ(reset->titleText(), QStringLiteral("找回密码"));
  EXPECT_EQ(reset->mode(), PwdMode::phoneReset);
  EXPECT_EQ(OvModalDialog::of(reset)->parentWidget(), OvModalDialog::of(entry)) << "the reset stands over the sign-in dialog";
}

// Where no keyring keeps secrets and the user has not chosen the file, the
// first sign-in says the session lasts only while the app runs, once: the
// next sign-in and the account form say nothing. Its button keeps the
// secrets in the file from then on. The keyring is tried when the form opens.
TEST(SignInPanel, WithoutAKeyringTheFirstSignInSaysSecretsLastUntilExitAndOffersTheFile) {
  SignIn w(false);
  auto& credentials = w.engine->get<Credentials>();
  const auto noticeOf = [](QWidget* root) { return root->findChild<CredentialsNotice*>(); };
  UnifiedEntry* entry = w.open();
  ASSERT_NE(entry, nullptr);
  CredentialsNotice* notice = noticeOf(entry->parentWidget());
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(waitUntil([&] { return notice->isVisible(); }));
  EXPECT_EQ(credentials.backend(), Credentials::Backend::memory);
  EXPECT_TRUE(notice->text().contains(QStringLiteral("只保存到应用退出"))) << notice->text().toStdString();
  for (const bool dark : {false, true}) {
    w.setDark(dark);
    drainEvents(50);
    w.grab(entry, QStringLiteral("sign-in-memory-notice") + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
  }
  w.setDark(false);
  auto* keep = notice->findChild<QPushButton*>(QStringLiteral("credentials_keep_in_file"));
  ASSERT_NE(keep, nullptr);
  keep->click();
  ASSERT_TRUE(waitUntil([&] { return credentials.backend() == Credentials::Backend::file; }));
  EXPECT_TRUE(waitUntil([&] { return notice->text().contains(QStringLiteral("已保存在本机文件中")); }));
  EXPECT_FALSE(keep->isVisible());
  EXPECT_TRUE(QFile::exists(FileCredentialStore::pathIn(w.dir.path())));
  account_ui::closePanel(entry);
  ASSERT_TRUE(waitUntil([&] { return w.closed; }));

  // Told once: neither the next sign-in nor the account form says it again.
  SignIn again(false);
  UnifiedEntry* first = again.open();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(waitUntil([&] { return noticeOf(first->parentWidget())->isVisible(); }));
  account_ui::closePanel(first);
  ASSERT_TRUE(waitUntil([&] { return again.closed; }));
  UnifiedEntry* second = again.open();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(noticeOf(second->parentWidget())->isVisible());
  NewAccountWidget form(*again.engine, NewAccountWidget::Options{});
  EXPECT_TRUE(noticeOf(&form)->isHidden());
}

// In the window's least size, with the keyring notice under the form, the panel
// scrolls in its dialog: the logo, the name and the form keep their heights and
// nothing lies over another (the name was drawn over the logo).
TEST(SignInPanel, AShortWindowScrollsThePanelAndLaysNothingOverTheLogo) {
  SignIn w(false);
  w.window.resize(900, 620);
  drainEvents(30);
  UnifiedEntry* entry = w.open();
  ASSERT_NE(entry, nullptr);
  QWidget* panel = entry->parentWidget();
  ASSERT_TRUE(waitUntil([&] { return panel->findChild<CredentialsNotice*>()->isVisible(); }));
  drainEvents(350);  // the step's fade and the height's ease
  auto* logo = panel->findChild<QLabel*>(QStringLiteral("authLogo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->height(), 84);
  QList<QWidget*> parts{logo, entry};
  for (QLabel* label : panel->findChildren<QLabel*>())
    if (label->parentWidget() == panel && label != logo && label->isVisible()) parts << label;
  ASSERT_GE(parts.size(), 4);  // logo, form, name, slogan
  for (QWidget* a : parts)
    for (QWidget* b : parts)
      if (a != b) EXPECT_FALSE(a->geometry().intersects(b->geometry())) << a->objectName().toStdString() << " over " << b->objectName().toStdString();
  OvModalDialog* dialog = OvModalDialog::of(entry);
  ASSERT_NE(dialog, nullptr);
  EXPECT_LE(dialog->card()->geometry().bottom(), dialog->height());
  account_ui::closePanel(entry);
  ASSERT_TRUE(waitUntil([&] { return w.closed; }));
}

// The calendar account form asks for a password: it tells the user first
// where secrets last only while the app runs.
TEST(SignInPanel, WithoutAKeyringTheAccountFormSaysSecretsLastUntilExit) {
  SignIn w(false);
  NewAccountWidget form(*w.engine, NewAccountWidget::Options{});
  form.setFixedWidth(360);
  form.show();
  CredentialsNotice* notice = form.findChild<CredentialsNotice*>();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(waitUntil([&] { return notice->isVisible(); }));
  EXPECT_EQ(w.engine->get<Credentials>().backend(), Credentials::Backend::memory);
  form.adjustSize();
  drainEvents(50);
  w.grab(&form, QStringLiteral("account-form-memory-notice-light"));
  // Once told, the sign-in says nothing.
  UnifiedEntry* entry = w.open();
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->parentWidget()->findChild<CredentialsNotice*>()->isVisible());
}

TEST(SignInPanel, Screenshots) {
  SignIn w;
  w.account.addUser(21, {}, QStringLiteral("known@example.org"), QStringLiteral("pw-21"));
  for (const bool dark : {false, true}) {
    w.setDark(dark);
    const QString theme = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    UnifiedEntry* entry = w.open();
    drainEvents(50);
    w.grab(entry, QStringLiteral("sign-in-input") + theme);
    w.type(entry->accountField(), QStringLiteral("known@example.org"));
    entry->onNext();
    ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::login; }));
    drainEvents(50);
    w.grab(entry, QStringLiteral("sign-in-login") + theme);
    entry->backToInput(true);
    w.type(entry->accountField(), QStringLiteral("13912345678"));
    entry->onNext();
    ASSERT_TRUE(waitUntil([&] { return entry->stage() == AuthStage::register_; }));
    drainEvents(50);
    w.grab(entry, QStringLiteral("sign-in-register") + theme);
    account_ui::closePanel(entry);
    ASSERT_TRUE(waitUntil([&] { return w.closed; }));
  }
}

}  // namespace auth_dialog_test
