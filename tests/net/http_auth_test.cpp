#include "net/http_auth.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpAuth, BasicIsBase64OfUserColonPassword) {
  // The example credentials of RFC 7617.
  EXPECT_EQ(net::basicAuthorization(QStringLiteral("Aladdin"), QStringLiteral("open sesame")),
            QByteArray("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="));
}

TEST(HttpAuth, DigestAnswersTheRfcExampleChallenges) {
  // RFC 7616 section 3.9.1: the same request under MD5 and SHA-256.
  const QByteArray md5Header =
      R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=MD5, )"
      R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";
  const auto md5 = net::parseDigestChallenge(md5Header);
  ASSERT_TRUE(md5);
  EXPECT_TRUE(md5->qopAuth);
  const QByteArray md5Answer = net::digestAuthorization(*md5, "GET", QStringLiteral("/dir/index.html"),
                                                        QStringLiteral("Mufasa"), QStringLiteral("Circle of Life"), 1,
                                                        "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
  EXPECT_TRUE(md5Answer.contains(R"(response="8ca523f5e9506fed4657c9700eebdbec")")) << md5Answer.constData();
  EXPECT_TRUE(md5Answer.contains("nc=00000001"));
  EXPECT_TRUE(md5Answer.contains(R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")"));

  auto sha = *md5;
  sha.algorithm = QStringLiteral("SHA-256");
  const QByteArray shaAnswer = net::digestAuthorization(sha, "GET", QStringLiteral("/dir/index.html"),
                                                        QStringLiteral("Mufasa"), QStringLiteral("Circle of Life"), 1,
                                                        "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
  EXPECT_TRUE(shaAnswer.contains(R"(response="753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1")"))
      << shaAnswer.constData();
}

TEST(HttpAuth, DigestWithoutQopUsesTheOlderResponse) {
  // RFC 2069 style: no qop, response = H(HA1:nonce:HA2).
  const auto c = net::parseDigestChallenge(R"(Digest realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")");
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->qopAuth);
  const QByteArray answer = net::digestAuthorization(*c, "GET", QStringLiteral("/dir/index.html"),
                                                     QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life"), 1, "x");
  EXPECT_TRUE(answer.contains(R"(response="670fd8c2df070c60b045671b8b24ff02")")) << answer.constData();
  EXPECT_FALSE(answer.contains("qop="));
}

TEST(HttpAuth, ChallengesThisClientCannotAnswer) {
  struct Case {
    const char* header;
    bool digest;
    bool basic;
  };
  const Case cases[] = {
      {R"(Basic realm="r")", false, true},
      {R"(Basic realm="a, b", Digest realm="r", nonce="n", qop="auth")", true, true},
      {R"(Digest realm="r", nonce="n", qop="auth-int")", false, false},
      {R"(Digest realm="r", nonce="n", algorithm=SHA-512-256)", false, false},
      {R"(Digest realm="r")", false, false},
      {R"(Bearer realm="r")", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::parseDigestChallenge(c.header).has_value(), c.digest) << c.header;
    EXPECT_EQ(net::offersBasic(c.header), c.basic) << c.header;
  }
}

TEST(HttpAuth, QuotedValuesAreEscapedInTheAnswer) {
  const auto c = net::parseDigestChallenge(R"(Digest realm="a \"b\"", nonce="n", qop=auth)");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->realm, QStringLiteral("a \"b\""));
  const QByteArray answer =
      net::digestAuthorization(*c, "PROPFIND", QStringLiteral("/"), QStringLiteral("u\"x"), QStringLiteral("p"), 2, "c");
  EXPECT_TRUE(answer.contains(R"(username="u\"x")")) << answer.constData();
  EXPECT_TRUE(answer.contains(R"(realm="a \"b\"")"));
  EXPECT_TRUE(answer.contains("nc=00000002"));
}

}  // namespace
