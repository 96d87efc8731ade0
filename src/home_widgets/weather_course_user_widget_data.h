#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>

class Engine;
struct WeatherDay;

// The small widget keys whose data other features own: the week's forecast
// ("weatherData"), the selected timetable ("courseWidgetData") and the signed-in
// user ("userInfo").

// The cached forecast of a date, or none.
using WeatherDayLookup = std::function<std::optional<WeatherDay>(const DateTime& date)>;

// One forecast day for the widgets: {"date" (yyyyMMdd), "city", "wea", "weaImg",
// "tem", "tem1", "tem2", "air", "airLevel", "humidity", "win", "winSpeed"}; the
// weather of the current hour, else of the day, else of day or night by the
// hour of `now` (06:00–17:59 is day).
[[nodiscard]] Json weatherWidgetDayPayload(const WeatherDay& day, const DateTime& now);
// Today's payload with "days": the payloads of today and the next seven days
// that have a forecast. "" when today has none.
[[nodiscard]] QString buildWeatherWidgetData(const WeatherDayLookup& forecastFor, const DateTime& now);
[[nodiscard]] QString buildWeatherWidgetData(Engine& engine, const DateTime& now);

// The timetable snapshot of the selected timetable (the no-timetable snapshot
// without one); none while the timetable store has not loaded.
[[nodiscard]] std::optional<QString> buildCourseWidgetData(Engine& engine, const DateTime& now);

// {"userId": the signed-in user's id, or -1 without one}.
[[nodiscard]] QString buildUserInfoWidgetData(std::optional<qint64> userId);
[[nodiscard]] QString buildUserInfoWidgetData(Engine& engine);
