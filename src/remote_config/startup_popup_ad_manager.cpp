#include "remote_config/startup_popup_ad_manager.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"

#include <memory>

namespace startup_popup_detail {

QString dayText(const DateTime& local) {
  return QStringLiteral("%1-%2-%3")
      .arg(local.year())
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace startup_popup_detail

QString StartupPopupAdManager::key(const RemoteBannerAdConfig& ad, const char* suffix) const {
  return QStringLiteral("startup_popup_ad.") + ad.analyticsId() + QLatin1String(suffix);
}

int StartupPopupAdManager::todaysCount(const RemoteBannerAdConfig& ad, const QString& today) const {
  const PreferencesStore& prefs = _engine.preferences();
  if (prefs.getString(key(ad, ".last_day")) != today) return 0;
  return int(prefs.getInt(key(ad, ".shown_count")).value_or(0));
}

StartupPopupAdDecision StartupPopupAdManager::shouldShow(const RemoteBannerAdConfig& ad, bool shownThisSession,
                                                         std::optional<qint64> userId) const {
  const DateTime now = DateTime::now(_engine.clock());
  return evaluateStartupPopupAdDecision(userId, ad, shownThisSession, _engine.preferences().getInt(key(ad, ".last_shown_at")),
                                        now, todaysCount(ad, startup_popup_detail::dayText(now)));
}

StartupPopupAdDecision StartupPopupAdManager::evaluateStartupPopupAdDecision(std::optional<qint64> userId,
                                                                            const RemoteBannerAdConfig& ad,
                                                                            bool shownThisSession,
                                                                            std::optional<qint64> lastShownAtMs,
                                                                            const DateTime& now, int todaysCount) {
  if (ad.slotId != QLatin1String("startup_popup")) return StartupPopupAdDecision::wrongSlot;
  if (!ad.enabled) return StartupPopupAdDecision::disabled;
  if (!ad.isVisibleAt(now)) return StartupPopupAdDecision::invisibleNow;
  if (!ad.matchesAudience(userId)) return StartupPopupAdDecision::audienceMismatch;
  if (shownThisSession) return StartupPopupAdDecision::sessionSuppressed;
  if (lastShownAtMs && ad.cooldownMinutes > 0) {
    const qint64 minutes = (now.millisecondsSinceEpoch() - *lastShownAtMs) / 60000;  // whole minutes, toward zero
    if (minutes < ad.cooldownMinutes) return StartupPopupAdDecision::cooldownActive;
  }
  if (ad.maxShowCountPerDay < 1 || todaysCount < ad.maxShowCountPerDay) return StartupPopupAdDecision::eligible;
  return StartupPopupAdDecision::dailyLimitReached;
}

void StartupPopupAdManager::markShown(const RemoteBannerAdConfig& ad, std::function<void()> done) {
  const DateTime now = DateTime::now(_engine.clock());
  const QString today = startup_popup_detail::dayText(now);
  const int count = todaysCount(ad, today) + 1;
  PreferencesStore& prefs = _engine.preferences();
  auto left = std::make_shared<int>(3);
  auto one = [left, done = std::move(done)](bool) {
    if (--*left == 0 && done) done();
  };
  prefs.setInt(key(ad, ".last_shown_at"), now.millisecondsSinceEpoch(), one);
  prefs.setString(key(ad, ".last_day"), today, one);
  prefs.setInt(key(ad, ".shown_count"), count, one);
}
