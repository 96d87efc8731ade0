// Subscriptions against feeds served by the services emulator: stable ids, an
// unchanged feed that writes nothing, every download failure, a stalled and a
// cut feed, a page that is no calendar, a feed deleted while it downloads, and
// the timer that refreshes them.

#include "accounts/account_sync_activity.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "calendar/event/event_manager.h"
#include "accounts/external_calendar_pull.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"

#include "calendar/event/event_store_fakes.h"
#include "support/event_loop.h"
#include "support/maker_services/feeds.h"
#include "support/stdout_capture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace subscription_refresh_test {

// In the shape of an Outlook.com calendar publication.
QByteArray outlookFeed(const QString& secondTitle = QStringLiteral("部门例会")) {
  QByteArray text =
      "BEGIN:VCALENDAR\r\nMETHOD:PUBLISH\r\nPRODID:Microsoft Exchange Server 2010\r\nVERSION:2.0\r\n"
      "X-WR-CALNAME:日历\r\nBEGIN:VTIMEZONE\r\nTZID:China Standard Time\r\nBEGIN:STANDARD\r\n"
      "DTSTART:16010101T000000\r\nTZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:040000008200E00074C5B7101A82E00800000000A1B2C3\r\nSUMMARY:季度复盘\r\n"
      "DTSTART;TZID=China Standard Time:20260325T140000\r\nDTEND;TZID=China Standard Time:20260325T160000\r\n"
      "CLASS:PUBLIC\r\nPRIORITY:5\r\nDTSTAMP:20260318T010000Z\r\nTRANSP:OPAQUE\r\nSTATUS:CONFIRMED\r\nSEQUENCE:0\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:040000008200E00074C5B7101A82E00800000000D4E5F6\r\nSUMMARY:";
  text += secondTitle.toUtf8();
  text +=
      "\r\nDTSTART;TZID=China Standard Time:20260323T093000\r\nDTEND;TZID=China Standard Time:20260323T100000\r\n"
      "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nDTSTAMP:20260318T010000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  return text;
}

struct FeedWorld {
  QTemporaryDir dir;
  std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  RecordingPorts fakes;
  FeedsEmulator feeds;
  std::unique_ptr<Engine> engine;

  FeedWorld() {
    engine = openCalendarAccountsEngine(dir.path(), prefs, clock, fakes);
    feeds.setFeed("team", outlookFeed());
  }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  EventManager& events() { return engine->get<EventManager>(); }
  CalendarCategory subscribe(const QString& id, const QString& feed) {
    CalendarCategory c(id, "subscription_account", "团队");
    c.calendarUrl = feeds.feedUrl(feed);
    EXPECT_TRUE(accounts().addCategory("subscription_account", c));
    return *accounts().getCategory(id);
  }
  // "sub1" on the feed "team", "sub2" on "other".
  void subscribeTwo() {
    subscribe("sub1", "team");
    feeds.setFeed("other", outlookFeed("别的"));
    subscribe("sub2", "other");
  }
  bool pull(const QString& id) {
    std::optional<bool> out;
    auto run = [&]() -> QCoro::Task<> {
      QCoro::Task<bool> task = ExternalCalendarPull::listEvents(*engine, events(), *accounts().getCategory(id), {});
      out = co_await task;
    };
    (void)run();
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 30000));
    return out.value_or(false);
  }
  QStringList titles(const QString& id) {
    QStringList out;
    for (const auto& e : events().getEventsByCategoryId(id)) out << e->title;
    out.sort();
    return out;
  }
};

TEST(SubscriptionRefresh, StableIdsAndAnUnchangedFeedWritesNothing) {
  FeedWorld w;
  w.subscribe("sub1", "team");
  ASSERT_TRUE(w.pull("sub1"));
  EXPECT_EQ(w.titles("sub1"), (QStringList{"季度复盘", "部门例会"}));
  QMap<QString, QString> idByRemote;
  for (const auto& e : w.events().getEventsByCategoryId("sub1")) idByRemote.insert(e->remoteId, e->id);
  EXPECT_TRUE(idByRemote.contains("subscription:sub1:UID%3A040000008200E00074C5B7101A82E00800000000A1B2C3"));

  drainEvents(200);  // the first pull's own announcements
  QSignalSpy changes(&w.events(), &EventManager::itemsChanged);
  ASSERT_TRUE(w.pull("sub1"));
  drainEvents(50);
  EXPECT_EQ(changes.count(), 0) << "an unchanged feed writes nothing";

  // A changed title updates the event in place: same local id.
  w.feeds.setFeed("team", outlookFeed("部门例会（改线上）"));
  ASSERT_TRUE(w.pull("sub1"));
  EXPECT_EQ(w.titles("sub1"), (QStringList{"季度复盘", "部门例会（改线上）"}));
  for (const auto& e : w.events().getEventsByCategoryId("sub1")) EXPECT_EQ(idByRemote.value(e->remoteId), e->id);
  EXPECT_EQ(w.feeds.requestCount("team"), 3);
}

TEST(SubscriptionRefresh, EveryFailureLeavesTheCalendarAsItWas) {
  FeedWorld w;
  w.subscribe("sub1", "team");
  ASSERT_TRUE(w.pull("sub1"));
  const QStringList before = w.titles("sub1");
  const QByteArray calendar = outlookFeed("不该出现");
  struct Case {
    const char* name;
    FeedsEmulator::Script script;
    const char* line;  // the error text after the calendar's name
  };
  const Case cases[] = {
      {"not found", {.status = 404}, "无法找到链接所指向的日历文件（404）。"},
      {"forbidden", {.status = 403}, "无权限访问该日历（403）。"},
      {"server error", {.status = 500}, "下载失败，HTTP 500"},
      {"cut between two chunks", {.body = calendar, .cut = true}, "下载过程中发生错误。"},
  };
  for (const Case& c : cases) {
    w.feeds.script("team", c.script);
    StdoutCapture log;
    EXPECT_FALSE(w.pull("sub1")) << c.name;
    EXPECT_EQ(log.count(QStringLiteral("订阅日历下载失败: 团队 ") + QString::fromUtf8(c.line)), 1) << c.name;
    EXPECT_EQ(w.titles("sub1"), before) << c.name;
  }
  // A sign-in page of a hotel network, served with 200: no calendar, nothing changes.
  w.feeds.script("team", {.body = QByteArray("<html><body>请先登录 Wi-Fi</body></html>"), .contentType = "text/html"});
  {
    StdoutCapture log;
    EXPECT_FALSE(w.pull("sub1"));
    EXPECT_EQ(log.count("订阅日历解析失败: 团队 日历内容解析失败，可能是格式错误或文件已损坏。"), 1);
  }
  EXPECT_EQ(w.titles("sub1"), before);
  // A real calendar without events does empty it.
  w.feeds.script("team", {.body = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nEND:VCALENDAR\r\n")});
  EXPECT_TRUE(w.pull("sub1"));
  EXPECT_TRUE(w.titles("sub1").isEmpty());
  // Addresses that are no address, and a host that is not there.
  CalendarCategory bad("bad", "subscription_account", "坏");
  bad.calendarUrl = "ftp://example.org/x.ics";
  ASSERT_TRUE(w.accounts().addCategory("subscription_account", bad));
  {
    StdoutCapture log;
    EXPECT_FALSE(w.pull("bad"));
    EXPECT_EQ(log.count("订阅日历下载失败: 坏 链接格式不正确。"), 1);
  }
  CalendarCategory refused("refused", "subscription_account", "拒");
  refused.calendarUrl = "https://127.0.0.1:1/x.ics";
  ASSERT_TRUE(w.accounts().addCategory("subscription_account", refused));
  {
    StdoutCapture log;
    EXPECT_FALSE(w.pull("refused"));
    EXPECT_EQ(log.count("订阅日历下载失败: 拒 网络连接失败。"), 1);
  }
}

TEST(SubscriptionRefresh, AStalledFeedTimesOutAfterTwelveSeconds) {
  FeedWorld w;
  w.subscribe("sub1", "team");
  w.feeds.script("team", {.stall = true});
  StdoutCapture log;
  EXPECT_FALSE(w.pull("sub1"));
  EXPECT_EQ(log.count("订阅日历下载失败: 团队 连接超时，请稍后重试。"), 1);
}

TEST(SubscriptionRefresh, ACalendarDeletedWhileItsFeedDownloadsGetsNothing) {
  FeedWorld w;
  w.subscribe("sub1", "team");
  std::optional<bool> out;
  auto run = [&]() -> QCoro::Task<> {
    QCoro::Task<bool> task = ExternalCalendarPull::listEvents(*w.engine, w.events(), *w.accounts().getCategory("sub1"), {});
    out = co_await task;
  };
  (void)run();
  // The calendar goes while the request is on its way.
  std::optional<bool> deleted;
  w.accounts().deleteCategory("sub1", &w.events(), {}, [&](bool d, const QString&) { deleted = d; });
  ASSERT_TRUE(waitUntil([&] { return out.has_value() && deleted.has_value(); }, 30000));
  EXPECT_FALSE(*out);
  EXPECT_TRUE(w.events().getEventsByCategoryId("sub1").isEmpty());
}

TEST(SubscriptionRefresh, TheTimerRefreshesEverySubscription) {
  FeedWorld w;
  w.subscribeTwo();
  auto& refresh = w.engine->get<CalendarAccountRefresh>();
  refresh.start();
  ASSERT_TRUE(waitUntil([&] {
    return w.titles("sub1").size() == 2 && w.titles("sub2").size() == 2 && !refresh.isRefreshing("subscription_account");
  }, 30000));
  EXPECT_FALSE(refresh.isRefreshing("subscription_account"));
  EXPECT_FALSE(w.engine->get<AccountSyncActivity>().isAccountSyncing("subscription_account"));
  // A second request while one runs waits for it: the feed is read once.
  const int asked = w.feeds.requestCount("team");
  (void)refresh.listCalendars("subscription_account");
  (void)refresh.listCalendars("subscription_account");
  QSignalSpy ended(&refresh, &CalendarAccountRefresh::refreshed);
  ASSERT_TRUE(waitUntil([&] { return ended.count() >= 1 && !refresh.isRefreshing("subscription_account"); }, 30000));
  EXPECT_EQ(w.feeds.requestCount("team"), asked + 1);
}

// Two requests while a refresh runs share its one run and its end, and the
// desktop widgets' updates wait for the run's end.
TEST(SubscriptionRefresh, RequestsDuringARunShareItAndHoldTheWidgetsBack) {
  FeedWorld w;
  w.subscribeTwo();
  auto& widgets = w.engine->get<WidgetManager>();
  auto& refresh = w.engine->get<CalendarAccountRefresh>();
  const int asked = w.feeds.requestCount("team");
  std::optional<CalendarRefreshOutcome> first, second;
  auto ask = [&](std::optional<CalendarRefreshOutcome>& out, bool force) -> QCoro::Task<> {
    QCoro::Task<CalendarRefreshOutcome> task = refresh.listCalendars("subscription_account", force);
    out = co_await task;
  };
  (void)ask(first, false);
  EXPECT_TRUE(widgets.isWidgetRefreshDeferred());
  (void)ask(second, true);
  ASSERT_TRUE(waitUntil([&] { return first.has_value() && second.has_value(); }, 30000));
  EXPECT_FALSE(*first);
  EXPECT_FALSE(*second);
  EXPECT_EQ(w.feeds.requestCount("team"), asked + 1) << "one run for both";
  EXPECT_FALSE(widgets.isWidgetRefreshDeferred());
  EXPECT_EQ(w.titles("sub1").size(), 2);
}

// A refresh of the subscriptions while one feed's server fails: the other feed
// still refreshes, the failing calendar keeps its events, ids and switch, the
// failure reaches whoever asked with the calendar's name and the reason, and
// the next refresh starts afresh once the server answers again.
TEST(SubscriptionRefresh, AFailingFeedFailsTheRefreshAndLosesNothing) {
  FeedWorld w;
  w.subscribeTwo();
  auto& refresh = w.engine->get<CalendarAccountRefresh>();
  const auto refreshOnce = [&]() -> std::optional<CalendarRefreshOutcome> {
    std::optional<CalendarRefreshOutcome> out;
    auto run = [&]() -> QCoro::Task<> {
      QCoro::Task<CalendarRefreshOutcome> task = refresh.listCalendars("subscription_account", true);
      out = co_await task;
    };
    (void)run();
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 30000));
    return out;
  };
  const auto ids = [&](const QString& id) {
    QStringList out;
    for (const auto& e : w.events().getEventsByCategoryId(id)) out << e->id + u'=' + e->title;
    out.sort();
    return out;
  };
  const std::optional<CalendarRefreshOutcome> first = refreshOnce();
  ASSERT_TRUE(first && !*first);
  const QStringList kept = ids("sub1");
  ASSERT_EQ(kept.size(), 2);

  const struct {
    const char* name;
    FeedsEmulator::Script script;
    const char* error;
  } cases[] = {
      {"server error", {.status = 500}, "订阅日历同步失败: 团队 下载失败，HTTP 500"},
      {"not found", {.status = 404}, "订阅日历同步失败: 团队 无法找到链接所指向的日历文件（404）。"},
      {"no calendar", {.body = QByteArray("<html>维护中</html>"), .contentType = "text/html"},
       "订阅日历同步失败: 团队 日历内容解析失败，可能是格式错误或文件已损坏。"},
  };
  int round = 0;
  for (const auto& c : cases) {
    w.feeds.script("team", c.script);
    const QString otherTitle = QStringLiteral("别的 %1").arg(++round);
    w.feeds.setFeed("other", outlookFeed(otherTitle));
    StdoutCapture log;
    const std::optional<CalendarRefreshOutcome> outcome = refreshOnce();
    ASSERT_TRUE(outcome && *outcome) << c.name << ": a failed feed is no success";
    EXPECT_EQ((*outcome)->error, QString::fromUtf8(c.error)) << c.name;
    EXPECT_EQ(log.count(QStringLiteral("[ExternalCalendarSync] refresh failed account=subscription_account: ") +
                        QString::fromUtf8(c.error)),
              1)
        << c.name;
    EXPECT_EQ(ids("sub1"), kept) << c.name << ": the failing calendar keeps its events and their ids";
    EXPECT_TRUE(w.accounts().getCategory("sub1")->isEnabled) << c.name;
    EXPECT_TRUE(w.titles("sub2").contains(otherTitle)) << c.name << ": the other feed still refreshed";
    const auto& activity = w.engine->get<AccountSyncActivity>();
    EXPECT_FALSE(activity.isAccountSyncing("subscription_account")) << c.name;
    EXPECT_FALSE(activity.isCategorySyncing("subscription_account", "sub1")) << c.name;
    EXPECT_FALSE(refresh.isRefreshing("subscription_account")) << c.name;
  }
  // The server answers again: the next refresh reads the feed anew and succeeds.
  w.feeds.clearScript("team");
  w.feeds.setFeed("team", outlookFeed("部门例会（恢复）"));
  const int asked = w.feeds.requestCount("team");
  const std::optional<CalendarRefreshOutcome> recovered = refreshOnce();
  EXPECT_TRUE(recovered && !*recovered);
  EXPECT_EQ(w.feeds.requestCount("team"), asked + 1);
  EXPECT_EQ(w.titles("sub1"), (QStringList{"季度复盘", "部门例会（恢复）"}));
}

}  // namespace subscription_refresh_test
