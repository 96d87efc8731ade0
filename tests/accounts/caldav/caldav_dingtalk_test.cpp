// A server in DingTalk's ways, on the host the settings name: hrefs listed
// without the ".ics" the app created them with, data that only a UID query
// finds, and calendars read on every refresh whatever their ctag.

#include "caldav_world.h"

#include "accounts/caldav/caldav_event_pull.h"
#include "support/caldav/scripted_dav_server.h"

namespace caldav_dingtalk_test {

using namespace caldav_world;
using Reply = ScriptedDavServer::Response;
using Req = ScriptedDavServer::Request;

QByteArray davAnswer(const QString& inner) { return ScriptedDavServer::multistatus(inner); }
QString davResource(const QString& href, const QString& etag, const QByteArray& data = {}) {
  QString props = "<d:getetag>" + etag + "</d:getetag>";
  if (!data.isEmpty()) props += "<c:calendar-data>" + QString::fromUtf8(data).toHtmlEscaped() + "</c:calendar-data>";
  return ScriptedDavServer::propResponse(href, props);
}

// The fake's account, as the add-account form makes it.
CalendarAccount dingTalkAccount(const QString& base) {
  CalendarAccount account;
  account.id = "ding";
  account.displayName = "钉钉";
  account.type = CalendarAccountType::caldav;
  account.username = "u";
  account.password = "p";
  account.url = base;
  account.serverUrl = base;
  return account;
}

struct DingTalkFake {
  int listings = 0;
  ScriptedDavServer server{[this](const Req& r) { return answer(r); }};
  Reply answer(const Req& r) {
    const QByteArray abc = vcalendar({vevent("abc", "已改", "20260401T010000Z", "20260401T020000Z")});
    const QByteArray fresh = vcalendar({vevent("new", "新建", "20260402T010000Z", "20260402T020000Z")});
    if (r.method == "PROPFIND") {
      if (!r.body.contains("sync-token")) ++listings;  // the calendars' listing, not a pull's token
      return {207, davAnswer("<d:response><d:href>/d/cal/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                             "<c:calendar/></d:resourcetype><d:displayname>钉钉</d:displayname><cs:getctag "
                             "xmlns:cs=\"http://calendarserver.org/ns/\">same</cs:getctag></d:prop><d:status>HTTP/1.1 "
                             "200 OK</d:status></d:propstat></d:response>")};
    }
    if (r.body.contains("calendar-multiget"))  // answers only under the ".ics" spelling, never for abc
      return {207, davAnswer(davResource("/d/cal/new.ics", "\"1\"", fresh))};
    if (r.body.contains("text-match"))  // the UID query
      return {207, r.body.contains(">abc<") ? davAnswer(davResource("/d/cal/abc", "\"2\"", abc)) : davAnswer({})};
    return {207, davAnswer(davResource("/d/cal/abc", "\"2\"") + davResource("/d/cal/new", "\"1\""))};
  }
};

TEST(CalDavDingTalk, HrefsWithoutIcsAndDataFoundByUid) {
  CalDavWorld w(std::nullopt);
  w.engine->get<CalDavSettings>().dingTalkHost = "127.0.0.1";
  DingTalkFake fake;
  CalendarAccount account = dingTalkAccount(fake.server.baseUrl());
  CalendarCategory category(CalendarAccountManager::externalCategoryId("ding", "/d/cal/"), "ding", "钉钉");
  account.calendars << category;
  // An event the app created there, under the href with ".ics".
  auto mine = std::make_shared<CalendarEvent>();
  mine->id = "local-abc";
  mine->categoryId = category.id;
  mine->title = "原来";
  mine->remoteId = "/d/cal/abc.ics";
  mine->setEtag("\"1\"");
  mine->start = DateTime::utc(2026, 4, 1, 1);
  mine->end = DateTime::utc(2026, 4, 1, 2);
  mine->syncStatus = SyncStatus::synced;
  bool added = false;
  w.events().addEvent(mine, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));

  const auto pulled = finish(CalDavEventPull::handleCaldavListEvent(*w.engine, w.events(), category, account, true, false, {}));
  ASSERT_TRUE(pulled && *pulled);
  const EventPtr updated = w.events().storedEvent("local-abc");
  ASSERT_TRUE(updated) << "the listed /d/cal/abc is the stored /d/cal/abc.ics";
  EXPECT_EQ(updated->title, "已改");
  EXPECT_EQ(updated->remoteId, "/d/cal/abc.ics");
  EXPECT_EQ(updated->etag(), "\"2\"");
  QStringList titles;
  for (const EventPtr& e : w.events().getEventsByCategoryId(category.id)) titles << e->title;
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"已改", "新建"}));
  // The multiget asked for both spellings of the new one; a UID query found abc.
  bool multiget = false, uidQuery = false;
  for (const Req& r : fake.server.requests) {
    if (r.body.contains("calendar-multiget"))
      multiget = r.body.contains("<d:href>/d/cal/new</d:href>") && r.body.contains("<d:href>/d/cal/new.ics</d:href>") &&
                 !r.body.contains("/d/cal/abc.ics.ics");
    if (r.body.contains("text-match") && r.body.contains(">abc<")) uidQuery = true;
  }
  EXPECT_TRUE(multiget);
  EXPECT_TRUE(uidQuery);
  // The two reports' texts, blanks between the elements as servers are sent them.
  const QByteArray multigetHead =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><c:calendar-multiget xmlns:d=\"DAV:\" "
      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">  <d:prop>    <d:getetag />    <d:getcontenttype />    "
      "<c:calendar-data content-type=\"text/calendar\" version=\"2.0\" />  </d:prop><d:href>";
  const QByteArray abcQuery =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><c:calendar-query xmlns:d=\"DAV:\" "
      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">  <d:prop>    <d:getetag />    <c:calendar-data "
      "content-type=\"text/calendar\" version=\"2.0\" />  </d:prop>  <c:filter>    <c:comp-filter "
      "name=\"VCALENDAR\">      <c:comp-filter name=\"VEVENT\">        <c:prop-filter name=\"UID\">          "
      "<c:text-match collation=\"i;octet\">abc</c:text-match>        </c:prop-filter>      </c:comp-filter>    "
      "</c:comp-filter>  </c:filter></c:calendar-query>";
  int multigets = 0, abcQueries = 0;
  for (const Req& r : fake.server.requests) {
    if (r.body.contains("calendar-multiget")) {
      ++multigets;
      EXPECT_TRUE(r.body.startsWith(multigetHead) && r.body.endsWith("</d:href></c:calendar-multiget>")) << r.body.toStdString();
    }
    if (r.body.contains("text-match") && r.body.contains(">abc<")) {
      ++abcQueries;
      EXPECT_EQ(r.body, abcQuery);
    }
  }
  EXPECT_EQ(multigets, 1);
  EXPECT_EQ(abcQueries, 1);
}

TEST(CalDavDingTalk, EveryCalendarIsPulledOnEveryRefresh) {
  CalDavWorld w(std::nullopt);
  w.engine->get<CalDavSettings>().dingTalkHost = "127.0.0.1";
  DingTalkFake fake;
  CalendarAccount account = dingTalkAccount(fake.server.baseUrl());
  account.homeSet = "/d/";
  bool added = false;
  w.accounts().addAccount(account, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  const auto pulls = [&] {
    int n = 0;
    for (const Req& r : fake.server.requests) n += r.body.contains("calendar-query") && !r.body.contains("text-match");
    return n;
  };
  w.refresh("ding");
  ASSERT_EQ(w.calendarsOf("ding").size(), 1);
  EXPECT_EQ(w.calendarsOf("ding")[0].ctag, "same");
  const int first = pulls();
  EXPECT_EQ(first, 1);
  w.refresh("ding");
  EXPECT_EQ(pulls(), first + 1) << "the same ctag, pulled again";
  EXPECT_EQ(fake.listings, 2);
}

}  // namespace caldav_dingtalk_test
