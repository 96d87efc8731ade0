#pragma once

#include "utils/date_time.h"
#include "utils/json.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// One promotion of the remote configuration, as read from its "ad_list".
struct RemoteBannerAdConfig {
  QString id;
  QString slotId = QStringLiteral("almanac_banner");
  bool enabled = false;
  QList<qint64> testUserIds;  // empty: every user
  QString styleToken;  // the colour style ("ocean_blue" …)
  QString badge;
  QString title;
  QString text;
  QString imageUrl;
  QString jumpUrl;
  QString buttonText = QStringLiteral("立即查看");
  QString startAt;
  QString endAt;
  int autoCloseSeconds = 0;
  int cooldownMinutes = 1440;
  int maxShowCountPerDay = 1;  // below 1: no daily limit
  int showDelaySeconds = 0;
  bool dismissible = true;

  // A missing or malformed member keeps its default.
  [[nodiscard]] static RemoteBannerAdConfig fromJson(const Json& json);
  // The disabled record standing for "no promotion" in a slot.
  [[nodiscard]] static RemoteBannerAdConfig defaultFor(const QString& slot);
  // The id, or the slot for a promotion without one: what its history is kept under.
  [[nodiscard]] QString analyticsId() const { return id.isEmpty() ? slotId : id; }
  [[nodiscard]] bool hasContent() const;
  [[nodiscard]] bool hasAction() const { return !jumpUrl.trimmed().isEmpty(); }
  // Enabled, with content and a link, and `localNow` inside its start and end
  // (a date alone spans its whole local day).
  [[nodiscard]] bool isVisibleAt(const DateTime& localNow) const;
  [[nodiscard]] bool matchesAudience(std::optional<qint64> userId) const;

  bool operator==(const RemoteBannerAdConfig&) const = default;
};

// The accent colour of a promotion's style token: ocean_blue, emerald_green,
// berry_red (trimmed, any case), else the default amber.
[[nodiscard]] QColor resolveRemoteAdStyle(const QString& styleToken);

// What a tap on a promotion comes to.
enum class RemoteAdTapAction { handledInternally, openExternalBrowser, invalidUrl, unsupportedUrl };
[[nodiscard]] RemoteAdTapAction resolveRemoteAdTapAction(const QString& link, bool handledByApp);
