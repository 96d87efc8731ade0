#include "support/maker_services/weather.h"

#include "engine/engine.h"
#include "weather/city_repository.h"
#include "weather/weather_manager.h"

#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <limits>

namespace {

const char* const kIcons[] = {"qing", "yun", "yin", "yu", "qing", "yun", "lei"};
const char* const kTexts[] = {"晴", "多云", "阴", "小雨", "晴", "多云", "雷阵雨"};
const char* const kWeek[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};

}  // namespace

const QList<CityItem>& WeatherServiceEmulator::cities() {
  static const QList<CityItem> catalogue = [] {
    QFile file(QStringLiteral(":/assets/city.json"));
    if (!file.open(QIODevice::ReadOnly)) return QList<CityItem>{};
    return CityRepository::parse(file.readAll(), nullptr).value_or(QList<CityItem>{});
  }();
  return catalogue;
}

WeatherServiceEmulator::WeatherServiceEmulator(MakerServices* shared) : ServiceFamily(shared) {
  services().route({}, QStringLiteral("/1.0/weather"), [this](const EmuRequest& r, EmuReply& reply) { answer(r, reply); });
  services().addFamily(QStringLiteral("weather"), [this] {
    return Json{{"today", json::toStd(weatherDateText(today))}, {"address_city_id", json::toStd(addressCityId)},
                {"requests", requests.size()}};
  });
}

std::optional<CityItem> WeatherServiceEmulator::cityById(const QString& id) const {
  for (const CityItem& c : cities())
    if (c.id == id) return c;
  return std::nullopt;
}

Json WeatherServiceEmulator::forecastFor(const CityItem& city, Fault f) const {
  Json days = Json::array();
  const DateTime first = f == Fault::pastDays ? today.addDays(-7) : today;
  for (int i = 0; i < 7; ++i) {
    const DateTime d = first.addDays(i);
    const int low = 12 + i;
    const int high = 20 + (i * 3) % 7;
    const auto temp = [f](int value, bool real) -> Json {
      if (f != Fault::numbersForTexts) return std::to_string(value);
      return real ? Json(double(value)) : Json(value);
    };
    Json hours = Json::array();
    for (int h = 0; h < 24; ++h) {
      Json row = Json::object();
      row[f == Fault::hourKey ? "hour" : "hours"] = QStringLiteral("%1时").arg(h, 2, 10, QLatin1Char('0')).toStdString();
      row["wea"] = kTexts[(i + h / 8) % 7];
      row["wea_img"] = kIcons[(i + h / 8) % 7];
      row["tem"] = temp(low + (h >= 6 && h <= 18 ? (high - low) * (12 - std::abs(h - 13)) / 12 : 0), h % 2 == 1);
      row["win"] = "东南风";
      row["win_speed"] = "2级";
      hours.push_back(std::move(row));
    }
    Json index = Json::array();
    for (const char* title : {"穿衣指数", "紫外线指数", "运动指数", "洗车指数", "感冒指数", "空气污染扩散指数"})
      index.push_back(Json{{"title", title}, {"level", "适宜"}, {"desc", indexDesc.toStdString()}});
    days.push_back(Json{{"date", weatherDateText(d).toStdString()},
                        {"week", kWeek[d.weekday() - 1]},
                        {"wea", kTexts[i]},
                        {"wea_img", kIcons[i]},
                        {"wea_day", kTexts[i]},
                        {"wea_day_img", kIcons[i]},
                        {"wea_night", "多云"},
                        {"wea_night_img", "yun"},
                        {"tem", temp((low + high) / 2, true)},
                        {"tem1", temp(high, false)},
                        {"tem2", temp(low, false)},
                        {"air", "42"},
                        {"air_level", "优"},
                        {"hours", std::move(hours)},
                        {"index", std::move(index)},
                        {"humidity", "65%"},
                        {"visibility", "10km"},
                        {"pressure", "1013"},
                        {"sunrise", "06:05"},
                        {"sunset", "17:32"},
                        {"uvIndex", "3"},
                        {"uvDescription", "中等"},
                        {"air_tips", "空气很好，可以外出活动。"},
                        {"alarm", Json{{"alarm_type", "大风"}, {"alarm_level", "蓝色"}, {"alarm_title", "t"}, {"alarm_content", "c"}}},
                        {"win", Json::array({"东南风", "南风"})},
                        {"win_speed", "3-4级"},
                        {"win_meter", "12km/h"}});
  }
  return Json{{"city", city.cityZh.toStdString()}, {"country", "中国"}, {"update_time", "2025-10-15 08:00:00"},
              {"data", f == Fault::dataNotList ? Json{{"0", days[0]}} : f == Fault::emptyDays ? Json::array() : days}};
}

void WeatherServiceEmulator::answer(const EmuRequest& emuRequest, EmuReply& reply) {
  Request request;
  request.path = emuRequest.path;
  for (const auto& item : emuRequest.query.queryItems(QUrl::FullyDecoded)) request.query.insert(item.first, item.second);
  request.appId = emuRequest.header("X-App-Id");
  request.authorization = emuRequest.header("Authorization");
  requests.append(request);
  const Fault f = nextFaults.isEmpty() ? fault : nextFaults.takeFirst();

  int status = 200;
  QByteArray body;
  const QString token = QString::fromUtf8(request.authorization).startsWith(QLatin1String("Bearer "))
                            ? QString::fromUtf8(request.authorization.mid(7))
                            : QString();
  std::optional<CityItem> city;
  if (request.path != QLatin1String("/1.0/weather/query")) {
    status = 404;
    body = R"({"error":"not found"})";
  } else if (request.appId != "tavuri" || !tokens.contains(token)) {
    status = 401;
    body = R"({"error":"unauthorized"})";
  } else {
    const auto& q = request.query;
    if (q.contains("lat") && q.contains("lng"))
      city = CityRepository::findNearestCity(q["lat"].toDouble(), q["lng"].toDouble(), cities());
    else if (q.contains("cityid"))
      city = cityById(q["cityid"]);
    else if (q.contains("city"))
      city = CityRepository::matchCityByName(q["city"], cities());
    else
      city = cityById(addressCityId);
    if (!city) {
      status = 404;
      body = R"({"error":"no such city"})";
    }
  }
  if (status == 200) {
    switch (f) {
      case Fault::topLevelArray: body = json::dumpBytes(Json::array({forecastFor(*city)})); break;
      case Fault::notJson: body = "<html>bad gateway</html>"; break;
      case Fault::status404: status = 404; body = "not found"; break;
      case Fault::status500: status = 500; body = "internal error"; break;
      case Fault::oversized: body = QByteArray(6 << 20, ' ') + json::dumpBytes(forecastFor(*city)); break;
      default: body = json::dumpBytes(forecastFor(*city, f)); break;
    }
  }
  reply.closeAfterwards();  // one request a connection, as the service does
  if (f == Fault::noAnswer) return reply.stall(false);
  if (f == Fault::cutConnection) {
    QTimer::singleShot(delayMs, this, [reply, body]() mutable { reply.cut(body.size() / 2, body); });
    return;
  }
  sendLater(reply, delayMs, status, body, "application/json; charset=utf-8");
}

WeatherDay testWeatherDay(const DateTime& date, const QString& wea, const QString& icon, int low, int high) {
  WeatherDay d;
  d.date = weatherDateText(date);
  d.wea = wea;
  d.weaImg = icon;
  d.weaDay = wea;
  d.weaDayImg = icon;
  d.tem1 = QString::number(high);
  d.tem2 = QString::number(low);
  return d;
}

void showTestForecast(Engine& engine, const QList<WeatherDay>& days) {
  WeatherInfo info;
  info.city = QStringLiteral("上海");
  info.days = days;
  for (WeatherDay& d : info.days) d.city = info.city;
  engine.get<WeatherManager>().applyPopupSnapshot(
      Json{{"weatherInfo", info.toJson()}, {"lastFetchAt", DateTime::now(engine.clock()).millisecondsSinceEpoch()}});
}
