#pragma once

#include "remote_config/remote_banner_ad_config.h"
#include "utils/json.h"

#include <QObject>

#include <optional>
#include <vector>

class Engine;

// The remote configuration of one engine: the members the maker's service sent,
// as last received. Until a configuration arrives every switch has its default.
// `changed` is emitted only when an applied configuration differs.
class RemoteConfigManager final : public QObject {
  Q_OBJECT

 public:
  explicit RemoteConfigManager(Engine& engine) : _engine(engine) {}

  void setConfig(Json config);
  [[nodiscard]] const Json& config() const { return _config; }
  // Reads the first-launch state and the cached configuration ("remote_config_v1").
  void restoreFromCache();
  // The first run shows no promotions; from the next run on they may show.
  void completeFirstLaunchAdSuppressionForFutureSessions();

  // "ai_enabled": the assistant is on unless the configuration says false.
  [[nodiscard]] bool aiEnabled() const { return json::optBool(_config, "ai_enabled").value_or(true); }

  // The promotions of slot "startup_popup", in configuration order.
  [[nodiscard]] const std::vector<RemoteBannerAdConfig>& startupPopupAds() const { return _startupPopupAds; }
  // The first start-up promotion visible now for this user; the disabled default
  // before the first-launch state is known, during the first run, or when none is.
  [[nodiscard]] RemoteBannerAdConfig resolveStartupPopupAd(std::optional<qint64> userId) const;
  // The almanac banner of the present day for this user: the disabled default of
  // slot "almanac_banner" when promotions are held back or none is eligible;
  // among several eligible ones, one picked stably by the installation's
  // selection seed, the slot, the day and the eligible ids.
  [[nodiscard]] RemoteBannerAdConfig resolveAlmanacBannerAd(std::optional<qint64> userId) const;
  static constexpr const char* kSelectionSeedKey = "remote_ad_selection_seed";

 Q_SIGNALS:
  void changed();

 private:
  Engine& _engine;
  Json _config = Json::object();
  std::vector<RemoteBannerAdConfig> _startupPopupAds;
  std::vector<RemoteBannerAdConfig> _almanacBannerAds;
  bool _firstLaunchAdStateRestored = false;
  bool _suppressAdsThisSession = false;
};
