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
  _almanacBannerAds.clear();
  if (const auto it = _config.find("ad_list"); it != _config.end() && it->is_array())
    for (const Json& entry : *it) {
      if (!entry.is_object()) continue;  // entries of another form are skipped
      RemoteBannerAdConfig ad = RemoteBannerAdConfig::fromJson(entry);
      if (ad.slotId == QLatin1String("startup_popup")) _startupPopupAds.push_back(std::move(ad));
      else if (ad.slotId == QLatin1String("almanac_banner")) _almanacBannerAds.push_back(std::move(ad));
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

RemoteBannerAdConfig RemoteConfigManager::resolveAlmanacBannerAd(std::optional<qint64> userId) const {
  const QString slot = QStringLiteral("almanac_banner");
  if (!_firstLaunchAdStateRestored || _suppressAdsThisSession) return RemoteBannerAdConfig::defaultFor(slot);
  const DateTime now = DateTime::now(_engine.clock());
  std::vector<const RemoteBannerAdConfig*> eligible;
  for (const auto& ad : _almanacBannerAds)
    if (ad.isVisibleAt(now) && ad.matchesAudience(userId)) eligible.push_back(&ad);
  if (eligible.empty()) return RemoteBannerAdConfig::defaultFor(slot);
  if (eligible.size() == 1) return *eligible.front();
  // The same banner all day for one installation, another one another day.
  QStringList key{_engine.preferences().getString(QString::fromLatin1(kSelectionSeedKey)).value_or(QString()), slot,
                  QStringLiteral("%1-%2-%3").arg(now.year()).arg(now.month()).arg(now.day())};
  for (const auto* ad : eligible) key << ad->id;
  quint32 hash = 2166136261u;  // FNV-1a over the UTF-8 key
  for (const char c : key.join(QLatin1Char('|')).toUtf8()) hash = (hash ^ quint8(c)) * 16777619u;
  return *eligible[hash % eligible.size()];
}
