// The CalDAV client's pure rules as tables: addresses, hosts, colours,
// privileges, statuses, escaping, resource keys and component ids.

#include "accounts/caldav/caldav_client.h"
#include "accounts/caldav/caldav_event_pull.h"
#include "calendar/event/calendar_event.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

namespace caldav_tables_test {

TEST(CalDavTables, ServerAddressesAreNormalised) {
  struct Case {
    QString typed, base, path;
  };
  const QList<Case> cases = {
      {"dav.example.org", "https://dav.example.org", ""},
      {"http://192.168.1.5:5232/dav/", "http://192.168.1.5:5232", "/dav/"},
      {"https://Cal.Example.org/remote.php/dav", "https://cal.example.org", "/remote.php/dav"},
  };
  for (const Case& c : cases) {
    const QUrl url = CalDavClient::normalizeServerUrl(c.typed);
    EXPECT_EQ(CalDavClient::serverBaseOf(url).toLower(), c.base.toLower()) << c.typed.toStdString();
    EXPECT_EQ(url.path(), c.path) << c.typed.toStdString();
  }
}

TEST(CalDavTables, PrivateNetworkHosts) {
  const QStringList yes = {"192.168.1.20", "10.0.0.5", "172.16.0.1", "172.31.255.255", "localhost", "127.0.0.1"};
  // (A three-part address such as 192.168.1 never reaches the test: the URL
  // parser reads it as 192.168.0.1.)
  const QStringList no = {"172.15.0.1", "172.32.0.1", "127.0.0.2", "10.x.1.1", "dav.example.org"};
  for (const QString& h : yes) EXPECT_TRUE(CalDavClient::_isPrivateNetworkUrl(QUrl("https://" + h + "/"))) << h.toStdString();
  for (const QString& h : no) EXPECT_FALSE(CalDavClient::_isPrivateNetworkUrl(QUrl("https://" + h + "/"))) << h.toStdString();
  EXPECT_FALSE(CalDavClient::_isPrivateNetworkUrl(QUrl("https://[::1]/")));
}

TEST(CalDavTables, ProviderHostsComeFromTheSettings) {
  Engine engine{Engine::Options{}};
  auto& settings = engine.get<CalDavSettings>();
  settings.dingTalkHost = "calendar.dingtalk.test";
  settings.wpsHost = "127.0.0.1:4711";
  EXPECT_TRUE(CalDavClient::_isDingTalkUrl(engine, "https://Calendar.DingTalk.test/dav/u/"));
  EXPECT_FALSE(CalDavClient::_isDingTalkUrl(engine, "https://other.test/calendar.dingtalk.test"));
  EXPECT_TRUE(CalDavClient::_isWpsUrl(engine, "http://127.0.0.1:4711/dav/"));
  EXPECT_FALSE(CalDavClient::_isWpsUrl(engine, "http://127.0.0.1:4712/dav/"));
  settings.wpsHost.clear();
  EXPECT_FALSE(CalDavClient::_isWpsUrl(engine, "http://127.0.0.1:4711/dav/")) << "an empty host matches nothing";
}

TEST(CalDavTables, CalendarColours) {
  struct Case {
    QString text;
    std::optional<quint32> argb;
  };
  const QList<Case> cases = {
      {"#FF0000", 0xFFFF0000u}, {"#F00", 0xFFFF0000u},   {"#FF000080", 0x80FF0000u}, {"FF0000", 0xFFFF0000u},
      {" #00ff00 ", 0xFF00FF00u}, {"#F000", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CalDavClient::_parseCalendarColor(c.text), c.argb) << c.text.toStdString();
  // A right length with a character that is no hexadecimal digit is an error, not "no colour".
  for (const QString& bad : {QStringLiteral("#GG0000"), QStringLiteral("#F0Z"), QStringLiteral("#FF0000-1"),
                             QStringLiteral("#0x1234")})
    EXPECT_THROW((void)CalDavClient::_parseCalendarColor(bad), std::invalid_argument) << bad.toStdString();
}

TEST(CalDavTables, PrivilegeSets) {
  EXPECT_TRUE(CalDavClient::_privilegesAllowWrite({"read", "write"}));
  EXPECT_TRUE(CalDavClient::_privilegesAllowWrite({"all"}));  // "all" holds every privilege, write included
  EXPECT_FALSE(CalDavClient::_privilegesAllowWrite({"read"}));
  EXPECT_FALSE(CalDavClient::_privilegesAllowWrite({"read", "write-content"}));
  EXPECT_FALSE(CalDavClient::_privilegesAllowWrite({}));
}

TEST(CalDavTables, DavStatuses) {
  EXPECT_TRUE(CalDavClient::_hasDavStatus("HTTP/1.1 200 OK", 200));
  EXPECT_TRUE(CalDavClient::_hasDavStatus("HTTP/1.1 404", 404));
  EXPECT_FALSE(CalDavClient::_hasDavStatus("200", 200));
  EXPECT_FALSE(CalDavClient::_hasDavStatus("HTTP/1.1 2000 OK", 200));
  EXPECT_FALSE(CalDavClient::_hasDavStatus("", 200));
  EXPECT_FALSE(CalDavClient::_hasDavStatus("HTTP/1.1 1200 OK", 200));
  EXPECT_TRUE(CalDavClient::_hasDavStatus("HTTP/1.1\t200\tOK", 200));
  EXPECT_TRUE(CalDavClient::_hasDavStatus("HTTP/1.1 2000 then 200", 200)) << "a later word counts";
}

TEST(CalDavTables, XmlTextEscapesOnce) {
  EXPECT_EQ(CalDavClient::_xmlText("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
  EXPECT_EQ(CalDavClient::_xmlText("\"&amp;\""), "&quot;&amp;amp;&quot;");
}

TEST(CalDavTables, UidsOfResourceHrefs) {
  EXPECT_EQ(CalDavClient::_uidFromResourceHref("/cal/Evt%201.ICS?x=1"), "Evt 1");
  EXPECT_EQ(CalDavClient::_uidFromResourceHref("/cal/"), "");
  EXPECT_EQ(CalDavClient::_uidFromResourceHref("https://h.test/cal/abc"), "abc");
  EXPECT_EQ(CalDavClient::_uidFromResourceHref("/cal/%FF%FE.ics"), "") << "no valid UTF-8: no UID";
}

TEST(CalDavTables, ComponentRemoteIds) {
  CalendarEvent e;
  e.setIcsUid(" Evt 7/1 ");
  e.setRecurrenceId("20240105T090000Z");
  const QString id = CalDavClient::componentRemoteId("/cal/home/abc.ics", e);
  EXPECT_EQ(id, "/cal/home/abc.ics#tavuri-component=UID%3AEvt%207%2F1%3BRECURRENCE-ID%3A20240105T090000Z");
  EXPECT_TRUE(CalDavClient::isComponentRemoteId(id));
  EXPECT_EQ(CalDavClient::resourceHrefForRemoteId(id), "/cal/home/abc.ics");
  CalendarEvent bare;
  EXPECT_EQ(CalDavClient::componentRemoteId("/c/x.ics", bare, 2), "/c/x.ics#tavuri-component=UID%3ANO-UID-2");
  EXPECT_FALSE(CalDavClient::isComponentRemoteId("/c/x.ics"));
  EXPECT_EQ(CalDavClient::resourceHrefForRemoteId("/c/x.ics"), "/c/x.ics");
}

TEST(CalDavTables, ResourceKeysAndCollectionPaths) {
  const QUrl collection("https://h.test/cal/home/");
  EXPECT_EQ(CalDavClient::_resourceKey(collection, "/cal/home/a.ics"), "https://h.test/cal/home/a.ics");
  EXPECT_EQ(CalDavClient::_resourceKey(collection, "a.ics"), "https://h.test/cal/home/a.ics");
  EXPECT_EQ(CalDavClient::_resourceKey(collection, "https://h.test/cal/home/a.ics"), "https://h.test/cal/home/a.ics");
  EXPECT_EQ(CalDavClient::_resourceKey(collection, "https://other.test/cal/home/a.ics"), std::nullopt);
  EXPECT_EQ(CalDavClient::_resourceKey(collection, ""), std::nullopt);
  EXPECT_TRUE(CalDavClient::_sameCollectionPath("/cal/home", "/cal/home/"));
  EXPECT_TRUE(CalDavClient::_sameCollectionPath("https://h.test/cal/home/", "/cal/home"));
  EXPECT_FALSE(CalDavClient::_sameCollectionPath("/cal/home/a.ics", "/cal/home/"));
  EXPECT_EQ(CalDavClient::_hrefPath("https://h.test/x/y.ics"), "/x/y.ics");
  EXPECT_EQ(CalDavClient::_hrefPath("/x/y.ics"), "/x/y.ics");
}

TEST(CalDavTables, DingTalkHrefsMatchTheirIcsForm) {
  Engine engine{Engine::Options{}};
  engine.get<CalDavSettings>().dingTalkHost = "localhost";
  QList<CalDavEventItem> items = {{"/cal/abc", "\"1\"", {}}, {"/cal/def", "\"2\"", {}}};
  CalDavClient::matchEventListHrefs(engine, items, {"/cal/abc.ics", "/cal/zzz.ics"}, "https://localhost", "/cal/");
  EXPECT_EQ(items[0].href, "/cal/abc.ics");
  EXPECT_EQ(items[1].href, "/cal/def");
  // Both spellings listed: the plain one keeps its href.
  QList<CalDavEventItem> both = {{"/cal/abc", "\"1\"", {}}, {"/cal/abc.ics", "\"2\"", {}}};
  CalDavClient::matchEventListHrefs(engine, both, {"/cal/abc.ics"}, "https://localhost", "/cal/");
  EXPECT_EQ(both[0].href, "/cal/abc");
  // Elsewhere no ".ics" is guessed.
  engine.get<CalDavSettings>().dingTalkHost = "calendar.dingtalk.test";
  QList<CalDavEventItem> other = {{"/cal/abc", "\"1\"", {}}};
  CalDavClient::matchEventListHrefs(engine, other, {"/cal/abc.ics"}, "https://localhost", "/cal/");
  EXPECT_EQ(other[0].href, "/cal/abc");
}

TEST(CalDavTables, EventListItems) {
  const QByteArray xml =
      "<d:multistatus xmlns:d=\"DAV:\">"
      "<d:response><d:href>/c/a.ics</d:href><d:propstat><d:prop><d:getetag>\"e1\"</d:getetag></d:prop>"
      "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
      "<d:response><d:href>/c/b.ics</d:href></d:response>"
      "<ns0:response xmlns:ns0=\"DAV:\"><ns0:href> /c/c.ics </ns0:href><ns0:propstat><ns0:status>HTTP/1.1 200 OK"
      "</ns0:status><ns0:prop><ns0:getetag>W/\"e3\"</ns0:getetag></ns0:prop></ns0:propstat></ns0:response>"
      "</d:multistatus>";
  const auto items = CalDavClient::_parseEventListItems(xml);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2);
  EXPECT_EQ((*items)[0], (CalDavEventItem{"/c/a.ics", "\"e1\"", {}}));
  EXPECT_EQ((*items)[1], (CalDavEventItem{"/c/c.ics", "W/\"e3\"", {}}));
  EXPECT_FALSE(CalDavClient::_parseEventListItems("<d:multistatus xmlns:d=\"DAV:\"><d:response>"));
}

TEST(CalDavTables, OverridesAreExcludedFromTheirSeriesOnce) {
  CalendarEvent master;
  master.setIcsUid("s1");
  CalendarEvent o1, o2, stray;
  o1.setIcsUid("s1");
  o1.setRecurrenceId("20260305T090000Z");
  o1.setRecurrenceIdDate(DateTime::utc(2026, 3, 5, 9));
  o2 = o1;
  o2.setRecurrenceId("20260312T090000Z");
  o2.setRecurrenceIdDate(DateTime::utc(2026, 3, 12, 9));
  stray.setRecurrenceId("20260312T090000Z");  // no UID: takes no part
  stray.setRecurrenceIdDate(DateTime::utc(2026, 3, 19, 9));
  QList<CalendarEvent> events = {master, o1, o2, o1, stray};
  CalDavEventPull::_applyCaldavRecurrenceOverrides(events);
  ASSERT_TRUE(events[0].exDates);
  ASSERT_EQ(events[0].exDates->size(), 2);
  EXPECT_EQ((*events[0].exDates)[0].day(), 5);
  EXPECT_EQ((*events[0].exDates)[1].day(), 12);
  CalDavEventPull::_applyCaldavRecurrenceOverrides(events);
  EXPECT_EQ(events[0].exDates->size(), 2) << "a second pass adds nothing";
}

}  // namespace caldav_tables_test
