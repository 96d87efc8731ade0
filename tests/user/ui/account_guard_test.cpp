#include "user/ui/account_page_world.h"
#include "user/ui/account_security_guard.h"
#include "user/ui/change_password.h"
#include "user/ui/verify_code_dialog.h"

#include <gtest/gtest.h>

namespace {

// The guard's answer for the signed-in record, with `answer` run once the alert shows.
std::optional<bool> guardRun(AccountPageWorld& w, QWidget* screen, const std::function<void()>& answer = {}) {
  std::optional<bool> result;
  account_guard::ensurePasswordBeforeUnbinding(*w.engine, screen, *w.users().currentUser, [&](bool ok) { result = ok; });
  if (answer && !result) {
    if (!w.waitForDialog(QStringLiteral("passwordGuardAlert"))) return std::nullopt;
    answer();
  }
  waitUntil([&] { return result.has_value(); }, 15000);
  return result;
}

}  // namespace

// The outcome table, row by row: signed in or not, a password or not, how many
// methods, and what the user answers.
TEST(AccountGuard, OutcomeTable) {
  AccountPageWorld w;
  QWidget screen(&w.window);
  screen.show();
  // A password and two methods: through, nothing shown.
  EXPECT_EQ(guardRun(w, &screen), true);
  EXPECT_EQ(w.openDialogs(), 0);
  // One method only: refused at once with the service's text, no alert.
  w.serviceUser().email.clear();
  w.refresh();
  EXPECT_EQ(guardRun(w, &screen), false);
  EXPECT_EQ(w.toast(), QStringLiteral("不能解绑最后一个绑定方式"));
  EXPECT_EQ(w.dialogNamed(QStringLiteral("passwordGuardAlert")), nullptr);
  // A QQ identifier counts as a method.
  w.users().currentUser->qq = QStringLiteral("10001");
  EXPECT_EQ(guardRun(w, &screen), true);
  // No password, two methods: "取消" refuses.
  w.serviceUser().email = QStringLiteral("lin@example.org");
  w.serviceUser().passwordMd5.clear();
  w.refresh();
  ASSERT_FALSE(w.users().currentUser->hasPassword);
  EXPECT_EQ(guardRun(w, &screen, [&] { w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerNo")); }), false);
  // "去设置密码", the panel closed without a password: "请先完成密码设置".
  EXPECT_EQ(guardRun(w, &screen, [&] {
              w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerYes"));
              auto* panel = w.waitFor<ChangePasswordPanel>();
              ASSERT_TRUE(panel);
              EXPECT_EQ(panel->titleText(), QStringLiteral("设置密码"));
              account_ui::closePanel(panel);
            }),
            false);
  EXPECT_TRUE(w.toastShows(QStringLiteral("请先完成密码设置")));
  // "去设置密码" and a password set meanwhile: through.
  EXPECT_EQ(guardRun(w, &screen, [&] {
              w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerYes"));
              auto* panel = w.waitFor<ChangePasswordPanel>();
              ASSERT_TRUE(panel);
              w.serviceUser().passwordMd5 = AccountPageWorld::md5(QStringLiteral("new-secret"));
              account_ui::closePanel(panel);
            }),
            true);
  // Signed out: "请先登录账号".
  ASSERT_TRUE(w.run(w.users().logout()));
  std::optional<bool> signedOut;
  account_guard::ensureLoginPasswordForAction(*w.engine, &screen, QStringLiteral("m"), QStringLiteral("t"),
                                              [&](bool ok) { signedOut = ok; });
  EXPECT_EQ(signedOut, false);
  EXPECT_EQ(w.toast(), QStringLiteral("请先登录账号"));
}

// The password is set, but the refresh that should confirm it fails.
TEST(AccountGuard, RefreshFailingAfterThePasswordWasSet) {
  AccountPageWorld w;
  QWidget screen(&w.window);
  screen.show();
  w.serviceUser().passwordMd5.clear();
  w.refresh();
  EXPECT_EQ(guardRun(w, &screen, [&] {
              w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerYes"));
              auto* panel = w.waitFor<ChangePasswordPanel>();
              ASSERT_TRUE(panel);
              w.serviceUser().passwordMd5 = AccountPageWorld::md5(QStringLiteral("new-secret"));
              w.services.addFault({.path = QStringLiteral("/1.0/user/info"), .status = 503, .count = 1});
              account_ui::closePanel(panel);
            }),
            false);
  EXPECT_TRUE(w.toastShows(QStringLiteral("请先完成密码设置")));
  // The next attempt, with a refresh that works, passes.
  EXPECT_EQ(guardRun(w, &screen, [&] {
              w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerYes"));
              auto* panel = w.waitFor<ChangePasswordPanel>();
              ASSERT_TRUE(panel);
              account_ui::closePanel(panel);
            }),
            true);
}

// Signed out while the alert is open: abandoned without a message; a screen that
// closes meanwhile answers false too.
TEST(AccountGuard, TheUserChangesWhileADialogIsOpen) {
  AccountPageWorld w;
  auto* screen = new QWidget(&w.window);
  screen->show();
  w.serviceUser().passwordMd5.clear();
  w.refresh();
  EXPECT_EQ(guardRun(w, screen, [&] {
              ASSERT_TRUE(w.run(w.users().logout()));
              w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerYes"));
              if (auto* panel = w.waitFor<ChangePasswordPanel>(2000)) account_ui::closePanel(panel);
            }),
            false);
  EXPECT_TRUE(w.users().currentUser == std::nullopt);
  w.serviceUser().passwordMd5 = AccountPageWorld::md5(QStringLiteral("secret-7"));
  const ApiResult again = w.signIn();
  ASSERT_TRUE(again.success) << again.message.value_or(QString()).toStdString();
  w.serviceUser().passwordMd5.clear();
  w.refresh();
  EXPECT_EQ(guardRun(w, screen, [&] {
              delete screen;
              w.answer(QStringLiteral("passwordGuardAlert"), QStringLiteral("answerYes"));
            }),
            false);
  EXPECT_EQ(w.waitFor<ChangePasswordPanel>(300), nullptr) << "no panel for a screen that has gone";
}

// The code dialog judges only the length; its button moves through its three states.
TEST(VerifyCodeDialog, SendStatesLengthsAndTheTimer) {
  AccountPageWorld w;
  int sends = 0;
  bool failNext = false;
  std::optional<std::optional<QString>> result;
  showVerifyCodeDialog(
      *w.engine, &w.window,
      [&]() -> QCoro::Task<ApiResult> {
        ++sends;
        if (failNext) return w.users().sendSmsCode(QString(), QStringLiteral("4"));  // refused: no target
        return w.users().sendSmsCode(QStringLiteral("13800138000"), QStringLiteral("4"));
      },
      QStringLiteral("点击发送验证码到当前绑定手机号"), QStringLiteral("解绑手机"),
      [&](std::optional<QString> code) { result = code; });
  auto* panel = w.waitFor<VerifyCodePanel>();
  ASSERT_TRUE(panel);
  QPushButton* send = panel->sendButton();
  EXPECT_EQ(send->text(), QStringLiteral("发送验证码"));
  EXPECT_TRUE(send->isEnabled());
  w.grab(panel, QStringLiteral("verify_code_dialog"));
  failNext = true;
  panel->sendCode();
  EXPECT_EQ(send->text(), QStringLiteral("发送中..."));
  EXPECT_FALSE(send->isEnabled());
  panel->sendCode();  // a second press while one is out sends nothing
  ASSERT_TRUE(waitUntil([&] { return !panel->sending(); }, 15000));
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(send->text(), QStringLiteral("发送验证码")) << "a failed send starts no countdown";
  EXPECT_TRUE(send->isEnabled());
  failNext = false;
  panel->sendCode();
  ASSERT_TRUE(waitUntil([&] { return panel->countdown().counting(); }, 15000));
  EXPECT_TRUE(w.toastShows(QStringLiteral("验证码已发送")));
  EXPECT_EQ(send->text(), QStringLiteral("重发(60)"));
  EXPECT_FALSE(send->isEnabled());
  panel->countdown().tick();
  EXPECT_EQ(send->text(), QStringLiteral("重发(59)"));
  for (int i = 0; i < 58; ++i) panel->countdown().tick();
  EXPECT_EQ(send->text(), QStringLiteral("重发(1)"));
  panel->countdown().tick();
  EXPECT_EQ(send->text(), QStringLiteral("发送验证码"));
  EXPECT_TRUE(send->isEnabled());
  const struct {
    const char* typed;
    const char* toast;
  } refusals[] = {{"", "请输入验证码"}, {"   ", "请输入验证码"}, {"12345", "验证码应为6位"}, {"1234567", "验证码应为6位"}};
  for (const auto& r : refusals) {
    panel->codeField()->setText(QString::fromUtf8(r.typed));
    panel->confirm();
    EXPECT_EQ(w.toast(), QString::fromUtf8(r.toast)) << r.typed;
    EXPECT_FALSE(result) << r.typed;
  }
  panel->sendCode();
  ASSERT_TRUE(waitUntil([&] { return panel->countdown().timerRunning(); }, 15000));
  panel->codeField()->setText(QStringLiteral("  abcdef "));
  panel->confirm();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, QStringLiteral("abcdef")) << "six non-digits, trimmed";
}

TEST(VerifyCodeDialog, ClosingStopsTheTimerAndAnswersNothing) {
  AccountPageWorld w;
  std::optional<std::optional<QString>> result;
  showVerifyCodeDialog(
      *w.engine, &w.window, [&]() { return w.users().sendSmsCode(QStringLiteral("13800138000"), QStringLiteral("4")); },
      {}, QStringLiteral("解绑手机"), [&](std::optional<QString> code) { result = code; });
  QPointer<VerifyCodePanel> panel = w.waitFor<VerifyCodePanel>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("verifyHint")), nullptr) << "no hint line when empty";
  panel->sendCode();
  ASSERT_TRUE(waitUntil([&] { return panel && panel->countdown().timerRunning(); }, 15000));
  OvModalDialog::of(panel)->dismiss();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return panel.isNull() || !panel->countdown().timerRunning(); }));
}
