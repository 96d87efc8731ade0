#pragma once

#include "remote_config/remote_banner_ad_config.h"
#include "utils/json.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Engine;

// The remote configuration of one window engine: two feature switches, the
// WeChat sign-in and share mini-program values, and the promotions of the
// almanac banner and the start-up popup. Fetched once a run, applied all or
// nothing, cached as received ("remote_config_v1"); `changed` only when an
// applied reply differs. The first run on a machine shows no promotion.
class RemoteConfigManager final : public QObject {
  Q_OBJECT

 public:
  struct Config {
    QString origin;  // the maker's API service; empty: the configuration stays cached or default
    // The build's origin (ORUVELIA_CONFIG_API_BASE_URL, else the account origin).
    [[nodiscard]] static Config fromBuild();
  };

  static inline const QString cacheKey = QStringLiteral("remote_config_v1");
  static inline const QString selectionSeedKey = QStringLiteral("remote_almanac_banner_selection_seed_v1");
  static inline const QString firstLaunchCompletedKey = QStringLiteral("remote_ad_first_launch_completed_v1");
  static constexpr int refreshWaitMs = 5000;
  static constexpr int requestDeadlineMs = 30000;
  static constexpr qint64 maxReplyBytes = 1 << 20;

  explicit RemoteConfigManager(Engine& engine);

  void setServiceConfig(Config config) { _service = std::move(config); }
  // Whether a fetch may go out (set by the shell: the policies accepted). Unset: never.
  std::function<bool()> mayFetch;
  // Whether this engine keeps the cache and the seed (the main window's); the
  // popup window only reads them.
  bool writesCache = true;

  // Reads the first-launch state, makes sure the seed exists, applies the cached reply.
  void restoreFromCache();
  // Fetches a new configuration and calls `done` once it is applied or after at
  // most 5 s; a later reply is still applied (and cached). Never fails.
  void refreshFromServer(std::function<void()> done = {});
  // The first run is over: from the next run on promotions may show.
  void completeFirstLaunchAdSuppressionForFutureSessions();

  // Applies a reply object, all or nothing: false (and nothing changed) when a
  // switch or the redirect address has the wrong type.
  bool setConfig(const Json& reply);

  bool aiEnabled() const { return _aiEnabled; }
  bool checkinEnabled() const { return _checkinEnabled; }
  const QString& wxRedirectUri() const { return _wxRedirectUri; }
  const QString& wxMiniProgramAppId() const { return _wxMiniProgramAppId; }
  const QString& wxMiniProgramOriginalId() const { return _wxMiniProgramOriginalId; }
  const QString& wxMiniProgramFallbackUrl() const { return _wxMiniProgramFallbackUrl; }
  const std::vector<RemoteBannerAdConfig>& almanacBannerAds() const { return _almanacBannerAds; }
  const std::vector<RemoteBannerAdConfig>& startupPopupAds() const { return _startupPopupAds; }
  const RemoteBannerAdConfig& startupPopupAd() const { return _startupPopupAd; }
  const QString& almanacBannerSelectionSeed() const { return _seed; }

  // The first start-up promotion eligible now for this user; the disabled default
  // before the first-launch state is known, during the first run, or when none is.
  [[nodiscard]] RemoteBannerAdConfig resolveStartupPopupAd(std::optional<qint64> userId) const;
  // The almanac banner for this user today: among several eligible ones, one
  // picked stably by the seed, the day and the eligible ids.
  [[nodiscard]] RemoteBannerAdConfig resolveAlmanacBannerAd(std::optional<qint64> userId) const;

 Q_SIGNALS:
  void changed();

 private:
  void ensureSeed();
  void fetch(std::function<void(QString error)> done);
  [[nodiscard]] bool promotionsSuppressed() const { return !_firstLaunchAdStateRestored || _suppressAdsThisSession; }

  Engine& _engine;
  Config _service;
  bool _aiEnabled = true;
  bool _checkinEnabled = true;
  QString _wxRedirectUri;
  QString _wxMiniProgramAppId;
  QString _wxMiniProgramOriginalId;
  QString _wxMiniProgramFallbackUrl;
  std::vector<RemoteBannerAdConfig> _almanacBannerAds;
  std::vector<RemoteBannerAdConfig> _startupPopupAds;
  RemoteBannerAdConfig _startupPopupAd = RemoteBannerAdConfig::defaultFor(QStringLiteral("startup_popup"));
  QString _seed;
  bool _firstLaunchAdStateRestored = false;
  bool _suppressAdsThisSession = false;
};

// The promotions of one slot in a reply's "ad_list", in reply order.
[[nodiscard]] std::vector<RemoteBannerAdConfig> resolveRemoteBannerAdsFromPayload(
    const Json& reply, const QString& slotId = QStringLiteral("almanac_banner"));
[[nodiscard]] std::vector<RemoteBannerAdConfig> parseRemoteBannerAdList(const Json& value);
[[nodiscard]] std::vector<RemoteBannerAdConfig> filterEligibleRemoteAds(const std::vector<RemoteBannerAdConfig>& ads,
                                                                       std::optional<qint64> userId,
                                                                       const DateTime& now, const QString& slotId);
[[nodiscard]] RemoteBannerAdConfig pickStableRemoteBannerAd(const std::vector<RemoteBannerAdConfig>& ads,
                                                            std::optional<qint64> userId, const QString& seed,
                                                            const DateTime& localNow);
[[nodiscard]] RemoteBannerAdConfig pickFirstEligibleRemoteAd(const std::vector<RemoteBannerAdConfig>& ads,
                                                             std::optional<qint64> userId, const DateTime& localNow);
// The banner choice's hash: 32-bit FNV-1a over the UTF-16 code units, cut to 31 bits after every step.
[[nodiscard]] quint32 stableSelectionIndexHash(const QString& key);
// The key of a day's choice: seed|almanac_banner|yyyy-MM-dd|id|id…
[[nodiscard]] QString stableSelectionKey(const QString& seed, const DateTime& localNow,
                                         const std::vector<RemoteBannerAdConfig>& eligible);
