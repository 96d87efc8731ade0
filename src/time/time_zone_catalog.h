#pragma once

#include "time/date_time.h"
#include "time/zoned_date_time.h"

#include <QString>
#include <QStringList>

#include <vector>

class Engine;

// Zones as Chinese-speaking users see them: city names with their current UTC
// offset, and the searchable list of the zone picker with popular zones first.

// Whether the zone database has exactly this id.
[[nodiscard]] bool isKnownTimeZone(const QString& id);
// "UTC+08:00", "UTC-03:30", "UTC+00:00".
[[nodiscard]] QString timeZoneUtcOffset(Duration offset);
// "上海", "协调世界时", "UTC-05:00" (for Etc/GMT+5), or the id's last part ("Unknown Place").
[[nodiscard]] QString timeZoneCityName(const QString& id);

// One entry of the zone picker.
class TimeZoneChoice final {
 public:
  TimeZoneChoice(QString id, QString cityName, ZonedDateTime at)
      : _id(std::move(id)), _cityName(std::move(cityName)), _at(std::move(at)) {}

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] const QString& cityName() const { return _cityName; }
  [[nodiscard]] const ZonedDateTime& at() const { return _at; }
  // The offset in effect at the reference instant, as "UTC+08:00".
  [[nodiscard]] QString offset() const { return timeZoneUtcOffset(_at.offset()); }
  // Whether a search text (ignoring case, "_" as a blank) is found in the
  // city name, id or offset; Asia/Shanghai is also found as 北京 / beijing.
  [[nodiscard]] bool matches(const QString& query) const;

 private:
  QString _id;
  QString _cityName;
  ZonedDateTime _at;
};

// Every database zone at the instant, the popular zones first, then by id.
[[nodiscard]] std::vector<TimeZoneChoice> timeZoneChoices(const DateTime& at);

namespace Utils {
// Every database id sorted by its offset now (ties by id), fixed at the engine's first call.
[[nodiscard]] const QStringList& getAllTimezones(Engine& engine);
// "Shanghai (GMT+08:00)", "UTC+05:30 (GMT+05:30)"; an unknown zone text unchanged.
[[nodiscard]] QString getTimezoneDisplay(Engine& engine, const QString& zone);
}  // namespace Utils
