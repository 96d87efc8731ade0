#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/maker_services/account.h"
#include "support/event_loop.h"
#include "user/user_manager.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

struct RemoteSettingsFixture {
  AccountServiceEmulator service;
  Engine engine{Engine::Options{}};
  // The engine's own, which the settings store follows.
  UserManager& users = engine.get<UserManager>();
  RemoteSettingsFixture() {
    users.setConfig({service.baseUrl(), {}});
    users.currentUser = UserInfo{.id = 7, .nickName = QStringLiteral("u")};
    users.token = QStringLiteral("tk-valid");
  }
  ApiResult save(const UserManager::SettingsUpdate& update, int timeoutMs = 20000) {
    std::optional<ApiResult> result;
    users.updateUserSettings(update, [&](const ApiResult& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, timeoutMs));
    return result.value_or(ApiResult{});
  }
};

TEST(UserRemoteSettings, ReadsNumbersBooleansAndNumericText) {
  const auto s = UserRemoteSettings::fromJson(*json::parse(std::string_view(
      R"({"email_notify":true,"weixin_notify":"1","app_notify":1.0,"weixin_create_event_category_remote_id":"42",
          "weixin_create_todo_list_name":"工作","weixin_create_todo_priority":"x"})")));
  EXPECT_EQ(s.emailNotify, 1);
  EXPECT_EQ(s.weixinNotify, 1);
  EXPECT_EQ(s.appNotify, 1);
  EXPECT_EQ(s.smsNotify, 0);
  EXPECT_EQ(s.weixinCreateEventCategoryRemoteId, 42);
  EXPECT_EQ(s.weixinCreateTodoListRemoteId, 0);
  EXPECT_EQ(s.weixinCreateTodoListName, QStringLiteral("工作"));
  EXPECT_EQ(s.weixinCreateTodoPriority, 0);
  EXPECT_EQ(UserRemoteSettings::fromJson(s.toJson()), s);

  // The integer rule: a number's integer part, a text's integer digits only.
  const std::pair<const char*, int> integers[] = {{"true", 1}, {"false", 0}, {"1", 1}, {"1.9", 1}, {R"("1")", 1}, {R"(" 2 ")", 2},
                                                  {R"("1.9")", 0}, {R"("yes")", 0}, {"null", 0}, {"[1]", 0}};
  for (const auto& [value, expected] : integers) {
    const auto map = json::parse(std::string(R"({"email_notify":)") + value + "}");
    ASSERT_TRUE(map) << value;
    EXPECT_EQ(UserRemoteSettings::fromJson(*map).emailNotify, expected) << value;
  }
  // The text rule: a value's text form, whatever its type.
  const std::pair<const char*, const char*> texts[] = {{R"("工作")", "工作"}, {"12", "12"}, {"true", "true"}, {"null", ""}};
  for (const auto& [value, expected] : texts) {
    const auto map = json::parse(std::string(R"({"weixin_create_todo_list_name":)") + value + "}");
    ASSERT_TRUE(map) << value;
    EXPECT_EQ(UserRemoteSettings::fromJson(*map).weixinCreateTodoListName, QString::fromUtf8(expected)) << value;
  }

  struct Case {
    const char* value;
    bool expected;
  } cases[] = {{"true", true}, {"1", true}, {"2", true}, {"0", false}, {R"("YES")", true}, {R"("True")", true},
               {R"("1")", true}, {R"("no")", false}, {R"("0")", false}, {"null", false}, {"[]", false}};
  for (const auto& c : cases) {
    const auto map = json::parse(std::string(R"({"weixin_bound":)") + c.value + "}");
    ASSERT_TRUE(map) << c.value;
    EXPECT_EQ(UserNotificationTargets::fromJson(*map).weixinBound, c.expected) << c.value;
  }
}

TEST(UserRemoteSettings, BothPathFormsLandUnderTheVersionedBase) {
  Engine engine(Engine::Options{});
  for (const QString& base : {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9/")}) {
    UserManager users(engine, {base, {}});
    EXPECT_EQ(users.apiUrl(QStringLiteral("/user/update/settings")),
              QStringLiteral("http://127.0.0.1:9/1.0/user/update/settings"));
    EXPECT_EQ(users.apiUrl(QStringLiteral("user/weixin/mp/check_subscribe")),
              QStringLiteral("http://127.0.0.1:9/1.0/user/weixin/mp/check_subscribe"));
  }
}

TEST(UserRemoteSettings, SavesOnlyTheGivenKeysAndTakesTheServiceAnswer) {
  RemoteSettingsFixture f;
  auto& settings = f.engine.get<SettingsManager>();
  settings.set(Setting::enableEmailNotifications, false);
  const ApiResult ok = f.save({.emailNotify = true});
  ASSERT_TRUE(ok.success) << ok.message.value_or("").toStdString();
  ASSERT_EQ(f.service.requests().size(), 1);
  const auto request = f.service.requests()[0];  // requests() answers a copy
  EXPECT_EQ(request.path, "/1.0/user/update/settings");
  EXPECT_EQ(request.header("Authorization"), "Bearer tk-valid");
  EXPECT_EQ(f.service.settingsBodies()[0], Json({{"email_notify", 1}}));
  ASSERT_TRUE(f.users.userSettings);
  EXPECT_EQ(f.users.userSettings->emailNotify, 1);
  EXPECT_TRUE(settings.get(Setting::enableEmailNotifications));
  EXPECT_TRUE(settings.enableAppNotifications());  // the service's app_notify 1
  ASSERT_TRUE(f.users.notificationTargets);
  EXPECT_TRUE(f.users.notificationTargets->emailBound);

  const ApiResult quick = f.save({.weixinCreateTodoListRemoteId = 0, .weixinCreateTodoListName = QStringLiteral("工作")});
  ASSERT_TRUE(quick.success);
  EXPECT_EQ(f.service.settingsBodies()[1],
            Json({{"weixin_create_todo_list_remote_id", 0}, {"weixin_create_todo_list_name", "工作"}}));
  EXPECT_EQ(f.users.userSettings->weixinCreateTodoListName, QStringLiteral("工作"));

  f.service.refuse = QStringLiteral("服务繁忙");
  const ApiResult refused = f.save({.weixinNotify = true});
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.errCode, 10001);
  EXPECT_EQ(refused.message, QStringLiteral("服务繁忙"));
  EXPECT_EQ(f.users.userSettings->weixinNotify, 0);  // the copy keeps what the service holds
}

TEST(UserRemoteSettings, ClientSideRefusals) {
  RemoteSettingsFixture f;
  const ApiResult empty = f.save({});
  EXPECT_EQ(empty.errCode, -1);
  EXPECT_EQ(empty.message, QStringLiteral("无可更新字段"));
  f.users.token.reset();
  const ApiResult signedOut = f.save({.appNotify = true});
  EXPECT_EQ(signedOut.errCode, -1);
  EXPECT_EQ(signedOut.message, QStringLiteral("未登录"));
  EXPECT_TRUE(f.service.requests().isEmpty());

  // The demo account keeps its values here; app_notify starts at 1.
  f.users.isDemoSession = true;
  auto& settings = f.engine.get<SettingsManager>();
  const ApiResult demo = f.save({.weixinNotify = true});
  ASSERT_TRUE(demo.success);
  EXPECT_EQ(f.users.userSettings->weixinNotify, 1);
  EXPECT_EQ(f.users.userSettings->appNotify, 1);
  EXPECT_TRUE(settings.get(Setting::enableWeChatNotifications));
  EXPECT_TRUE(f.service.requests().isEmpty());
}

TEST(UserRemoteSettings, RefusedTokenEndsTheSession) {
  RemoteSettingsFixture f;
  f.users.token = QStringLiteral("tk-old");
  const qint64 before = f.users.authStateVersion.value();
  const ApiResult result = f.save({.appNotify = false});
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.errCode, 401);
  EXPECT_TRUE(f.users.isSessionExpired);
  EXPECT_FALSE(f.users.isLoggedIn());
  EXPECT_GT(f.users.authStateVersion.value(), before);
  // The standard text of the refusal, whatever the service wrote.
  EXPECT_EQ(f.users.pendingAuthIssueMessage, QStringLiteral("未登录或登录已过期，请重新登录"));
  EXPECT_FALSE(f.users.userSettings);
}

TEST(UserRemoteSettings, AnswerForAnEarlierSessionIsIgnored) {
  RemoteSettingsFixture f;
  f.service.delayMs = 300;
  std::optional<ApiResult> result;
  f.users.updateUserSettings({.emailNotify = true}, [&](const ApiResult& r) { result = r; });
  // The session changes while the save is under way.
  f.users.markSessionExpired();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->message, QStringLiteral("登录状态已变化，忽略旧响应"));
  EXPECT_FALSE(f.users.userSettings);
}

TEST(UserRemoteSettings, StalledServiceTimesOutAfterFifteenSeconds) {
  RemoteSettingsFixture f;
  f.service.stall = true;
  QElapsedTimer clock;
  clock.start();
  const ApiResult result = f.save({.emailNotify = true}, 60000);
  EXPECT_GE(clock.elapsed(), UserManager::requestTimeoutMs - 2000);  // Qt checks the transfer time coarsely
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, QStringLiteral("请求超时，请稍后重试"));
}

TEST(UserRemoteSettings, FollowCheckRefreshesTheTargets) {
  RemoteSettingsFixture f;
  const auto check = [&] {
    std::optional<bool> followed;
    f.users.checkWeixinMpSubscribe([&](bool v) { followed = v; });
    EXPECT_TRUE(waitUntil([&] { return followed.has_value(); }, 20000));
    return followed.value_or(false);
  };
  EXPECT_FALSE(check());
  ASSERT_TRUE(f.users.notificationTargets);
  EXPECT_FALSE(f.users.notificationTargets->weixinMpSubscribed);
  f.service.subscribed = true;
  EXPECT_TRUE(check());
  EXPECT_EQ(f.service.requests().last().path, "/1.0/user/weixin/mp/check_subscribe");
  EXPECT_EQ(f.service.requests().last().header("Authorization"), "Bearer tk-valid");
  f.users.token.reset();
  const auto sent = f.service.requests().size();
  EXPECT_FALSE(check());
  EXPECT_EQ(f.service.requests().size(), sent);  // no token: not asked
}

TEST(UserRemoteSettings, EnsureLoginGoesThroughTheSignInPanel) {
  Engine engine(Engine::Options{});
  UserManager users(engine, {});
  const auto ensure = [&] {
    std::optional<bool> answer;
    users.ensureLogin(nullptr, [&](bool v) { answer = v; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(false);
  };
  EXPECT_FALSE(users.canSignIn());
  EXPECT_FALSE(ensure());  // no panel: stays signed out

  int opened = 0;
  QStringList messages;
  users.showSignInMessage = [&](QWidget*, const QString& text) { messages << text; };
  users.signInPanel = [&]() -> UserManager::SignInPanel {
    return [&](QWidget*, std::function<void()> closed) {
      ++opened;
      users.currentUser = UserInfo{.id = 3};
      users.token = QStringLiteral("tk");
      users.isSessionExpired = false;
      closed();
    };
  };
  users.currentUser = UserInfo{.id = 3};
  users.isSessionExpired = true;
  users.pendingAuthIssueMessage = QStringLiteral("登录已过期");
  EXPECT_TRUE(users.canSignIn());
  EXPECT_TRUE(ensure());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(messages, QStringList{QStringLiteral("登录已过期")});
  EXPECT_TRUE(ensure());  // signed in: no panel
  EXPECT_EQ(opened, 1);
}

}  // namespace
