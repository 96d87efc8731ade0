#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TextSearch;

// One reply of the weather service and its parts. Every field is text as the
// service sent it (numbers in their text form); a missing or null value is the
// empty text. Read leniently: a mistyped key never fails a reply.

struct WeatherHour {
  QString hours;  // "14时" or "14:00"
  QString wea;
  QString weaImg;
  QString tem;
  QString win;
  QString winSpeed;
  bool operator==(const WeatherHour&) const = default;
  [[nodiscard]] static WeatherHour fromJson(const Json& map);
  [[nodiscard]] Json toJson() const;
};

struct WeatherIndex {
  QString title;
  QString level;
  QString desc;
  bool operator==(const WeatherIndex&) const = default;
  [[nodiscard]] static WeatherIndex fromJson(const Json& map);
  [[nodiscard]] Json toJson() const;
};

// A weather warning: read from a reply, kept nowhere.
struct WeatherAlarm {
  QString alarmType;
  QString alarmLevel;
  QString alarmTitle;
  QString alarmContent;
  bool operator==(const WeatherAlarm&) const = default;
  [[nodiscard]] static WeatherAlarm fromJson(const Json& map);
};

struct WeatherDay {
  QString city;  // the reply's place, copied into every day
  QString date;  // "2025-03-07": every lookup by date compares this text
  QString week;
  QString wea;
  QString weaImg;
  QString weaDay;
  QString weaDayImg;
  QString weaNight;
  QString weaNightImg;
  QString tem;
  QString tem1;  // high
  QString tem2;  // low
  QString air;
  QString airLevel;
  QList<WeatherHour> hours;
  QList<WeatherIndex> index;
  QString humidity;
  QString visibility;
  QString pressure;
  QString sunrise;
  QString sunset;
  QString uvIndex;
  QString uvDescription;
  QString airTips;
  QStringList win;
  QString winSpeed;
  QString winMeter;
  bool operator==(const WeatherDay&) const = default;

  [[nodiscard]] static WeatherDay fromJson(const Json& map, const QString& city);
  [[nodiscard]] Json toJson() const;

  // Lookups for a moment: the current hour's row on the day itself, the day's
  // own values otherwise.
  [[nodiscard]] QString getWeaByTime(const DateTime& time) const;
  [[nodiscard]] QString getWeaImgByTime(const DateTime& time) const;
  [[nodiscard]] QString getTemByTime(const DateTime& time) const;  // ends in "°"
  [[nodiscard]] QString getWinByTime(const DateTime& time) const;
  // Indexes into `hours` in display order: on the day itself starting at the hour of `time`.
  [[nodiscard]] QList<int> hourlyDisplayOrder(const DateTime& time) const;
  // "14时", "14:00" → 14; unreadable → -1.
  [[nodiscard]] static int parseHourLabel(const QString& label);

 private:
  [[nodiscard]] const WeatherHour* resolveCurrentHour(const DateTime& time) const;
  [[nodiscard]] bool matchesDate(const DateTime& time) const;
};

struct WeatherInfo {
  QString city;
  QString country;
  QString updateTime;
  QList<WeatherDay> days;
  bool operator==(const WeatherInfo&) const = default;
  [[nodiscard]] static WeatherInfo fromJson(const Json& map);
  [[nodiscard]] Json toJson() const;
};

// One city of the catalogue, and one saved weather city. Identity is `id` alone.
struct CityItem {
  QString id;
  QString cityZh;
  QString cityEn;
  QString provinceZh;
  QString provinceEn;
  QString leaderZh;
  QString leaderEn;
  QString lat;
  QString lon;
  bool operator==(const CityItem& other) const { return id == other.id; }
  [[nodiscard]] static CityItem fromJson(const Json& map);
  [[nodiscard]] Json toJson() const;
  // Every term of the search occurs in one of the six names (never the id or coordinates).
  [[nodiscard]] bool matches(const TextSearch& search) const;
};
[[nodiscard]] inline size_t qHash(const CityItem& city, size_t seed = 0) { return qHash(city.id, seed); }

// "2025-03-07" of a time, in its own fields.
[[nodiscard]] QString weatherDateText(const DateTime& time);
// Today and the six days after it, counted on calendar dates.
[[nodiscard]] bool isWithinWeatherForecastRange(const DateTime& date, const DateTime& now);

// The lenient reads of a reply's values.
namespace weather_json {
[[nodiscard]] QString asString(const Json& value);
[[nodiscard]] QStringList asStringList(const Json& value);
}  // namespace weather_json
