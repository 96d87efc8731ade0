#include "cycle/core/cycle_model.h"

#include <QRegularExpression>
#include <QUuid>

#include <cmath>

const Json* cycleMember(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

namespace {

bool cycleFail(CycleError* error, CycleError value) {
  if (error) *error = std::move(value);
  return false;
}

// A value of the wrong JSON type where no explicit check names one.
CycleError cycleTypeError(const char* key) {
  return CycleError::other(QStringLiteral("wrong type: ") + QLatin1String(key));
}

bool cycleIsNull(const Json& map, const char* key) {
  const Json* v = cycleMember(map, key);
  return !v || v->is_null();
}

// An integer member (absent or null: `fallback`); a value of another type fails.
bool cycleReadInt(const Json& map, const char* key, int fallback, int& out, CycleError* error) {
  const Json* v = cycleMember(map, key);
  if (!v || v->is_null()) {
    out = fallback;
    return true;
  }
  if (!v->is_number_integer()) return cycleFail(error, cycleTypeError(key));
  out = int(v->get<qint64>());
  return true;
}

bool cycleReadText(const Json& map, const char* key, QString& out, CycleError* error) {
  const Json* v = cycleMember(map, key);
  if (!v || v->is_null()) {
    out.clear();
    return true;
  }
  if (!v->is_string()) return cycleFail(error, cycleTypeError(key));
  out = json::toQ(v->get_ref<const std::string&>());
  return true;
}

bool cycleIntIn(const Json& v, qint64 lo, qint64 hi) {
  if (!v.is_number_integer()) return false;
  const qint64 n = v.get<qint64>();
  return n >= lo && n <= hi;
}

}  // namespace

QString cycleGenericErrorText() { return QStringLiteral("操作未完成，请稍后重试。"); }

QString cycleErrorMessage(const CycleError& error) {
  if (error.kind == CycleError::Kind::other || error.message.isEmpty()) return cycleGenericErrorText();
  return error.message;
}

QDate cycleDateOnly(const DateTime& moment) {
  const DateTime local = moment.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

QString cycleDateKey(const QDate& day) {
  // Written digit by digit: this runs for every stored day at every load.
  const int y = day.year(), m = day.month(), d = day.day();
  if (y < 0 || y > 9999)
    return QStringLiteral("%1-%2-%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
  const char text[10] = {char('0' + y / 1000),     char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                         char('0' + y % 10),       '-',                      char('0' + m / 10),
                         char('0' + m % 10),       '-',                      char('0' + d / 10),
                         char('0' + d % 10)};
  return QString::fromLatin1(text, 10);
}

QString cycleMonthDayText(const QDate& day) {
  return QString::number(day.month()) + QStringLiteral("月") + QString::number(day.day()) + QStringLiteral("日");
}

std::optional<QDate> cycleParseDate(const Json& value, CycleError* error) {
  std::string dumped;
  if (!value.is_string() && !value.is_null()) dumped = value.dump();
  const std::string& text = value.is_string() ? value.get_ref<const std::string&>() : dumped;
  auto digit = [&](int i) { return text[size_t(i)] >= '0' && text[size_t(i)] <= '9'; };
  bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-';
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) shaped = shaped && digit(i);
  if (!shaped) {
    cycleFail(error, CycleError::format(QStringLiteral("日期格式无效")));
    return std::nullopt;
  }
  auto number = [&](int from, int length) {
    int n = 0;
    for (int i = from; i < from + length; ++i) n = n * 10 + (text[size_t(i)] - '0');
    return n;
  };
  // A valid date of four, two and two digits writes back as the same text.
  const QDate day(number(0, 4), number(5, 2), number(8, 2));
  if (!day.isValid() || day.year() < 1900) {
    cycleFail(error, CycleError::format(QStringLiteral("日期无效")));
    return std::nullopt;
  }
  return day;
}

qsizetype cycleCodePoints(const QString& text) {
  // One UTF-16 unit per code point, but a surrogate pair (above U+FFFF) is two;
  // an unpaired surrogate counts as one, as it reads as U+FFFD.
  qsizetype n = text.size();
  for (qsizetype i = 1; i < text.size(); ++i)
    if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()) --n;
  return n;
}

QString cycleNewUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool cycleIsUuid(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return pattern.match(text).hasMatch();
}

const QStringList& cycleSymptomKeys() {
  static const QStringList keys{QStringLiteral("cramps"),  QStringLiteral("headache"),
                                QStringLiteral("fatigue"), QStringLiteral("breast_tenderness"),
                                QStringLiteral("bloating"), QStringLiteral("mood"),
                                QStringLiteral("sleep")};
  return keys;
}

QString cycleSymptomLabel(const QString& key) {
  static const QStringList labels{QStringLiteral("腹部不适"), QStringLiteral("头痛"),     QStringLiteral("疲倦"),
                                  QStringLiteral("胸部胀痛"), QStringLiteral("腹胀"),     QStringLiteral("情绪变化"),
                                  QStringLiteral("睡眠变化")};
  const qsizetype i = cycleSymptomKeys().indexOf(key);
  return i < 0 ? key : labels.at(i);
}

QString cycleFlowLevelLabel(int level) {
  static const QStringList labels{QStringLiteral("未记录"), QStringLiteral("点滴"), QStringLiteral("少量"),
                                  QStringLiteral("中等"),   QStringLiteral("较多"), QStringLiteral("非常多")};
  return labels.value(level, labels.first());
}

QString cyclePainLevelLabel(int level) {
  static const QStringList labels{QStringLiteral("未记录"), QStringLiteral("不痛"), QStringLiteral("轻度"),
                                  QStringLiteral("中度"),   QStringLiteral("重度"), QStringLiteral("非常痛")};
  return labels.value(level, labels.first());
}

int cycleFlowCodeToLevel(int code) {
  static constexpr int levels[] = {0, 2, 3, 4, 1};
  return code >= 0 && code <= 4 ? levels[code] : 0;
}

int cyclePainCodeToLevel(int code) {
  static constexpr int levels[] = {0, 2, 3, 4};
  return code >= 0 && code <= 3 ? levels[code] : 0;
}

int cycleFlowLevelToCode(int level) {
  static constexpr int codes[] = {0, 4, 1, 2, 3, 3};
  return level >= 0 && level <= 5 ? codes[level] : 0;
}

int cyclePainLevelToCode(int level) {
  static constexpr int codes[] = {0, 0, 1, 2, 3, 3};
  return level >= 0 && level <= 5 ? codes[level] : 0;
}

// --- details ---

bool CycleDayDetails::isEmpty() const {
  return !menstruating && color == 0 && mood == 0 && discharge == 0 && !timeMinutes && !intimacy && !temperature &&
         !weight && flowLevel.value_or(0) == 0 && painLevel.value_or(0) == 0;
}

Json CycleDayDetails::toJson() const {
  Json j = Json::object();
  j["color"] = color;
  j["mood"] = mood;
  j["discharge"] = discharge;
  if (timeMinutes) j["time_minutes"] = *timeMinutes;
  if (intimacy) j["intimacy"] = *intimacy;
  if (temperature) j["temperature"] = *temperature;
  if (weight) j["weight"] = *weight;
  if (flowLevel) j["flow_level"] = *flowLevel;
  if (painLevel) j["pain_level"] = *painLevel;
  if (menstruating) j["menstruating"] = *menstruating;
  return j;
}

std::optional<CycleDayDetails> CycleDayDetails::fromJson(const Json& map, CycleError* error) {
  if (!map.is_object()) {
    cycleFail(error, cycleTypeError("details"));
    return std::nullopt;
  }
  CycleDayDetails d;
  if (!cycleIsNull(map, "menstruating")) {
    if (!map.at("menstruating").is_boolean()) {
      cycleFail(error, CycleError::format(QStringLiteral("当天经期状态无效")));
      return std::nullopt;
    }
    d.menstruating = map.at("menstruating").get<bool>();
  }
  const CycleError timeError = CycleError::format(QStringLiteral("记录时间或亲密记录无效"));
  if (!cycleIsNull(map, "time_minutes")) {
    if (!cycleIntIn(map.at("time_minutes"), 0, 1439)) {
      cycleFail(error, timeError);
      return std::nullopt;
    }
    d.timeMinutes = int(map.at("time_minutes").get<qint64>());
  }
  if (!cycleIsNull(map, "intimacy")) {
    if (!map.at("intimacy").is_boolean()) {
      cycleFail(error, timeError);
      return std::nullopt;
    }
    d.intimacy = map.at("intimacy").get<bool>();
  }
  const CycleError optionError = CycleError::format(QStringLiteral("每日记录选项无效"));
  struct Code {
    const char* key;
    int hi;
    int* out;
  };
  for (const Code& c : {Code{"color", 5, &d.color}, Code{"mood", 5, &d.mood}, Code{"discharge", 4, &d.discharge}}) {
    if (cycleIsNull(map, c.key)) continue;
    if (!cycleIntIn(map.at(c.key), 0, c.hi)) {
      cycleFail(error, optionError);
      return std::nullopt;
    }
    *c.out = int(map.at(c.key).get<qint64>());
  }
  struct Measure {
    const char* key;
    double lo;
    double hi;
    std::optional<double>* out;
  };
  for (const Measure& m : {Measure{"temperature", 30.0, 45.0, &d.temperature}, Measure{"weight", 1.0, 500.0, &d.weight}}) {
    if (cycleIsNull(map, m.key)) continue;
    const Json& v = map.at(m.key);
    const double x = v.is_number() ? v.get<double>() : std::nan("");
    if (!std::isfinite(x) || x < m.lo || x > m.hi) {
      cycleFail(error, CycleError::format(QStringLiteral("请检查体温或体重数值")));
      return std::nullopt;
    }
    *m.out = x;
  }
  for (auto [key, out] : {std::pair{"flow_level", &d.flowLevel}, std::pair{"pain_level", &d.painLevel}}) {
    if (cycleIsNull(map, key)) continue;
    if (!cycleIntIn(map.at(key), 0, 5)) {
      cycleFail(error, optionError);
      return std::nullopt;
    }
    *out = int(map.at(key).get<qint64>());
  }
  return d;
}

// --- days ---

bool CycleDay::isEmpty() const {
  return flow == 0 && pain == 0 && symptoms.isEmpty() && notes.trimmed().isEmpty() && details.isEmpty();
}

bool CycleDay::hasFeelings() const {
  const CycleDayDetails& d = details;
  return flow != 0 || pain != 0 || !symptoms.isEmpty() || !notes.trimmed().isEmpty() || d.color != 0 ||
         d.mood != 0 || d.discharge != 0 || d.timeMinutes || d.intimacy || d.temperature || d.weight ||
         d.flowLevel.value_or(0) != 0 || d.painLevel.value_or(0) != 0;
}

int CycleDay::effectiveFlowLevel() const {
  return details.flowLevel ? *details.flowLevel : cycleFlowCodeToLevel(flow);
}

int CycleDay::effectivePainLevel() const {
  return details.painLevel ? *details.painLevel : cyclePainCodeToLevel(pain);
}

std::optional<QString> CycleDay::flowDescription() const {
  const int level = effectiveFlowLevel();
  if (level == 0) return std::nullopt;
  return cycleFlowLevelLabel(level);
}

std::optional<QString> CycleDay::painDescription() const {
  const int level = effectivePainLevel();
  if (level == 0) return std::nullopt;
  return cyclePainLevelLabel(level);
}

Json CycleDay::toJson() const {
  Json j = Json::object();
  j["schema_version"] = cycleSchemaVersion;
  j["entity_type"] = "day";
  j["uuid"] = id();
  j["date"] = id();
  j["flow"] = flow;
  j["pain"] = pain;
  j["symptoms"] = json::fromStringList(symptoms);
  j["notes"] = notes;
  if (!details.isEmpty()) j["details"] = details.toJson();
  return j;
}

std::optional<CycleDay> CycleDay::fromJson(const Json& map, CycleError* error) {
  if (!map.is_object()) {
    cycleFail(error, cycleTypeError("day"));
    return std::nullopt;
  }
  CycleDay d;
  const Json* dateValue = cycleMember(map, "date");
  const auto date = cycleParseDate(dateValue ? *dateValue : Json(nullptr), error);
  if (!date) return std::nullopt;
  d.date = *date;
  if (!cycleReadInt(map, "flow", 0, d.flow, error) || !cycleReadInt(map, "pain", 0, d.pain, error) ||
      !cycleReadText(map, "notes", d.notes, error))
    return std::nullopt;
  if (const Json* list = cycleMember(map, "symptoms"); list && !list->is_null()) {
    if (!list->is_array()) {
      cycleFail(error, cycleTypeError("symptoms"));
      return std::nullopt;
    }
    d.symptoms.reserve(qsizetype(list->size()));
    for (const Json& s : *list) {
      if (!s.is_string()) {
        cycleFail(error, cycleTypeError("symptoms"));
        return std::nullopt;
      }
      d.symptoms << json::toQ(s.get_ref<const std::string&>());
    }
  }
  if (const Json* details = cycleMember(map, "details"); details && !details->is_null()) {
    auto read = CycleDayDetails::fromJson(*details, error);
    if (!read) return std::nullopt;
    d.details = std::move(*read);
  }
  return d;
}

// --- periods ---

std::optional<int> CyclePeriod::duration() const {
  if (!end) return std::nullopt;
  return int(cycleDaysBetween(start, *end)) + 1;
}

bool CyclePeriod::contains(const QDate& day, const QDate& today) const {
  if (day < start) return false;
  return end ? day <= *end : day <= today;
}

Json CyclePeriod::toJson() const {
  Json j = Json::object();
  j["schema_version"] = cycleSchemaVersion;
  j["entity_type"] = "period";
  j["uuid"] = id;
  j["start_date"] = cycleDateKey(start);
  j["end_date"] = end ? Json(cycleDateKey(*end)) : Json(nullptr);
  j["notes"] = notes;
  return j;
}

std::optional<CyclePeriod> CyclePeriod::fromJson(const Json& map, CycleError* error) {
  if (!map.is_object() || !map.contains("uuid") || !map.at("uuid").is_string()) {
    cycleFail(error, cycleTypeError("uuid"));
    return std::nullopt;
  }
  CyclePeriod p;
  p.id = json::toQ(map.at("uuid").get<std::string>());
  const auto start = cycleParseDate(map.contains("start_date") ? map.at("start_date") : Json(nullptr), error);
  if (!start) return std::nullopt;
  p.start = *start;
  if (!cycleIsNull(map, "end_date")) {
    const auto end = cycleParseDate(map.at("end_date"), error);
    if (!end) return std::nullopt;
    p.end = *end;
  }
  if (!cycleReadText(map, "notes", p.notes, error)) return std::nullopt;
  return p;
}

// --- settings ---

Json CycleSettings::toJson() const {
  Json j = Json::object();
  j["schema_version"] = cycleSchemaVersion;
  j["entity_type"] = "settings";
  j["uuid"] = "default";
  j["cycle_length"] = cycleLength;
  j["period_length"] = periodLength;
  j["prediction_paused"] = predictionPaused;
  if (!reminderRuleId.isEmpty()) {
    j["reminder_rule_id"] = reminderRuleId;
    j["reminder_timezone"] = reminderTimezone;
    j["reminders_enabled"] = reminders;
    j["reminder_days"] = reminderDays;
    j["reminder_minutes"] = reminderMinutes;
  }
  return j;
}

std::optional<CycleSettings> CycleSettings::fromJson(const Json& map, CycleError* error) {
  const CycleError invalid = CycleError::format(QStringLiteral("周期设置无效"));
  if (!map.is_object() || !map.contains("cycle_length") || !cycleIntIn(map.at("cycle_length"), 15, 90) ||
      !map.contains("period_length") || !cycleIntIn(map.at("period_length"), 1, 30) ||
      !map.contains("prediction_paused") || !map.at("prediction_paused").is_boolean()) {
    cycleFail(error, invalid);
    return std::nullopt;
  }
  CycleSettings s;
  s.cycleLength = int(map.at("cycle_length").get<qint64>());
  s.periodLength = int(map.at("period_length").get<qint64>());
  s.predictionPaused = map.at("prediction_paused").get<bool>();
  if (map.contains("reminder_rule_id")) {
    auto nonEmptyText = [&](const char* key) {
      return map.contains(key) && map.at(key).is_string() && !map.at(key).get<std::string>().empty();
    };
    if (!nonEmptyText("reminder_rule_id") || !nonEmptyText("reminder_timezone") ||
        !(map.contains("reminders_enabled") && map.at("reminders_enabled").is_boolean()) ||
        !(map.contains("reminder_days") && cycleIntIn(map.at("reminder_days"), 0, 7)) ||
        !(map.contains("reminder_minutes") && cycleIntIn(map.at("reminder_minutes"), 0, 1439))) {
      cycleFail(error, CycleError::format(QStringLiteral("周期提醒设置无效")));
      return std::nullopt;
    }
  }
  if (!cycleIsNull(map, "reminders_enabled")) {
    if (!map.at("reminders_enabled").is_boolean()) {
      cycleFail(error, cycleTypeError("reminders_enabled"));
      return std::nullopt;
    }
    s.reminders = map.at("reminders_enabled").get<bool>();
  }
  if (!cycleReadInt(map, "reminder_days", 2, s.reminderDays, error) ||
      !cycleReadInt(map, "reminder_minutes", 540, s.reminderMinutes, error) ||
      !cycleReadText(map, "reminder_rule_id", s.reminderRuleId, error) ||
      !cycleReadText(map, "reminder_timezone", s.reminderTimezone, error))
    return std::nullopt;
  return s;
}

// --- checks ---

std::optional<CycleError> validateCyclePeriod(const CyclePeriod& period, const QList<CyclePeriod>& others,
                                              const DateTime& now) {
  const QDate today = cycleDateOnly(now);
  if (period.start.year() < 1900 || period.start > today || (period.end && (*period.end < period.start || *period.end > today)))
    return CycleError::format(QStringLiteral("请记录已经发生的日期，结束日期不能早于开始日期"));
  if (cycleCodePoints(period.notes) > cycleNotesLimit) return CycleError::format(QStringLiteral("备注最多 2000 字"));
  const QDate openEnd(9999, 1, 1);
  const QDate thisEnd = period.end.value_or(openEnd);
  for (const CyclePeriod& other : others) {
    if (other.id == period.id) continue;
    const QDate otherEnd = other.end.value_or(openEnd);
    if (otherEnd >= period.start && thisEnd >= other.start)
      return CycleError::format(QStringLiteral("这段日期与已有经期重叠，请修改已有记录"));
  }
  return std::nullopt;
}

Json cycleTombstonePayload(const Json& payload) {
  Json j = Json::object();
  for (const char* key : {"schema_version", "entity_type", "uuid"})
    if (payload.is_object() && payload.contains(key)) j[key] = payload.at(key);
  return j;
}

bool cycleIsEntityKeyOf(const QString& key, const Json& payload) {
  const Json* type = cycleMember(payload, "entity_type");
  const Json* uuid = cycleMember(payload, "uuid");
  if (!type || !type->is_string() || !uuid || !uuid->is_string()) return false;
  const std::string& t = type->get_ref<const std::string&>();
  const std::string& u = uuid->get_ref<const std::string&>();
  // Compared as UTF-8 without building the key: this runs for every stored row at every load.
  const QByteArray k = key.toUtf8();
  return size_t(k.size()) == t.size() + 1 + u.size() && k.startsWith(QByteArrayView(t.data(), qsizetype(t.size()))) &&
         k.at(qsizetype(t.size())) == ':' && k.endsWith(QByteArrayView(u.data(), qsizetype(u.size())));
}

std::optional<QString> cycleEntityKeyOf(const Json& payload) {
  if (!payload.is_object() || !payload.contains("entity_type") || !payload.at("entity_type").is_string() ||
      !payload.contains("uuid") || !payload.at("uuid").is_string())
    return std::nullopt;
  return json::toQ(payload.at("entity_type").get<std::string>()) + QLatin1Char(':') +
         json::toQ(payload.at("uuid").get<std::string>());
}
