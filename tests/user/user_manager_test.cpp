#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/maker_services/scripted_server.h"
#include "user/user_manager.h"

#include <gtest/gtest.h>

namespace {

ApiResult change(UserManager& users, const QString& newPassword, const QString& oldPassword) {
  std::optional<ApiResult> result;
  users.updatePasswordByOld(newPassword, oldPassword, [&](const ApiResult& r) { result = r; });
  EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
  return result.value_or(ApiResult{});
}

TEST(UserManager, DemoAccountComparesWithTheConfiguredPassword) {
  Engine engine(Engine::Options{});
  UserManager users(engine, {{}, "demo-123456"});
  users.currentUser = UserInfo{1, "demo", {}, {}};
  users.isDemoSession = true;
  EXPECT_EQ(change(users, "demo-123456", "demo-123456"), ApiResult::ok(Json::object()));
  const ApiResult wrong = change(users, "other-1", "demo-123456");
  EXPECT_FALSE(wrong.success);
  EXPECT_EQ(wrong.errCode, -1);
  EXPECT_EQ(wrong.message, QStringLiteral("演示账号不支持修改密码"));
  UserManager unconfigured(engine, {});
  unconfigured.isDemoSession = true;
  EXPECT_FALSE(change(unconfigured, "", "").success);  // no built-in demo password
}

TEST(UserManager, PostsDigestsWithTheToken) {
  ScriptedServer server([](const EmuRequest& r) {
    if (r.header("Authorization") != "Bearer tk") return ScriptedServer::Response{401, R"({"errcode":401})"};
    return ScriptedServer::Response{200, R"({"errcode":0,"token":"new"})"};
  });
  Engine engine(Engine::Options{});
  UserManager users(engine, {server.baseUrl() + "/", {}});
  users.currentUser = UserInfo{7, "u", {}, {}};
  users.token = "tk";
  const ApiResult ok = change(users, "new-password", "old-password");
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(json::getString(ok.data, "token"), "new");
  ASSERT_EQ(server.requests.size(), 1);
  EXPECT_EQ(server.requests[0].method, "POST");
  EXPECT_EQ(server.requests[0].path, "/1.0/user/update/password");
  EXPECT_EQ(server.requests[0].header("Content-Type"), "application/json");
  const auto body = json::parse(server.requests[0].body);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(UserManager::md5Hex("secret"), "5ebe2294ecd0e0f08eab7690d2a6ee69");
  EXPECT_EQ(json::getString(*body, "old_password"), UserManager::md5Hex("old-password"));
  EXPECT_EQ(json::getString(*body, "password"), UserManager::md5Hex("new-password"));

  users.token = "bad";
  const ApiResult rejected = change(users, "a", "b");
  EXPECT_FALSE(rejected.success);
  EXPECT_EQ(rejected.errCode, 401);
}

TEST(UserManager, UnreachableServiceIsAFailureNotAHang) {
  Engine engine(Engine::Options{});
  UserManager users(engine, {"http://127.0.0.1:1", {}});
  users.currentUser = UserInfo{7, "u", {}, {}};
  users.token = "tk";
  const ApiResult result = change(users, "x", "x");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.errCode, -1);
  users.token.reset();
  EXPECT_EQ(change(users, "x", "x").errCode, 401);
}

}  // namespace
