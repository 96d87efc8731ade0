#include "user/user_info.h"
#include "user/user_manager.h"
#include "time/date_time.h"

#include <gtest/gtest.h>

namespace user_info_test {

UserInfo read(const char* text) {
  const auto map = json::parse(std::string_view(text));
  EXPECT_TRUE(map) << text;
  return UserInfo::fromJson(map.value_or(Json::object())).value_or(UserInfo{.id = -999});
}

TEST(UserInfo, ReadsTheServiceLooseTypes) {
  const UserInfo u = read(R"({"id":42,"nick_name":"小林","headimgurl":"https://h/1.png","head_url":"x","phone":13800138000,
      "phone_verified":1,"email":"a@b.c","email_verified":true,"create_time":1700000000123,"last_login_time":"1700000500",
      "ip":"1.2.3.4","device_id":"d","union_id":"wx","weixin_id":"other","login_count":3,"has_password":true})");
  EXPECT_EQ(u.id, 42);
  EXPECT_EQ(u.nickName, QStringLiteral("小林"));
  EXPECT_EQ(u.headUrl, QStringLiteral("https://h/1.png"));  // the first key present wins
  EXPECT_EQ(u.phone, QStringLiteral("13800138000"));       // a number by its digits
  EXPECT_TRUE(u.phoneVerified);
  EXPECT_TRUE(u.emailVerified);
  EXPECT_EQ(u.createTime, 1700000000);  // milliseconds, rounded to seconds
  EXPECT_EQ(u.loginTime, 1700000500);
  EXPECT_EQ(u.weixinId, QStringLiteral("wx"));
  EXPECT_EQ(u.loginCount, 3);
  EXPECT_TRUE(u.hasPassword);
  EXPECT_FALSE(u.qq);
  // A missing key never fails; a null "qq" is an empty text.
  const UserInfo bare = read(R"({"qq":null})");
  EXPECT_EQ(bare.id, 0);
  EXPECT_EQ(bare.qq, QString());
}

TEST(UserInfo, TimesFlagsAndUnreadableRecords) {
  struct TimeCase {
    const char* value;
    qint64 seconds;
  } times[] = {{"1700000000500", 1700000001}, {"1700000000499", 1700000000}, {"1700000000", 1700000000},
               {R"("1700000000")", 1700000000}, {R"(" 1700000000123 ")", 1700000000}, {R"("2023-11-14T22:13:20Z")", 1700000000},
               {"1.7e9", 0}, {R"("")", 0}, {R"("soon")", 0}, {"null", 0}, {"true", 0}};
  for (const auto& c : times)
    EXPECT_EQ(read((std::string(R"({"create_time":)") + c.value + "}").c_str()).createTime, c.seconds) << c.value;
  // Without a zone a date-time is the device zone's wall clock.
  EXPECT_EQ(read(R"({"login_time":"2023-11-15 06:13:20"})").loginTime,
            DateTime::local(2023, 11, 15, 6, 13, 20).millisecondsSinceEpoch() / 1000);

  struct FlagCase {
    const char* record;
    bool phoneVerified;
    bool hasPassword;
  } flags[] = {{R"({"phone_verified":1,"has_password":1})", true, false},
               {R"({"phone_verified":true,"has_password":true})", true, true},
               {R"({"phone_verified":"1","has_password":"true"})", false, false},
               {R"({"phone_verified":2})", false, false}};
  for (const auto& c : flags) {
    const UserInfo u = read(c.record);
    EXPECT_EQ(u.phoneVerified, c.phoneVerified) << c.record;
    EXPECT_EQ(u.hasPassword, c.hasPassword) << c.record;
  }
  for (const char* bad : {R"({"id":"42"})", R"({"id":4.5})", R"({"login_count":"3"})", "[]"})
    EXPECT_FALSE(UserInfo::fromJson(*json::parse(std::string_view(bad)))) << bad;
}

TEST(UserInfo, StoredFormKeepsItsOrderAndDropsThePasswordFlag) {
  UserInfo u = read(R"({"id":42,"nick_name":"n","phone_verified":1,"email_verified":true,"has_password":true,"qq":null})");
  const Json stored = u.toStoredJson();
  std::vector<std::string> keys;
  for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "nick_name", "head_url", "phone", "phone_verified", "email", "email_verified",
                                            "create_time", "login_time", "ip", "device_id", "weixin_id", "login_count", "qq"}));
  const UserInfo back = *UserInfo::fromJson(stored);
  EXPECT_TRUE(back.phoneVerified);
  EXPECT_TRUE(back.emailVerified);
  EXPECT_FALSE(back.hasPassword);     // until the next refresh
  EXPECT_EQ(back.qq, QString());      // a null qq comes back as an empty text
  EXPECT_EQ(*UserInfo::fromJson(u.toJson()), u);  // the popup's form keeps everything
  EXPECT_EQ(u.toJson().begin().key(), "id");
}

TEST(UserInfo, NickNamesDecodeOnlyFromCleanBase64Utf8) {
  const QString chinese = QStringLiteral("小林同学");
  struct Case {
    QString in;
    QString out;
  } cases[] = {
      {QString::fromLatin1(chinese.toUtf8().toBase64()), chinese},
      {QStringLiteral("abc"), QStringLiteral("abc")},      // not a multiple of 4
      {QStringLiteral("abcd"), QStringLiteral("abcd")},    // decodes to bytes that are no UTF-8
      {QStringLiteral("AAAA"), QStringLiteral("AAAA")},    // control characters
      {QStringLiteral("ICAg"), QStringLiteral("ICAg")},    // blank once decoded
      {QStringLiteral("5bCP5p6X\n"), QStringLiteral("5bCP5p6X\n")},  // a trailing line break is not base64
      {QStringLiteral("5b=P"), QStringLiteral("5b=P")},    // padding inside
      {QStringLiteral("TGlu"), QStringLiteral("Lin")},
      {QStringLiteral("小林"), QStringLiteral("小林")},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(UserManager::_tryDecodeBase64(c.in), c.out) << c.in.toStdString();
}

TEST(UserInfo, DemoRecord) {
  const UserInfo demo = UserInfo::demo(QStringLiteral("demo@oruvelia.invalid"), 1700000000);
  EXPECT_EQ(demo.id, -20260318);
  EXPECT_EQ(demo.nickName, QStringLiteral("演示账号"));
  EXPECT_EQ(demo.email, QStringLiteral("demo@oruvelia.invalid"));
  EXPECT_TRUE(demo.emailVerified);
  EXPECT_EQ(demo.deviceId, QStringLiteral("demo-local-device"));
  EXPECT_EQ(demo.loginCount, 1);
  EXPECT_EQ(demo.createTime, 1700000000);
}

}  // namespace user_info_test
