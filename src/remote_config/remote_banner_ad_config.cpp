#include "remote_config/remote_banner_ad_config.h"

#include <QStringList>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

const Json kRemoteAdAbsent = nullptr;

const Json& remoteAdMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? kRemoteAdAbsent : *it;
}

// An integer as the integer reader takes it, or none.
std::optional<qint64> remoteAdInteger(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::abs(d) > 9.0e15) return std::nullopt;
    return qint64(std::trunc(d));
  }
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
    if (ok) return n;
  }
  return std::nullopt;
}

QList<qint64> remoteAdTestUsers(const Json& value) {
  QList<Json> candidates;
  if (value.is_array()) {
    for (const Json& item : value) candidates << item;
  } else if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>());
    for (const QString& piece : text.split(QLatin1Char(','))) candidates << Json(piece.toStdString());
  } else if (value.is_number()) {
    candidates << value;
  }
  QList<qint64> ids;
  for (const Json& c : candidates) {
    const auto id = remoteAdInteger(c);
    if (id && *id >= 1 && !ids.contains(*id)) ids << *id;
  }
  return ids;
}

// A bound of the visibility window; a date alone means the start or the end of its day.
std::optional<DateTime> remoteAdBound(const QString& raw, bool isEnd) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(text);
  if (!parsed) return std::nullopt;
  if (text.size() > 10) return parsed->isUtc() ? parsed->toLocal() : *parsed;
  const DateTime day = DateTime::local(parsed->year(), parsed->month(), parsed->day());
  return isEnd ? day.withTime(23, 59, 59, 999) : day;
}

}  // namespace

namespace remote_config_readers {

QString text(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>()).trimmed();
  if (value.is_number()) return json::dump(value);
  return {};
}

bool flag(const Json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const QString t = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on"))
      return true;
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off"))
      return false;
  }
  return fallback;
}

int nonNegativeInteger(const Json& value, int fallback) {
  const auto n = remoteAdInteger(value);
  if (!n || *n < 0) return fallback;
  return int(std::min<qint64>(*n, std::numeric_limits<int>::max()));
}

}  // namespace remote_config_readers

RemoteBannerAdConfig RemoteBannerAdConfig::fromJson(const Json& json) {
  namespace r = remote_config_readers;
  RemoteBannerAdConfig ad;
  if (!json.is_object()) return ad;
  const auto member = [&json](const char* key) -> const Json& { return remoteAdMember(json, key); };
  const QString slot = r::text(member("slot_id"));
  ad.slotId = slot.isEmpty() ? QStringLiteral("almanac_banner") : slot;
  ad.id = r::text(member("id"));
  if (ad.id.isEmpty()) ad.id = slot.isEmpty() ? QStringLiteral("almanac_banner") : slot;
  ad.enabled = r::flag(member("enabled"), false);
  ad.testUserIds = remoteAdTestUsers(member("test_user_id_list"));
  ad.styleToken = r::text(member("style_token")).toLower();
  if (ad.styleToken.isEmpty()) ad.styleToken = QStringLiteral("default");
  ad.title = r::text(member("title"));
  ad.text = r::text(member("text"));
  ad.imageUrl = r::text(member("image_url"));
  ad.jumpUrl = r::text(member("jump_url"));
  ad.buttonText = r::text(member("button_text"));
  if (ad.buttonText.isEmpty()) ad.buttonText = QStringLiteral("立即查看");
  ad.badge = r::text(member("badge"));
  ad.startAt = r::text(member("start_at"));
  ad.endAt = r::text(member("end_at"));
  ad.autoCloseSeconds = r::nonNegativeInteger(member("auto_close_seconds"), 0);
  ad.cooldownMinutes = r::nonNegativeInteger(member("cooldown_minutes"), 1440);
  ad.maxShowCountPerDay = r::nonNegativeInteger(member("max_show_count_per_day"), 1);
  ad.showDelaySeconds = r::nonNegativeInteger(member("show_delay_seconds"), 0);
  ad.dismissible = r::flag(member("dismissible"), true);
  return ad;
}

RemoteBannerAdConfig RemoteBannerAdConfig::defaultFor(const QString& slot) {
  RemoteBannerAdConfig ad;
  ad.id = slot;
  ad.slotId = slot;
  return ad;
}

bool RemoteBannerAdConfig::isVisibleAt(const DateTime& now) const {
  if (!enabled || !hasContent() || !hasAction()) return false;
  if (const auto start = remoteAdBound(startAt, false); start && now.isBefore(*start)) return false;
  if (const auto end = remoteAdBound(endAt, true); end && now.isAfter(*end)) return false;
  return true;
}

bool RemoteBannerAdConfig::matchesTestUser(std::optional<qint64> userId) const {
  return userId && *userId >= 1 && testUserIds.contains(*userId);
}

bool RemoteBannerAdConfig::matchesAudience(std::optional<qint64> userId) const {
  return testUserIds.isEmpty() || matchesTestUser(userId);
}

RemoteAdStylePreset resolveRemoteAdStyle(const QString& styleToken) {
  const QString token = styleToken.trimmed().toLower();
  if (token == QLatin1String("ocean_blue"))
    return {token, QColor::fromRgba(0xFF2D7FF9u), QColor::fromRgba(0xFF1E63E9u), QColor::fromRgba(0xFF4BB1FFu),
            QColor::fromRgba(0xFF1552B8u)};
  if (token == QLatin1String("emerald_green"))
    return {token, QColor::fromRgba(0xFF1F9D6Bu), QColor::fromRgba(0xFF16865Du), QColor::fromRgba(0xFF3CC27Cu),
            QColor::fromRgba(0xFF0E6A48u)};
  if (token == QLatin1String("berry_red"))
    return {token, QColor::fromRgba(0xFFD5535Cu), QColor::fromRgba(0xFFC54558u), QColor::fromRgba(0xFFF27963u),
            QColor::fromRgba(0xFF9C2E46u)};
  return {QStringLiteral("default"), QColor::fromRgba(0xFFC88719u), QColor::fromRgba(0xFFFF5A5Fu),
          QColor::fromRgba(0xFFFF7A3Du), QColor::fromRgba(0xFFB6431Eu)};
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
