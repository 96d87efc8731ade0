#include "calendar/holiday/holiday_item.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A JSON number as an int: reals are truncated; values beyond int range are
// clamped and NaN gives 0, so a hostile row never makes an undefined cast.
int readInt(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 0;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned()) return int(std::min<quint64>(it->get<quint64>(), std::numeric_limits<int>::max()));
    return int(std::clamp<qint64>(it->get<qint64>(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  const double d = it->get<double>();
  if (!std::isfinite(d)) return 0;
  return int(std::clamp(std::trunc(d), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

QString readText(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

bool readFlag(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

int threeWay(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

HolidayItem HolidayItem::fromJson(const Json& json) {
  HolidayItem item;
  if (!json.is_object()) return item;
  item.id = readInt(json, "id");
  item.type = HolidayType(std::clamp(readInt(json, "type"), 0, 3));
  item.name = readText(json, "name");
  item.shortName = readText(json, "shortName");
  item.year = readInt(json, "year");
  item.month = readInt(json, "month");
  item.day = readInt(json, "day");
  item.priority = readInt(json, "priority");
  item.nextDays = readInt(json, "nextDays");
  if (auto it = json.find("nextDate"); it != json.end() && it->is_object()) item.nextDate = *it;
  item.lunar = readFlag(json, "lunar");
  item.enable = readFlag(json, "enable");
  item.isStar = readFlag(json, "isStar");
  return item;
}

Json HolidayItem::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["type"] = int(type);
  j["name"] = name;
  j["shortName"] = shortName;
  j["year"] = year;
  j["month"] = month;
  j["day"] = day;
  j["priority"] = priority;
  j["nextDays"] = nextDays;
  j["nextDate"] = nextDate ? *nextDate : Json(nullptr);
  j["lunar"] = lunar;
  j["enable"] = enable;
  j["isStar"] = isStar;
  return j;
}

int HolidayItem::compareTo(const HolidayItem& other) const {
  if (enable != other.enable) return enable ? -1 : 1;
  if (isStar != other.isStar) return isStar ? -1 : 1;
  if (int c = threeWay(int(type), int(other.type))) return c;
  if (int c = threeWay(month, other.month)) return c;
  if (int c = threeWay(day, other.day)) return c;
  if (int c = threeWay(priority, other.priority)) return c;
  return threeWay(id, other.id);
}
