#include "calendar/event/event_reminder.h"

#include "common/hour_label.h"

#include <QHash>

#include <cmath>

namespace {

constexpr qint64 kMaxSafeInteger = 9007199254740991LL;  // 2^53 - 1

// Whole microseconds in reminder JSON: integers, or integral reals within
// the exactly representable range.
qint64 reminderJsonInteger(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::fabs(d) <= double(kMaxSafeInteger) && d == std::trunc(d)) return qint64(d);
  }
  throw ReminderFormatError("提醒时间必须为整数");
}

int enumIndex(const Json& map, const char* key, int count) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_number_integer())
    throw ReminderFormatError(std::string("reminder: \"") + key + "\" must be an integer");
  const qint64 i = it->get<qint64>();
  if (i < 0 || i >= count) throw ReminderFormatError(std::string("reminder: \"") + key + "\" out of range");
  return int(i);
}

QString hourLabel(int hour) { return formatChineseHourLabel(hour).value_or(QString()); }

QString formatOffset(Duration d) {
  const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
  if (minutes >= 1440 && minutes % 1440 == 0) return QString::number(minutes / 1440) + QStringLiteral("天");
  if (minutes >= 60 && minutes % 60 == 0) return QString::number(minutes / 60) + QStringLiteral("小时");
  return QString::number(minutes) + QStringLiteral("分钟");
}

}  // namespace

ReminderTrigger ReminderTrigger::relative(Duration offset, ReminderTriggerType type) {
  ReminderTrigger t;
  t.type = type;
  const bool absoluteValue = type == ReminderTriggerType::beforeStart || type == ReminderTriggerType::beforeEnd;
  t.offset = absoluteValue && offset.count() < 0 ? -offset : offset;
  return t;
}

ReminderTrigger ReminderTrigger::absolute(std::optional<DateTime> moment) {
  ReminderTrigger t;
  t.type = ReminderTriggerType::absoluteTime;
  t.absoluteTime = std::move(moment);
  return t;
}

Json ReminderTrigger::toJson() const {
  Json j = Json::object();
  j["type"] = int(type);
  j["offset"] = qint64(offset.count());
  j["absoluteTime"] = absoluteTime ? Json(absoluteTime->toIso8601()) : Json(nullptr);
  return j;
}

ReminderTrigger ReminderTrigger::fromJson(const Json& map) {
  if (!map.is_object()) throw ReminderFormatError("reminder: trigger must be a map");
  const auto type = ReminderTriggerType(enumIndex(map, "type", 4));
  if (type == ReminderTriggerType::absoluteTime) {
    std::optional<DateTime> moment;
    auto it = map.find("absoluteTime");
    if (it != map.end() && !it->is_null()) {
      if (!it->is_string()) throw ReminderFormatError("reminder: absoluteTime must be text");
      moment = DateTime::parseIso8601(QString::fromStdString(it->get<std::string>()));
      if (!moment) throw ReminderFormatError("reminder: invalid absoluteTime");
    }
    return absolute(moment);
  }
  auto it = map.find("offset");
  if (it == map.end()) throw ReminderFormatError("提醒时间必须为整数");
  return relative(Duration(reminderJsonInteger(*it)), type);
}

bool ReminderTrigger::operator==(const ReminderTrigger& other) const {
  if (this == &other) return true;
  if (type != ReminderTriggerType::absoluteTime && other.type != ReminderTriggerType::absoluteTime)
    return type == other.type && offset == other.offset;
  if (!absoluteTime || !other.absoluteTime) return !absoluteTime && !other.absoluteTime;
  return absoluteTime->microsecondsSinceEpoch() == other.absoluteTime->microsecondsSinceEpoch() &&
         absoluteTime->isUtc() == other.absoluteTime->isUtc();
}

size_t ReminderTrigger::hashCode() const {
  const qint64 ms = absoluteTime ? absoluteTime->millisecondsSinceEpoch() : 0;
  return qHashMulti(0, int(type), qint64(offset.count()), ms);
}

QString ReminderTrigger::describe(bool allDay) const {
  const Duration d = offset.count() < 0 ? -offset : offset;
  const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(d).count();
  const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
  const bool wholeHours = minutes == hours * 60;
  const auto daysAhead = [&](qint64 h, QString& out) {
    const qint64 n = (h + 23) / 24;
    out = QStringLiteral("提前") + QString::number(n) + QStringLiteral("天") + hourLabel(int(n * 24 - h));
  };

  if (type == ReminderTriggerType::absoluteTime && absoluteTime) {
    const DateTime local = absoluteTime->toLocal();
    return QStringLiteral("%1月%2日 %3:%4 提醒")
        .arg(local.month())
        .arg(local.day())
        .arg(local.hour(), 2, 10, QChar(u'0'))
        .arg(local.minute(), 2, 10, QChar(u'0'));
  }
  if (allDay && type == ReminderTriggerType::afterStart && wholeHours && hours >= 0 && hours <= 23)
    return QStringLiteral("当天") + hourLabel(int(hours));
  if (allDay && type == ReminderTriggerType::beforeStart && wholeHours && hours > 0) {
    QString out;
    daysAhead(hours, out);
    return out;
  }
  if (d < std::chrono::seconds(1)) return QStringLiteral("准点提醒");
  if (type == ReminderTriggerType::afterStart && wholeHours && hours >= 0 && hours <= 23)
    return QStringLiteral("当天") + hourLabel(int(hours));
  if (!allDay && type == ReminderTriggerType::beforeStart && wholeHours && hours > 12 && hours % 24 != 0) {
    QString out;
    daysAhead(hours, out);
    return out;
  }
  const QString t = formatOffset(d);
  switch (type) {
    case ReminderTriggerType::beforeStart: return t + QStringLiteral("前");
    case ReminderTriggerType::afterStart: return QStringLiteral("开始后") + t + QStringLiteral("提醒");
    case ReminderTriggerType::beforeEnd: return QStringLiteral("结束前") + t + QStringLiteral("提醒");
    case ReminderTriggerType::absoluteTime: return {};
  }
  return {};
}

Json EventReminder::toJson() const {
  Json j = Json::object();
  j["trigger"] = trigger.toJson();
  j["action"] = int(action);
  j["description"] = description ? Json(description->toStdString()) : Json(nullptr);
  j["continuous"] = continuous;
  j["repeatCount"] = repeatCount ? Json(*repeatCount) : Json(nullptr);
  j["repeatInterval"] = repeatInterval ? Json(qint64(repeatInterval->count())) : Json(nullptr);
  return j;
}

EventReminder EventReminder::fromJson(const Json& map) {
  if (!map.is_object()) throw ReminderFormatError("reminder: must be a map");
  auto trig = map.find("trigger");
  if (trig == map.end() || !trig->is_object()) throw ReminderFormatError("reminder: trigger must be a map");
  EventReminder r;
  r.trigger = ReminderTrigger::fromJson(*trig);
  r.action = ReminderAction(enumIndex(map, "action", 4));
  if (auto it = map.find("description"); it != map.end() && !it->is_null()) {
    if (!it->is_string()) throw ReminderFormatError("reminder: description must be text");
    r.description = QString::fromStdString(it->get<std::string>());
  }
  if (auto it = map.find("continuous"); it != map.end()) r.continuous = it->is_boolean() && it->get<bool>();
  if (auto it = map.find("repeatCount"); it != map.end() && !it->is_null()) {
    if (!it->is_number_integer()) throw ReminderFormatError("reminder: repeatCount must be an integer");
    r.repeatCount = int(it->get<qint64>());
  }
  if (auto it = map.find("repeatInterval"); it != map.end() && !it->is_null())
    r.repeatInterval = Duration(reminderJsonInteger(*it));
  return r;
}

std::optional<QList<EventReminder>> EventReminder::mergeUpdate(const std::optional<QList<EventReminder>>& existing,
                                                               const Json& incomingValue) {
  if (incomingValue.is_null()) return existing;
  Json incoming = incomingValue;
  if (incoming.is_string()) {
    QString error;
    auto parsed = json::parse(incoming.get_ref<const std::string&>(), &error);
    if (!parsed) throw ReminderFormatError("reminder: " + error.toStdString());
    incoming = *parsed;
  }
  if (!incoming.is_array()) throw ReminderFormatError("reminder: list expected");
  for (const auto& m : incoming)
    if (!m.is_object()) throw ReminderFormatError("reminder: map expected");

  const QList<EventReminder> current = existing.value_or(QList<EventReminder>{});
  const qsizetype n = qsizetype(incoming.size());
  QList<int> partner(n, -1);
  QList<bool> claimed(current.size(), false);

  for (qsizetype i = 0; i < n; ++i) {
    auto it = incoming[size_t(i)].find("trigger");
    if (it == incoming[size_t(i)].end()) continue;
    const ReminderTrigger t = ReminderTrigger::fromJson(*it);
    for (qsizetype k = 0; k < current.size(); ++k) {
      if (!claimed[k] && current[k].trigger == t) {
        claimed[k] = true;
        partner[i] = int(k);
        break;
      }
    }
  }
  for (qsizetype i = 0; i < n; ++i) {
    if (partner[i] >= 0 || i >= current.size() || claimed[i]) continue;
    claimed[i] = true;
    partner[i] = int(i);
  }

  bool anyContinuous = false;
  for (const auto& r : current) anyContinuous = anyContinuous || r.continuous;

  QList<EventReminder> result;
  for (qsizetype i = 0; i < n; ++i) {
    Json base = Json::object();
    if (partner[i] >= 0) base = current[partner[i]].toJson();
    else if (anyContinuous) base["continuous"] = true;
    for (const auto& [key, value] : incoming[size_t(i)].items()) base[key] = value;
    result << fromJson(base);
  }
  return result;
}

namespace reminders {

Json toJsonList(const QList<EventReminder>& list) {
  Json out = Json::array();
  for (const auto& r : list) out.push_back(r.toJson());
  return out;
}

QList<EventReminder> fromJsonList(const Json& list) {
  if (!list.is_array()) throw ReminderFormatError("reminder: list expected");
  QList<EventReminder> out;
  for (const auto& m : list) out << EventReminder::fromJson(m);
  return out;
}

}  // namespace reminders
