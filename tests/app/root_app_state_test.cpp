#include "app/home_page_hooks.h"
#include "app/root_app_state.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

namespace {

// Post-splash services that record when they start.
struct Services {
  QStringList started;
  void plug(RootAppState& state) {
    auto rec = [this](const QString& name) {
      return [this, name](StartupDone done) {
        started << name;
        done({});
      };
    };
    state.services.remoteConfigRefresh = rec(QStringLiteral("remoteConfig"));
    state.services.statistics = rec(QStringLiteral("statistics"));
    state.services.notifications = rec(QStringLiteral("notifications"));
    state.services.syncRuntime = rec(QStringLiteral("sync"));
  }
};

TEST(RootAppState, NothingReachesTheNetworkBeforeThePoliciesAreAccepted) {
  ShellFixture f;
  auto& state = f.engine.get<RootAppState>();
  Services services;
  services.plug(state);
  state.start();
  EXPECT_FALSE(state.policiesAccepted());
  EXPECT_TRUE(waitUntil([&] { return f.engine.get<AppStartup>().finished(); }, 10000));
  state.onSplashReady();
  EXPECT_TRUE(state.homeReady());
  // The local notifications start 1 s after the splash; the network services wait.
  EXPECT_TRUE(waitUntil([&] { return services.started.contains(QStringLiteral("notifications")); }, 3000));
  QTest::qWait(2300);
  EXPECT_EQ(services.started, QStringList{QStringLiteral("notifications")});
  EXPECT_FALSE(f.store->getBool(RootAppState::policiesAcceptedKey).has_value());

  state.acceptPolicies();
  EXPECT_EQ(f.store->getBool(RootAppState::policiesAcceptedKey), true);
  EXPECT_TRUE(services.started.contains(QStringLiteral("remoteConfig")));
  EXPECT_TRUE(services.started.contains(QStringLiteral("statistics")));
  EXPECT_TRUE(waitUntil([&] { return services.started.contains(QStringLiteral("sync")); }, 3000));
}

TEST(RootAppState, WithThePoliciesAcceptedTheServicesStartAfterTheSplash) {
  ShellFixture f(Json{{"policiesAccepted", true}});
  auto& state = f.engine.get<RootAppState>();
  Services services;
  services.plug(state);
  state.start();
  EXPECT_TRUE(state.policiesAccepted());
  EXPECT_TRUE(waitUntil([&] { return f.engine.get<AppStartup>().finished(); }, 10000));
  state.onSplashReady();
  state.onSplashReady();  // once only
  EXPECT_TRUE(waitUntil([&] { return services.started.size() == 4; }, 4000));
  EXPECT_EQ(services.started.first(), QStringLiteral("remoteConfig"));
  EXPECT_EQ(services.started.count(QStringLiteral("sync")), 1);
}

TEST(RootAppState, DecliningEndsTheProcessWithCodeZeroAndStoresNothing) {
  ShellFixture f;
  auto& state = f.engine.get<RootAppState>();
  QList<int> codes;
  state.endProcessNow = [&](int code) { codes << code; };
  state.declinePolicies();
  EXPECT_EQ(codes, QList<int>{0});
  EXPECT_FALSE(f.store->containsKey(RootAppState::policiesAcceptedKey));
}

TEST(RootAppState, ALoginLaunchGoesToThePostInitWithoutWaitingForTheSplash) {
  ShellFixture f(Json{{"launchAtStartup", true}, {"enableTrayIcon", true}, {"policiesAccepted", true}});
  f.autostart = true;
  auto& state = f.engine.get<RootAppState>();
  int trays = 0;
  int prompts = 0;
  state.setupTray = [&] { ++trays; };
  state.showStartupPrompts = [&] { ++prompts; };
  state.start();
  EXPECT_TRUE(waitUntil([&] { return state.postInitStarted(); }, 10000));
  drainEvents(50);
  EXPECT_TRUE(state.homeReady());
  EXPECT_EQ(trays, 1);
  EXPECT_EQ(prompts, 0);  // no first-use prompts at a login launch
}

// The first-use prompts must not open above the consent dialog.
TEST(RootAppState, FirstUsePromptsWaitForTheConsent) {
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted ? "accepted before" : "accepted later");
    ShellFixture f(accepted ? Json{{"policiesAccepted", true}} : Json::object());
    auto& state = f.engine.get<RootAppState>();
    int prompts = 0;
    state.showStartupPrompts = [&] { ++prompts; };
    state.start();
    EXPECT_TRUE(waitUntil([&] { return f.engine.get<AppStartup>().finished(); }, 10000));
    state.onSplashReady();
    drainEvents(50);
    EXPECT_EQ(prompts, accepted ? 1 : 0);
    state.acceptPolicies();
    drainEvents(50);
    EXPECT_EQ(prompts, 1);
    state.acceptPolicies();  // a second acceptance shows nothing more
    drainEvents(50);
    EXPECT_EQ(prompts, 1);
  }
}

TEST(RootAppState, ABurstOfChangesSendsOneRefreshAfterTheLast) {
  ShellFixture f;
  auto& state = f.engine.get<RootAppState>();
  const qint64 before = state.popupDataRevision();
  state.schedulePopupRefresh();
  QTest::qWait(100);
  state.schedulePopupRefresh();
  state.schedulePopupRefresh(true);  // weather only: no new data revision
  EXPECT_EQ(state.popupDataRevision(), before + 2);
}

}  // namespace
