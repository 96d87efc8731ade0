#include "weather/weather_info.h"

#include "common/search/text_search.h"

namespace weather_json {

QString asString(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  // Numbers keep their form: 25 stays 25, 25.0 stays 25.0 (shortest round trip).
  return QString::fromStdString(value.dump());
}

QStringList asStringList(const Json& value) {
  QStringList out;
  if (value.is_array()) {
    for (const Json& element : value) out.append(asString(element));
    return out;
  }
  const QString text = asString(value);
  if (!text.isEmpty()) out.append(text);
  return out;
}

}  // namespace weather_json

namespace {

using weather_json::asString;

QString field(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? QString() : asString(*it);
}

const Json& member(const Json& map, const char* key) {
  static const Json null;  // immutable
  const auto it = map.find(key);
  return it == map.end() ? null : *it;
}

// The objects among the elements of a list, read in place (a forecast holds
// hundreds of rows: no copies).
template <class Read>
void forEachMap(const Json& list, Read read) {
  if (!list.is_array()) return;
  for (const Json& element : list)
    if (element.is_object()) read(element);
}

// Appends a member; the keys of one object are distinct, so neither a lookup
// nor the copy an initializer list makes of every value is needed.
void put(Json& object, const char* key, Json value) {
  object.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}

// An empty object with room for its `members`: they are a vector of pairs with
// a const key, which a growing vector copies, values and all, instead of
// moving (a day's hourly list was copied once per day and a forecast's
// snapshot several times).
Json weatherObjectWithRoom(std::size_t members) {
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(members);
  return j;
}

}  // namespace

WeatherHour WeatherHour::fromJson(const Json& map) {
  WeatherHour h;
  const Json& hours = member(map, "hours");
  h.hours = hours.is_null() ? field(map, "hour") : asString(hours);
  h.wea = field(map, "wea");
  h.weaImg = field(map, "wea_img");
  h.tem = field(map, "tem");
  h.win = field(map, "win");
  h.winSpeed = field(map, "win_speed");
  return h;
}

Json WeatherHour::toJson() const {
  Json j = weatherObjectWithRoom(6);
  put(j, "hours", hours);
  put(j, "wea", wea);
  put(j, "wea_img", weaImg);
  put(j, "tem", tem);
  put(j, "win", win);
  put(j, "win_speed", winSpeed);
  return j;
}

WeatherIndex WeatherIndex::fromJson(const Json& map) {
  return {field(map, "title"), field(map, "level"), field(map, "desc")};
}

Json WeatherIndex::toJson() const {
  Json j = weatherObjectWithRoom(3);
  put(j, "title", title);
  put(j, "level", level);
  put(j, "desc", desc);
  return j;
}

WeatherAlarm WeatherAlarm::fromJson(const Json& map) {
  return {field(map, "alarm_type"), field(map, "alarm_level"), field(map, "alarm_title"), field(map, "alarm_content")};
}

WeatherDay WeatherDay::fromJson(const Json& map, const QString& city) {
  WeatherDay d;
  d.city = city;
  // Warnings are read and dropped: no screen shows them.
  if (const Json& alarm = member(map, "alarm"); alarm.is_object()) (void)WeatherAlarm::fromJson(alarm);
  d.date = field(map, "date");
  d.week = field(map, "week");
  d.wea = field(map, "wea");
  d.weaImg = field(map, "wea_img");
  d.weaDay = field(map, "wea_day");
  d.weaDayImg = field(map, "wea_day_img");
  d.weaNight = field(map, "wea_night");
  d.weaNightImg = field(map, "wea_night_img");
  d.tem = field(map, "tem");
  d.tem1 = field(map, "tem1");
  d.tem2 = field(map, "tem2");
  d.air = field(map, "air");
  d.airLevel = field(map, "air_level");
  forEachMap(member(map, "hours"), [&d](const Json& h) { d.hours.append(WeatherHour::fromJson(h)); });
  forEachMap(member(map, "index"), [&d](const Json& i) { d.index.append(WeatherIndex::fromJson(i)); });
  d.humidity = field(map, "humidity");
  d.visibility = field(map, "visibility");
  d.pressure = field(map, "pressure");
  d.sunrise = field(map, "sunrise");
  d.sunset = field(map, "sunset");
  d.uvIndex = field(map, "uvIndex");
  d.uvDescription = field(map, "uvDescription");
  d.airTips = field(map, "air_tips");
  d.win = weather_json::asStringList(member(map, "win"));
  d.winSpeed = field(map, "win_speed");
  d.winMeter = field(map, "win_meter");
  return d;
}

Json WeatherDay::toJson() const {
  Json hourList = Json::array();
  for (const WeatherHour& h : hours) hourList.push_back(h.toJson());
  Json indexList = Json::array();
  for (const WeatherIndex& i : index) indexList.push_back(i.toJson());
  Json j = weatherObjectWithRoom(27);
  put(j, "city", city);
  put(j, "date", date);
  put(j, "week", week);
  put(j, "wea", wea);
  put(j, "wea_img", weaImg);
  put(j, "wea_day", weaDay);
  put(j, "wea_day_img", weaDayImg);
  put(j, "wea_night", weaNight);
  put(j, "wea_night_img", weaNightImg);
  put(j, "tem", tem);
  put(j, "tem1", tem1);
  put(j, "tem2", tem2);
  put(j, "air", air);
  put(j, "air_level", airLevel);
  put(j, "hours", std::move(hourList));
  put(j, "index", std::move(indexList));
  put(j, "humidity", humidity);
  put(j, "visibility", visibility);
  put(j, "pressure", pressure);
  put(j, "sunrise", sunrise);
  put(j, "sunset", sunset);
  put(j, "uvIndex", uvIndex);
  put(j, "uvDescription", uvDescription);
  put(j, "air_tips", airTips);
  put(j, "win", json::fromStringList(win));
  put(j, "win_speed", winSpeed);
  put(j, "win_meter", winMeter);
  return j;
}

int WeatherDay::parseHourLabel(const QString& label) {
  QString rest = label;
  rest.remove(QStringLiteral("时")).remove(QStringLiteral(":00"));
  bool ok = false;
  const int value = rest.trimmed().toInt(&ok, 10);
  return ok ? value : -1;
}

bool WeatherDay::matchesDate(const DateTime& time) const { return date == weatherDateText(time); }

QList<int> WeatherDay::hourlyDisplayOrder(const DateTime& time) const {
  QList<int> order;
  const int n = int(hours.size());
  if (n == 0) return order;
  QList<int> values;
  values.reserve(n);
  for (const WeatherHour& h : hours) values.append(parseHourLabel(h.hours));
  for (int i = 0; i < n; ++i) order.append(i);
  if (!matchesDate(time)) {
    if (std::all_of(values.begin(), values.end(), [](int v) { return v >= 0; }))
      std::stable_sort(order.begin(), order.end(), [&values](int a, int b) { return values[a] < values[b]; });
    return order;
  }
  const int h = time.hour();
  int start = -1;
  for (int i = 0; i < n && start < 0; ++i)
    if (values[i] == h) start = i;
  for (int i = 0; i < n && start < 0; ++i)
    if (values[i] > h) start = i;
  if (start <= 0) return order;
  QList<int> rotated;
  rotated.reserve(n);
  for (int i = start; i < n; ++i) rotated.append(i);
  for (int i = 0; i < start; ++i) rotated.append(i);
  return rotated;
}

const WeatherHour* WeatherDay::resolveCurrentHour(const DateTime& time) const {
  if (hours.isEmpty() || !matchesDate(time)) return nullptr;
  return &hours[hourlyDisplayOrder(time).first()];
}

QString WeatherDay::getWeaByTime(const DateTime& time) const {
  const WeatherHour* row = resolveCurrentHour(time);
  return row ? row->wea : wea;
}

QString WeatherDay::getWeaImgByTime(const DateTime& time) const {
  const WeatherHour* row = resolveCurrentHour(time);
  return row ? row->weaImg : weaImg;
}

QString WeatherDay::getTemByTime(const DateTime& time) const {
  const WeatherHour* row = resolveCurrentHour(time);
  return (row ? row->tem : tem) + QStringLiteral("°");
}

QString WeatherDay::getWinByTime(const DateTime& time) const {
  const WeatherHour* row = resolveCurrentHour(time);
  if (row) return QString(row->win + QLatin1Char(' ') + row->winSpeed).trimmed();
  return QString(win.value(0) + QLatin1Char(' ') + winSpeed).trimmed();
}

WeatherInfo WeatherInfo::fromJson(const Json& map) {
  WeatherInfo info;
  info.city = field(map, "city");
  info.country = field(map, "country");
  info.updateTime = field(map, "update_time");
  forEachMap(member(map, "data"), [&info](const Json& d) { info.days.append(WeatherDay::fromJson(d, info.city)); });
  return info;
}

Json WeatherInfo::toJson() const {
  Json data = Json::array();
  for (const WeatherDay& d : days) data.push_back(d.toJson());
  Json j = weatherObjectWithRoom(4);
  put(j, "city", city);
  put(j, "country", country);
  put(j, "update_time", updateTime);
  put(j, "data", std::move(data));
  return j;
}

CityItem CityItem::fromJson(const Json& map) {
  return {field(map, "id"),         field(map, "cityZh"),   field(map, "cityEn"),
          field(map, "provinceZh"), field(map, "provinceEn"), field(map, "leaderZh"),
          field(map, "leaderEn"),   field(map, "lat"),      field(map, "lon")};
}

Json CityItem::toJson() const {
  return Json{{"id", id},           {"cityZh", cityZh},     {"cityEn", cityEn},
              {"provinceZh", provinceZh}, {"provinceEn", provinceEn}, {"leaderZh", leaderZh},
              {"leaderEn", leaderEn}, {"lat", lat},         {"lon", lon}};
}

bool CityItem::matches(const TextSearch& search) const {
  return search.matchesAny({cityZh, cityEn, provinceZh, provinceEn, leaderZh, leaderEn});
}

QString weatherDateText(const DateTime& time) {
  return QStringLiteral("%1-%2-%3")
      .arg(time.year(), 4, 10, QLatin1Char('0'))
      .arg(time.month(), 2, 10, QLatin1Char('0'))
      .arg(time.day(), 2, 10, QLatin1Char('0'));
}

bool isWithinWeatherForecastRange(const DateTime& date, const DateTime& now) {
  const qint64 count = DateTime::daysFromCivil(date.year(), date.month(), date.day()) -
                       DateTime::daysFromCivil(now.year(), now.month(), now.day());
  return count >= 0 && count <= 6;
}
