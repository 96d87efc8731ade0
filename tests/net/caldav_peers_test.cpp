#include "engine/engine.h"
#include "net/http_auth.h"
#include "net/http_client.h"
#include "support/caldav_peer.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include <optional>

namespace caldav_peers_test {

const QString kDav = QStringLiteral("DAV:");
const QString kCalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");

// One property asked of one resource, as the CalDAV discovery asks it.
QByteArray propfindBody(const QString& property, const QString& space) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<d:propfind xmlns:d=\"DAV:\" xmlns:p=\"%1\"><d:prop><p:%2/></d:prop></d:propfind>")
      .arg(space, property)
      .toUtf8();
}

// The hrefs inside a property of a multistatus answer, from the propstats that
// say 200 (the status may stand before or after the property); nothing when the
// body is no multistatus.
std::optional<QStringList> hrefsIn(const QByteArray& body, const QString& property, const QString& space) {
  QXmlStreamReader xml(body);
  QStringList hrefs, inPropstat;
  bool multistatus = false, inProperty = false, found = false;
  const auto is = [&xml](const QString& ns, QStringView name) {
    return xml.namespaceUri() == ns && xml.name() == name;
  };
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (is(kDav, u"multistatus")) multistatus = true;
      if (is(kDav, u"propstat")) {
        inPropstat.clear();
        found = false;
      }
      if (is(space, property)) inProperty = true;
      if (inProperty && is(kDav, u"href")) inPropstat << xml.readElementText().trimmed();
      if (!inProperty && is(kDav, u"status")) found = xml.readElementText().contains(u" 200 ");
    } else if (xml.isEndElement()) {
      if (is(space, property)) inProperty = false;
      if (is(kDav, u"propstat") && found) hrefs += inPropstat;
    }
  }
  if (xml.hasError() || !multistatus) return std::nullopt;
  return hrefs;
}

struct Peer {
  CalDavPeer::Kind kind;
  const char* name;
};

class CalDavPeerTest : public ::testing::TestWithParam<Peer> {
 protected:
  void SetUp() override {
    qputenv("ORUVELIA_EXTRA_CA_FILE", CalDavPeer::caFile().toUtf8());
    peer.emplace(GetParam().kind);
    ASSERT_TRUE(peer->ok()) << peer->problem().toStdString();
    client.emplace(engine);
  }

  net::HttpResponse propfind(const QString& path, const QString& property, const QString& space) {
    net::HttpRequest request;
    request.method = "PROPFIND";
    request.url = peer->url(path);
    request.setHeader("Depth", "0");
    request.setHeader("Content-Type", "application/xml; charset=utf-8");
    if (!peer->user().isEmpty())
      request.setHeader("Authorization", net::basicAuthorization(peer->user(), peer->password()));
    request.body = propfindBody(property, space);
    request.deadlineMs = 30000;
    std::optional<net::HttpResponse> answer;
    client->send(std::move(request), nullptr, [&](net::HttpResponse r) { answer = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
    return answer.value_or(net::HttpResponse{});
  }

  Engine engine{Engine::Options{}};
  std::optional<CalDavPeer> peer;
  std::optional<net::HttpClient> client;
};

// Discovery's first two steps against the real server: the root names the
// user's principal, the principal names where the calendars live.
TEST_P(CalDavPeerTest, RootNamesThePrincipalAndThePrincipalItsCalendarHome) {
  const net::HttpResponse root = propfind(QStringLiteral("/"), QStringLiteral("current-user-principal"), kDav);
  ASSERT_EQ(root.status, 207) << root.errorText.toStdString() << root.bodyText().toStdString()
                              << peer->output().toStdString();
  const auto principal = hrefsIn(root.body, QStringLiteral("current-user-principal"), kDav);
  ASSERT_TRUE(principal) << root.bodyText().toStdString();
  ASSERT_EQ(principal->size(), 1) << root.bodyText().toStdString();
  const QString expected = peer->user().isEmpty() ? QStringLiteral("/user/") : u'/' + peer->user() + u'/';
  EXPECT_EQ(peer->url(principal->front()).path(), expected);

  const net::HttpResponse home = propfind(principal->front(), QStringLiteral("calendar-home-set"), kCalDav);
  ASSERT_EQ(home.status, 207) << home.errorText.toStdString() << home.bodyText().toStdString();
  const auto homes = hrefsIn(home.body, QStringLiteral("calendar-home-set"), kCalDav);
  ASSERT_TRUE(homes && homes->size() == 1) << home.bodyText().toStdString();
  EXPECT_TRUE(peer->url(homes->front()).path().startsWith(expected)) << homes->front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Peers, CalDavPeerTest,
                         ::testing::Values(Peer{CalDavPeer::Kind::radicale, "Radicale"},
                                           Peer{CalDavPeer::Kind::xandikos, "Xandikos"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Radicale's accounts hold: no password or a wrong one is refused over TLS.
TEST(RadicalePeer, RefusesAMissingOrWrongPassword) {
  qputenv("ORUVELIA_EXTRA_CA_FILE", CalDavPeer::caFile().toUtf8());
  CalDavPeer peer(CalDavPeer::Kind::radicale);
  ASSERT_TRUE(peer.ok()) << peer.problem().toStdString();
  EXPECT_EQ(peer.root().scheme(), QStringLiteral("https"));
  Engine engine{Engine::Options{}};
  net::HttpClient client(engine);
  for (const std::optional<QByteArray>& authorization :
       {std::optional<QByteArray>{}, std::optional(net::basicAuthorization(peer.user(), QStringLiteral("wrong")))}) {
    net::HttpRequest request;
    request.method = "PROPFIND";
    request.url = peer.root();
    request.setHeader("Depth", "0");
    if (authorization) request.setHeader("Authorization", *authorization);
    std::optional<net::HttpResponse> answer;
    client.send(request, nullptr, [&](net::HttpResponse r) { answer = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 60000));
    EXPECT_EQ(answer->failure, net::Failure::httpStatus) << answer->errorText.toStdString();
    EXPECT_EQ(answer->status, 401);
  }
}

}  // namespace caldav_peers_test
