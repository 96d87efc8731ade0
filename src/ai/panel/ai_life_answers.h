#pragma once

#include "time/date_time.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct CityItem;
struct WeatherDay;

// The answers the assistant computes on the device from the service's
// parameters: leave plans around a holiday, auspicious days and a day's
// almanac, the city a weather question means, and a weather wish. Pure
// functions of their inputs.

struct LeavePlanOption {
  int leaveDays = 0;
  int totalDays = 0;
  int freeDays = 0;
  DateTime start;
  DateTime end;
  QList<DateTime> leaveDates;
  bool operator==(const LeavePlanOption&) const = default;
};

struct LeavePlanData {
  QString holidayName;
  DateTime holidayStart;
  DateTime holidayEnd;
  int officialDays = 0;
  QList<LeavePlanOption> options;
  QList<DateTime> adjustedWorkDays;
  bool operator==(const LeavePlanData&) const = default;
};

// The plan, or the answer text that says why there is none.
struct LeavePlanBuildResult {
  std::optional<LeavePlanData> leavePlanData;
  std::optional<QString> markdownData;
};

namespace AILifeAnswers {

// "休", "班" or "" for a day.
using WorkStateOf = std::function<QString(int year, int month, int day)>;

// The planning window: 30 days before the hint date to 60 days after it.
inline constexpr int kLeavePlanWindowDays = 91;

// Days without an entry follow the ordinary week: where the table says nothing
// around the hint date, the nearest weekend is the rest block planned around.
[[nodiscard]] LeavePlanBuildResult buildLeavePlanData(const DateTime& hint, const QString& holidayName,
                                                      int maxLeaveDays, const WorkStateOf& workState);
[[nodiscard]] QString leavePlanMarkdown(const LeavePlanData& plan);
[[nodiscard]] QString leaveFmtDate(const DateTime& date);  // 10月1日(周三)

// Everyday words to the almanac's ("搬家" → "入宅"); "" for an empty text.
[[nodiscard]] QString canonicalAuspiciousActivity(const QString& activity);
// The days of [start, end] (calendar days) whose 宜 holds the almanac word and whose 忌 does not.
[[nodiscard]] QList<DateTime> findAuspiciousDays(const QString& activity, const DateTime& start, const DateTime& end,
                                                 bool weekendsOnly);
[[nodiscard]] QString auspiciousDayMarkdown(const QString& activity, const DateTime& start, const DateTime& end,
                                            const QList<DateTime>& days, bool weekendsOnly);
[[nodiscard]] QString almanacMarkdown(const DateTime& date, const QString& activity);

// A city name compared without its weather word, blanks and one administrative suffix.
[[nodiscard]] QString normalizeWeatherCityToken(const QString& text);
// 100 exact Chinese name, 80 prefix, 60 contained, -1 nothing.
[[nodiscard]] int cityMatchScore(const CityItem& city, const QString& query);
// The best-scoring city (the earlier of equal scores); none for an empty query or no match.
[[nodiscard]] std::optional<CityItem> pickBestCityMatch(const QString& query, const QList<CityItem>& cities);
// The best match among the saved cities, whatever its score; only without one the
// best match of the catalogue.
[[nodiscard]] std::optional<CityItem> resolveCity(const QString& query, const QList<CityItem>& saved,
                                                  const QList<CityItem>& catalogue);
// Whether the saved cities alone decide (one of them matches): the catalogue is then not needed.
[[nodiscard]] bool savedCityDecides(const QString& query, const QList<CityItem>& saved);

// Whether a day's weather meets a wish in words ("不下雨", "晴", …).
[[nodiscard]] bool evaluateWeatherCondition(const WeatherDay& day, const QString& wish);
// The day's daytime weather text, else its weather text.
[[nodiscard]] QString weatherDescription(const WeatherDay& day);

// "还有 **3 天**", "**今天**", "已过 2 天".
[[nodiscard]] QString holidayDistanceText(qint64 days);

}  // namespace AILifeAnswers
