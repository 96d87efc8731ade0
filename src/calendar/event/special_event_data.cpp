#include "calendar/event/special_event_data.h"

#include "calendar/event/lunar_helper.h"

#include <QDate>

#include <algorithm>

namespace {

// An integer, or any value whose text form is a decimal integer.
std::optional<qint64> lenientInt(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_null()) return std::nullopt;
  const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool flag(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  return (it->is_boolean() && it->get<bool>()) || (it->is_number_integer() && it->get<qint64>() == 1);
}

std::optional<int> optionalStrictInt(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) throw SpecialDataFormatError(std::string("specialData: ") + key + " must be an integer");
  return int(it->get<qint64>());
}

}  // namespace

Json AnniversaryNode::toJson() const {
  Json j = Json::object();
  j["days"] = days;
  j["label"] = label;
  return j;
}

std::optional<Json> AnniversarySettings::decode(const Json& value) {
  if (value.is_object()) return value;
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (qsizetype(text.size()) > maxJsonBytes) return std::nullopt;
  auto parsed = json::parse(QByteArray::fromStdString(text));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return *parsed;
}

AnniversarySettings AnniversarySettings::fromJson(const Json& value) {
  const auto map = decode(value);
  if (!map) return {};
  auto version = map->find("version");
  if (version == map->end() || !version->is_number_integer() || version->get<qint64>() != 1) return {};
  AnniversarySettings s;
  if (auto nodes = map->find("nodes"); nodes != map->end() && nodes->is_array()) {
    for (const auto& n : *nodes) {
      if (s.nodes.size() >= maxNodes) break;
      if (!n.is_object()) continue;
      auto days = n.find("days");
      if (days == n.end() || !days->is_number_integer()) continue;
      const qint64 d = days->get<qint64>();
      if (d < 1 || d > maxDays) continue;
      if (std::any_of(s.nodes.begin(), s.nodes.end(), [&](const AnniversaryNode& x) { return x.days == d; })) continue;
      QString label = json::getString(n, "label");
      label = clampLabel(label);
      if (label.isEmpty()) label = QString::number(d) + QStringLiteral("天");
      s.nodes << AnniversaryNode{int(d), label};
    }
    std::stable_sort(s.nodes.begin(), s.nodes.end(),
                     [](const AnniversaryNode& a, const AnniversaryNode& b) { return a.days < b.days; });
  }
  s.annual = json::optBool(*map, "annual").value_or(true);
  s.enabled = json::optBool(*map, "enabled").value_or(false);
  s.includeStart = json::optBool(*map, "includeStart").value_or(false);
  if (auto it = map->find("reminder"); it != map->end() && it->is_number_integer()) {
    const qint64 r = it->get<qint64>();
    if (r >= 0 && r <= 2) s.reminder = int(r);
  }
  return s;
}

Json AnniversarySettings::toJson() const {
  Json j = Json::object();
  j["version"] = 1;
  j["annual"] = annual;
  j["enabled"] = enabled;
  j["includeStart"] = includeStart;
  j["reminder"] = reminder;
  Json list = Json::array();
  for (const auto& n : nodes) list.push_back(n.toJson());
  j["nodes"] = list;
  return j;
}

AnniversarySettings AnniversarySettings::copyWith(const Changes& c) const {
  AnniversarySettings s = *this;
  if (c.annual) s.annual = *c.annual;
  if (c.enabled) s.enabled = *c.enabled;
  if (c.includeStart) s.includeStart = *c.includeStart;
  if (c.reminder) s.reminder = *c.reminder;
  if (c.nodes) s.nodes = *c.nodes;
  return s;
}

std::optional<DateTime> AnniversarySettings::date(int year, int month, int day, bool isLunar, bool isLeapMonth,
                                                  const AnniversaryNode& node) const {
  if (year < 1900 || year > 2100 || node.days < 1 || node.days > maxDays) return std::nullopt;
  int y = year, m = month, d = day;
  if (isLunar) {
    const int signedMonth = isLeapMonth ? -std::abs(month) : std::abs(month);
    auto solar = LunarHelper::exactLunarToSolar(year, signedMonth, day);
    if (!solar) return std::nullopt;
    y = solar->year();
    m = solar->month();
    d = solar->day();
  }
  if (m < 1 || m > 12 || d < 1 || d > DateTime::daysInMonth(y, m)) return std::nullopt;
  // Whole days on the civil calendar (no clock involved).
  const qint64 originDays = DateTime::daysFromCivil(y, m, d);
  const auto target = DateTime::civilFromDays(originDays + node.days - (includeStart ? 1 : 0));
  if (target.year > 2100) return std::nullopt;
  return DateTime::local(int(target.year), target.month, target.day);
}

QString AnniversarySettings::clampLabel(const QString& label) {
  qsizetype units = 0;
  for (int points = 0; units < label.size() && points < maxLabelLength; ++points)
    units += label[units].isHighSurrogate() && units + 1 < label.size() && label[units + 1].isLowSurrogate() ? 2 : 1;
  return label.left(units);
}

bool SpecialEventData::isValidBirthdayOriginYear(int year, std::optional<int> referenceYear) {
  return year >= 1901 && year <= referenceYear.value_or(QDate::currentDate().year());
}

bool SpecialEventData::hasValidOriginYear() const {
  if (type == SpecialEventType::birthday) return isValidBirthdayOriginYear(originYear);
  return originYear > 1;
}

int SpecialEventData::normalizedOriginYear() const {
  if (type == SpecialEventType::birthday && !isValidBirthdayOriginYear(originYear)) return 0;
  return originYear;
}

Json SpecialEventData::toJson() const {
  Json j = Json::object();
  j["type"] = int(type);
  j["isLunar"] = isLunar ? 1 : 0;
  j["isLeapMonth"] = isLeapMonth ? 1 : 0;
  j["endLeapMonth"] = endLeapMonth ? 1 : 0;
  j["repeatEndLeapMonth"] = repeatEndLeapMonth ? 1 : 0;
  j["originYear"] = normalizedOriginYear();
  j["lunarMonth"] = lunarMonth ? Json(*lunarMonth) : Json(nullptr);
  j["lunarDay"] = lunarDay ? Json(*lunarDay) : Json(nullptr);
  if (coverPresetKey) j["coverPresetKey"] = *coverPresetKey;
  if (anniversary) j["anniversary"] = *anniversary;
  return j;
}

SpecialEventData SpecialEventData::fromJson(const Json& map) {
  if (!map.is_object()) throw SpecialDataFormatError("specialData: a map is expected");
  SpecialEventData s;
  if (auto it = map.find("type"); it != map.end())
    if (auto t = lenientInt(*it); t && *t >= 0 && *t <= 3) s.type = SpecialEventType(*t);
  if (auto it = map.find("originYear"); it != map.end())
    if (auto y = lenientInt(*it); y && *y >= INT_MIN && *y <= INT_MAX) s.originYear = int(*y);
  s.isLunar = flag(map, "isLunar");
  s.isLeapMonth = flag(map, "isLeapMonth");
  s.endLeapMonth = flag(map, "endLeapMonth");
  s.repeatEndLeapMonth = flag(map, "repeatEndLeapMonth");
  s.originYear = s.normalizedOriginYear();
  s.lunarMonth = optionalStrictInt(map, "lunarMonth");
  s.lunarDay = optionalStrictInt(map, "lunarDay");
  if (auto it = map.find("coverPresetKey"); it != map.end() && !it->is_null())
    s.coverPresetKey = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
  if (auto it = map.find("anniversary"); it != map.end()) s.anniversary = AnniversarySettings::decode(*it);
  return s;
}
