#include "weather/weather_info.h"
#include "weather/weather_service_client.h"

#include <gtest/gtest.h>

namespace {

Json parsed(const char* text) { return *json::parse(std::string_view(text)); }

WeatherDay dayWithHours(const QString& date, const QStringList& labels) {
  WeatherDay d;
  d.date = date;
  d.wea = "阴";
  d.weaImg = "yin";
  d.tem = "20";
  d.win = {"北风"};
  d.winSpeed = "3级";
  for (const QString& l : labels) d.hours.append({l, "晴" + l, "qing" + l, l.left(2), "南风", "1级"});
  return d;
}

}  // namespace

TEST(WeatherInfo, RepliesAreReadLeniently) {
  struct Case {
    const char* json;
    qsizetype days;
  } cases[] = {
      {R"({"city":"上海"})", 0},
      {R"({"data":{"date":"2025-10-15"}})", 0},
      {R"({"data":[3, {"date":"2025-10-15"}]})", 1},
      {R"({"data":"x"})", 0},
      {R"({"data":null})", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WeatherInfo::fromJson(parsed(c.json)).days.size(), c.days) << c.json;
}

TEST(WeatherInfo, FieldsKeepTheServiceTextForm) {
  const WeatherInfo info = WeatherInfo::fromJson(parsed(R"({
    "city":"上海","country":"中国","update_time":"2025-10-15 08:00",
    "data":[{"date":"2025-10-15","tem":25,"tem1":25.0,"tem2":null,"pressure":1013.5,"air":true,
             "win":"东风","alarm":{"alarm_type":"大风"},
             "hours":[{"hour":"8时","tem":"20"},{"hours":null,"hour":"9时"},{"hours":"10时"}],
             "index":[{"title":"穿衣","level":"适宜","desc":"d"}, 7]},
            {"date":"2025-10-16","win":""},
            {"date":"2025-10-17","win":["南风",null]}]})"));
  ASSERT_EQ(info.days.size(), 3);
  const WeatherDay& d = info.days[0];
  EXPECT_EQ(d.city, "上海");
  EXPECT_EQ(d.tem, "25");
  EXPECT_EQ(d.tem1, "25.0");
  EXPECT_EQ(d.tem2, "");
  EXPECT_EQ(d.sunrise, "");  // missing
  EXPECT_EQ(d.pressure, "1013.5");
  EXPECT_EQ(d.air, "true");
  EXPECT_EQ(d.win, QStringList{"东风"});
  EXPECT_EQ(info.days[1].win, QStringList{});
  EXPECT_EQ(info.days[2].win, (QStringList{"南风", ""}));
  ASSERT_EQ(d.hours.size(), 3);
  EXPECT_EQ(d.hours[0].hours, "8时");
  EXPECT_EQ(d.hours[1].hours, "9时");
  EXPECT_EQ(d.hours[2].hours, "10时");
  EXPECT_EQ(d.index.size(), 1);
}

TEST(WeatherInfo, TheCacheFormReadsBackEqual) {
  const WeatherInfo info = WeatherInfo::fromJson(parsed(R"({"city":"北京","data":[{"date":"2025-10-15","tem":25.0,
      "hours":[{"hour":"8时","tem":3}],"index":[{"title":"t"}],"win":["a","b"],"alarm":{"alarm_type":"x"}}]})"));
  const Json first = info.toJson();
  EXPECT_EQ(WeatherInfo::fromJson(first), info);
  EXPECT_EQ(WeatherInfo::fromJson(first).toJson(), first);
  // 27 keys per day, in order, hourly rows under "hours", no warning.
  const Json& day = first["data"][0];
  EXPECT_EQ(day.size(), 27u);
  EXPECT_EQ(day.begin().key(), "city");
  EXPECT_FALSE(day.contains("alarm"));
  EXPECT_TRUE(day["hours"][0].contains("hours"));
  EXPECT_EQ(day["tem"], "25.0");
}

TEST(WeatherDay, HourLabels) {
  const struct {
    const char* label;
    int hour;
  } cases[] = {{"14时", 14}, {"14:00", 14}, {"08时", 8}, {" 7时 ", 7}, {"14:30", -1}, {"", -1}, {"abc", -1}};
  for (const auto& c : cases) EXPECT_EQ(WeatherDay::parseHourLabel(c.label), c.hour) << c.label;
}

TEST(WeatherDay, HourlyOrderStartsAtTheCurrentHourOnTheDayItself) {
  const WeatherDay late = dayWithHours("2025-10-15", {"20时", "21时", "22时", "23时", "0时", "1时"});
  EXPECT_EQ(late.hourlyDisplayOrder(DateTime::local(2025, 10, 15, 22, 40)), (QList<int>{2, 3, 4, 5, 0, 1}));
  EXPECT_EQ(late.getWeaByTime(DateTime::local(2025, 10, 15, 22, 40)), "晴22时");
  EXPECT_EQ(late.hourlyDisplayOrder(DateTime::local(2025, 10, 15, 23, 59)).first(), 3);
  // Another date: sorted by hour, no current row, the day's own values.
  EXPECT_EQ(late.hourlyDisplayOrder(DateTime::local(2025, 10, 16, 10)), (QList<int>{4, 5, 0, 1, 2, 3}));
  EXPECT_EQ(late.getWeaByTime(DateTime::local(2025, 10, 16, 10)), "阴");
  EXPECT_EQ(late.getTemByTime(DateTime::local(2025, 10, 16, 10)), "20°");
  EXPECT_EQ(late.getWinByTime(DateTime::local(2025, 10, 16, 10)), "北风 3级");
  const WeatherDay sparse = dayWithHours("2025-10-15", {"8时", "11时", "14时"});
  EXPECT_EQ(sparse.hourlyDisplayOrder(DateTime::local(2025, 10, 15, 12, 10)), (QList<int>{2, 0, 1}));
  EXPECT_EQ(sparse.hourlyDisplayOrder(DateTime::local(2025, 10, 15, 15)), (QList<int>{0, 1, 2}));
  EXPECT_EQ(sparse.getWeaImgByTime(DateTime::local(2025, 10, 15, 15)), "qing8时");
  // One unreadable label keeps the reply order on another date.
  const WeatherDay odd = dayWithHours("2025-10-15", {"14时", "14:30", "9时"});
  EXPECT_EQ(odd.hourlyDisplayOrder(DateTime::local(2025, 10, 17)), (QList<int>{0, 1, 2}));
}

TEST(WeatherDay, AnEmptyCurrentTemperatureIsNotReplacedByTheDays) {
  WeatherDay d = dayWithHours("2025-10-15", {"9时"});
  d.hours[0].tem = "";
  EXPECT_EQ(d.getTemByTime(DateTime::local(2025, 10, 15, 9)), "°");
}

TEST(WeatherForecastRange, TodayAndTheSixDaysAfter) {
  const DateTime now = DateTime::local(2025, 10, 15, 9);
  EXPECT_TRUE(isWithinWeatherForecastRange(DateTime::local(2025, 10, 15), now));
  EXPECT_TRUE(isWithinWeatherForecastRange(DateTime::local(2025, 10, 15, 23, 30), now));
  EXPECT_TRUE(isWithinWeatherForecastRange(DateTime::local(2025, 10, 21), now));
  EXPECT_FALSE(isWithinWeatherForecastRange(DateTime::local(2025, 10, 22), now));
  EXPECT_FALSE(isWithinWeatherForecastRange(DateTime::local(2025, 10, 14, 23), now));
}

TEST(CityItem, EqualByIdAndHashedById) {
  const CityItem a{"101020100", "上海", "Shanghai", "上海", "Shanghai", "上海", "Shanghai", "31.2", "121.4"};
  CityItem b = a;
  b.cityZh = "沪";
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_EQ(CityItem::fromJson(a.toJson()).cityEn, "Shanghai");
}

TEST(WeatherServiceClient, QueriesAndReplyBodies) {
  EXPECT_EQ(WeatherServiceClient::buildQuery({.lat = 31.23041, .lng = 121.47369}), "lat=31.230410&lng=121.473690");
  EXPECT_EQ(WeatherServiceClient::buildQuery({.cityId = QString("101020100"), .cityName = QString("上海")}),
            "cityid=101020100");
  EXPECT_EQ(WeatherServiceClient::buildQuery({.cityName = QString("a b&c")}), "city=a%20b%26c");
  EXPECT_EQ(WeatherServiceClient::buildQuery({}), "");
  QString error;
  EXPECT_FALSE(WeatherServiceClient::parseReply("[1,2]", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(WeatherServiceClient::parseReply("<html>", &error));
  EXPECT_FALSE(WeatherServiceClient::parseReply("", &error));
  EXPECT_TRUE(WeatherServiceClient::parseReply("{}", &error));
}
