#include "remote_config/remote_banner_ad_config.h"

#include <QStringList>
#include <QUrl>

namespace remote_ad_detail {

QString textOf(const Json& json, const char* key, const QString& fallback = {}) {
  if (!json.contains(key)) return fallback;
  const Json& v = json.at(key);
  if (v.is_string()) return json::toQ(v.get<std::string>());
  if (v.is_number_integer()) return QString::number(v.get<qint64>());
  return fallback;
}

int count(const Json& json, const char* key, int fallback) {
  const auto v = json::optInt(json, key);
  if (!v) {
    bool ok = false;
    const int parsed = textOf(json, key).trimmed().toInt(&ok);
    return ok && parsed >= 0 ? parsed : fallback;
  }
  return *v >= 0 ? int(std::min<qint64>(*v, 1 << 30)) : fallback;
}

// A list of positive ids, as numbers or as one text separated by commas.
QList<qint64> userIds(const Json& json) {
  QStringList parts;
  if (json.contains("test_user_id_list")) {
    const Json& v = json.at("test_user_id_list");
    if (v.is_array()) {
      for (const Json& item : v) {
        if (item.is_number_integer()) parts << QString::number(item.get<qint64>());
        else if (item.is_string()) parts << json::toQ(item.get<std::string>());
      }
    } else if (v.is_string()) {
      parts = json::toQ(v.get<std::string>()).split(QLatin1Char(','));
    } else if (v.is_number_integer()) {
      parts << QString::number(v.get<qint64>());
    }
  }
  QList<qint64> ids;
  for (const QString& part : parts) {
    bool ok = false;
    const qint64 id = part.trimmed().toLongLong(&ok);
    if (ok && id > 0 && !ids.contains(id)) ids << id;
  }
  return ids;
}

// A bound of the visibility window; a date alone means the start or the end of its day.
std::optional<DateTime> bound(const QString& raw, bool isEnd) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(text);
  if (!parsed) return std::nullopt;
  const DateTime local = parsed->toLocal();
  if (text.size() > 10) return local;
  const DateTime day = local.startOfDay();
  return isEnd ? DateTime::fromMicros(day.addDays(1).microsecondsSinceEpoch() - 1000) : day;
}

}  // namespace remote_ad_detail

RemoteBannerAdConfig RemoteBannerAdConfig::fromJson(const Json& json) {
  using namespace remote_ad_detail;
  RemoteBannerAdConfig ad;
  if (!json.is_object()) return ad;
  ad.slotId = textOf(json, "slot_id", ad.slotId).trimmed();
  if (ad.slotId.isEmpty()) ad.slotId = QStringLiteral("almanac_banner");
  ad.id = textOf(json, "id").trimmed();
  if (ad.id.isEmpty()) ad.id = ad.slotId;
  ad.enabled = json::optBool(json, "enabled").value_or(false);
  ad.testUserIds = userIds(json);
  ad.styleToken = textOf(json, "style_token");
  ad.badge = textOf(json, "badge");
  ad.title = textOf(json, "title");
  ad.text = textOf(json, "text");
  ad.imageUrl = textOf(json, "image_url").trimmed();
  ad.jumpUrl = textOf(json, "jump_url").trimmed();
  const QString button = textOf(json, "button_text").trimmed();
  if (!button.isEmpty()) ad.buttonText = button;
  ad.startAt = textOf(json, "start_at");
  ad.endAt = textOf(json, "end_at");
  ad.autoCloseSeconds = count(json, "auto_close_seconds", 0);
  ad.cooldownMinutes = count(json, "cooldown_minutes", 1440);
  ad.maxShowCountPerDay = count(json, "max_show_count_per_day", 1);
  ad.showDelaySeconds = count(json, "show_delay_seconds", 0);
  ad.dismissible = json::optBool(json, "dismissible").value_or(true);
  return ad;
}

RemoteBannerAdConfig RemoteBannerAdConfig::defaultFor(const QString& slot) {
  RemoteBannerAdConfig ad;
  ad.id = slot;
  ad.slotId = slot;
  return ad;
}

bool RemoteBannerAdConfig::hasContent() const {
  return !title.trimmed().isEmpty() || !text.trimmed().isEmpty() || !imageUrl.trimmed().isEmpty();
}

bool RemoteBannerAdConfig::isVisibleAt(const DateTime& localNow) const {
  if (!enabled || !hasContent() || !hasAction()) return false;
  const qint64 t = localNow.microsecondsSinceEpoch();
  if (const auto start = remote_ad_detail::bound(startAt, false); start && t < start->microsecondsSinceEpoch())
    return false;
  if (const auto end = remote_ad_detail::bound(endAt, true); end && t > end->microsecondsSinceEpoch()) return false;
  return true;
}

bool RemoteBannerAdConfig::matchesAudience(std::optional<qint64> userId) const {
  if (testUserIds.isEmpty()) return true;
  return userId && *userId >= 1 && testUserIds.contains(*userId);
}

QColor resolveRemoteAdStyle(const QString& styleToken) {
  const QString token = styleToken.trimmed().toLower();
  if (token == QLatin1String("ocean_blue")) return QColor(0xFF2D7FF9u);
  if (token == QLatin1String("emerald_green")) return QColor(0xFF1F9D6Bu);
  if (token == QLatin1String("berry_red")) return QColor(0xFFD5535Cu);
  return QColor(0xFFC88719u);
}

RemoteAdTapAction resolveRemoteAdTapAction(const QString& link, bool handledByApp) {
  if (handledByApp) return RemoteAdTapAction::handledInternally;
  const QString text = link.trimmed();
  const QUrl url(text, QUrl::StrictMode);
  // An empty link parses (to nothing): it has no scheme we open.
  if (!text.isEmpty() && !url.isValid()) return RemoteAdTapAction::invalidUrl;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return RemoteAdTapAction::openExternalBrowser;
  return RemoteAdTapAction::unsupportedUrl;
}
