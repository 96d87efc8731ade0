#include "net/secret_mask.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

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

// Keys beyond plain ASCII or of unusual length follow the same rule: lower
// case as Unicode has it, "_" and "-" ignored.
TEST(SecretMask, LongAndNonAsciiKeysFollowTheSameRule) {
  const QString longTail(70, QLatin1Char('x'));
  struct Case {
    QString key;
    bool secret;
  };
  const Case cases[] = {
      {longTail + QStringLiteral("Token"), true},
      {QStringLiteral("Token") + longTail, true},
      {longTail, false},
      {longTail + QStringLiteral("_verify-Code"), true},
      {QString(64, QLatin1Char('_')) + QStringLiteral("code"), true},
      {QString(60, QLatin1Char('y')) + QStringLiteral("CODE"), false},
      {QString(59, QLatin1Char('x')) + QStringLiteral("Token"), true},
      {QStringLiteral("\u00c4ccessToken"), true},
      {QStringLiteral("to\u212aen"), true},  // KELVIN SIGN lowers to "k"
      {QStringLiteral("Sta\u0301te"), false},
      {QStringLiteral("\u540d\u524d"), false},
      {QStringLiteral("_-_"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(net::isSecretKey(c.key), c.secret) << c.key.toStdString();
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

// A URL shown whole (no password, fragment or secret key) reads exactly as
// one whose query items were taken apart and put back.
TEST(SecretMask, UrlsWithoutSecretsReadAsTheirItemsPutBack) {
  const auto putBack = [](const QUrl& url) {
    QUrl out = url;
    if (out.hasQuery()) {
      QUrlQuery query(out);
      query.setQueryItems(query.queryItems(QUrl::FullyDecoded));
      out.setQuery(query);
    }
    return out.toString();
  };
  for (const char* text :
       {"https://h.example/1.0/sync/push?data_type=13&last_server_time=1750000000123&is_delete=0",
        "https://h.example/a?x=1&x=2&y=-._~", "https://h.example/a?city=%E5%8C%97&n=1", "https://h.example/a?q=a+b",
        "https://h.example/a?q=a%2Bb&r=%26", "https://h.example/a?flag&n=1", "https://h.example/a?n=&m=1",
        "https://h.example/a?&n=1", "https://h.example/a?n=1&", "https://h.example/a?", "https://h.example/a?a=b=c",
        "https://h.example/a?=1", "https://h.example:8443/p%20q?k=v", "https://h.example", "https://u@h.example/a?k=v"}) {
    const QUrl url(QString::fromLatin1(text));
    EXPECT_EQ(net::maskedUrl(url), putBack(url)) << text;
  }
}

TEST(SecretMask, CredentialHeadersAreMaskedWhole) {
  EXPECT_EQ(net::maskedHeaderValue("Authorization", "Basic dTpw"), QByteArray("***"));
  EXPECT_EQ(net::maskedHeaderValue("Set-Cookie", "sid=1; HttpOnly"), QByteArray("***"));
  EXPECT_EQ(net::maskedHeaderValue("X-Access-Token", "t"), QByteArray("***"));
  EXPECT_EQ(net::maskedHeaderValue("Content-Type", "application/json"), QByteArray("application/json"));
}

}  // namespace
