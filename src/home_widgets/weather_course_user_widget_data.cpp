#include "home_widgets/weather_course_user_widget_data.h"

#include "course/course_manager.h"
#include "course/course_widget_snapshot.h"
#include "engine/engine.h"
#include "home_widgets/schedule_widget_layout.h"
#include "user/user_manager.h"
#include "weather/weather_info.h"
#include "weather/weather_manager.h"

namespace {

constexpr int kWeatherFollowingDays = 7;

bool isWeatherDaytime(const DateTime& now) { return now.hour() >= 6 && now.hour() <= 17; }

}  // namespace

Json weatherWidgetDayPayload(const WeatherDay& day, const DateTime& nowIn) {
  const DateTime now = nowIn.isUtc() ? nowIn.toLocal() : nowIn;
  QString wea = day.getWeaByTime(now);
  if (wea.isEmpty()) wea = isWeatherDaytime(now) ? day.weaDay : day.weaNight;
  QString weaImg = day.getWeaImgByTime(now);
  if (weaImg.isEmpty()) weaImg = isWeatherDaytime(now) ? day.weaDayImg : day.weaNightImg;
  return Json{{"date", QString(day.date).remove(u'-')},
              {"city", day.city},
              {"wea", wea},
              {"weaImg", weaImg},
              {"tem", day.tem},
              {"tem1", day.tem1},
              {"tem2", day.tem2},
              {"air", day.air},
              {"airLevel", day.airLevel},
              {"humidity", day.humidity},
              {"win", day.win.isEmpty() ? QString() : day.win.first()},
              {"winSpeed", day.winSpeed}};
}

QString buildWeatherWidgetData(const WeatherDayLookup& forecastFor, const DateTime& nowIn) {
  if (!forecastFor) return {};
  const DateTime now = nowIn.isUtc() ? nowIn.toLocal() : nowIn;
  const DateTime today = widgetDay(now);
  const std::optional<WeatherDay> first = forecastFor(today);
  if (!first) return {};
  Json days = Json::object();
  for (int i = 0; i <= kWeatherFollowingDays; ++i) {
    const std::optional<WeatherDay> day = i == 0 ? first : forecastFor(widgetAddDays(today, i));
    if (!day) continue;
    Json payload = weatherWidgetDayPayload(*day, now);
    const std::string key = payload["date"].get<std::string>();
    days[key] = std::move(payload);
  }
  Json out = weatherWidgetDayPayload(*first, now);
  out["days"] = std::move(days);
  return json::dump(out);
}

QString buildWeatherWidgetData(Engine& engine, const DateTime& now) {
  const WeatherManager& weather = engine.get<WeatherManager>();
  return buildWeatherWidgetData([&weather](const DateTime& date) { return weather.getWeatherForDate(date); }, now);
}

std::optional<QString> buildCourseWidgetData(Engine& engine, const DateTime& now) {
  const CourseManager& courses = engine.get<CourseManager>();
  if (!courses.isInitialized()) return std::nullopt;
  const qint64 nowMs = now.millisecondsSinceEpoch();
  const std::optional<TimetableEntity> timetable = courses.selectedTimetable();
  if (!timetable) return json::dump(buildCourseWidgetSnapshot({}, std::nullopt, nowMs));
  const QList<CourseEntity> list = courses.coursesFor(timetable->uuid);
  int active = 0;
  for (const CourseEntity& c : list) active += c.enabled ? 1 : 0;
  const QList<CourseOccurrence> lessons = courses.occurrences(timetable->termStart, timetable->termEnd, timetable->uuid);
  return json::dump(buildCourseWidgetSnapshot(lessons, timetable, nowMs, int(list.size()), active));
}

QString buildUserInfoWidgetData(std::optional<qint64> userId) {
  return json::dump(Json{{"userId", userId.value_or(-1)}});
}

QString buildUserInfoWidgetData(Engine& engine) {
  const auto& user = engine.get<UserManager>().currentUser;
  return buildUserInfoWidgetData(user ? std::optional<qint64>(user->id) : std::nullopt);
}
