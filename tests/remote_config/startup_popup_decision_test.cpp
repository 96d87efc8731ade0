#include "remote_config/startup_popup_ad_manager.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupPopupAdDecisionRule, CooldownAndDailyCountUnderAFixedClock) {
  const auto ad = [](int cooldown, int perDay) {
    return RemoteBannerAdConfig::fromJson(Json{{"id", "p"},
                                               {"slot_id", "startup_popup"},
                                               {"enabled", true},
                                               {"title", "T"},
                                               {"jump_url", "https://a.test"},
                                               {"cooldown_minutes", cooldown},
                                               {"max_show_count_per_day", perDay}});
  };
  const qint64 shownAt = DateTime::local(2026, 3, 10, 20).millisecondsSinceEpoch();
  using D = StartupPopupAdDecision;
  struct Case {
    const char* name;
    RemoteBannerAdConfig ad;
    std::optional<qint64> last;
    DateTime now;
    int count;
    D decision;
  };
  const Case cases[] = {
      {"defaults, 13 hours later", ad(1440, 1), shownAt, DateTime::local(2026, 3, 11, 9), 0, D::cooldownActive},
      {"defaults, a day later", ad(1440, 1), shownAt, DateTime::local(2026, 3, 11, 20), 0, D::eligible},
      {"no cooldown, no limit", ad(0, 0), shownAt, DateTime::local(2026, 3, 10, 20, 1), 99, D::eligible},
      {"three a day, the third", ad(0, 3), shownAt, DateTime::local(2026, 3, 10, 21), 2, D::eligible},
      {"three a day, the fourth", ad(0, 3), shownAt, DateTime::local(2026, 3, 10, 22), 3, D::dailyLimitReached},
      {"a last showing in the future", ad(60, 0), shownAt, DateTime::local(2026, 3, 10, 8), 0, D::cooldownActive},
      {"never shown", ad(1440, 1), std::nullopt, DateTime::local(2026, 3, 10, 8), 0, D::eligible},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StartupPopupAdManager::evaluateStartupPopupAdDecision(std::nullopt, c.ad, false, c.last, c.now, c.count),
              c.decision)
        << c.name;
  EXPECT_EQ(StartupPopupAdManager::evaluateStartupPopupAdDecision(std::nullopt, ad(0, 0), true, std::nullopt,
                                                                  DateTime::local(2026, 3, 10, 8), 0),
            D::sessionSuppressed);
}

}  // namespace
