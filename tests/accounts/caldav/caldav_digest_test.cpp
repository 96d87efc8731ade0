// A WPS-like server: Digest sign-in in front of a real Radicale. Validation,
// listing and a write pass, each request in two exchanges (the body sent again
// after the challenge), with MD5 and SHA-256; a wrong password does not.

#include "caldav_world.h"

#include "support/caldav/digest_proxy.h"

namespace caldav_digest_test {

using namespace caldav_world;

TEST(CalDavDigest, ValidationListingAndWritesPassInTwoExchangesEach) {
  for (const QByteArray& algorithm : {QByteArray("MD5"), QByteArray("SHA-256")}) {
    CalDavWorld w(std::nullopt);
    CalDavPeer peer(CalDavPeer::Kind::radicale, CalDavPeer::Auth::remoteUser);
    ASSERT_TRUE(peer.ok()) << peer.problem().toStdString();
    DigestProxy proxy(peer.root(), "alice", "wps-密码", algorithm);
    w.engine->get<CalDavSettings>().wpsHost = proxy.hostAndPort();
    // A calendar to find, made through the proxy's sign-in.
    CalendarAccount account;
    account.id = "wps";
    account.type = CalendarAccountType::caldav;
    account.username = "alice";
    account.password = "wps-密码";
    account.url = proxy.baseUrl();
    const QByteArray ics = vcalendar({vevent("d1", "摘要", "20260401T010000Z", "20260401T020000Z")});
    // (A whole calendar put to a new collection makes it.)
    const auto created = finish(CalDavClient::requestCreateEvent(*w.engine, QString::fromUtf8(ics), proxy.baseUrl(),
                                                                 "/alice/cal/", "alice", "wps-密码"));
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->ok()) << algorithm.constData() << created->error.value_or("").toStdString();
    EXPECT_EQ(proxy.requests().size(), 2) << "challenge, then the body again with the answer";
    EXPECT_EQ(proxy.requests().last().body, ics);
    const auto result = finish(CalDavClient::validateConnection(*w.engine, account));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isSuccess()) << algorithm.constData() << result->errorMessage.value_or("").toStdString();
    EXPECT_EQ(result->homeSet, "/alice/");
    EXPECT_FALSE(result->calendars.isEmpty());
    EXPECT_EQ(proxy.refused, 0);
    EXPECT_EQ(proxy.challenges, proxy.accepted) << "every request: one challenge, one answer";
    EXPECT_EQ(proxy.requests().size(), 2 * proxy.accepted);
    // A wrong password is refused.
    account.password = "wrong";
    const auto wrong = finish(CalDavClient::validateConnection(*w.engine, account));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->errorCode, CalDavValidationErrorCode::principalNotFound);
    EXPECT_GT(proxy.refused, 0);
  }
}

}  // namespace caldav_digest_test
