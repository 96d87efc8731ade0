#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "remote_config/remote_config_manager.h"
#include "support/event_loop.h"
#include "support/maker_services/remote_config.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

Json remoteAd(Json extra) {
  Json ad = {{"id", "x"}, {"slot_id", "almanac_banner"}, {"enabled", true}, {"title", "T"}, {"jump_url", "https://a.test"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) ad[it.key()] = it.value();
  return ad;
}

// A main window's configuration over the emulator, promotions allowed (not the first run).
struct ConfigFixture {
  explicit ConfigFixture(bool firstRunDone = true)
      : prefs(std::make_shared<MemoryPreferencesStore>(
            firstRunDone ? Json{{"remote_ad_first_launch_completed_v1", true}} : Json::object())),
        clock(std::make_shared<ManualClock>(DateTime::local(2026, 3, 10, 12).microsecondsSinceEpoch())),
        engine(Engine::Options{.preferences = prefs, .clock = clock}) {
    config().setServiceConfig({.origin = service.baseUrl()});
    config().mayFetch = [] { return true; };
  }
  RemoteConfigManager& config() { return engine.get<RemoteConfigManager>(); }
  void refresh() {
    bool done = false;
    config().refreshFromServer([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  }

  RemoteConfigEmulator service;
  std::shared_ptr<MemoryPreferencesStore> prefs;
  std::shared_ptr<ManualClock> clock;
  Engine engine;
};

TEST(RemoteConfigReaders, TolerantValuesFallBackToTheirDefaults) {
  struct FlagCase {
    Json value;
    bool enabled;
  };
  for (const FlagCase& c : {FlagCase{"yes", true}, FlagCase{" ON ", true}, FlagCase{1, true}, FlagCase{2, true},
                            FlagCase{"maybe", false}, FlagCase{0, false}, FlagCase{"off", false}, FlagCase{nullptr, false}})
    EXPECT_EQ(RemoteBannerAdConfig::fromJson(remoteAd({{"enabled", c.value}})).enabled, c.enabled) << c.value.dump();
  struct IntCase {
    Json value;
    int minutes;
  };
  for (const IntCase& c : {IntCase{-5, 1440}, IntCase{"30", 30}, IntCase{2.9, 2}, IntCase{" 7 ", 7},
                           IntCase{"2.9", 1440}, IntCase{true, 1440}})
    EXPECT_EQ(RemoteBannerAdConfig::fromJson(remoteAd({{"cooldown_minutes", c.value}})).cooldownMinutes, c.minutes)
        << c.value.dump();
  const auto ids = RemoteBannerAdConfig::fromJson(remoteAd({{"test_user_id_list", "12, ,34,12,x,-3"}}));
  EXPECT_EQ(ids.testUserIds, (QList<qint64>{12, 34}));
  EXPECT_FALSE(ids.matchesAudience(std::nullopt)) << "never shown when nobody is signed in";
  EXPECT_TRUE(ids.matchesAudience(34));
  EXPECT_EQ(RemoteBannerAdConfig::fromJson(remoteAd({{"test_user_id_list", Json::array({5, 5.9, "6", 0})}})).testUserIds,
            (QList<qint64>{5, 6}));
  const auto read = RemoteBannerAdConfig::fromJson(remoteAd({{"title", 12.0}, {"style_token", " Ocean_Blue "}, {"id", 7}}));
  EXPECT_EQ(read.title, QStringLiteral("12.0")) << "a whole real keeps its fractional zero";
  EXPECT_EQ(read.id, QStringLiteral("7"));
  EXPECT_EQ(resolveRemoteAdStyle(read.styleToken).token, QStringLiteral("ocean_blue"));
  EXPECT_EQ(resolveRemoteAdStyle(QStringLiteral("  Ocean_Blue ")).buttonTextColor, QColor::fromRgba(0xFF1552B8u));
  EXPECT_EQ(resolveRemoteAdStyle(QStringLiteral("teal")).token, QStringLiteral("default"));
  EXPECT_EQ(resolveRemoteAdTapAction(QStringLiteral("HTTPS://a.test/x"), false), RemoteAdTapAction::openExternalBrowser);
  EXPECT_EQ(resolveRemoteAdTapAction(QStringLiteral("mailto:a@b.test"), false), RemoteAdTapAction::unsupportedUrl);
  EXPECT_EQ(resolveRemoteAdTapAction(QStringLiteral("mailto:a@b.test"), true), RemoteAdTapAction::handledInternally);
}

TEST(RemoteConfigReaders, VisibilityBoundsByDateAndInstant) {
  struct Case {
    const char* name;
    Json extra;
    DateTime at;
    bool visible;
  };
  const Case cases[] = {
      {"date-only end, last millisecond", {{"end_at", "2026-03-10"}}, DateTime::local(2026, 3, 10, 23, 59, 59, 999), true},
      {"date-only end, next day", {{"end_at", "2026-03-10"}}, DateTime::local(2026, 3, 11), false},
      {"date-only start, midnight", {{"start_at", "2026-03-10"}}, DateTime::local(2026, 3, 10), true},
      {"date-only start, before", {{"start_at", "2026-03-10"}}, DateTime::local(2026, 3, 9, 23, 59, 59, 999), false},
      // An instant bound holds at that instant, in whatever zone the device is.
      {"Z end at the instant", {{"end_at", "2026-03-10T04:00:00Z"}}, DateTime::utc(2026, 3, 10, 4).toLocal(), true},
      {"Z end just after", {{"end_at", "2026-03-10T04:00:00Z"}}, DateTime::utc(2026, 3, 10, 4, 0, 0, 1).toLocal(), false},
      {"unreadable bound", {{"start_at", "soon"}}, DateTime::local(2026, 3, 10, 12), true},
      {"a link but no content", {{"title", ""}}, DateTime::local(2026, 3, 10, 12), false},
      {"content but no link", {{"jump_url", ""}}, DateTime::local(2026, 3, 10, 12), false},
  };
  for (const Case& c : cases) EXPECT_EQ(RemoteBannerAdConfig::fromJson(remoteAd(c.extra)).isVisibleAt(c.at), c.visible) << c.name;
}

TEST(RemoteConfigManager, TheBannerPickIsAStableHashOfSeedDayAndIds) {
  // FNV-1a over UTF-16, 31 bits after every step.
  EXPECT_EQ(stableSelectionIndexHash(QStringLiteral("seed1|almanac_banner|2025-03-07|a|b")), 652987727u);
  EXPECT_EQ(stableSelectionIndexHash(QStringLiteral("种子|almanac_banner|2025-03-07|a|b")), 1712790920u);
  const std::vector<RemoteBannerAdConfig> ads{RemoteBannerAdConfig::fromJson(remoteAd({{"id", "a"}})),
                                              RemoteBannerAdConfig::fromJson(remoteAd({{"id", "b"}}))};
  const DateTime day = DateTime::local(2025, 3, 7, 9);
  EXPECT_EQ(stableSelectionKey(QStringLiteral("seed1"), day, ads), QStringLiteral("seed1|almanac_banner|2025-03-07|a|b"));
  EXPECT_EQ(pickStableRemoteBannerAd(ads, std::nullopt, QStringLiteral("seed1"), day).id, QStringLiteral("b"));
  EXPECT_EQ(pickStableRemoteBannerAd(ads, std::nullopt, QStringLiteral("种子"), day).id, QStringLiteral("a"));
  EXPECT_EQ(pickStableRemoteBannerAd({ads[0]}, std::nullopt, QStringLiteral("seed1"), day).id, QStringLiteral("a"));
  EXPECT_FALSE(pickStableRemoteBannerAd({}, std::nullopt, QStringLiteral("seed1"), day).enabled);
}

TEST(RemoteConfigManager, ARejectedReplyChangesNothingCacheIncluded) {
  ConfigFixture f;
  f.refresh();
  ASSERT_EQ(f.config().wxMiniProgramAppId(), QStringLiteral("wx-app-1"));
  const QString cached = f.prefs->getString(RemoteConfigManager::cacheKey).value_or(QString());
  ASSERT_FALSE(cached.isEmpty());
  struct Case {
    const char* name;
    Json reply;
  };
  const Case cases[] = {
      {"ai as text", Json{{"ai_enabled", "false"}, {"wx_miniprogram_app_id", "other"}}},
      {"ai as number", Json{{"ai_enabled", 0}}},
      {"check-in as text", Json{{"checkin_enabled", "no"}}},
      {"redirect as number", Json{{"wx_redirect_uri", 5}}},
  };
  QSignalSpy changes(&f.config(), &RemoteConfigManager::changed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.service.reply = c.reply;
    f.refresh();
    EXPECT_TRUE(f.config().aiEnabled());
    EXPECT_EQ(f.config().wxMiniProgramAppId(), QStringLiteral("wx-app-1"));
    EXPECT_EQ(f.prefs->getString(RemoteConfigManager::cacheKey), cached);
  }
  // Another status: nothing applied either.
  f.service.reply = Json{{"ai_enabled", false}};
  f.service.status = 503;
  f.refresh();
  EXPECT_TRUE(f.config().aiEnabled());
  EXPECT_EQ(changes.count(), 0);
  // Null means true; empty texts keep the values in force; no "ad_list" empties both slots.
  f.service.status = 200;
  f.service.reply = Json{{"ai_enabled", nullptr}, {"checkin_enabled", false}, {"wx_miniprogram_app_id", ""}};
  f.refresh();
  EXPECT_TRUE(f.config().aiEnabled());
  EXPECT_FALSE(f.config().checkinEnabled());
  EXPECT_EQ(f.config().wxMiniProgramAppId(), QStringLiteral("wx-app-1"));
  EXPECT_TRUE(f.config().startupPopupAds().empty());
  EXPECT_FALSE(f.config().startupPopupAd().enabled);
  EXPECT_EQ(changes.count(), 1);
}

TEST(RemoteConfigManager, ALateReplyIsAppliedAfterTheFiveSecondWait) {
  ConfigFixture f;
  f.service.reply["ai_enabled"] = false;
  f.service.delayMs = 6000;
  QElapsedTimer waited;
  waited.start();
  f.refresh();
  EXPECT_GE(waited.elapsed(), RemoteConfigManager::refreshWaitMs - 100);
  EXPECT_TRUE(f.config().aiEnabled()) << "the wait ended first";
  ASSERT_TRUE(waitUntil([&] { return !f.config().aiEnabled(); }, 20000));
  EXPECT_TRUE(f.prefs->getString(RemoteConfigManager::cacheKey).value_or(QString()).contains(QLatin1String("\"ai_enabled\":false")));
}

TEST(RemoteConfigManager, NoPromotionInTheFirstRunAndNothingBeforeConsent) {
  ConfigFixture first(false);
  first.config().restoreFromCache();
  first.refresh();
  ASSERT_FALSE(first.config().startupPopupAds().empty());
  EXPECT_FALSE(first.config().resolveStartupPopupAd(std::nullopt).enabled);
  EXPECT_FALSE(first.config().resolveAlmanacBannerAd(std::nullopt).enabled);
  first.config().completeFirstLaunchAdSuppressionForFutureSessions();
  EXPECT_FALSE(first.config().resolveStartupPopupAd(std::nullopt).enabled) << "the first run goes on without";
  EXPECT_EQ(first.prefs->getBool(RemoteConfigManager::firstLaunchCompletedKey), true);

  ConfigFixture second;
  second.config().restoreFromCache();
  second.refresh();
  EXPECT_TRUE(second.config().resolveStartupPopupAd(std::nullopt).enabled);
  EXPECT_EQ(second.config().resolveAlmanacBannerAd(std::nullopt).id, QStringLiteral("banner"));

  ConfigFixture before;
  before.config().mayFetch = [] { return false; };
  before.refresh();
  EXPECT_EQ(before.service.configRequests, 0);
}

TEST(RemoteConfigManager, APopupWindowReadsTheCacheAndWritesNothing) {
  ConfigFixture main;
  main.config().restoreFromCache();
  main.refresh();
  const Json stored = Json{{"cache", main.prefs->getString(RemoteConfigManager::cacheKey).value_or(QString()).toStdString()},
                           {"seed", main.prefs->getString(RemoteConfigManager::selectionSeedKey).value_or(QString()).toStdString()}};
  ASSERT_FALSE(stored.at("seed").get<std::string>().empty());
  auto popupPrefs = std::make_shared<MemoryPreferencesStore>(
      Json{{"remote_ad_first_launch_completed_v1", true},
           {"remote_config_v1", stored.at("cache")}});
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .preferences = popupPrefs, .clock = main.clock});
  auto& config = popup.get<RemoteConfigManager>();
  config.writesCache = false;
  config.setServiceConfig({.origin = main.service.baseUrl()});
  config.mayFetch = [] { return true; };
  config.restoreFromCache();
  EXPECT_EQ(config.wxMiniProgramAppId(), QStringLiteral("wx-app-1")) << "from the cache";
  main.service.reply["wx_miniprogram_app_id"] = "wx-app-2";
  bool done = false;
  config.refreshFromServer([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
  EXPECT_EQ(config.wxMiniProgramAppId(), QStringLiteral("wx-app-2"));
  EXPECT_EQ(popupPrefs->getString(RemoteConfigManager::cacheKey), QString::fromStdString(stored.at("cache").get<std::string>()));
  EXPECT_FALSE(popupPrefs->containsKey(RemoteConfigManager::selectionSeedKey)) << "its seed stays in memory";
}

TEST(RemoteConfigManager, WithoutAnOriginNothingIsAsked) {
  ConfigFixture f;
  f.config().setServiceConfig({});
  f.refresh();
  EXPECT_EQ(f.service.configRequests, 0);
  EXPECT_TRUE(f.config().aiEnabled());
}

}  // namespace
