#include "user/user_session_world.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

QString operationsMd5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A code for the signed-in user's `target`, as the unbind dialogs have it sent.
QString operationsCode(UserSessionWorld& w, const QString& target, bool phone) {
  const ApiResult sent = phone ? w.run(w.users().sendSmsCode(target, QStringLiteral("4")))
                               : w.run(w.users().sendEmailCode(target, QStringLiteral("4")));
  EXPECT_TRUE(sent.success);
  return w.account.issuedCode(target, QStringLiteral("4"));
}

}  // namespace

TEST(AccountOperations, NickNameReachesTheServiceAndTheRecord) {
  UserSessionWorld w;
  EXPECT_EQ(w.run(w.users().updateNickName(QStringLiteral("x"))).message, QStringLiteral("未登录")) << "no record";
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/update/nickname")).isEmpty());
  ASSERT_TRUE(w.signIn().success);
  const ApiResult saved = w.run(w.users().updateNickName(QStringLiteral("青山")));
  ASSERT_TRUE(saved.success);
  EXPECT_EQ(w.users().currentUser->nickName, QStringLiteral("青山"));
  EXPECT_EQ(w.account.user(7)->nickName, QStringLiteral("青山"));
  const auto request = w.account.requestsTo(QStringLiteral("/1.0/user/update/nickname")).last();
  EXPECT_EQ(request.json(), (Json{{"nick_name", "青山"}}));
  w.services.addFault({.path = QStringLiteral("/1.0/user/update/nickname"), .errcode = -7, .errmsg = QStringLiteral("昵称含敏感词"), .count = 1});
  const ApiResult refused = w.run(w.users().updateNickName(QStringLiteral("坏名")));
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.message, QStringLiteral("昵称含敏感词"));
  EXPECT_EQ(w.users().currentUser->nickName, QStringLiteral("青山"));
}

TEST(AccountOperations, PhoneUnbindSendsTheCodeOnly) {
  UserSessionWorld w;
  ASSERT_TRUE(w.signIn().success);
  const QString code = operationsCode(w, QStringLiteral("13800138000"), true);
  const ApiResult done = w.run(w.users().unbindPhone(code));
  ASSERT_TRUE(done.success) << done.message.value_or(QString()).toStdString();
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/unbind/phone")).last().json(), (Json{{"code", code.toStdString()}}));
  EXPECT_TRUE(w.users().currentUser->phone.isEmpty()) << "the record was refreshed";
  EXPECT_TRUE(w.account.user(7)->phone.isEmpty());
}

// The service removed the method; a refresh that then fails does not turn that into an error.
TEST(AccountOperations, UnbindWhoseRefreshFailsIsStillDone) {
  UserSessionWorld w;
  ASSERT_TRUE(w.signIn().success);
  const QString code = operationsCode(w, QStringLiteral("lin@example.org"), false);
  w.services.addFault({.path = QStringLiteral("/1.0/user/info"), .status = 503, .count = 1});
  const ApiResult done = w.run(w.users().unbindEmail(code));
  EXPECT_TRUE(done.success) << done.message.value_or(QString()).toStdString();
  EXPECT_TRUE(w.account.user(7)->email.isEmpty());
  EXPECT_TRUE(w.users().isLoggedIn());
}

TEST(AccountOperations, RefusedUnbindCodes) {
  UserSessionWorld w;
  ASSERT_TRUE(w.signIn().success);
  const ApiResult wrong = w.run(w.users().unbindPhone(QStringLiteral("000000")));
  EXPECT_EQ(wrong.errCode, -4);
  const ApiResult wrongMail = w.run(w.users().unbindEmail(QStringLiteral("000000")));
  EXPECT_EQ(wrongMail.errCode, -24);
  for (const int scripted : {-5, -25, -26, -28, -29}) {
    w.services.addFault({.path = QStringLiteral("/1.0/user/unbind"), .errcode = scripted, .errmsg = {}, .count = 1});
    const ApiResult refused = w.run(w.users().unbindPhone(QStringLiteral("123456")));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.errCode, scripted);
  }
  EXPECT_EQ(w.account.user(7)->phone, QStringLiteral("13800138000"));
}

TEST(AccountOperations, MessengerUnbind) {
  UserSessionWorld w;
  EXPECT_EQ(w.run(w.users().unbindWeixin()).message, QStringLiteral("未登录"));
  ASSERT_TRUE(w.signIn().success);
  const_cast<AccountServiceEmulator::User*>(w.account.user(7))->weixinId = QStringLiteral("wx-7");
  ASSERT_TRUE(w.run(w.users().fetchUserInfo()).success);
  EXPECT_EQ(w.users().currentUser->weixinId, QStringLiteral("wx-7"));
  w.services.addFault({.path = QStringLiteral("/1.0/user/info"), .status = 503, .count = 1});
  EXPECT_TRUE(w.run(w.users().unbindWeixin()).success);
  EXPECT_TRUE(w.account.user(7)->weixinId.isEmpty());
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/weixin/unbind")).last().json(), Json::object());
}

TEST(AccountOperations, DeletionSendsTheDigestAndSignsOutDroppingUnsentChanges) {
  UserSessionWorld w;
  ASSERT_TRUE(w.signIn().success);
  w.keepChanges = true;  // an ordinary sign-out would keep them
  const ApiResult wrong = w.run(w.users().deleteAccount(QStringLiteral("not-it")));
  EXPECT_FALSE(wrong.success);
  EXPECT_EQ(wrong.errCode, -3);
  EXPECT_TRUE(w.users().isLoggedIn()) << "a refused deletion changes nothing here";
  w.steps.clear();
  const ApiResult deleted = w.run(w.users().deleteAccount(QStringLiteral("secret-7")));
  ASSERT_TRUE(deleted.success) << deleted.message.value_or(QString()).toStdString();
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/delete")).last().json(),
            (Json{{"password", operationsMd5(QStringLiteral("secret-7")).toStdString()}}));
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_FALSE(w.users().currentUser);
  EXPECT_TRUE(w.stepsOf(QStringLiteral("sync.retainLocalChangesForLogout")).isEmpty()) << "nothing is kept";
  EXPECT_FALSE(w.retained);
  EXPECT_EQ(w.account.user(7), nullptr);
}

// Gone on the service but the sign-out stopped: never "deleted", the token dropped.
TEST(AccountOperations, DeletionWhoseSignOutFailsIsNoSuccess) {
  UserSessionWorld w;
  ASSERT_TRUE(w.signIn().success);
  w.failing[QStringLiteral("sync.handleLogoutCleanup")] = QStringLiteral("清理中断");
  const ApiResult deleted = w.run(w.users().deleteAccount(QStringLiteral("secret-7")));
  EXPECT_FALSE(deleted.success);
  EXPECT_EQ(deleted.message, QStringLiteral("退出账号未完成：清理中断。请重试，若仍失败请联系支持。"));
  EXPECT_TRUE(w.users().isSessionExpired);
  EXPECT_FALSE(w.users().token);
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_TRUE(waitUntil([&] { return !w.storedToken().has_value(); })) << "the stored token goes too";
}

TEST(AccountOperations, DemoAndSignedOutCannotDelete) {
  UserSessionWorld w;
  EXPECT_EQ(w.run(w.users().deleteAccount(QStringLiteral("secret-7"))).message, QStringLiteral("未登录"));
  ASSERT_TRUE(w.run(w.users().loginWithDemoAccount(QString::fromLatin1(UserSessionWorld::demoIdentifier),
                                                   QString::fromLatin1(UserSessionWorld::demoPassword)))
                  .success);
  EXPECT_EQ(w.run(w.users().deleteAccount(QStringLiteral("whatever"))).message, QStringLiteral("演示账号不支持删除"));
  EXPECT_TRUE(w.account.requestsTo(QStringLiteral("/1.0/user/delete")).isEmpty());
}
