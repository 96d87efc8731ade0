#include "home_widgets/weather_course_user_widget_data.h"

#include "course/course_test_support.h"
#include "support/text.h"
#include "user/user_manager.h"
#include "weather/weather_info.h"
#include "widget_golden.h"

#include <gtest/gtest.h>

#include <map>

namespace service_widget_test {

WeatherDay forecast(const DateTime& date, const QString& wea = q("多云")) {
  WeatherDay w;
  w.city = q("杭州");
  w.date = QStringLiteral("%1-%2-%3")
               .arg(date.year())
               .arg(date.month(), 2, 10, QChar('0'))
               .arg(date.day(), 2, 10, QChar('0'));
  w.wea = wea;
  w.weaImg = QStringLiteral("yun");
  w.weaDay = q("晴");
  w.weaDayImg = QStringLiteral("qing");
  w.weaNight = q("小雨");
  w.weaNightImg = QStringLiteral("yu");
  w.tem = QStringLiteral("18");
  w.tem1 = QStringLiteral("22");
  w.tem2 = QStringLiteral("12");
  w.air = QStringLiteral("45");
  w.airLevel = q("优");
  w.humidity = QStringLiteral("60%");
  w.win = {q("东北风"), q("北风")};
  w.winSpeed = q("3级");
  return w;
}

// A cache of forecasts by date, as the weather store answers.
WeatherDayLookup cacheOf(const QList<WeatherDay>& days) {
  return [days](const DateTime& date) -> std::optional<WeatherDay> {
    const QString key = QStringLiteral("%1-%2-%3")
                            .arg(date.year())
                            .arg(date.month(), 2, 10, QChar('0'))
                            .arg(date.day(), 2, 10, QChar('0'));
    for (const WeatherDay& d : days)
      if (d.date == key) return d;
    return std::nullopt;
  };
}

TEST(WeatherWidgetData, WeekOfForecasts) {
  const DateTime now = DateTime::local(2025, 12, 28, 14, 10);
  QList<WeatherDay> days;
  for (int i = 0; i < 11; ++i) days.append(forecast(DateTime::local(2025, 12, 28 + i)));
  const QString text = buildWeatherWidgetData(cacheOf(days), now);
  const Json doc = *json::parse(text);
  ASSERT_EQ(doc["days"].size(), 8u);
  EXPECT_EQ(doc["days"].begin().key(), "20251228");
  EXPECT_TRUE(doc["days"].contains("20260104"));  // into the next year
  EXPECT_FALSE(doc["days"].contains("20260105"));
  EXPECT_EQ(doc["date"], "20251228");
  EXPECT_EQ(doc["win"], "东北风");
  expectWidgetGolden(doc, "weather_data.json");

  // No forecast for today: nothing, whatever the next days hold.
  EXPECT_EQ(buildWeatherWidgetData(cacheOf(days.mid(1)), now), "");
  EXPECT_EQ(buildWeatherWidgetData({}, now), "");
}

TEST(WeatherWidgetData, DayOrNightWeather) {
  struct Case {
    const char* why;
    int hour, minute;
    const char* wea;
    const char* img;
  };
  const Case cases[] = {
      {"05:59 is night", 5, 59, "小雨", "yu"},
      {"06:00 is day", 6, 0, "晴", "qing"},
      {"17:59 is day", 17, 59, "晴", "qing"},
      {"18:00 is night", 18, 0, "小雨", "yu"},
  };
  WeatherDay day = forecast(DateTime::local(2025, 3, 15), QString());
  day.weaImg.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Json p = weatherWidgetDayPayload(day, DateTime::local(2025, 3, 15, c.hour, c.minute));
    EXPECT_EQ(p["wea"], c.wea);
    EXPECT_EQ(p["weaImg"], c.img);
  }
  WeatherDay still = forecast(DateTime::local(2025, 3, 15));
  still.win.clear();
  const Json p = weatherWidgetDayPayload(still, DateTime::local(2025, 3, 15, 3));
  EXPECT_EQ(p["win"], "");
  EXPECT_EQ(p["wea"], "多云");  // the day's own text while it has one
}

TEST(UserInfoWidgetData, SignedInOrOut) {
  EXPECT_EQ(buildUserInfoWidgetData(std::nullopt), "{\"userId\":-1}");
  EXPECT_EQ(buildUserInfoWidgetData(qint64(4207)), "{\"userId\":4207}");
  CourseWorld w;
  EXPECT_EQ(buildUserInfoWidgetData(*w.engine), "{\"userId\":-1}");
  UserInfo user;
  user.id = 88;
  w.engine->get<UserManager>().currentUser = user;
  EXPECT_EQ(buildUserInfoWidgetData(*w.engine), "{\"userId\":88}");
}

TEST(CourseWidgetData, SelectedTimetable) {
  CourseWorld w;
  const DateTime now = DateTime::local(2025, 9, 1, 9);
  // Not loaded yet: nothing to write, the key keeps its value.
  EXPECT_FALSE(buildCourseWidgetData(*w.engine, now));
  w.load();
  const Json none = *json::parse(*buildCourseWidgetData(*w.engine, now));
  EXPECT_EQ(none["has_timetable"], false);
  EXPECT_EQ(none["lessons"], Json::array());

  w.saveTerm(sampleTerm());
  for (int i = 0; i < 5; ++i) {
    CourseEntity c = sampleCourse(QStringLiteral("c%1").arg(i), QStringLiteral("t1"), 1 + i);
    c.enabled = i >= 2;  // two switched off
    w.saveCourse(c);
  }
  const Json doc = *json::parse(*buildCourseWidgetData(*w.engine, now));
  EXPECT_EQ(doc["has_timetable"], true);
  EXPECT_EQ(doc["timetable_uuid"], "t1");
  EXPECT_EQ(doc["course_count"], 5);
  EXPECT_EQ(doc["active_course_count"], 3);
  EXPECT_FALSE(doc["lessons"].empty());
}

}  // namespace service_widget_test
