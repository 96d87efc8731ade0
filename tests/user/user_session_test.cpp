#include "user/user_session_world.h"
#include "platform/credentials.h"
#include "support/keyring_stand_in.h"

#include "sync/error_codes.h"

#include <QDir>

namespace user_session_test {

using World = UserSessionWorld;

// A picked date as its five fields, for comparing.
std::optional<std::tuple<int, int, int, bool, bool>> fieldsOf(const std::optional<DateInfo>& d) {
  if (!d) return std::nullopt;
  return std::tuple(d->year, d->month, d->day, d->isLunar, d->isLeapMonth);
}

QString storedRecordId(World& w) {
  const auto text = w.prefs().getString(QStringLiteral("auth_user_info"));
  if (!text) return {};
  const auto map = json::parse(*text);
  return map && map->is_object() && map->begin().key() == "id" ? QString::number(map->begin()->get<qint64>()) : QString();
}

TEST(UserSession, SignInStoresTokenAndRecordBeforeItAnswers) {
  World w;
  w.account.addUser(9, {}, QStringLiteral("nick@example.org"), QStringLiteral("pw-9"),
                    QString::fromLatin1(QStringLiteral("小林").toUtf8().toBase64()));
  const ApiResult wrong = w.run(w.users().loginWithEmailPassword(QStringLiteral("nick@example.org"), QStringLiteral("nope")));
  EXPECT_FALSE(wrong.success);
  EXPECT_EQ(wrong.errCode, errCodeInvalidPassword);
  EXPECT_FALSE(w.users().isLoggedIn());

  const qint64 before = w.users().authStateVersion.value();
  const ApiResult ok = w.run(w.users().loginWithEmailPassword(QStringLiteral("nick@example.org"), QStringLiteral("pw-9")));
  ASSERT_TRUE(ok.success) << ok.message.value_or("").toStdString();
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_TRUE(w.users().isCloudSyncEnabled());
  EXPECT_EQ(w.users().currentUser->id, 9);
  EXPECT_EQ(w.users().currentUser->nickName, QStringLiteral("小林"));  // decoded, and stored decoded
  EXPECT_GT(w.users().authStateVersion.value(), before);
  // Stored at the answer already: the token in the credential store, the record in the preferences.
  ASSERT_TRUE(w.storedToken());
  EXPECT_EQ(*w.storedToken(), *w.users().token);
  EXPECT_TRUE(w.account.tokenValid(w.users().token->toUtf8()));
  EXPECT_EQ(storedRecordId(w), QStringLiteral("9"));
  EXPECT_TRUE(w.prefs().getString(QStringLiteral("auth_user_info"))->contains(QStringLiteral("小林")));
  EXPECT_FALSE(w.preferencesFile().contains(w.users().token->toUtf8()));
  // Without a keyring: a file only its owner reads, in a folder only its owner enters.
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFile::permissions(FileCredentialStore::pathIn(w.dir.path())) & (others | QFile::ExeOwner), QFile::Permissions());
  EXPECT_EQ(QFile::permissions(w.dir.path()) & others, QFile::Permissions());
  // The request carried the digest and the client context, never the password.
  const EmuRequest sent = w.account.requestsTo(QStringLiteral("/1.0/user/login/email")).last();
  EXPECT_EQ(json::getString(*sent.json(), "password"), UserManager::md5Hex(QStringLiteral("pw-9")));
  EXPECT_EQ(json::getString(*sent.json(), "device_id"), QStringLiteral("dev-1"));
  EXPECT_FALSE(sent.body.contains("pw-9"));
  EXPECT_TRUE(w.steps.contains(QStringLiteral("telemetry.login:9")));
  EXPECT_TRUE(waitUntil([&] { return w.steps.contains(QStringLiteral("checkin.init")); }));
  EXPECT_EQ(w.stepsOf(QStringLiteral("sync.")), (QStringList{QStringLiteral("sync.syncAll"), QStringLiteral("sync.reevaluateSse")}));
  ASSERT_TRUE(w.users().notificationTargets);
  EXPECT_TRUE(w.users().notificationTargets->emailBound);

  // A restart finds the session; the silent refresh runs and brings the password flag.
  w.restart();
  w.run(w.users().init());
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_FALSE(w.users().currentUser->hasPassword);  // not stored
  ASSERT_TRUE(waitUntil([&] { return w.users().currentUser->hasPassword; }, 20000));
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/info")).last().queryValue(QStringLiteral("refresh_token")), "1");
}

TEST(UserSession, LegacyTokenMovesIntoTheCredentialStoreOnce) {
  World w;
  w.prefs().setString(QStringLiteral("auth_token"), QString::fromLatin1(w.account.token));
  w.prefs().setString(QStringLiteral("auth_user_info"), json::dump(Json{{"id", 7}, {"nick_name", "小林"}}));
  w.restart();
  w.run(w.users().init());
  EXPECT_EQ(w.storedToken(), QString::fromLatin1(w.account.token));
  EXPECT_FALSE(w.prefs().getString(QStringLiteral("auth_token")));
  EXPECT_FALSE(w.preferencesFile().contains(w.account.token));
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_TRUE(waitUntil([&] { return !w.account.requestsTo(QStringLiteral("/1.0/user/info")).isEmpty(); }, 20000));
  EXPECT_EQ(w.account.requestsTo(QStringLiteral("/1.0/user/info")).last().header("Authorization"), "Bearer " + w.account.token);
}

TEST(UserSession, UnreadableRecordRestoresUntilTheRefresh) {
  World w;
  w.prefs().setString(QStringLiteral("auth_user_info"), QStringLiteral("{not json"));
  w.prefs().setString(QStringLiteral("auth_token"), QString::fromLatin1(w.account.token));
  w.restart();
  // Held at first: the record stays unreadable while the refresh has not answered.
  w.account.delayMs = 300;
  w.run(w.users().init());
  EXPECT_TRUE(w.users().token);
  EXPECT_FALSE(w.users().currentUser);
  EXPECT_FALSE(w.users().isLoggedIn());
  ASSERT_TRUE(waitUntil([&] { return w.users().isLoggedIn(); }, 20000));
  EXPECT_EQ(w.users().currentUser->id, 7);
  EXPECT_EQ(storedRecordId(w), QStringLiteral("7"));

  // A refresh that fails keeps the token and the session as they were.
  w.restart();
  w.prefs().setString(QStringLiteral("auth_user_info"), QStringLiteral("[]"));
  w.services.addFault({.path = QStringLiteral("/1.0/user/info"), .status = 503});
  const qsizetype asked = w.account.requestsTo(QStringLiteral("/1.0/user/info")).size();
  w.run(w.users().init());
  ASSERT_TRUE(waitUntil([&] { return w.account.requestsTo(QStringLiteral("/1.0/user/info")).size() > asked; }, 20000));
  drainEvents(100);
  EXPECT_TRUE(w.users().token);
  EXPECT_FALSE(w.users().isSessionExpired);
  EXPECT_TRUE(w.storedToken());
}

TEST(UserSession, RefusalWithCodeZeroExpiresOnceAndKeepsTheRecord) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  int shownByMainWindow = 0;
  QObject::connect(&w.users().authIssueVersion, &ChangeCounter::changed, [&] { ++shownByMainWindow; });
  // Two calls under way meet the same refusal: one expiry.
  w.services.addFault({.path = QStringLiteral("/1.0/user"), .status = 401, .errcode = 0});
  auto first = w.users().fetchUserInfo();
  auto second = w.users().fetchUserInfo();
  const ApiResult a = w.run(std::move(first));
  const ApiResult b = w.run(std::move(second));
  EXPECT_EQ(a.errCode, 401);
  EXPECT_FALSE(b.success);
  EXPECT_TRUE(w.users().isSessionExpired);
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_FALSE(w.users().isCloudSyncEnabled());
  EXPECT_EQ(shownByMainWindow, 1);
  EXPECT_EQ(w.users().pendingAuthIssueMessage, QStringLiteral("未登录或登录已过期，请重新登录"));
  ASSERT_TRUE(w.users().currentUser);  // the screens still show who was signed in
  EXPECT_TRUE(waitUntil([&] { return !w.storedToken() && w.steps.contains(QStringLiteral("sync.pause")); }));
  EXPECT_TRUE(w.steps.contains(QStringLiteral("reminders.reset")));
  EXPECT_TRUE(w.steps.contains(QStringLiteral("checkin.clear")));
  EXPECT_EQ(storedRecordId(w), QStringLiteral("7"));
  // The same message again changes nothing; another one is shown again.
  w.users().markSessionExpired(QStringLiteral("未登录或登录已过期，请重新登录"));
  EXPECT_EQ(shownByMainWindow, 1);
  w.users().markSessionExpired(QStringLiteral("  "));
  EXPECT_EQ(shownByMainWindow, 1);
  // A screen that needs an account shows the message and leaves it pending.
  QStringList shown;
  w.users().showSignInMessage = [&](QWidget*, const QString& text) { shown << text; };
  w.users().signInPanel = [] { return UserManager::SignInPanel([](QWidget*, std::function<void()> closed) { closed(); }); };
  std::optional<bool> signedIn;
  w.users().ensureLogin(nullptr, [&](bool v) { signedIn = v; });
  ASSERT_TRUE(waitUntil([&] { return signedIn.has_value(); }));
  EXPECT_FALSE(*signedIn);
  EXPECT_EQ(shown, QStringList{QStringLiteral("未登录或登录已过期，请重新登录")});
  EXPECT_EQ(w.users().consumePendingAuthIssueMessage(), QStringLiteral("未登录或登录已过期，请重新登录"));
  EXPECT_FALSE(w.users().consumePendingAuthIssueMessage());

  // After a restart the session is signed out, with the record of who it was.
  w.restart();
  w.run(w.users().init());
  EXPECT_FALSE(w.users().token);
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_FALSE(w.users().isSessionExpired);
  EXPECT_TRUE(w.users().currentUser);
}

TEST(UserSession, RepliesBecomeResults) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  struct Case {
    const char* name;
    AccountServiceEmulator::Raw reply;
    int code;
    const char* message;  // empty: any; else the start of the message
    bool expires;
  } cases[] = {
      {"401 with code 0", {401, R"({"errcode":0})"}, 401, "", true},
      {"expired code", {200, R"({"errcode":-11,"errmsg":"x"})"}, -11, "x", true},
      {"expired code as text", {200, R"({"errcode":"-11"})"}, -11, "", true},
      {"unauthorized as text", {200, R"({"errcode":" -13 ","message":"m"})"}, -13, "m", true},
      {"unauthorized under error", {200, R"({"errcode":null,"error":-13})"}, -13, "", true},
      {"5xx without a code", {500, R"({"errmsg":"down"})"}, 500, "down", false},
      {"5xx with code 0", {502, R"({"errcode":0,"errmsg":"bad gateway"})"}, 502, "bad gateway", false},
      {"service code", {200, R"({"errcode":-26,"errmsg":"slow down"})"}, -26, "slow down", false},
      {"real number code", {200, R"({"errcode":-26.7})"}, -26, "", false},
      {"not JSON", {200, "<html>"}, -1, "解析失败:", false},
      {"JSON but no object", {200, "[1]"}, -1, "解析失败:", false},
      {"401 not JSON", {401, "nope"}, 401, "未登录或登录已过期，请重新登录", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(w.users().isLoggedIn() || w.signIn().success);
    w.account.scripted = {c.reply};
    const ApiResult r = w.run(w.users()._post(QStringLiteral("/user/update/settings"), Json{{"app_notify", 1}}, true));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errCode, c.code);
    if (*c.message) {
      EXPECT_TRUE(r.message.value_or(QString()).startsWith(QString::fromUtf8(c.message)))
          << r.message.value_or("(none)").toStdString();
    }
    EXPECT_EQ(w.users().isSessionExpired, c.expires);
    if (c.expires) {
      EXPECT_EQ(w.users().pendingAuthIssueMessage, humanReadableError(c.code == -11 || c.code == -13 ? c.code : 401));
    }
  }
  // An unauthenticated call never expires the session, whatever it gets back.
  ASSERT_TRUE(w.signIn().success);
  w.account.scripted = {{401, R"({"errcode":401})"}};
  EXPECT_EQ(w.run(w.users().sendSmsCode(QStringLiteral("13800138000"), QStringLiteral("1"))).errCode, 401);
  EXPECT_FALSE(w.users().isSessionExpired);
  // Success: code 0 and the whole reply as data; a POST without a body sends "{}".
  const ApiResult ok = w.run(w.users()._post(QStringLiteral("user/weixin/mp/check_subscribe"), nullptr, true));
  EXPECT_TRUE(ok.success);
  EXPECT_TRUE(ok.data.contains("notification_targets"));
  EXPECT_EQ(w.account.requests().last().body, "{}");
  EXPECT_EQ(w.account.requests().last().target, "/1.0/user/weixin/mp/check_subscribe");
  EXPECT_EQ(w.account.requests().last().header("Content-Type"), "application/json");
}

TEST(UserSession, TransportFailuresAreShortTextsAndNothingIsLost) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  const QString token = *w.users().token;
  w.services.addFault({.path = QStringLiteral("/1.0/user/update/settings"), .cutAfter = 5, .count = 1});
  const ApiResult cut = w.run(w.users()._post(QStringLiteral("/user/update/settings"), Json{{"app_notify", 1}}, true));
  EXPECT_EQ(cut.errCode, -1);
  EXPECT_EQ(cut.message, QStringLiteral("网络连接失败，请稍后重试"));
  // A reply past the cap is a failure too, not a read of a truncated body.
  w.account.scripted = {{200, QByteArray(UserManager::maxReplyBytes + 10, ' ') + "{}"}};
  EXPECT_EQ(w.run(w.users()._post(QStringLiteral("/user/update/settings"), Json{{"app_notify", 1}}, true)).message,
            QStringLiteral("网络连接失败，请稍后重试"));
  // Neither ended the session.
  EXPECT_EQ(w.users().token, token);
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_EQ(w.storedToken(), token);
}

TEST(UserSession, WithoutAServiceEveryActionSaysSoAndSendsNothing) {
  World w;
  w.users().setConfig({QString(), QString::fromLatin1(World::demoPassword), QString::fromLatin1(World::demoIdentifier)});
  for (const ApiResult& r : {w.run(w.users().loginWithPhonePassword(QStringLiteral("13800138000"), QStringLiteral("x"))),
                             w.run(w.users().sendEmailCode(QStringLiteral("a@b.c"), QStringLiteral("1"))),
                             w.run(w.users().resetPasswordByPhone(QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1")))}) {
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("未配置账号服务"));
  }
  EXPECT_TRUE(w.run(w.users().checkEmailExists(QStringLiteral("a@b.c"))));  // unknown: to the password step
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_TRUE(w.services.requests().isEmpty());
}

TEST(UserSession, AReplyForAnEarlierSessionIsDropped) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  w.account.delayMs = 400;
  auto refresh = w.users().fetchUserInfo(w.users().sessionGeneration());
  ASSERT_TRUE(w.run(w.users().logout()));
  w.account.delayMs = 0;
  ASSERT_TRUE(w.signIn().success);
  const ApiResult stale = w.run(std::move(refresh));
  EXPECT_FALSE(stale.success);
  EXPECT_EQ(stale.message, QStringLiteral("登录状态已变化，忽略旧响应"));
  EXPECT_TRUE(w.users().isLoggedIn());
}

TEST(UserSession, ARotatedTokenDoesNotFailACallUnderWay) {
  for (const bool revoke : {false, true}) {
    SCOPED_TRACE(revoke ? "old token revoked" : "old token kept");
    World w;
    ASSERT_TRUE(w.signIn().success);
    w.account.rotateOnRefresh = true;
    w.account.revokeRotatedToken = revoke;
    w.account.passwordReplyDelayMs = 2000;
    const QString before = *w.users().token;
    auto change = w.users().updatePasswordByOldTask(QStringLiteral("secret-7"), QStringLiteral("secret-7"));
    ASSERT_TRUE(waitUntil([&] { return !w.account.requestsTo(QStringLiteral("/1.0/user/update/password")).isEmpty(); }));
    const ApiResult refreshed = w.run(w.users().fetchUserInfo(std::nullopt, true));
    ASSERT_TRUE(refreshed.success);
    EXPECT_NE(*w.users().token, before);
    EXPECT_EQ(w.storedToken(), w.users().token);
    const ApiResult changed = w.run(std::move(change));
    EXPECT_TRUE(changed.success) << changed.message.value_or("").toStdString();
    EXPECT_FALSE(w.users().isSessionExpired);
    // A call sent with the replaced token after its revocation is sent once more with the new one.
    if (revoke) {
      w.account.rotateOnRefresh = false;
      w.account.passwordReplyDelayMs = 0;
      w.users().token = before;  // as a call that left before the rotation
      w.account.scripted = {};
      auto late = w.users()._post(QStringLiteral("/user/update/settings"), Json{{"app_notify", 1}}, true);
      w.users().token = *w.storedToken();
      EXPECT_TRUE(w.run(std::move(late)).success);
      EXPECT_FALSE(w.users().isSessionExpired);
    }
  }
  // The password reply's own token becomes the session's.
  World w;
  ASSERT_TRUE(w.signIn().success);
  w.account.passwordReplyToken = true;
  const QString before = *w.users().token;
  ASSERT_TRUE(w.run(w.users().updatePasswordByOldTask(QStringLiteral("new-7"), QStringLiteral("secret-7"))).success);
  EXPECT_NE(*w.users().token, before);
  EXPECT_TRUE(waitUntil([&] { return w.storedToken() == w.users().token; }));
  EXPECT_TRUE(w.run(w.users().fetchUserInfo()).success);
}

TEST(UserSession, KeptChangesAdmitOnlyTheirOwnAccount) {
  World w;
  w.account.addUser(42, QStringLiteral("13900000042"), {}, QStringLiteral("pw-42"));
  w.retained = 42;
  const ApiResult other = w.signIn();
  EXPECT_FALSE(other.success);
  EXPECT_EQ(other.message, QStringLiteral("本机保留了原账号的未上传修改，请先登录原账号恢复，暂不能切换其他账号（原账号 ID：42）"))
      << "without a record of its name the kept account is named by its id";
  const ApiResult demo = w.run(w.users().loginWithDemoAccount(QString::fromLatin1(World::demoIdentifier),
                                                             QString::fromLatin1(World::demoPassword)));
  EXPECT_EQ(demo.message, QStringLiteral("本机保留了原账号的未上传修改，请先登录原账号恢复，暂不能切换演示账号"));
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_FALSE(w.storedToken());
  EXPECT_TRUE(w.signIn(QStringLiteral("13900000042"), QStringLiteral("pw-42")).success);
  EXPECT_EQ(w.users().currentUser->id, 42);
}

// The kept account is checked before anything is sent: a sign-in under
// another account's name and every sign-up are refused without a request, and
// the kept account still signs in under its own names, however written.
TEST(UserSession, KeptChangesRefuseAnotherAccountBeforeAnythingIsSent) {
  World w;
  w.account.addUser(8, QStringLiteral("13900000008"), QStringLiteral("eight@example.org"), QStringLiteral("pw-8"));
  ASSERT_TRUE(w.signIn().success);
  w.keepChanges = true;
  ASSERT_TRUE(w.run(w.users().logout()));
  ASSERT_EQ(w.retained, 7);
  EXPECT_FALSE(w.preferencesFile().contains("13800138000")) << "the kept names are stored as digests";

  // The refusal names the kept account as the account page does, by its nickname.
  const QString refusal = QStringLiteral("本机保留了原账号的未上传修改，请先登录原账号恢复，暂不能切换其他账号（原账号：小林）");
  const auto sent = [&] {
    qsizetype n = 0;
    for (const char* path : {"/1.0/user/login/phone", "/1.0/user/login/email", "/1.0/user/signup/phone", "/1.0/user/signup/email"})
      n += w.account.requestsTo(QString::fromLatin1(path)).size();
    return n;
  };
  const qsizetype before = sent();
  struct Attempt {
    const char* name;
    std::function<QCoro::Task<ApiResult>()> start;
  };
  const std::vector<Attempt> others = {
      {"another number", [&] { return w.users().loginWithPhonePassword(QStringLiteral("13900000008"), QStringLiteral("pw-8")); }},
      {"another address", [&] { return w.users().loginWithEmailPassword(QStringLiteral("eight@example.org"), QStringLiteral("pw-8")); }},
      {"a sign-up by number",
       [&] { return w.users().signupPhone(QStringLiteral("123456"), QStringLiteral("pw-9"), QStringLiteral("13900000009")); }},
      {"a sign-up by address",
       [&] { return w.users().signupEmail(QStringLiteral("123456"), QStringLiteral("nine@example.org"), QStringLiteral("pw-9")); }},
  };
  for (const Attempt& a : others) {
    SCOPED_TRACE(a.name);
    const ApiResult r = w.run(a.start());
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, refusal);
  }
  EXPECT_EQ(sent(), before) << "nothing reached the service";
  EXPECT_FALSE(w.users().isLoggedIn());

  // The kept account's names written another way go out to the service.
  for (const auto& start : std::vector<std::function<QCoro::Task<ApiResult>()>>{
           [&] { return w.users().loginWithPhonePassword(QStringLiteral("+86 138 0013 8000"), QStringLiteral("secret-7")); },
           [&] { return w.users().loginWithEmailPassword(QStringLiteral(" Lin@Example.ORG"), QStringLiteral("secret-7")); }})
    EXPECT_NE(w.run(start()).message, refusal);
  EXPECT_EQ(sent(), before + 2);
  // And by its address as the service knows it, it signs in.
  ASSERT_TRUE(w.run(w.users().loginWithEmailPassword(QStringLiteral("lin@example.org"), QStringLiteral("secret-7"))).success);
  EXPECT_EQ(w.users().currentUser->id, 7);
}

TEST(UserSession, SignInDuringASignOutIsRefused) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  std::optional<ApiResult> during;
  w.onStep = [&] {
    if (during || !w.users().isLoggingOut()) return;
    w.onStep = nullptr;
    w.users().loginWithPhonePassword(QStringLiteral("13800138000"), QStringLiteral("secret-7")).then([&](const ApiResult& r) {
      during = r;
    });
  };
  EXPECT_TRUE(w.run(w.users().logout()));
  ASSERT_TRUE(waitUntil([&] { return during.has_value(); }, 20000));
  EXPECT_FALSE(during->success);
  EXPECT_EQ(during->message, QStringLiteral("正在退出账号，请稍后重新登录"));
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_FALSE(w.storedToken());
  // A second sign-out while one runs is refused at once.
  w.onStep = nullptr;
  ASSERT_TRUE(w.signIn().success);
  auto first = w.users().logout();
  EXPECT_FALSE(w.run(w.users().logout()));
  EXPECT_TRUE(w.run(std::move(first)));
}

TEST(UserSession, SigningInAsAnotherUserSignsTheHeldOneOutFirst) {
  World w;
  w.account.addUser(8, QStringLiteral("13900000008"), {}, QStringLiteral("pw-8"));
  ASSERT_TRUE(w.signIn().success);
  w.steps.clear();
  const ApiResult switched = w.signIn(QStringLiteral("13900000008"), QStringLiteral("pw-8"));
  ASSERT_TRUE(switched.success);
  EXPECT_EQ(w.users().currentUser->id, 8);
  // The ordinary sign-out of 7 ran before 8 was installed: its changes asked for, its data cleaned up.
  const qsizetype cleanup = w.steps.indexOf(QStringLiteral("sync.handleLogoutCleanup"));
  EXPECT_GE(w.steps.indexOf(QStringLiteral("sync.retainLocalChangesForLogout")), 0);
  EXPECT_GE(cleanup, 0);
  EXPECT_GT(w.steps.indexOf(QStringLiteral("sync.syncAll")), cleanup);
  EXPECT_TRUE(w.steps.contains(QStringLiteral("reminders.cancelAll:7:") + QString::fromLatin1("tk-7-1")));
  EXPECT_EQ(storedRecordId(w), QStringLiteral("8"));
  // The same switch over an expired session; when 8's changes are kept there, 7 is refused after the sign-out.
  w.users().markSessionExpired();
  w.keepChanges = true;
  const ApiResult refused = w.signIn();
  EXPECT_FALSE(refused.success);
  // 8 has no nickname: it is named by its number, masked as its record keeps it.
  EXPECT_EQ(refused.message, QStringLiteral("本机保留了原账号的未上传修改，请先登录原账号恢复，暂不能切换其他账号（原账号：139****0008）"));
  EXPECT_FALSE(w.preferencesFile().contains("13900000008")) << "the kept number is stored masked";
  EXPECT_FALSE(w.users().currentUser);
  // A sign-out that fails refuses the switch.
  w.keepChanges = false;
  ASSERT_TRUE(w.signIn(QStringLiteral("13900000008"), QStringLiteral("pw-8")).success);
  w.retained.reset();
  w.failing[QStringLiteral("local.clearWidgets")] = QStringLiteral("disk full");
  const ApiResult blocked = w.signIn();
  EXPECT_FALSE(blocked.success);
  EXPECT_TRUE(blocked.message->startsWith(QStringLiteral("退出账号未完成：disk full")));
  EXPECT_EQ(w.users().currentUser->id, 8);
}

TEST(UserSession, DemoSession) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  const auto user = w.users().currentUser;
  const auto token = w.users().token;
  const auto settings = w.users().userSettings;
  w.services.clearRequests();
  // A wrong password leaves everything as it was.
  const ApiResult wrong = w.run(w.users().loginWithDemoAccount(QString::fromLatin1(World::demoIdentifier), QStringLiteral("x")));
  EXPECT_EQ(wrong.message, QStringLiteral("演示账号或密码错误"));
  EXPECT_FALSE(w.steps.contains(QStringLiteral("demo.activate")));
  // Seeding that fails puts the four values back.
  w.failing[QStringLiteral("demo.activate")] = QStringLiteral("no room");
  const ApiResult failed = w.run(
      w.users().loginWithDemoAccount(QStringLiteral("  DEMO@Oruvelia.Invalid "), QString::fromLatin1(World::demoPassword)));
  EXPECT_EQ(failed.message, QStringLiteral("演示数据初始化失败: no room"));
  EXPECT_FALSE(w.users().isDemoSession);
  EXPECT_EQ(w.users().token, token);
  EXPECT_EQ(w.users().currentUser, user);
  EXPECT_EQ(w.users().userSettings, settings);
  EXPECT_EQ(w.storedToken(), token);
  // Capitals and blanks around the identifier are fine.
  w.failing.clear();
  const ApiResult ok = w.run(
      w.users().loginWithDemoAccount(QStringLiteral("  DEMO@Oruvelia.Invalid "), QString::fromLatin1(World::demoPassword)));
  ASSERT_TRUE(ok.success);
  EXPECT_TRUE(w.users().isDemoSession);
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_FALSE(w.users().isCloudSyncEnabled());
  EXPECT_EQ(w.users().currentUser->id, -20260318);
  EXPECT_EQ(w.users().userSettings->appNotify, 1);
  EXPECT_FALSE(w.storedToken());
  EXPECT_EQ(w.prefs().getBool(QStringLiteral("auth_demo_session")), true);
  EXPECT_GT(w.steps.indexOf(QStringLiteral("sync.clearQueue")), w.steps.indexOf(QStringLiteral("demo.activate")));
  EXPECT_TRUE(w.services.requests().isEmpty());  // the service never heard of it
  EXPECT_TRUE(w.run(w.users().fetchUserInfo()).success);
  EXPECT_TRUE(w.services.requests().isEmpty());
  // A restart comes back in the demo session, its timetables made sure of.
  w.restart();
  w.run(w.users().init());
  EXPECT_TRUE(w.users().isDemoSession);
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_TRUE(w.steps.contains(QStringLiteral("demo.ensureCourses")));
  // Its sign-out saves no notes, keeps nothing, clears the demo data and withdraws nothing remote.
  w.steps.clear();
  w.retained = 3;
  ASSERT_TRUE(w.run(w.users().logout()));
  EXPECT_TRUE(w.steps.contains(QStringLiteral("demo.clear")));
  EXPECT_TRUE(w.stepsOf(QStringLiteral("local.saveNotes")).isEmpty());
  EXPECT_TRUE(w.stepsOf(QStringLiteral("sync.retain")).isEmpty());
  EXPECT_TRUE(w.stepsOf(QStringLiteral("reminders.cancelAll")).isEmpty());
  EXPECT_FALSE(w.retained);
  EXPECT_TRUE(w.services.requests().isEmpty());
}

TEST(UserSession, ADemoSessionWhoseTimetablesCannotBeRestoredStillStarts) {
  World w;
  ASSERT_TRUE(w.run(w.users().loginWithDemoAccount(QString::fromLatin1(World::demoIdentifier),
                                                   QString::fromLatin1(World::demoPassword)))
                  .success);
  w.restart();
  w.failing[QStringLiteral("demo.ensureCourses")] = QStringLiteral("database or disk is full");
  testing::internal::CaptureStdout();
  w.run(w.users().init());
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("演示课程表补种失败: database or disk is full"), std::string::npos) << log;
  EXPECT_TRUE(w.users().isDemoSession);
  EXPECT_TRUE(w.users().isLoggedIn());
}

TEST(UserSession, SignOutRunsInItsOrderAndAFailingStepKeepsTheSession) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  const QString token = *w.users().token;
  w.prefs().setString(QStringLiteral("user_birthday_iso"), QStringLiteral("1990-05-08T00:00:00.000"));
  w.steps.clear();
  const qint64 states = w.users().authStateVersion.value();
  const qint64 birthdays = w.users().birthdayVersion.value();
  ASSERT_TRUE(w.run(w.users().logout()));
  const QStringList expected{
      QStringLiteral("local.suspendNotifications"), QStringLiteral("local.widgetsDeferred:1"),
      QStringLiteral("overlay.show:正在退出账号..."), QStringLiteral("local.saveNotes"),
      QStringLiteral("local.repairDrafts:7"), QStringLiteral("sync.retainLocalChangesForLogout"),
      QStringLiteral("local.forgetCycle"), QStringLiteral("reminders.reset"), QStringLiteral("checkin.clear"),
      QStringLiteral("local.cancelNotifications"), QStringLiteral("sync.handleLogoutCleanup"),
      QStringLiteral("local.clearWidgets"), QStringLiteral("local.refreshWidgets"),
      QStringLiteral("sync.clearRetainedAccount"), QStringLiteral("views.refresh"),
      QStringLiteral("reminders.cancelAll:7:") + token, QStringLiteral("local.discardWidgetUpdates"),
      QStringLiteral("overlay.hide"), QStringLiteral("local.widgetsDeferred:0"), QStringLiteral("local.rebuildNotifications")};
  EXPECT_EQ(w.steps, expected);
  EXPECT_TRUE(waitUntil([&] { return w.steps.count(QStringLiteral("views.refresh")) == 2; }));  // once more 120 ms later
  EXPECT_EQ(w.users().authStateVersion.value(), states + 1);
  EXPECT_EQ(w.users().birthdayVersion.value(), birthdays + 1);
  EXPECT_FALSE(w.users().currentUser);
  EXPECT_FALSE(w.users().token);
  EXPECT_FALSE(w.storedToken());
  EXPECT_FALSE(w.prefs().getString(QStringLiteral("auth_user_info")));
  EXPECT_FALSE(w.prefs().getString(QStringLiteral("user_birthday_iso")));
  EXPECT_FALSE(w.users().getBirthdayDateInfo());
  EXPECT_FALSE(w.users().logoutError());

  // Each step that fails: false, the text, the overlay gone, the session still there.
  for (const char* step : {"local.saveNotes", "sync.retainLocalChangesForLogout", "local.forgetCycle",
                           "sync.handleLogoutCleanup", "local.clearWidgets", "local.refreshWidgets"}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(w.users().isLoggedIn() || w.signIn().success);
    w.failing.clear();
    w.failing[QString::fromLatin1(step)] = QStringLiteral("boom");
    w.steps.clear();
    EXPECT_FALSE(w.run(w.users().logout()));
    EXPECT_EQ(w.users().logoutError(), QStringLiteral("退出账号未完成：boom。请重试，若仍失败请联系支持。"));
    EXPECT_TRUE(w.users().isLoggedIn());
    EXPECT_FALSE(w.users().isLoggingOut());
    EXPECT_TRUE(w.storedToken());
    EXPECT_TRUE(w.steps.contains(QStringLiteral("overlay.hide")));
    EXPECT_TRUE(w.steps.contains(QStringLiteral("local.rebuildNotifications")));
    EXPECT_TRUE(w.steps.contains(QStringLiteral("toast.error:退出账号未完成：boom。请重试，若仍失败请联系支持。")));
    EXPECT_TRUE(w.steps.contains(QStringLiteral("sync.reevaluateSse")));
    EXPECT_FALSE(w.steps.contains(QStringLiteral("local.discardWidgetUpdates")));
  }
  // A failure to cancel the local notifications is only logged.
  w.failing.clear();
  w.failing[QStringLiteral("local.cancelNotifications")] = QStringLiteral("no bus");
  EXPECT_TRUE(w.run(w.users().logout()));
  EXPECT_FALSE(w.users().logoutError());
  // With changes kept the mark stays; discarding keeps nothing and saves no note.
  ASSERT_TRUE(w.signIn().success);
  w.failing.clear();
  w.keepChanges = true;
  ASSERT_TRUE(w.run(w.users().logout()));
  EXPECT_EQ(w.retained, 7);
  w.retained.reset();
  ASSERT_TRUE(w.signIn().success);
  w.steps.clear();
  ASSERT_TRUE(w.run(w.users().logout(true)));
  EXPECT_TRUE(w.stepsOf(QStringLiteral("local.saveNotes")).isEmpty());
  EXPECT_TRUE(w.stepsOf(QStringLiteral("sync.retain")).isEmpty());
  EXPECT_FALSE(w.retained);
}

// The credential store refuses to let the token go (its file cannot be
// written: a folder stands in its place): the session stays whole, record and
// token, and the sign-out tried again once the store works finishes.
TEST(UserSession, ASignOutTheStoreRefusesKeepsTheSessionAndARetryFinishes) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  const QString token = *w.users().token;
  const QString storePath = FileCredentialStore::pathIn(w.dir.path());
  QFile file(storePath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  file.close();
  ASSERT_TRUE(QFile::remove(storePath));
  ASSERT_TRUE(QDir().mkdir(storePath));

  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(w.run(w.users().logout()));
    EXPECT_TRUE(w.users().logoutError());
    EXPECT_TRUE(w.users().isLoggedIn());
    EXPECT_EQ(w.users().token, token);
    EXPECT_TRUE(w.prefs().getString(QStringLiteral("auth_user_info")));
    EXPECT_FALSE(w.users().isLoggingOut());
  }

  ASSERT_TRUE(QDir().rmdir(storePath));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(stored);
  file.close();
  EXPECT_TRUE(w.run(w.users().logout()));
  EXPECT_FALSE(w.users().logoutError());
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_FALSE(w.users().token);
  EXPECT_FALSE(w.storedToken());
  EXPECT_FALSE(w.prefs().getString(QStringLiteral("auth_user_info")));
  w.restart();
  w.run(w.users().init());
  EXPECT_FALSE(w.users().isLoggedIn());
}

// Where no keyring is and the user did not choose the file, the session lasts
// while the app runs: nothing of it on the disk, and a restart is signed out.
TEST(UserSession, WithoutAKeyringOrTheFileTheSessionLastsUntilExit) {
  World w(false);
  ASSERT_TRUE(w.signIn().success);
  const QString token = *w.users().token;
  EXPECT_EQ(w.engine->get<Credentials>().backend(), Credentials::Backend::memory);
  EXPECT_FALSE(QFile::exists(FileCredentialStore::pathIn(w.dir.path())));
  EXPECT_FALSE(w.preferencesFile().contains(token.toUtf8()));
  w.restart();
  w.run(w.users().init());
  EXPECT_FALSE(w.users().isLoggedIn());
  EXPECT_FALSE(w.users().token);
}

// A keyring that is there but refuses every write (no collection to keep
// secrets in) counts as none: the session is kept in the file the user chose,
// lasts over a restart and its sign-out finishes.
TEST(UserSession, AKeyringThatRefusesToStoreLeavesTheSessionWhole) {
  World w;
  auto keyring = std::make_shared<KeyringStandIn::Secrets>();
  w.engine->get<Credentials>().useKeyring(std::make_unique<KeyringStandIn>(keyring, true));
  ASSERT_TRUE(w.signIn().success);
  const QString token = *w.users().token;
  EXPECT_EQ(w.storedToken(), token);
  w.restart();
  w.engine->get<Credentials>().useKeyring(std::make_unique<KeyringStandIn>(keyring, true));
  w.run(w.users().init());
  EXPECT_TRUE(w.users().isLoggedIn());
  EXPECT_EQ(w.users().token, token);
  EXPECT_TRUE(w.run(w.users().logout()));
  EXPECT_FALSE(w.users().logoutError());
  EXPECT_FALSE(w.storedToken());
  EXPECT_TRUE(keyring->isEmpty());
}

TEST(UserSession, ARemoteReminderRefusalRefreshesAtMostOnceAMinute) {
  World w;
  EXPECT_TRUE(w.users().canUseRemoteReminders());
  ASSERT_TRUE(w.signIn().success);
  const auto refreshes = [&] { return w.account.requestsTo(QStringLiteral("/1.0/user/info")).size(); };
  const qsizetype start = refreshes();
  w.users().handleRemoteReminderStatus({.enabled = false, .errcode = -30});
  EXPECT_FALSE(w.users().canUseRemoteReminders());
  w.users().handleRemoteReminderStatus({.enabled = false});  // while the first runs
  ASSERT_TRUE(waitUntil([&] { return refreshes() == start + 1; }));
  drainEvents(100);
  w.users().handleRemoteReminderStatus({.enabled = false});
  w.clock->advanceMillis(59'000);
  w.users().handleRemoteReminderStatus({.enabled = false});
  drainEvents(200);
  EXPECT_EQ(refreshes(), start + 1);
  w.clock->advanceMillis(2'000);
  w.users().handleRemoteReminderStatus({.enabled = false});
  ASSERT_TRUE(waitUntil([&] { return refreshes() == start + 2; }));
  w.users().handleRemoteReminderStatus({.enabled = true});
  EXPECT_TRUE(w.users().canUseRemoteReminders());
}

TEST(UserSession, CodesChecksAndBindings) {
  World w;
  // Codes are issued per target and purpose; the existence checks read the answer's code.
  ASSERT_TRUE(w.run(w.users().sendEmailCode(QStringLiteral("new@example.org"), QStringLiteral("1"))).success);
  EXPECT_TRUE(w.steps.contains(QStringLiteral("telemetry.action:11")));
  EXPECT_FALSE(w.run(w.users().checkEmailExists(QStringLiteral("new@example.org"))));
  EXPECT_TRUE(w.run(w.users().checkEmailExists(QStringLiteral("lin@example.org"))));
  const QString code = w.account.issuedCode(QStringLiteral("new@example.org"), QStringLiteral("1"));
  ASSERT_FALSE(code.isEmpty());
  EXPECT_EQ(w.services.state(QStringLiteral("account"))["codes"]["new@example.org"]["1"], code.toStdString());
  EXPECT_EQ(w.run(w.users().signupEmail(QStringLiteral("000000"), QStringLiteral("new@example.org"), QStringLiteral("pw"))).errCode,
            errCodeInvalidEmailCode);
  const ApiResult signedUp = w.run(w.users().signupEmail(code, QStringLiteral("new@example.org"), QStringLiteral("pw")));
  ASSERT_TRUE(signedUp.success) << signedUp.message.value_or("").toStdString();
  EXPECT_GE(w.users().currentUser->id, 100);
  EXPECT_EQ(json::getString(*w.account.requests().last().json(), "nick_name"), QString());

  // A binding without a password sends exactly the number and the code.
  ASSERT_TRUE(w.run(w.users().sendSmsCode(QStringLiteral("13700000000"), QStringLiteral("4"))).success);
  const QString bindCode = w.account.issuedCode(QStringLiteral("13700000000"), QStringLiteral("4"));
  w.services.addFault({.path = QStringLiteral("/1.0/user/info"), .status = 503, .count = 1});
  const ApiResult bound = w.run(w.users().bindPhone(bindCode, std::nullopt, QStringLiteral("13700000000")));
  // The binding is made, but the account could not be read after it: the
  // answer is the refresh's failure, with its code and text.
  EXPECT_FALSE(bound.success);
  const ApiResult refreshAlone = [&] {
    w.services.addFault({.path = QStringLiteral("/1.0/user/info"), .status = 503, .count = 1});
    return w.run(w.users().fetchUserInfo());
  }();
  EXPECT_FALSE(refreshAlone.success);
  EXPECT_EQ(bound.errCode, refreshAlone.errCode);
  EXPECT_EQ(bound.message, refreshAlone.message);
  const EmuRequest bind = w.account.requestsTo(QStringLiteral("/1.0/user/bind/phone")).last();
  EXPECT_EQ(*bind.json(), (Json{{"phone", "13700000000"}, {"code", bindCode.toStdString()}}));
  EXPECT_EQ(w.account.user(w.users().currentUser->id)->phone, QStringLiteral("13700000000"));
  // With the account readable, the binding answers the refreshed record.
  ASSERT_TRUE(w.run(w.users().sendEmailCode(QStringLiteral("bind@example.org"), QStringLiteral("4"))).success);
  const ApiResult mailBound = w.run(w.users().bindEmail(
      w.account.issuedCode(QStringLiteral("bind@example.org"), QStringLiteral("4")), QStringLiteral("bind@example.org"), std::nullopt));
  ASSERT_TRUE(mailBound.success) << mailBound.message.value_or(QString()).toStdString();
  EXPECT_EQ(w.users().currentUser->email, QStringLiteral("bind@example.org"));
  // A reset by code, unauthenticated.
  ASSERT_TRUE(w.run(w.users().sendSmsCode(QStringLiteral("13800138000"), QStringLiteral("3"))).success);
  const ApiResult reset = w.run(w.users().resetPasswordByPhone(
      w.account.issuedCode(QStringLiteral("13800138000"), QStringLiteral("3")), QStringLiteral("fresh-7"), QStringLiteral("13800138000")));
  EXPECT_TRUE(reset.success);
  EXPECT_TRUE(w.account.requests().last().header("Authorization").isEmpty());
  EXPECT_TRUE(w.signIn(QStringLiteral("13800138000"), QStringLiteral("fresh-7")).success);
}

TEST(UserSession, BirthdaysPickedLunarOrSolar) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  const auto set = [&](std::optional<DateInfo> info) { return w.run(w.users().setBirthdayTask(info)); };
  const qint64 revision = w.users().birthdayVersion.value();
  // The eighth lunar month, day 15 of 2024: that year's Mid-Autumn day, 17 September.
  ASSERT_TRUE(set(DateInfo{2024, 8, 15, true, false}));
  EXPECT_EQ(fieldsOf(w.users().getBirthdayDateInfo()), fieldsOf(DateInfo{2024, 8, 15, true, false}));
  EXPECT_EQ(w.prefs().getString(QStringLiteral("user_birthday_iso")), QStringLiteral("2024-09-17T00:00:00.000"));
  EXPECT_EQ(w.account.settingsBodies().last(), (Json{{"birthday", "2024-09-17"}, {"birthday_is_lunar", 1}}));
  EXPECT_EQ(w.users().cachedBirthday(), DateTime::local(2024, 9, 17));
  EXPECT_EQ(w.users().birthdayVersion.value(), revision + 1);
  // A leap month converts with its negative month: the leap sixth month of 2025 begins on 25 July.
  EXPECT_EQ(UserManager::_dateInfoToSolar(DateInfo{2025, 6, 1, true, true}), DateTime::local(2025, 7, 25));
  // Day 30 of a lunar month of 29 days is no date: stored as picked, without a solar date or a remote update.
  const auto saves = w.account.settingsBodies().size();
  ASSERT_FALSE(UserManager::_dateInfoToSolar(DateInfo{2024, 1, 30, true, false}));
  set(DateInfo{2024, 1, 30, true, false});
  EXPECT_EQ(fieldsOf(w.users().getBirthdayDateInfo()), fieldsOf(DateInfo{2024, 1, 30, true, false}));
  EXPECT_EQ(w.account.settingsBodies().size(), saves);
  // Removing it removes both keys and clears the remote birthday.
  set(std::nullopt);
  EXPECT_FALSE(w.prefs().getString(QStringLiteral("user_birthday_iso")));
  EXPECT_FALSE(w.prefs().getString(QStringLiteral("user_birthday_info")));
  EXPECT_EQ(w.account.settingsBodies().last(), (Json{{"birthday", ""}, {"birthday_is_lunar", 0}}));
  EXPECT_FALSE(w.users().getBirthday());
  // A refresh with a remote birthday writes it here.
  w.account.settings["birthday"] = "1990-05-08";
  ASSERT_TRUE(w.run(w.users().fetchUserInfo()).success);
  EXPECT_EQ(w.users().getBirthday(), DateTime::local(1990, 5, 8));
  EXPECT_TRUE(w.prefs().getString(QStringLiteral("user_birthday_iso")).has_value());
}

TEST(UserSession, ThePopupMirrorsTheSessionWithoutTheToken) {
  World w;
  ASSERT_TRUE(w.signIn().success);
  ASSERT_TRUE(w.run(w.users().fetchUserInfo()).success);
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup});
  auto& mirror = popup.get<UserManager>();
  mirror.setConfig(w.users().config());
  const Json snapshot = w.users().exportPopupSnapshot();
  EXPECT_FALSE(json::dump(snapshot).contains(*w.users().token));
  mirror.applyPopupSnapshot(snapshot);
  EXPECT_TRUE(mirror.isLoggedIn());
  EXPECT_EQ(mirror.token, QStringLiteral("__popup__"));
  EXPECT_EQ(mirror.currentUser, w.users().currentUser);
  EXPECT_EQ(mirror.userSettings, w.users().userSettings);
  // The placeholder never reaches the service.
  w.services.clearRequests();
  EXPECT_FALSE(w.run(mirror.fetchUserInfo()).success);
  EXPECT_FALSE(w.run(mirror.updatePasswordByOldTask(QStringLiteral("a"), QStringLiteral("a"))).success);
  EXPECT_TRUE(w.services.requests().isEmpty());
  EXPECT_FALSE(mirror.isSessionExpired);
  // A demo session: no token there, the placeholder and the demo record here.
  ASSERT_TRUE(w.run(w.users().loginWithDemoAccount(QString::fromLatin1(World::demoIdentifier),
                                                   QString::fromLatin1(World::demoPassword)))
                  .success);
  const Json demo = w.users().exportPopupSnapshot();
  EXPECT_EQ(demo["hasToken"], false);
  EXPECT_EQ(demo["isDemoSession"], true);
  mirror.applyPopupSnapshot(demo);
  EXPECT_TRUE(mirror.isLoggedIn());
  EXPECT_EQ(mirror.token, QStringLiteral("__popup__"));
  EXPECT_EQ(mirror.currentUser->id, -20260318);
}

}  // namespace user_session_test
