// The merge of a server's calendar list into an account, against a server of
// scripted answers that counts the pulls: ctags unchanged, moved and empty,
// forced refreshes, failed pulls, an empty list, the add-account form's
// unregistered account, and an account deleted while its pulls run.

#include "caldav_world.h"

#include "accounts/account_sync_activity.h"
#include "accounts/external_calendar_listing.h"
#include "support/caldav/scripted_dav_server.h"

namespace caldav_listing_test {

using namespace caldav_world;
using Reply = ScriptedDavServer::Response;
using Req = ScriptedDavServer::Request;

DisplayNameItem listed(const QString& href, const QString& ctag, const QString& name = {}) {
  DisplayNameItem item;
  item.href = href;
  item.ctag = ctag;
  item.displayName = name.isEmpty() ? href : name;
  return item;
}

struct ListingWorld {
  CalDavWorld w{std::nullopt};
  QSet<QString> failing;  // paths whose listing the server refuses
  int delayMs = 0;
  ScriptedDavServer server{[this](const Req& r) {
    Reply reply{207, "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"></d:multistatus>"};
    if (failing.contains(QString::fromUtf8(r.path))) reply = Reply{500, "down"};
    reply.delayMs = delayMs;
    return reply;
  }};
  CalendarAccount account;

  ListingWorld() {
    account.id = "list-1";
    account.type = CalendarAccountType::caldav;
    account.username = "u";
    account.password = "p";
    account.url = server.baseUrl();
    account.homeSet = "/u/";
  }
  void add() {
    bool added = false;
    w.accounts().addAccount(account, [&](const QString&) { added = true; });
    ASSERT_TRUE(waitUntil([&] { return added; }));
  }
  // The paths pulled by one listing.
  QStringList merge(const QList<DisplayNameItem>& items, bool force = false, CalendarAccount* into = nullptr,
                    std::function<bool()> abort = {}) {
    const qsizetype before = server.requests.size();
    ExternalCalendarListing::Options options;
    options.forceRefresh = force;
    options.allowUnregisteredAccount = into != nullptr;
    options.shouldAbort = std::move(abort);
    CalendarAccount& target = into ? *into : account;
    EXPECT_TRUE(finish(ExternalCalendarListing::handleCaldavListCalendars(*w.engine, w.events(), items, target, options)));
    QStringList paths;
    for (qsizetype i = before; i < server.requests.size(); ++i)
      if (server.requests[i].body.contains("calendar-query")) paths << QString::fromUtf8(server.requests[i].path);
    paths.sort();
    return paths;
  }
  QString ctagOf(const QString& href) {
    const auto c = w.accounts().getCategory(CalendarAccountManager::externalCategoryId(account.id, href), account.id);
    return c ? c->ctag.value_or("<none>") : "<gone>";
  }
};

TEST(CalDavListing, ChangeTagsDecideWhichCalendarsArePulled) {
  ListingWorld l;
  l.add();
  EXPECT_EQ(l.merge({listed("/u/a/", "1", "甲"), listed("/u/b/", "")}), (QStringList{"/u/a/", "/u/b/"}));
  EXPECT_EQ(l.ctagOf("/u/a/"), "1");
  const auto a = l.w.accounts().getCategory(CalendarAccountManager::externalCategoryId("list-1", "/u/a/"), "list-1");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "甲");
  EXPECT_TRUE(a->isEnabled);
  EXPECT_EQ(a->color, CalendarCategory::defaultColor);
  // Unchanged: no pull, but the name follows the server. An empty ctag: pulled every time.
  EXPECT_EQ(l.merge({listed("/u/a/", "1", "甲改"), listed("/u/b/", "")}), (QStringList{"/u/b/"}));
  EXPECT_EQ(l.w.accounts().getCategory(a->id, "list-1")->name, "甲改");
  // Moved: pulled, and the new tag stored.
  EXPECT_EQ(l.merge({listed("/u/a/", "2"), listed("/u/b/", "")}), (QStringList{"/u/a/", "/u/b/"}));
  EXPECT_EQ(l.ctagOf("/u/a/"), "2");
  // Forced: everything.
  EXPECT_EQ(l.merge({listed("/u/a/", "2"), listed("/u/b/", "")}, true), (QStringList{"/u/a/", "/u/b/"}));
  // A failed pull keeps the previous tag, so the next listing tries again.
  l.failing.insert("/u/a/");
  EXPECT_EQ(l.merge({listed("/u/a/", "3"), listed("/u/b/", "")}), (QStringList{"/u/a/", "/u/b/"}));
  EXPECT_EQ(l.ctagOf("/u/a/"), "2");
  l.failing.clear();
  EXPECT_EQ(l.merge({listed("/u/a/", "3"), listed("/u/b/", "")}), (QStringList{"/u/a/", "/u/b/"}));
  EXPECT_EQ(l.ctagOf("/u/a/"), "3");
  // An empty list removes nothing; a list without one removes it.
  EXPECT_EQ(l.merge({}), QStringList{});
  EXPECT_EQ(l.w.calendarsOf("list-1").size(), 2);
  EXPECT_EQ(l.merge({listed("/u/a/", "3")}), QStringList{});
  EXPECT_EQ(l.ctagOf("/u/b/"), "<gone>");
  EXPECT_EQ(l.w.calendarsOf("list-1").size(), 1);
}

TEST(CalDavListing, TheAddAccountFormsAccountIsFilledInPlaceAndNothingIsStored) {
  ListingWorld l;
  CalendarAccount fresh = l.account;
  fresh.id = "not-registered";
  EXPECT_EQ(l.merge({listed("/u/a/", "1"), listed("/u/b/", "2")}, true, &fresh), (QStringList{"/u/a/", "/u/b/"}));
  ASSERT_EQ(fresh.calendars.size(), 2);
  EXPECT_EQ(fresh.calendars[0].ctag, "1");
  EXPECT_EQ(fresh.calendars[1].ctag, "2");
  EXPECT_FALSE(l.w.accounts().containsAccount("not-registered"));
  EXPECT_EQ(l.merge({listed("/u/a/", "1")}, false, &fresh), QStringList{});
  EXPECT_EQ(fresh.calendars.size(), 1);
}

TEST(CalDavListing, AtMostTwoPullsRunAtOnceAndADeletedAccountStopsThem) {
  ListingWorld l;
  l.add();
  l.delayMs = 300;
  QList<DisplayNameItem> five;
  for (int i = 0; i < 5; ++i) five << listed(QStringLiteral("/u/c%1/").arg(i), "1");
  // Count the pulls in flight through the server's open requests.
  int inFlight = 0, most = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    int open = 0;
    for (const auto& c : l.w.calendarsOf("list-1"))
      open += l.w.engine->get<AccountSyncActivity>().isCategorySyncing("list-1", c.id) ? 1 : 0;
    inFlight = open;
    most = std::max(most, inFlight);
  });
  probe.start(10);
  EXPECT_EQ(l.merge(five).size(), 5);
  EXPECT_EQ(most, 2);
  // Deleted while the first two pull (seen by the probe, not after a fixed time,
  // which a loaded machine overruns): the rest never start.
  QList<DisplayNameItem> moved;
  for (int i = 0; i < 5; ++i) moved << listed(QStringLiteral("/u/c%1/").arg(i), "2");
  bool deleted = false;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (deleted || inFlight == 0) return;
    deleted = true;
    l.w.accounts().deleteAccount("list-1", &l.w.events());
  });
  EXPECT_LE(l.merge(moved).size(), 2);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(waitUntil([&] { return !l.w.accounts().containsAccount("list-1"); }));
}

}  // namespace caldav_listing_test
