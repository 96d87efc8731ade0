#include "net/secret_mask.h"

#include <gtest/gtest.h>

namespace {

TEST(SecretMask, SecretKeysAreToldFromOrdinaryOnes) {
  for (const char* key : {"token", "accessToken", "refresh_token", "X-Session-Token", "password", "newPwd", "passwd",
                          "client_secret", "Cookie", "Authorization", "code", "smsCode", "verify_code", "authCode",
                          "code_verifier", "state", "apiKey", "sessionId", "ticket", "signature"})
    EXPECT_TRUE(net::isSecretKey(QString::fromLatin1(key))) << key;
  for (const char* key : {"errcode", "errCode", "statusCode", "countryCode", "phone", "email", "id", "name", "",
                          "message", "data", "cityid", "status", "code_challenge"})
    EXPECT_FALSE(net::isSecretKey(QString::fromLatin1(key))) << key;
}

TEST(SecretMask, TextsKeepTheirShapeWithoutTheSecrets) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {R"({"phone":"13800000000","password":"hunter2","code":"123456"})",
       R"({"phone":"13800000000","password":"***","code":"***"})"},
      {R"({"data": {"token": "abc.def", "expires": 3600}})", R"({"data": {"token": "***", "expires": 3600}})"},
      {R"({"errcode": 40001, "errmsg": "bad"})", R"({"errcode": 40001, "errmsg": "bad"})"},
      {"grant_type=refresh&refresh_token=r1&client_id=c", "grant_type=refresh&refresh_token=***&client_id=c"},
      {"Authorization: Bearer eyJhbGciOi.x.y\nAccept: */*", "Authorization: ***\nAccept: */*"},
      {"Cookie: sid=1; theme=dark", "Cookie: ***"},
      {"failed with Bearer abc123 at step 2", "failed with Bearer *** at step 2"},
      {R"(Digest username="u", realm="r", response="ff")", "Digest ***"},
      {R"({"token":"a\"b","n":1})", R"({"token":"***","n":1})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::maskedText(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked)) << c.text;
}

TEST(SecretMask, UrlsLoseSecretQueryValuesAndPasswords) {
  EXPECT_EQ(net::maskedUrl(QUrl(QStringLiteral("https://u:pw@h.example/a?city=x&token=t&code=9"))),
            QStringLiteral("https://u:***@h.example/a?city=x&token=***&code=***"));
  EXPECT_EQ(net::maskedUrl(QUrl(QStringLiteral("https://h.example/cb#access_token=t&state=s"))),
            QStringLiteral("https://h.example/cb#access_token=***&state=***"));
}

TEST(SecretMask, CredentialHeadersAreMaskedWhole) {
  EXPECT_EQ(net::maskedHeaderValue("Authorization", "Basic dTpw"), QByteArray("***"));
  EXPECT_EQ(net::maskedHeaderValue("Set-Cookie", "sid=1; HttpOnly"), QByteArray("***"));
  EXPECT_EQ(net::maskedHeaderValue("X-Access-Token", "t"), QByteArray("***"));
  EXPECT_EQ(net::maskedHeaderValue("Content-Type", "application/json"), QByteArray("application/json"));
}

}  // namespace
