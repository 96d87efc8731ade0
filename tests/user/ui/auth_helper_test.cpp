#include "engine/engine.h"
#include "platform/fake_local_authentication.h"
#include "platform/ui/pam_local_authentication.h"
#include "support/event_loop.h"
#include "support/maker_services/scripted_server.h"
#include "support/screenshots.h"
#include "user/user_manager.h"
#include "utils/json.h"
#include "user/ui/auth_helper.h"
#include "utils/ui/password_dialog.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// What came, a line a request, for a failure's message.
std::string requestLines(const QList<EmuRequest>& requests) {
  std::string lines;
  for (const EmuRequest& r : requests)
    lines += QByteArray(r.method + ' ' + r.target + " on connection " + QByteArray::number(r.connection) + '\n').toStdString();
  return lines;
}

class AuthHelperTest : public ::testing::Test {
 protected:
  AuthHelperTest()
      : server([this](const EmuRequest& request) {
          const auto body = json::parse(request.body);
          const bool right = body && json::getString(*body, "old_password") == UserManager::md5Hex("secret-pw");
          return ScriptedServer::Response{200, right ? QByteArray(R"({"errcode":0,"token":"t2"})")
                                                      : QByteArray(R"({"errcode":10012,"errmsg":"密码错误"})")};
        }),
        engine(Engine::Options{}) {
    engine.get<LocalAuthenticationService>().setBackend(auth);
    users().setConfig({server.baseUrl(), "demo-pass-1"});
    screen.resize(400, 300);
    screen.show();
  }

  UserManager& users() { return engine.get<UserManager>(); }

  void signIn(bool demo = false) {
    users().currentUser = UserInfo{42, QStringLiteral("小明"), {}, {}};
    users().isDemoSession = demo;
    if (!demo) users().token = QStringLiteral("token-1");
  }

  PasswordDialog* dialog() {
    PasswordDialog* found = nullptr;
    waitUntil([&] { return (found = screen.findChild<PasswordDialog*>()) != nullptr; }, 1000);
    return found;
  }

  void start() {
    AuthHelper::authenticate(engine, &screen, QStringLiteral("验证后打开笔记"), QStringLiteral("解锁笔记"),
                             [this](bool ok) { answer = ok; });
  }

  ScriptedServer server;
  Engine engine;
  std::shared_ptr<FakeLocalAuthentication> auth = std::make_shared<FakeLocalAuthentication>();
  QWidget screen;
  std::optional<bool> answer;
};

TEST_F(AuthHelperTest, SignedInWithoutDeviceAuthGetsThePasswordDialogWithFocus) {
  signIn();
  start();
  PasswordDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->findChild<QPushButton*>("biometricButton"), nullptr);
  EXPECT_EQ(d->focusWidget(), d->findChild<QLineEdit*>("passwordField"));
  EXPECT_EQ(auth->prompts, 0);
  saveScreenshot(d->grab(), "password_dialog");

  d->findChild<QLineEdit*>("passwordField")->setText("secret-pw");
  d->findChild<QPushButton*>("confirmButton")->click();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  ASSERT_EQ(server.requests.size(), 1);
  const auto& request = server.requests[0];
  EXPECT_EQ(request.path, "/1.0/user/update/password");
  EXPECT_EQ(request.header("Authorization"), "Bearer token-1");
  const auto body = json::parse(request.body);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(json::getString(*body, "type"), "password");
  EXPECT_EQ(json::getString(*body, "password"), UserManager::md5Hex("secret-pw"));
  EXPECT_EQ(json::getString(*body, "old_password"), UserManager::md5Hex("secret-pw"));
  EXPECT_FALSE(request.body.contains("secret-pw"));  // never in clear
}

TEST_F(AuthHelperTest, DevicePromptComesUpByItselfAndCancellingKeepsTheDialog) {
  signIn();
  auth->deviceSupported = true;
  start();
  PasswordDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  auto* button = d->findChild<QPushButton*>("biometricButton");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(waitUntil([&] { return auth->prompts == 1; }));
  EXPECT_EQ(auth->lastReason, QStringLiteral("请验证身份"));
  EXPECT_FALSE(button->isEnabled());
  // A progress ring in place of the fingerprint while the prompt runs.
  const QImage running = button->icon().pixmap(18, 18).toImage();
  auth->resolve(false);
  ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
  EXPECT_NE(button->icon().pixmap(18, 18).toImage(), running);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(answer.has_value());

  button->click();
  EXPECT_EQ(auth->prompts, 2);
  auth->resolve(true);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(AuthHelperTest, NobodySignedInAndNoDeviceAuthShowsTheSnackBar) {
  start();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(*answer);
  auto* bar = screen.findChild<QLabel*>(AuthHelper::kSnackBarName);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text(), QStringLiteral("设备不支持生物识别且未设置密码"));
  drainEvents();
  EXPECT_EQ(screen.findChild<PasswordDialog*>(), nullptr);
}

TEST_F(AuthHelperTest, NobodySignedInUsesTheSystemPrompt) {
  auth->deviceSupported = true;
  auth->autoAnswer = true;
  start();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  EXPECT_EQ(auth->lastReason, QStringLiteral("验证后打开笔记"));
  answer.reset();
  auth->autoAnswer.reset();
  start();
  auth->resolve(false, "cancelled by system");
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
}

TEST_F(AuthHelperTest, SignedInButScreenGoneAnswersFalse) {
  signIn();
  auth->deviceSupported = true;
  screen.hide();
  start();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(*answer);
}

TEST_F(AuthHelperTest, WrongPasswordKeepsTheDialogOpen) {
  signIn();
  start();
  PasswordDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  auto* field = d->findChild<QLineEdit*>("passwordField");
  field->setText("12345");
  d->submit();
  EXPECT_EQ(d->validationText(), QStringLiteral("密码至少6位"));
  field->clear();
  d->submit();
  EXPECT_EQ(d->validationText(), QStringLiteral("请输入密码"));
  drainEvents();
  EXPECT_TRUE(server.requests.isEmpty());

  // The eye shows the password and hides it again; it is an icon, not a word.
  auto* eye = d->findChild<QToolButton*>("showPasswordButton");
  ASSERT_NE(eye, nullptr);
  EXPECT_TRUE(eye->text().isEmpty());
  EXPECT_FALSE(eye->icon().isNull());
  EXPECT_EQ(eye->toolTip(), QStringLiteral("显示密码"));
  eye->click();
  EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(eye->toolTip(), QStringLiteral("隐藏密码"));
  eye->click();
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);

  field->setText("123456");
  d->submit();
  EXPECT_TRUE(d->verifying());
  EXPECT_FALSE(field->isEnabled());
  // While it verifies, a progress ring stands where "确定" was.
  auto* confirm = d->findChild<QPushButton*>("confirmButton");
  EXPECT_TRUE(confirm->text().isEmpty());
  EXPECT_FALSE(confirm->icon().isNull());
  saveScreenshot(d->grab(), "password_dialog_verifying");
  ASSERT_TRUE(waitUntil([&] { return !d->verifying(); }));
  EXPECT_EQ(server.requests.size(), 1) << requestLines(server.requests);
  EXPECT_EQ(d->errorText(), QStringLiteral("密码错误,请重试"));
  EXPECT_EQ(confirm->text(), QStringLiteral("确定"));
  EXPECT_TRUE(confirm->icon().isNull());
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(answer.has_value());
  saveScreenshot(d->grab(), "password_dialog_error");
  d->findChild<QPushButton*>("cancelButton")->click();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
}

// The password dialog is the app's card over the window (it was a plain window of
// the toolkit's own controls): 400 wide, the app's field and buttons; a click
// beside it keeps it, Escape answers false.
TEST_F(AuthHelperTest, ThePasswordDialogIsTheAppsCardThatEscapeCloses) {
  signIn();
  start();
  PasswordDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  OvModalDialog* card = OvModalDialog::of(d);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->parentWidget(), &screen);
  EXPECT_LE(card->card()->width(), 400);
  EXPECT_FALSE(card->isDismissible());
  QLineEdit reference;
  styleOvLineEdit(engine, &reference);
  EXPECT_EQ(d->findChild<QLineEdit*>("passwordField")->styleSheet(), reference.styleSheet());
  EXPECT_NE(qobject_cast<OvButton*>(d->findChild<QPushButton*>("confirmButton")), nullptr);
  EXPECT_NE(qobject_cast<OvButton*>(d->findChild<QPushButton*>("cancelButton")), nullptr);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(2, 2));  // beside the card
  drainEvents(50);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(answer.has_value());
  QTest::keyClick(d->findChild<QLineEdit*>("passwordField"), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
}

TEST_F(AuthHelperTest, DemoAccountAcceptsOnlyItsPasswordWithoutRequests) {
  signIn(true);
  for (const auto& [password, expected] : {std::pair{"demo-pass-1", true}, std::pair{"secret-pw", false}}) {
    std::optional<bool> ok;
    AuthHelper::verifyPassword(users(), password, [&](bool r) { ok = r; });
    ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
    EXPECT_EQ(*ok, expected) << password;
  }
  EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(AuthHelperTest, VerifyWithoutUserOrServiceIsFalse) {
  std::optional<bool> ok;
  AuthHelper::verifyPassword(users(), "secret-pw", [&](bool r) { ok = r; });
  ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
  EXPECT_FALSE(*ok);
  EXPECT_TRUE(server.requests.isEmpty());
}

// The system prompt (the machine's real PAM): a wrong password says so and keeps the
// prompt open for another try; only cancelling answers, and it answers no.
TEST(PamLocalAuthentication, AWrongPasswordSaysWhyAndKeepsThePromptOpen) {
  PamLocalAuthentication auth;
  if (!auth.isDeviceSupported()) GTEST_SKIP() << "PAM cannot start for this user";
  QWidget screen;
  screen.resize(400, 300);
  screen.show();
  std::optional<std::pair<bool, QString>> answer;
  auth.authenticate(&screen, QStringLiteral("验证后打开笔记"), [&](bool passed, const QString& error) {
    answer = std::pair{passed, error};
  });
  auto* prompt = screen.findChild<QDialog*>(QStringLiteral("systemAuthPrompt"));
  ASSERT_NE(prompt, nullptr);
  auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("systemPassword"));
  auto* error = prompt->findChild<QLabel*>(QStringLiteral("systemPasswordError"));
  auto* buttons = prompt->findChild<QDialogButtonBox*>();
  ASSERT_TRUE(waitUntil([&] { return prompt->isVisible(); }));

  buttons->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(error->text(), QStringLiteral("请输入密码")) << "an empty field is not sent";
  EXPECT_TRUE(field->isEnabled());

  field->setText(QStringLiteral("definitely-not-the-password"));
  buttons->button(QDialogButtonBox::Ok)->click();
  // PAM delays a failure on purpose (about two seconds).
  ASSERT_TRUE(waitUntil([&] { return field->isEnabled(); }, 15000));
  EXPECT_TRUE(prompt->isVisible());
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), QStringLiteral("密码错误,请重试"));
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(answer.has_value());
  saveScreenshot(prompt->grab(), "system_auth_prompt_wrong_password");

  buttons->button(QDialogButtonBox::Cancel)->click();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->first);
  EXPECT_TRUE(answer->second.isEmpty());
}

}  // namespace
