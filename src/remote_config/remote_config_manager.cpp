#include "remote_config/remote_config_manager.h"

#include "engine/engine.h"
#include "platform/preferences_store.h"

namespace remote_config_detail {
constexpr const char* kFirstLaunchKey = "remote_ad_first_launch_completed_v1";
}

void RemoteConfigManager::setConfig(Json config) {
  if (!config.is_object()) config = Json::object();
  if (config == _config) return;
  _config = std::move(config);
  _startupPopupAds.clear();
  if (const auto it = _config.find("ad_list"); it != _config.end() && it->is_array())
    for (const Json& entry : *it) {
      if (!entry.is_object()) continue;  // entries of another form are skipped
      RemoteBannerAdConfig ad = RemoteBannerAdConfig::fromJson(entry);
      if (ad.slotId == QLatin1String("startup_popup")) _startupPopupAds.push_back(std::move(ad));
    }
  Q_EMIT changed();
}

void RemoteConfigManager::restoreFromCache() {
  PreferencesStore& prefs = _engine.preferences();
  _suppressAdsThisSession = !prefs.getBool(QString::fromLatin1(remote_config_detail::kFirstLaunchKey)).value_or(false);
  _firstLaunchAdStateRestored = true;
  if (const auto cached = prefs.getString(QStringLiteral("remote_config_v1"))) {
    const auto parsed = json::parse(*cached);
    if (parsed && parsed->is_object()) setConfig(*parsed);  // a bad cache leaves the values as they were
  }
}

void RemoteConfigManager::completeFirstLaunchAdSuppressionForFutureSessions() {
  // The flags held for this run stay: the first run goes on without promotions.
  if (!_firstLaunchAdStateRestored || _suppressAdsThisSession)
    _engine.preferences().setBool(QString::fromLatin1(remote_config_detail::kFirstLaunchKey), true);
}

RemoteBannerAdConfig RemoteConfigManager::resolveStartupPopupAd(std::optional<qint64> userId) const {
  const QString slot = QStringLiteral("startup_popup");
  if (!_firstLaunchAdStateRestored || _suppressAdsThisSession) return RemoteBannerAdConfig::defaultFor(slot);
  const DateTime now = DateTime::now(_engine.clock());
  for (const auto& ad : _startupPopupAds)
    if (ad.slotId == slot && ad.isVisibleAt(now) && ad.matchesAudience(userId)) return ad;
  return RemoteBannerAdConfig::defaultFor(slot);
}
