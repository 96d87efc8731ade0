#include "remote_config/remote_config_manager.h"

#include "analytics/platform_values.h"
#include "build_settings.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "net/service_origins.h"
#include "engine/preferences_store.h"

#include <QDebug>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

QString remoteConfigDayText(const DateTime& local) {
  return QStringLiteral("%1-%2-%3")
      .arg(local.year())
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.day(), 2, 10, QLatin1Char('0'));
}

const Json& remoteConfigMember(const Json& object, const char* key) {
  static const Json absent = nullptr;
  const auto it = object.find(key);
  return it == object.end() ? absent : *it;
}

// The body as text by the charset the reply names; without one UTF-8 for JSON, else Latin-1.
QString remoteConfigBodyText(const net::HttpResponse& response) {
  const QByteArray type = response.header("Content-Type").toLower();
  const qsizetype at = type.indexOf("charset=");
  if (at >= 0) {
    QByteArray charset = type.mid(at + 8).trimmed();
    if (const qsizetype end = charset.indexOf(';'); end >= 0) charset = charset.left(end);
    charset.replace('"', "");
    QStringDecoder decoder(charset.constData());
    if (decoder.isValid()) return decoder.decode(response.body);
  }
  if (type.startsWith("application/json")) return QString::fromUtf8(response.body);
  return QString::fromLatin1(response.body);
}

}  // namespace

RemoteConfigManager::Config RemoteConfigManager::Config::fromBuild() {
  return Config{.origin = net::serviceOrigin(net::Service::config).origin};
}

RemoteConfigManager::RemoteConfigManager(Engine& engine)
    : _engine(engine),
      _service(Config::fromBuild()),
      _wxRedirectUri(QStringLiteral(ORUVELIA_WX_REDIRECT_URI)),
      _wxMiniProgramAppId(QStringLiteral(ORUVELIA_WX_MINIPROGRAM_APP_ID)),
      _wxMiniProgramOriginalId(QStringLiteral(ORUVELIA_WX_MINIPROGRAM_ORIGINAL_ID)),
      _wxMiniProgramFallbackUrl(QStringLiteral(ORUVELIA_SHARE_WEB_PAGE_URL)) {}

bool RemoteConfigManager::setConfig(const Json& reply) {
  namespace r = remote_config_readers;
  if (!reply.is_object()) return false;
  const auto optionalFlag = [&reply](const char* key) -> std::optional<bool> {
    const Json& v = remoteConfigMember(reply, key);
    if (v.is_null()) return true;
    if (v.is_boolean()) return v.get<bool>();
    return std::nullopt;  // any other type rejects the whole reply
  };
  const auto ai = optionalFlag("ai_enabled");
  const auto checkin = optionalFlag("checkin_enabled");
  const Json& redirect = remoteConfigMember(reply, "wx_redirect_uri");
  if (!ai || !checkin || !(redirect.is_null() || redirect.is_string())) return false;
  const auto keep = [](const QString& next, const QString& current) { return next.isEmpty() ? current : next; };
  const QString wxRedirectUri =
      keep(redirect.is_string() ? QString::fromStdString(redirect.get<std::string>()) : QString(), _wxRedirectUri);
  const QString appId = keep(r::text(remoteConfigMember(reply, "wx_miniprogram_app_id")), _wxMiniProgramAppId);
  const QString originalId = keep(r::text(remoteConfigMember(reply, "wx_miniprogram_original_id")), _wxMiniProgramOriginalId);
  const QString fallback = keep(r::text(remoteConfigMember(reply, "wx_miniprogram_fallback_url")), _wxMiniProgramFallbackUrl);
  std::vector<RemoteBannerAdConfig> banners = resolveRemoteBannerAdsFromPayload(reply, QStringLiteral("almanac_banner"));
  std::vector<RemoteBannerAdConfig> popups = resolveRemoteBannerAdsFromPayload(reply, QStringLiteral("startup_popup"));
  RemoteBannerAdConfig popup = popups.empty() ? RemoteBannerAdConfig::defaultFor(QStringLiteral("startup_popup")) : popups.front();
  const bool differs = *ai != _aiEnabled || *checkin != _checkinEnabled || wxRedirectUri != _wxRedirectUri ||
                       appId != _wxMiniProgramAppId || originalId != _wxMiniProgramOriginalId ||
                       fallback != _wxMiniProgramFallbackUrl || banners != _almanacBannerAds ||
                       popups != _startupPopupAds || popup != _startupPopupAd;
  _aiEnabled = *ai;
  _checkinEnabled = *checkin;
  _wxRedirectUri = wxRedirectUri;
  _wxMiniProgramAppId = appId;
  _wxMiniProgramOriginalId = originalId;
  _wxMiniProgramFallbackUrl = fallback;
  _almanacBannerAds = std::move(banners);
  _startupPopupAds = std::move(popups);
  _startupPopupAd = std::move(popup);
  if (differs) Q_EMIT changed();
  return true;
}

void RemoteConfigManager::ensureSeed() {
  if (!_seed.isEmpty()) return;
  PreferencesStore& prefs = _engine.preferences();
  const QString stored = prefs.getString(selectionSeedKey).value_or(QString()).trimmed();
  if (!stored.isEmpty()) {
    _seed = stored;
    return;
  }
  _seed = QString::number(_engine.clock().nowMicros(), 16) + QLatin1Char('_') + QLatin1String(platform_values::configPlatform);
  if (writesCache) prefs.setString(selectionSeedKey, _seed);
}

void RemoteConfigManager::restoreFromCache() {
  PreferencesStore& prefs = _engine.preferences();
  _suppressAdsThisSession = !prefs.getBool(firstLaunchCompletedKey).value_or(false);
  _firstLaunchAdStateRestored = true;
  ensureSeed();
  const auto cached = prefs.getString(cacheKey);
  if (!cached) return;
  const auto parsed = json::parse(*cached, nullptr, json::ParseLimits{.maxBytes = maxReplyBytes});
  if (parsed && parsed->is_object()) setConfig(*parsed);  // a bad cache leaves the values as they were
}

void RemoteConfigManager::completeFirstLaunchAdSuppressionForFutureSessions() {
  // The flags held for this run stay: the first run goes on without promotions.
  if (promotionsSuppressed()) _engine.preferences().setBool(firstLaunchCompletedKey, true);
}

void RemoteConfigManager::refreshFromServer(std::function<void()> done) {
  ensureSeed();
  auto finished = std::make_shared<bool>(false);
  auto finish = [finished, done = std::move(done)] {
    if (*finished) return;
    *finished = true;
    if (done) done();
  };
  const auto fail = [](const QString& error) {
    qInfo().noquote() << QStringLiteral("[RemoteConfigManager] 拉取失败，使用缓存/默认值: ") + error;
  };
  if (_service.origin.isEmpty()) {
    fail(QStringLiteral("the configuration service is not configured"));
    return finish();
  }
  if (!mayFetch || !mayFetch()) return finish();  // nothing leaves before consent
  // The wait ends at 5 s; the request goes on and a later reply still applies.
  QTimer::singleShot(refreshWaitMs, Qt::PreciseTimer, this, [finished, finish, fail] {
    if (*finished) return;
    fail(QStringLiteral("TimeoutException: no answer within 5 s"));
    finish();
  });
  fetch([fail, finish](const QString& error) {
    if (!error.isEmpty()) fail(error);
    finish();
  });
}

void RemoteConfigManager::fetch(std::function<void(QString)> done) {
  QUrl url(_service.origin + QStringLiteral("/1.0/app/config"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("platform"), QString::fromLatin1(platform_values::configPlatform));
  query.addQueryItem(QStringLiteral("channel"), QString::fromLatin1(platform_values::channel));
  url.setQuery(query);
  net::HttpRequest request;
  request.url = url;
  request.deadlineMs = requestDeadlineMs;
  request.maxBodyBytes = maxReplyBytes;
  QPointer<RemoteConfigManager> self(this);
  _engine.get<net::HttpClient>().send(std::move(request), this, [self, done](const net::HttpResponse& response) {
    if (!self) return;
    if (response.status != 200) {
      // Another status ends the step silently; no answer at all is a failure.
      return done(response.status == 0 ? net::failureName(response.failure) + QStringLiteral(": ") + response.errorText
                                       : QString());
    }
    const QString text = remoteConfigBodyText(response);
    QString parseError;
    const auto value = json::parse(text, &parseError, json::ParseLimits{.maxBytes = maxReplyBytes});
    if (!value || !value->is_object())
      return done(QStringLiteral("FormatException: ") + (value ? QStringLiteral("not a JSON object") : parseError));
    if (!self->setConfig(*value)) return done(QStringLiteral("the reply has a value of the wrong type"));
    if (self->writesCache) self->_engine.preferences().setString(cacheKey, text);
    qInfo().noquote() << QStringLiteral("[RemoteConfigManager] 配置已更新: ") + json::dump(*value);
    done({});
  });
}

RemoteBannerAdConfig RemoteConfigManager::resolveStartupPopupAd(std::optional<qint64> userId) const {
  if (promotionsSuppressed()) return RemoteBannerAdConfig::defaultFor(QStringLiteral("startup_popup"));
  return pickFirstEligibleRemoteAd(_startupPopupAds, userId, DateTime::now(_engine.clock()));
}

RemoteBannerAdConfig RemoteConfigManager::resolveAlmanacBannerAd(std::optional<qint64> userId) const {
  if (promotionsSuppressed()) return RemoteBannerAdConfig::defaultFor(QStringLiteral("almanac_banner"));
  return pickStableRemoteBannerAd(_almanacBannerAds, userId, _seed, DateTime::now(_engine.clock()));
}

// ---- free functions ----

std::vector<RemoteBannerAdConfig> parseRemoteBannerAdList(const Json& value) {
  std::vector<RemoteBannerAdConfig> out;
  if (!value.is_array()) return out;
  for (const Json& entry : value) {
    if (!entry.is_object() || remote_config_readers::text(remoteConfigMember(entry, "slot_id")).isEmpty()) continue;
    out.push_back(RemoteBannerAdConfig::fromJson(entry));
  }
  return out;
}

std::vector<RemoteBannerAdConfig> resolveRemoteBannerAdsFromPayload(const Json& reply, const QString& slotId) {
  std::vector<RemoteBannerAdConfig> out;
  if (!reply.is_object()) return out;
  for (RemoteBannerAdConfig& ad : parseRemoteBannerAdList(remoteConfigMember(reply, "ad_list")))
    if (ad.slotId == slotId) out.push_back(std::move(ad));
  return out;
}

std::vector<RemoteBannerAdConfig> filterEligibleRemoteAds(const std::vector<RemoteBannerAdConfig>& ads,
                                                         std::optional<qint64> userId, const DateTime& now,
                                                         const QString& slotId) {
  std::vector<RemoteBannerAdConfig> out;
  for (const RemoteBannerAdConfig& ad : ads)
    if (ad.matchesSlot(slotId) && ad.isVisibleAt(now) && ad.matchesAudience(userId)) out.push_back(ad);
  return out;
}

quint32 stableSelectionIndexHash(const QString& key) {
  quint32 h = 0x811C9DC5u;
  for (const QChar c : key) {
    h = (h ^ c.unicode()) * 16777619u;
    h &= 0x7FFFFFFFu;
  }
  return h;
}

QString stableSelectionKey(const QString& seed, const DateTime& localNow, const std::vector<RemoteBannerAdConfig>& eligible) {
  const DateTime local = localNow.isUtc() ? localNow.toLocal() : localNow;
  QStringList parts{seed, QStringLiteral("almanac_banner"), remoteConfigDayText(local)};
  for (const RemoteBannerAdConfig& ad : eligible) parts << ad.analyticsId();
  return parts.join(QLatin1Char('|'));
}

RemoteBannerAdConfig pickStableRemoteBannerAd(const std::vector<RemoteBannerAdConfig>& ads, std::optional<qint64> userId,
                                              const QString& seed, const DateTime& localNow) {
  const auto eligible = filterEligibleRemoteAds(ads, userId, localNow, QStringLiteral("almanac_banner"));
  if (eligible.empty()) return RemoteBannerAdConfig::defaultFor(QStringLiteral("almanac_banner"));
  if (eligible.size() == 1) return eligible.front();
  return eligible[stableSelectionIndexHash(stableSelectionKey(seed, localNow, eligible)) % eligible.size()];
}

RemoteBannerAdConfig pickFirstEligibleRemoteAd(const std::vector<RemoteBannerAdConfig>& ads, std::optional<qint64> userId,
                                               const DateTime& localNow) {
  const auto eligible = filterEligibleRemoteAds(ads, userId, localNow, QStringLiteral("startup_popup"));
  return eligible.empty() ? RemoteBannerAdConfig::defaultFor(QStringLiteral("startup_popup")) : eligible.front();
}
