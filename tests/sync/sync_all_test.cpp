// Full syncs and the other accounts: what a full sync runs and in which order,
// joined calls, a sync with the cloud switched off, a session refresh that
// fails, the other-account pull stopped by a settings change, the delayed
// refresh after calendars are switched on, and the scheduled refresh that
// keeps external accounts current while no full sync runs.

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_provider.h"
#include "accounts/sync/other_accounts_refresh.h"
#include "support/stdout_capture.h"
#include "sync/sync_queue_world.h"
#include "wiring/calendar_accounts_install.h"

#include <stdexcept>

namespace sync_all_test {

struct SyncAllWorld;

// A kind's provider whose account listings are recorded instead of sent.
class RecordedListing final : public CalendarProvider {
 public:
  // Takes the place of `real`, with its facts.
  RecordedListing(SyncAllWorld& world, const CalendarProvider& real)
      : _world(world),
        _kind(real.kind()),
        _writesBack(real.writesBack()),
        _onTimer(real.refreshesOnTimer()),
        _withSync(real.refreshesWithSync()),
        _onEnable(real.refreshesOnEnable()) {}
  CalendarAccountType kind() const override { return _kind; }
  bool writesBack() const override { return _writesBack; }
  bool refreshesOnTimer() const override { return _onTimer; }
  bool refreshesWithSync() const override { return _withSync; }
  bool refreshesOnEnable() const override { return _onEnable; }
  QCoro::Task<CalendarRefreshOutcome> listCalendars(EventManager&, const CalendarAccount& account, bool force,
                                                    std::function<bool()>) override;
  QCoro::Task<PullOutcome> pullCalendar(EventManager&, const CalendarCategory&, const CalendarAccount&,
                                        PullOptions) override {
    co_return PullOutcome{};
  }
  QCoro::Task<WriteResult> write(WriteRequest) override { co_return WriteResult::unrouted(); }
  QCoro::Task<> forget(const CalendarAccount&, QSet<QString>, std::optional<QString>) override { co_return; }

 private:
  SyncAllWorld& _world;
  CalendarAccountType _kind;
  bool _writesBack, _onTimer, _withSync, _onEnable;
};

// A registry with the desktop's calendar, two CalDAV accounts and a Google
// one, whose refreshes are recorded ("id" plain, "id!" forced), and a pull
// of the app's cloud that counts its runs.
struct SyncAllWorld : SyncQueueWorld {
  QStringList listed;
  std::function<void(const QString&)> onList;
  int pulls = 0;
  QStringList failing;  // accounts whose refresh fails

  SyncAllWorld() {
    QList<CalendarAccount> accounts = CalendarAccountManager::builtInAccounts();
    const auto external = [&](const QString& id, CalendarAccountType type, const QStringList& calendars) {
      CalendarAccount a;
      a.id = id;
      a.displayName = id;
      a.type = type;
      QList<CalendarCategory> list;
      for (const QString& c : calendars) list << CalendarCategory(c, id, c, true, true);
      a.calendars = list;
      accounts << a;
    };
    external("system", CalendarAccountType::system, {"sys-cal"});
    external("dav-a", CalendarAccountType::caldav, {"dav-a|/1/", "dav-a|/2/", "dav-a|/3/"});
    external("dav-b", CalendarAccountType::caldav, {"dav-b|/1/"});
    external("g", CalendarAccountType::google, {"g|primary"});
    engine->get<CalendarAccountManager>().setAccounts(accounts);
    auto& providers = engine->get<CalendarProviders>();
    for (const CalendarAccountType type : {CalendarAccountType::system, CalendarAccountType::caldav,
                                           CalendarAccountType::google})
      providers.add(std::make_shared<RecordedListing>(*this, *providers.find(type)));
    runner().pullRun = [this](bool) -> QCoro::Task<SyncPullOutcome> {
      ++pulls;
      net::Delay turn(nullptr, 0);
      co_await turn;
      co_return SyncPullOutcome{true, {}, std::nullopt};
    };
    OtherAccountsRefresh::Timings t;
    t.externalEnableRefreshMs = 100;
    others().setTimings(t);
    installOtherAccountsRefresh(*engine);
    init();
  }
  OtherAccountsRefresh& others() { return engine->get<OtherAccountsRefresh>(); }
};

QCoro::Task<CalendarRefreshOutcome> RecordedListing::listCalendars(EventManager&, const CalendarAccount& account,
                                                                   bool force, std::function<bool()>) {
  SyncAllWorld& w = _world;
  const QString id = account.id;
  w.listed << id + (force ? QStringLiteral("!") : QString());
  if (w.onList) w.onList(id);
  net::Delay turn(nullptr, 0);
  co_await turn;
  if (w.failing.contains(id)) co_return CalendarRefreshFailure{QStringLiteral("服务器拒绝"), {}};
  co_return std::nullopt;
}

TEST(SyncAll, RunsTheSystemCalendarThePullAndTheOtherAccountsInOrder) {
  SyncAllWorld w;
  StdoutCapture log;
  w.run(w.runner().syncAll(false));
  EXPECT_EQ(w.listed, (QStringList{"system", "dav-a!", "dav-b!", "g!"}));
  EXPECT_EQ(w.pulls, 1);
  EXPECT_TRUE(log.text().contains("开始同步所有账户数据，云会话可用: true"));
  EXPECT_FALSE(w.others().pullingOtherAccounts());
}

TEST(SyncAll, ASecondCallJoinsTheRunningSync) {
  SyncAllWorld w;
  bool first = false, second = false;
  w.runner().syncAll(false).then([&] { first = true; });
  w.runner().syncAll(true).then([&] {
    second = true;
    EXPECT_EQ(w.listed.size(), 4) << "the joined call returns when the first's work is done";
  });
  ASSERT_TRUE(waitUntil([&] { return first && second; }, 20000));
  EXPECT_EQ(w.pulls, 1);
  EXPECT_EQ(w.listed.count("dav-a!"), 1);
}

TEST(SyncAll, WithCloudSyncOffOnlyQueueingAndTheSystemCalendarRun) {
  SyncAllWorld w;
  w.settings().setEnableCloudSync(false);
  StdoutCapture log;
  w.run(w.runner().syncAll(false));
  EXPECT_EQ(w.listed, QStringList{"system"});
  EXPECT_EQ(w.pulls, 0);
  EXPECT_FALSE(log.text().contains("开始同步所有账户数据"));
}

TEST(SyncAll, AFailedSessionRefreshDoesNotStopThePull) {
  SyncAllWorld w;
  StdoutCapture log;
  w.run(w.runner().syncAll(false));
  // The emulator of this world serves no account service: the refresh fails.
  EXPECT_TRUE(log.text().contains("syncAll refresh user session failed")) << log.text().toStdString();
  EXPECT_EQ(w.pulls, 1);
  EXPECT_EQ(w.listed.size(), 4);
}

// A background run that ends in an error is logged with "后台同步异常: " and
// goes no further; the timer's next tick runs again.
TEST(SyncAll, ABackgroundRunThatFailsIsLoggedAndTheTimerGoesOn) {
  SyncAllWorld w;
  w.runner().pullRun = [&w](bool) -> QCoro::Task<SyncPullOutcome> {
    ++w.pulls;
    net::Delay turn(nullptr, 0);
    co_await turn;
    throw std::runtime_error("拉取出错");
  };
  SyncRunner::Timings t = w.runner().timings();
  t.backgroundPullMs = 60;
  w.runner().setTimings(t);
  StdoutCapture log;
  w.runner().configureRuntimeFeatures(false, true, false);
  ASSERT_TRUE(waitUntil([&] { return log.count(QStringLiteral("后台同步异常: 拉取出错")) >= 2; }, 20000))
      << log.text().toStdString();
  EXPECT_GE(log.count(QStringLiteral("后台定时拉取所有账户日程")), 2);
  EXPECT_GE(w.pulls, 2);
  w.runner().configureRuntimeFeatures(false, false, false);
}

TEST(SyncAll, ASettingsChangeStopsTheOtherAccountPullBeforeTheNextAccount) {
  SyncAllWorld w;
  w.signOut();  // no follow-up sync after the change
  w.onList = [&](const QString& id) {
    if (id == "dav-a") w.settings().cloudSyncChanges.increment();
  };
  std::optional<QStringList> atEnd;
  w.others().pullOtherAccounts().then([&] { atEnd = w.listed; });
  ASSERT_TRUE(waitUntil([&] { return atEnd.has_value(); }));
  EXPECT_EQ(*atEnd, QStringList{"dav-a!"});
  EXPECT_FALSE(w.runner().lastPullTime()) << "a stopped pull is no completed one";
}

// A failed account refresh is logged by whoever asked for it; the pull goes on.
TEST(SyncAll, AFailedAccountRefreshIsLoggedAndThePullGoesOn) {
  SyncAllWorld w;
  w.failing = {"dav-a"};
  StdoutCapture log;
  bool pulled = false;
  w.others().pullOtherAccounts().then([&] { pulled = true; });
  ASSERT_TRUE(waitUntil([&] { return pulled; }));
  EXPECT_EQ(w.listed, (QStringList{"dav-a!", "dav-b!", "g!"}));
  EXPECT_TRUE(log.text().contains("定时拉取账号失败: dav-a 服务器拒绝")) << log.text().toStdString();
  w.listed.clear();
  w.others().scheduleExternalAccountEnableRefresh("dav-a", "dav-a|/1/");
  ASSERT_TRUE(waitUntil([&] { return log.text().contains("[ExternalEnableRefresh] refresh failed account=dav-a 服务器拒绝"); }))
      << log.text().toStdString();
}

TEST(SyncAll, CalendarsSwitchedOnTogetherRefreshTheirAccountOnce) {
  SyncAllWorld w;
  auto& sync = w.others();
  for (const char* c : {"dav-a|/1/", "dav-a|/2/", "dav-a|/3/"}) sync.scheduleExternalAccountEnableRefresh("dav-a", c);
  // Switched on and off again at once: nothing to refresh.
  sync.scheduleExternalAccountEnableRefresh("dav-b", "dav-b|/1/");
  sync.cancelExternalAccountEnableRefresh("dav-b", QStringLiteral("dav-b|/1/"));
  EXPECT_FALSE(sync.hasPendingExternalEnableRefresh("dav-b"));
  // Other kinds are not refreshed this way.
  sync.scheduleExternalAccountEnableRefresh("system", "sys-cal");
  EXPECT_FALSE(sync.hasPendingExternalEnableRefresh("system"));
  ASSERT_TRUE(waitUntil([&] { return !w.listed.isEmpty() && !sync.hasPendingExternalEnableRefresh("dav-a"); }));
  EXPECT_EQ(w.listed, QStringList{"dav-a!"});
}

TEST(SyncAll, ExternalAccountsKeepRefreshingWhileSignedOutOrWithTheCloudOff) {
  for (const bool cloudOn : {true, false}) {
    SCOPED_TRACE(cloudOn ? "signed out" : "cloud switched off");
    SyncAllWorld w;
    w.signOut();
    w.settings().setEnableCloudSync(cloudOn);
    w.others().refreshExternalAccountsOnSchedule();
    ASSERT_TRUE(waitUntil([&] { return w.listed.size() == 4 && !w.others().pullingOtherAccounts(); }));
    EXPECT_EQ(w.listed, (QStringList{"system", "dav-a!", "dav-b!", "g!"}));
    EXPECT_EQ(w.pulls, 0);
  }
}

}  // namespace sync_all_test
