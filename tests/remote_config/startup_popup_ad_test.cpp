#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "remote_config/remote_config_manager.h"
#include "remote_config/startup_popup_ad_manager.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace {

// 2026-03-10 12:00 local (the suite runs under fixed zones; the clock is local wall time here).
struct AdFixture {
  explicit AdFixture(Json stored = Json{{"remote_ad_first_launch_completed_v1", true}})
      : store(std::make_shared<MemoryPreferencesStore>(std::move(stored))),
        clock(std::make_shared<ManualClock>(DateTime::local(2026, 3, 10, 12).microsecondsSinceEpoch())),
        engine(Engine::Options{.preferences = store, .clock = clock}) {}
  StartupPopupAdManager& ads() { return engine.get<StartupPopupAdManager>(); }
  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<ManualClock> clock;
  Engine engine;
};

Json popup(Json extra = Json::object()) {
  Json ad = {{"id", "spring"},          {"slot_id", "startup_popup"}, {"enabled", true},
             {"title", "春季会员"},     {"jump_url", "tavuri://show/todo"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) ad[it.key()] = it.value();
  return ad;
}

TEST(StartupPopupAd, TheFirstReasonThatAppliesDecides) {
  AdFixture f;
  const auto decide = [&](const Json& ad, bool shown = false, std::optional<qint64> user = std::nullopt) {
    return f.ads().shouldShow(RemoteBannerAdConfig::fromJson(ad), shown, user);
  };
  using D = StartupPopupAdDecision;
  EXPECT_EQ(decide(popup({{"slot_id", "almanac_banner"}})), D::wrongSlot);
  EXPECT_EQ(decide(popup({{"enabled", false}})), D::disabled);
  EXPECT_EQ(decide(popup({{"jump_url", ""}})), D::invisibleNow);
  EXPECT_EQ(decide(popup({{"title", ""}})), D::invisibleNow);
  EXPECT_EQ(decide(popup({{"start_at", "2026-03-11"}})), D::invisibleNow);
  EXPECT_EQ(decide(popup({{"end_at", "2026-03-09"}})), D::invisibleNow);
  EXPECT_EQ(decide(popup({{"end_at", "2026-03-10"}})), D::eligible) << "a date alone lasts its whole day";
  EXPECT_EQ(decide(popup({{"test_user_id_list", "12, 34,x,-3"}})), D::audienceMismatch) << "nobody signed in";
  EXPECT_EQ(decide(popup({{"test_user_id_list", "12, 34,x,-3"}}), false, 34), D::eligible);
  EXPECT_EQ(decide(popup(), true), D::sessionSuppressed);
  EXPECT_EQ(decide(popup()), D::eligible);
}

TEST(StartupPopupAd, ShowingsCoolDownAndCountPerDay) {
  AdFixture f;
  const auto ad = RemoteBannerAdConfig::fromJson(popup());
  bool done = false;
  f.ads().markShown(ad, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.store->getString(q("startup_popup_ad.spring.last_day")), q("2026-03-10"));
  EXPECT_EQ(f.store->getInt(q("startup_popup_ad.spring.shown_count")), 1);
  // A restart today: the default cooldown (a day) holds it back.
  f.clock->setMicros(DateTime::local(2026, 3, 10, 20).microsecondsSinceEpoch());
  EXPECT_EQ(f.ads().shouldShow(ad, false, {}), StartupPopupAdDecision::cooldownActive);
  // Without a cooldown the daily count decides.
  const auto noCooldown = RemoteBannerAdConfig::fromJson(popup({{"cooldown_minutes", 0}}));
  EXPECT_EQ(f.ads().shouldShow(noCooldown, false, {}), StartupPopupAdDecision::dailyLimitReached);
  const auto twiceADay = RemoteBannerAdConfig::fromJson(popup({{"cooldown_minutes", 0}, {"max_show_count_per_day", 2}}));
  EXPECT_EQ(f.ads().shouldShow(twiceADay, false, {}), StartupPopupAdDecision::eligible);
  // 24 hours after the last showing it may show again, and the count restarts.
  f.clock->setMicros(DateTime::local(2026, 3, 11, 12).microsecondsSinceEpoch());
  EXPECT_EQ(f.ads().shouldShow(ad, false, {}), StartupPopupAdDecision::eligible);
  done = false;
  f.ads().markShown(ad, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(f.store->getInt(q("startup_popup_ad.spring.shown_count")), 1);
}

TEST(StartupPopupAd, NoPromotionBeforeTheFirstLaunchStateIsKnownOrDuringTheFirstRun) {
  const Json config = {{"ad_list", Json::array({popup({{"id", "later"}, {"start_at", "2026-04-01"}}), popup(),
                                                Json("not an object"), popup({{"id", "second"}})})}};
  AdFixture first(Json::object());  // never past a splash before
  auto& remote = first.engine.get<RemoteConfigManager>();
  remote.setConfig(config);
  EXPECT_FALSE(remote.resolveStartupPopupAd({}).enabled) << "state not restored";
  remote.restoreFromCache();
  EXPECT_FALSE(remote.resolveStartupPopupAd({}).enabled) << "the first run";
  remote.completeFirstLaunchAdSuppressionForFutureSessions();
  EXPECT_EQ(first.store->getBool(q("remote_ad_first_launch_completed_v1")), true);
  EXPECT_FALSE(remote.resolveStartupPopupAd({}).enabled) << "still the first run";

  AdFixture next;
  auto& again = next.engine.get<RemoteConfigManager>();
  again.restoreFromCache();
  int changes = 0;
  QObject::connect(&again, &RemoteConfigManager::changed, [&] { ++changes; });
  again.setConfig(config);
  again.setConfig(config);
  EXPECT_EQ(changes, 1) << "an unchanged configuration notifies nobody";
  ASSERT_EQ(again.startupPopupAds().size(), 3u);
  const auto resolved = again.resolveStartupPopupAd({});
  EXPECT_TRUE(resolved.enabled);
  EXPECT_EQ(resolved.id, q("spring")) << "the first one visible now";
}

TEST(StartupPopupAd, TheCachedConfigurationIsRestored) {
  AdFixture f(Json{{"remote_ad_first_launch_completed_v1", true},
                   {"remote_config_v1", Json{{"ad_list", Json::array({popup()})}}.dump()}});
  auto& remote = f.engine.get<RemoteConfigManager>();
  remote.restoreFromCache();
  EXPECT_EQ(remote.resolveStartupPopupAd({}).id, q("spring"));
}

}  // namespace
