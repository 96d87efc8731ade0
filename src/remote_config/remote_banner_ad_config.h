#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// One promotion of the remote configuration, as read from its "ad_list". Every
// field is read tolerantly: a value of the wrong type falls back to its default.
struct RemoteBannerAdConfig {
  QString id = QStringLiteral("almanac_banner");
  QString slotId = QStringLiteral("almanac_banner");
  bool enabled = false;
  QList<qint64> testUserIds;  // positive and distinct; empty: every user
  QString styleToken = QStringLiteral("default");
  QString title;
  QString text;
  QString imageUrl;
  QString jumpUrl;
  QString buttonText = QStringLiteral("立即查看");
  QString badge;
  QString startAt;
  QString endAt;
  int autoCloseSeconds = 0;
  int cooldownMinutes = 1440;
  int maxShowCountPerDay = 1;  // below 1: no daily limit
  int showDelaySeconds = 0;
  bool dismissible = true;

  [[nodiscard]] static RemoteBannerAdConfig fromJson(const Json& json);
  // The disabled record standing for "no promotion" in a slot.
  [[nodiscard]] static RemoteBannerAdConfig defaultFor(const QString& slot);
  // The id, or "almanac_banner" for one without: what it is reported and kept under.
  [[nodiscard]] QString analyticsId() const { return id.isEmpty() ? QStringLiteral("almanac_banner") : id; }
  [[nodiscard]] bool hasContent() const { return !title.isEmpty() || !text.isEmpty() || !imageUrl.isEmpty(); }
  [[nodiscard]] bool hasAction() const { return !jumpUrl.isEmpty(); }
  [[nodiscard]] bool matchesSlot(const QString& slot) const { return slotId == slot; }
  // Enabled, with content and a link, and `now` inside its start and end
  // (both inclusive; a date alone spans its whole local day).
  [[nodiscard]] bool isVisibleAt(const DateTime& now) const;
  [[nodiscard]] bool matchesTestUser(std::optional<qint64> userId) const;
  [[nodiscard]] bool matchesAudience(std::optional<qint64> userId) const;

  bool operator==(const RemoteBannerAdConfig&) const = default;
};

// The tolerant readers of the configuration's values (null stands for absent).
namespace remote_config_readers {
// A text trimmed; a number as its decimal text (a whole real keeps ".0"); else "".
[[nodiscard]] QString text(const Json& value);
// A boolean; a number (true unless 0); "1", "true", "yes", "on" / "0", "false", "no", "off"; else the default.
[[nodiscard]] bool flag(const Json& value, bool fallback);
// An integer; a real truncated toward zero; a text parsed; else the default (also for a negative one).
[[nodiscard]] int nonNegativeInteger(const Json& value, int fallback);
}  // namespace remote_config_readers

// A named colour set of a promotion's style token.
struct RemoteAdStylePreset {
  QString token;
  QColor accentColor;
  QColor gradientStart;  // top left
  QColor gradientEnd;    // bottom right
  QColor buttonTextColor;
};
// ocean_blue, emerald_green, berry_red (trimmed, any case), else "default".
[[nodiscard]] RemoteAdStylePreset resolveRemoteAdStyle(const QString& styleToken);

// What a tap on a promotion comes to.
enum class RemoteAdTapAction { handledInternally, openExternalBrowser, invalidUrl, unsupportedUrl };
[[nodiscard]] RemoteAdTapAction resolveRemoteAdTapAction(const QString& link, bool handledByApp);
