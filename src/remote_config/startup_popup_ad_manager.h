#pragma once

#include "remote_config/remote_banner_ad_config.h"

#include <functional>
#include <optional>

class Engine;

enum class StartupPopupAdDecision {
  wrongSlot,
  disabled,
  invisibleNow,
  audienceMismatch,
  sessionSuppressed,
  cooldownActive,
  dailyLimitReached,
  eligible,
};

// How often the start-up promotion may show: a cooldown since its last showing
// and a count per day, kept per promotion under "startup_popup_ad.<id>.*".
class StartupPopupAdManager final {
 public:
  explicit StartupPopupAdManager(Engine& engine) : _engine(engine) {}

  [[nodiscard]] StartupPopupAdDecision shouldShow(const RemoteBannerAdConfig& ad, bool shownThisSession,
                                                  std::optional<qint64> userId) const;
  // The pure rule `shouldShow` applies; a last showing in the future (the clock
  // was set back) keeps the cooldown.
  [[nodiscard]] static StartupPopupAdDecision evaluateStartupPopupAdDecision(
      std::optional<qint64> userId, const RemoteBannerAdConfig& ad, bool shownThisSession,
      std::optional<qint64> lastShownAtMs, const DateTime& now, int todaysCount);
  // Records a showing: the time, today, and today's count plus one.
  void markShown(const RemoteBannerAdConfig& ad, std::function<void()> done = {});

 private:
  [[nodiscard]] QString key(const RemoteBannerAdConfig& ad, const char* suffix) const;
  [[nodiscard]] int todaysCount(const RemoteBannerAdConfig& ad, const QString& today) const;

  Engine& _engine;
};
