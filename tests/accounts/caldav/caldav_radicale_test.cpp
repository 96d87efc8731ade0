// CalDAV accounts against a real Radicale over TLS (and Xandikos over http):
// validation and discovery, colours and privileges, pulls that keep everything
// the server holds, series with overrides, and writes under entity tags.

#include "caldav_world.h"

#include "accounts/caldav/caldav_event_pull.h"
#include "support/system_trust_only.h"
#include "support/stdout_capture.h"

namespace caldav_radicale_test {

using namespace caldav_world;

#define REQUIRE_PEER(w) ASSERT_TRUE((w).ok()) << (w).peer->problem().toStdString()

TEST(CalDavRadicale, ValidationFindsPrincipalHomeSetAndCalendars) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  ASSERT_EQ(w.makeCalendar("/alice/work/", "工作", "#FF000080"), 201);
  ASSERT_EQ(w.makeCalendar("/alice/home/", "家庭", "#00F"), 201);
  CalendarAccount typed = w.account();
  typed.url = w.root().mid(QStringLiteral("https://").size());  // as typed, without a scheme
  const auto result = finish(CalDavClient::validateConnection(*w.engine, typed));
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->isSuccess()) << result->errorMessage.value_or("").toStdString();
  EXPECT_EQ(result->url, w.root());
  EXPECT_EQ(result->principal, "/alice/");
  EXPECT_EQ(result->homeSet, "/alice/");
  EXPECT_EQ(result->path, "/");  // the well-known address points at the root
  QMap<QString, DisplayNameItem> byName;
  for (const DisplayNameItem& item : result->calendars) byName.insert(item.displayName, item);
  ASSERT_TRUE(byName.contains("工作") && byName.contains("家庭"));
  EXPECT_EQ(byName["工作"].href, "/alice/work/");
  EXPECT_EQ(byName["工作"].color, 0x80FF0000u);
  EXPECT_EQ(byName["家庭"].color, 0xFF0000FFu);
  EXPECT_TRUE(byName["工作"].isWritable);
  EXPECT_FALSE(byName["工作"].ctag.isEmpty());
}

TEST(CalDavRadicale, AWrongPasswordGivesThePrincipalMessageAndLogsNoPassword) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  const QString wrong = QStringLiteral("wrong-Secret-42");
  StdoutCapture log;
  const auto result = finish(CalDavClient::validateConnection(*w.engine, w.account("a", wrong)));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->errorCode, CalDavValidationErrorCode::principalNotFound);
  EXPECT_EQ(result->errorMessage,
            QStringLiteral("无法获取用户身份信息（Principal）。请确认服务器地址、用户名和密码填写无误。"));
  EXPECT_FALSE(log.text().contains(wrong));
  EXPECT_FALSE(log.text().contains(w.peer->password()));
}

TEST(CalDavRadicale, TheFirstRefreshStoresDiscoveryAndPullsEveryEventFarAheadAndBehind) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  // 150 events across eleven years, far outside any window around today.
  QList<QByteArray> many;
  for (int i = 0; i < 150; ++i) {
    const int year = 2020 + i % 11;
    const QString day = QStringLiteral("%1%2%3").arg(year).arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    many << vevent(QStringLiteral("bulk-%1").arg(i), QStringLiteral("事件 %1").arg(i), day + "T090000Z", day + "T100000Z");
  }
  ASSERT_EQ(w.put("/alice/bulk/", vcalendar(many)), 201) << "a calendar seeded whole";
  w.addAndRefresh(w.account());
  const auto stored = w.accounts().getAccount("caldav-1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->url, w.root());
  EXPECT_EQ(stored->homeSet, "/alice/");
  EXPECT_EQ(stored->principal, "/alice/");
  const QList<CalendarCategory> calendars = w.calendarsOf("caldav-1");
  ASSERT_EQ(calendars.size(), 1);
  EXPECT_EQ(CalendarAccountManager::remoteCalendarId(calendars[0]), "/alice/bulk/");
  EXPECT_FALSE(calendars[0].ctag.value_or("").isEmpty()) << "a successful pull stores the ctag";
  const QString id = calendars[0].id;
  ASSERT_EQ(w.events().getEventsByCategoryId(id).size(), 150);

  // A server edit and a removal (an unreadable item: the scripted pull's test).
  QMap<QString, EventPtr> byTitle;
  for (const EventPtr& e : w.events().getEventsByCategoryId(id)) byTitle.insert(e->title, e);
  const EventPtr edited = byTitle.value("事件 7"), removed = byTitle.value("事件 8"), kept = byTitle.value("事件 9");
  ASSERT_TRUE(edited && removed && kept);
  ASSERT_EQ(w.put(edited->remoteId, vcalendar({vevent("bulk-7", "事件 7 改", "20270808T090000Z", "20270808T100000Z")})), 201);
  ASSERT_EQ(w.raw("DELETE", removed->remoteId).status, 200);
  w.refresh("caldav-1");
  const QList<EventPtr> after = w.events().getEventsByCategoryId(id);
  EXPECT_EQ(after.size(), 149);
  const EventPtr editedNow = w.events().storedEvent(edited->id);
  ASSERT_TRUE(editedNow) << "updated in place";
  EXPECT_EQ(editedNow->title, "事件 7 改");
  EXPECT_NE(editedNow->etag(), edited->etag());
  EXPECT_TRUE(editedNow->etag().startsWith('"')) << "the tag is kept as the server wrote it";
  EXPECT_FALSE(w.events().storedEvent(removed->id));
  EXPECT_EQ(w.events().storedEvent(kept->id)->etag(), kept->etag());
  // A third refresh with nothing changed keeps all of it.
  w.refresh("caldav-1");
  EXPECT_EQ(w.events().getEventsByCategoryId(id).size(), 149);
}

TEST(CalDavRadicale, ASeriesWithTwoOverridesGivesThreeEventsEachReplacedDateOnce) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  ASSERT_EQ(w.makeCalendar("/alice/cal/", "日历"), 201);
  const QByteArray series = vcalendar(
      {vevent("weekly", "周会", "20260302T020000Z", "20260302T030000Z", "RRULE:FREQ=WEEKLY;COUNT=10\r\n"),
       vevent("weekly", "周会（改到周二）", "20260310T020000Z", "20260310T030000Z",
              "RECURRENCE-ID:20260309T020000Z\r\n"),
       vevent("weekly", "周会（提前）", "20260316T010000Z", "20260316T020000Z", "RECURRENCE-ID:20260316T020000Z\r\n")});
  ASSERT_EQ(w.put("/alice/cal/weekly.ics", series), 201);
  w.addAndRefresh(w.account());
  const auto cal = w.calendarNamed("caldav-1", "日历");
  ASSERT_TRUE(cal);
  for (int pass = 0; pass < 2; ++pass) {
    const QList<EventPtr> events = w.events().getEventsByCategoryId(cal->id);
    ASSERT_EQ(events.size(), 3) << "pass " << pass;
    int masters = 0;
    for (const EventPtr& e : events) {
      EXPECT_TRUE(CalDavClient::isComponentRemoteId(e->remoteId)) << e->remoteId.toStdString();
      EXPECT_EQ(CalDavClient::resourceHrefForRemoteId(e->remoteId), "/alice/cal/weekly.ics");
      if (e->title != "周会") continue;
      ++masters;
      ASSERT_TRUE(e->exDates);
      QStringList days;
      for (const DateTime& d : *e->exDates) days << QStringLiteral("%1-%2").arg(d.month()).arg(d.day());
      days.sort();
      EXPECT_EQ(days, (QStringList{"3-16", "3-9"}));
    }
    EXPECT_EQ(masters, 1);
    w.refresh("caldav-1", /*force=*/true);
  }
}

TEST(CalDavRadicale, WritesGoUnderEntityTagsAndAConflictIsReported) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  ASSERT_EQ(w.makeCalendar("/alice/cal/", "日历"), 201);
  Engine& e = *w.engine;
  const QString user = w.peer->user(), password = w.peer->password(), base = w.root();
  const QByteArray first = vcalendar({vevent("w1", "写入", "20260401T010000Z", "20260401T020000Z")});
  const auto created = finish(CalDavClient::requestCreateEvent(e, first, base, "/alice/cal/w1.ics", user, password));
  ASSERT_TRUE(created && created->ok()) << created->error.value_or("").toStdString();
  EXPECT_TRUE(created->etag.startsWith('"'));
  // Creating it again never overwrites: If-None-Match "*".
  const auto again = finish(CalDavClient::requestCreateEvent(e, first, base, "/alice/cal/w1.ics", user, password));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->error.value_or("").startsWith("CalDAV接口错误: 412 ")) << again->error.value_or("").toStdString();

  const QByteArray second = vcalendar({vevent("w1", "写入二", "20260401T010000Z", "20260401T020000Z")});
  const auto updated = finish(CalDavClient::requestUpdateEvent(e, second, base, "/alice/cal/w1.ics", user, password, created->etag));
  ASSERT_TRUE(updated && updated->ok()) << updated->error.value_or("").toStdString();
  EXPECT_NE(updated->etag, created->etag);
  // A stale tag: the server's newer version is not overwritten, nor deleted.
  const auto stale = finish(CalDavClient::requestUpdateEvent(e, first, base, "/alice/cal/w1.ics", user, password, created->etag));
  ASSERT_TRUE(stale);
  EXPECT_TRUE(stale->error.value_or("").startsWith("CalDAV接口错误: 412 ")) << stale->error.value_or("").toStdString();
  const auto staleDelete = finish(CalDavClient::requestDeleteEvent(e, base, "/alice/cal/w1.ics", user, password, created->etag));
  ASSERT_TRUE(staleDelete);
  EXPECT_FALSE(staleDelete->deleted);
  EXPECT_EQ(staleDelete->statusCode, 412);
  EXPECT_TRUE(w.raw("GET", "/alice/cal/w1.ics").bodyText().contains("写入二"));
  // A component id addresses its resource.
  const auto deleted = finish(CalDavClient::requestDeleteEvent(
      e, base, "/alice/cal/w1.ics#tavuri-component=UID%3Aw1", user, password, updated->etag));
  ASSERT_TRUE(deleted);
  EXPECT_TRUE(deleted->deleted) << deleted->error.value_or("").toStdString();
  // Already gone: done, not an error that never clears.
  const auto gone = finish(CalDavClient::requestDeleteEvent(e, base, "/alice/cal/w1.ics", user, password, {}));
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->deleted);
  EXPECT_EQ(gone->statusCode, 404);
  // The ctag after the write-back's delete.
  const auto ctag = finish(CalDavClient::requestCtag(e, base, "/alice/cal/", user, password));
  ASSERT_TRUE(ctag);
  EXPECT_FALSE(ctag->isEmpty());
}

TEST(CalDavRadicale, ALocalChangeNotYetWrittenSurvivesAPull) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  ASSERT_EQ(w.makeCalendar("/alice/cal/", "日历"), 201);
  ASSERT_EQ(w.put("/alice/cal/a.ics", vcalendar({vevent("a", "原标题", "20260401T010000Z", "20260401T020000Z")})), 201);
  w.addAndRefresh(w.account());
  const auto cal = w.calendarNamed("caldav-1", "日历");
  ASSERT_TRUE(cal);
  ASSERT_EQ(w.events().getEventsByCategoryId(cal->id).size(), 1);
  EventPtr mine = std::make_shared<CalendarEvent>(*w.events().getEventsByCategoryId(cal->id).first());
  mine->title = "我改的";
  mine->syncStatus = SyncStatus::failed;
  mine->setSyncError(QStringLiteral("CalDAV接口错误: 412 "));
  mine->reminders = QList<EventReminder>{};
  bool saved = false;
  w.events().updateEvent(mine, [&](const QString&) { saved = true; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  // The server changes it too, then removes it: the typed change stays with its reason.
  ASSERT_EQ(w.put("/alice/cal/a.ics", vcalendar({vevent("a", "服务器改", "20260401T010000Z", "20260401T020000Z")})), 201);
  w.refresh("caldav-1");
  EventPtr now = w.events().storedEvent(mine->id);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->title, "我改的");
  EXPECT_EQ(now->syncError(), QStringLiteral("CalDAV接口错误: 412 "));
  ASSERT_EQ(w.raw("DELETE", "/alice/cal/a.ics").status, 200);
  w.refresh("caldav-1");
  EXPECT_TRUE(w.events().storedEvent(mine->id));
}

TEST(CalDavRadicale, ServerCalendarsAddedAndRemovedFollowTheListing) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  ASSERT_EQ(w.makeCalendar("/alice/a/", "甲"), 201);
  ASSERT_EQ(w.makeCalendar("/alice/b/", "乙"), 201);
  ASSERT_EQ(w.put("/alice/b/x.ics", vcalendar({vevent("x", "乙的事", "20260401T010000Z", "20260401T020000Z")})), 201);
  w.addAndRefresh(w.account());
  ASSERT_EQ(w.calendarsOf("caldav-1").size(), 2);
  const QString bId = w.calendarNamed("caldav-1", "乙")->id;
  ASSERT_EQ(w.events().getEventsByCategoryId(bId).size(), 1);
  ASSERT_EQ(w.raw("DELETE", "/alice/b/").status, 200);
  ASSERT_EQ(w.makeCalendar("/alice/c/", "丙", "#00FF00"), 201);
  w.refresh("caldav-1");
  QStringList names;
  for (const CalendarCategory& c : w.calendarsOf("caldav-1")) names << c.name;
  EXPECT_EQ(names, (QStringList{"甲", "丙"}));
  EXPECT_EQ(w.calendarNamed("caldav-1", "丙")->color, 0xFF00FF00u);
  EXPECT_TRUE(w.events().getEventsByCategoryId(bId).isEmpty()) << "a calendar gone takes its events";
}

// A colour picked in the app does not revert to the server's at the next
// refresh (nor a forced one); a colour changed on the server later arrives.
TEST(CalDavRadicale, AColourPickedInTheAppStaysUntilTheServersChanges) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  ASSERT_EQ(w.makeCalendar("/alice/a/", "甲", "#FF0000"), 201);
  w.addAndRefresh(w.account());
  std::optional<CalendarCategory> calendar = w.calendarNamed("caldav-1", "甲");
  ASSERT_TRUE(calendar);
  EXPECT_EQ(calendar->color, 0xFFFF0000u);
  calendar->color = 0xFF00AA00u;
  std::optional<QString> stored;
  w.accounts().updateCategory(*calendar, std::nullopt, [&](const QString& error) { stored = error; });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
  ASSERT_EQ(*stored, QString());
  for (const bool force : {false, true}) {
    w.refresh("caldav-1", force);
    EXPECT_EQ(w.calendarNamed("caldav-1", "甲")->color, 0xFF00AA00u) << "forced: " << force;
  }
  const QByteArray recolour =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propertyupdate xmlns:d=\"DAV:\" "
      "xmlns:ic=\"http://apple.com/ns/ical/\"><d:set><d:prop><ic:calendar-color>#0000FF</ic:calendar-color>"
      "</d:prop></d:set></d:propertyupdate>";
  ASSERT_EQ(w.raw("PROPPATCH", "/alice/a/", recolour, {{"Content-Type", "application/xml; charset=utf-8"}}).status, 207);
  w.refresh("caldav-1");
  EXPECT_EQ(w.calendarNamed("caldav-1", "甲")->color, 0xFF0000FFu);
}

// A refresh after the password changed tells the user the server refused
// access (the text a failed listing gives), not only that it failed.
TEST(CalDavRadicale, ARefusedPasswordIsToldAsARefusal) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  ASSERT_EQ(w.makeCalendar("/alice/a/", "甲"), 201);
  w.addAndRefresh(w.account());
  CalendarAccount changed = *w.accounts().getAccount("caldav-1");
  changed.password = QStringLiteral("changed-Elsewhere-7");
  std::optional<QString> stored;
  w.accounts().updateAccount(changed, [&](const QString& error) { stored = error; });
  ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
  const auto outcome = finish(w.engine->get<CalendarAccountRefresh>().listCalendars("caldav-1", true));
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ((*outcome)->userMessage, QStringLiteral("日历服务器拒绝访问分类（HTTP 401），请检查账号授权或日历权限。"));
}

// A server whose certificate comes from a CA the app does not trust (a
// self-hosted server's private CA) is no network outage: the user is told the
// certificate is not trusted and how such a CA is added, when the account is
// validated and when it is refreshed.
TEST(CalDavRadicale, AnUntrustedCertificateIsToldAsSuchWithHowToAddThePrivateCa) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  // The engine's client sets up its TLS with its first request: after this.
  SystemTrustOnly untrusted;
  const auto validated = finish(CalDavClient::validateConnection(*w.engine, w.account()));
  ASSERT_TRUE(validated);
  EXPECT_EQ(validated->errorCode, CalDavValidationErrorCode::networkError);
  EXPECT_EQ(validated->errorMessage, CalDavClient::untrustedCertificateMessage);
  EXPECT_TRUE(CalDavClient::untrustedCertificateMessage.contains(QStringLiteral("ORUVELIA_EXTRA_CA_FILE")));
  EXPECT_TRUE(CalDavClient::untrustedCertificateMessage.contains(QStringLiteral("系统证书库")));

  // An account validated before, refreshed now.
  CalendarAccount known = w.account();
  known.homeSet = u'/' + w.peer->user() + u'/';
  std::optional<QString> added;
  w.accounts().addAccount(known, [&](const QString& error) { added = error; });
  ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  const auto refreshed = finish(w.engine->get<CalendarAccountRefresh>().listCalendars(known.id, true));
  ASSERT_TRUE(refreshed && *refreshed);
  EXPECT_EQ((*refreshed)->userMessage, CalDavClient::untrustedCertificateMessage);
}

TEST(CalDavXandikos, CalendarsGrantingAllAreWritableAndAUidConflictFailsTheWrite) {
  CalDavWorld w(CalDavPeer::Kind::xandikos);
  REQUIRE_PEER(w);
  const auto result = finish(CalDavClient::validateConnection(*w.engine, w.account()));
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->isSuccess()) << result->errorMessage.value_or("").toStdString();
  ASSERT_FALSE(result->calendars.isEmpty());
  const DisplayNameItem cal = result->calendars.first();
  EXPECT_EQ(cal.href, "/user/calendars/calendar/");
  EXPECT_TRUE(cal.isWritable) << "Xandikos grants <all/>";
  Engine& e = *w.engine;
  const QByteArray one = vcalendar({vevent("dup", "一", "20260401T010000Z", "20260401T020000Z")});
  const auto first = finish(CalDavClient::requestCreateEvent(e, one, w.root(), cal.href + "one.ics", "user", "x"));
  ASSERT_TRUE(first && first->ok()) << first->error.value_or("").toStdString();
  const auto clash = finish(CalDavClient::requestCreateEvent(e, one, w.root(), cal.href + "two.ics", "user", "x"));
  ASSERT_TRUE(clash);
  EXPECT_FALSE(clash->ok()) << "the same UID in another resource is refused";
}

TEST(CalDavRadicale, TheTransferSessionCarriesRequestsToItsOwnServer) {
  CalDavWorld w;
  REQUIRE_PEER(w);
  ASSERT_EQ(w.makeCalendar("/alice/cal/", "日历"), 201);
  ASSERT_EQ(w.put("/alice/cal/t.ics", vcalendar({vevent("t", "搬", "20260401T010000Z", "20260401T020000Z")})), 201);
  CalDavTransferSession session(*w.engine, w.account());
  const auto got = finish(CalDavClient::transferRequest("GET", QUrl(w.root() + "/alice/cal/t.ics"), std::nullopt, {},
                                                        session, [] { return false; }));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_TRUE(got->bodyText().contains("UID:t"));
  // A redirect reaches the caller as it came.
  const auto moved = finish(CalDavClient::transferRequest("PROPFIND", QUrl(w.root() + "/.well-known/caldav"), QByteArray(),
                                                          {{"Depth", "0"}}, session, {}));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 301);
  // The account changed while the answer came: the move keeps its progress.
  int asked = 0;
  const auto changed = finish(CalDavClient::transferRequest("DELETE", QUrl(w.root() + "/alice/cal/t.ics"), std::nullopt,
                                                            {}, session, [&asked] { return ++asked > 1; }));
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->errorText, QStringLiteral("账号已变化，移动进度已保留"));
}

}  // namespace caldav_radicale_test
