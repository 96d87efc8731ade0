#include "course/course_entity_codec.h"

#include "time/date_time.h"

#include <algorithm>

namespace course_json {

const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

QString textForm(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  if (value->is_boolean()) return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromStdString(value->dump());
}

QString text(const Json& obj, const char* key, const QString& fallback) {
  const Json* value = member(obj, key);
  return value ? textForm(value) : fallback;
}

qint64 asInt(const Json* value, qint64 fallback) {
  if (value && value->is_number_integer()) {
    if (value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
      return fallback;
    return value->get<qint64>();
  }
  bool ok = false;
  const qint64 parsed = textForm(value).toLongLong(&ok, 10);
  return ok ? parsed : fallback;
}

bool asBool(const Json* value, bool fallback) {
  if (!value) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_string()) {
    const QString t = textForm(value);
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  }
  return fallback;
}

std::optional<QDate> isoDate(const Json* value) {
  if (!value) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(textForm(value));
  if (!parsed) return std::nullopt;
  // A value with an offset is an instant: its date is the device's.
  const DateTime local = parsed->isUtc() ? parsed->toLocal() : *parsed;
  return QDate(local.year(), local.month(), local.day());
}

}  // namespace course_json


namespace {

QDate courseCodecToday(qint64 nowMs) {
  const DateTime now = DateTime::fromMillis(nowMs).toLocal();
  return QDate(now.year(), now.month(), now.day());
}

CourseSyncFields courseCodecFreshSync(qint64 nowMs) {
  CourseSyncFields sync;
  sync.updatedAtMs = nowMs;
  return sync;
}

// A present array member, or none; a present non-array fails.
const Json* courseCodecArray(const Json& obj, const char* key) {
  const Json* value = course_json::member(obj, key);
  if (value && !value->is_array()) throw std::runtime_error(std::string("type failure: ") + key + " is not an array");
  return value;
}

int courseCodecInt(const Json& obj, const char* key, int fallback) {
  const qint64 v = course_json::asInt(course_json::member(obj, key), fallback);
  return v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max() ? fallback : int(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Writers

Json CourseEntityCodec::toJson(const CoursePeriod& p) {
  return Json{{"index", p.index}, {"name", p.name}, {"start", p.start}, {"end", p.end}};
}

Json CourseEntityCodec::toJson(const CourseMeetingRule& m) {
  return Json{{"uuid", m.uuid},           {"weekday", m.weekday},     {"start_period", m.startPeriod},
              {"end_period", m.endPeriod}, {"week_mask", m.weekMask}, {"location", m.location}};
}

Json CourseEntityCodec::toJson(const TimetableEntity& t) {
  Json periods = Json::array();
  for (const auto& p : t.periods) periods.push_back(toJson(p));
  return Json{{"schema_version", 1},
              {"entity_type", "timetable"},
              {"uuid", t.uuid},
              {"name", t.name},
              {"term_start", courseDateKey(t.termStart)},
              {"term_end", courseDateKey(t.termEnd)},
              {"total_weeks", t.totalWeeks},
              {"week_start", t.weekStart},
              {"timezone", t.timezone},
              {"enabled", t.enabled},
              {"show_in_calendar", t.showInCalendar},
              {"reminder_minutes_before", t.reminderMinutesBefore},
              {"periods", std::move(periods)}};
}

Json CourseEntityCodec::toJson(const CourseEntity& c) {
  Json reminders = Json::array();
  for (int m : c.remindersMinutesBefore) reminders.push_back(m);
  Json meetings = Json::array();
  for (const auto& m : c.meetings) meetings.push_back(toJson(m));
  return Json{{"schema_version", 1},
              {"entity_type", "course"},
              {"uuid", c.uuid},
              {"timetable_uuid", c.timetableUuid},
              {"name", c.name},
              {"teacher", c.teacher},
              {"default_location", c.defaultLocation},
              {"color_argb", c.colorArgb},
              {"reminders_minutes_before", std::move(reminders)},
              {"notes", c.notes},
              {"enabled", c.enabled},
              {"skip_holidays", c.skipHolidays},
              {"meetings", std::move(meetings)}};
}

Json CourseEntityCodec::toJson(const CourseExceptionEntity& e) {
  Json out{{"schema_version", 1},
           {"entity_type", "exception"},
           {"uuid", e.uuid},
           {"timetable_uuid", e.timetableUuid},
           {"course_uuid", e.courseUuid},
           {"meeting_uuid", e.meetingUuid},
           {"original_date", courseDateKey(e.originalDate)},
           {"action", courseExceptionActionName(e.action)}};
  if (e.targetDate) out["target_date"] = courseDateKey(*e.targetDate);
  if (e.targetStartPeriod) out["target_start_period"] = *e.targetStartPeriod;
  if (e.targetEndPeriod) out["target_end_period"] = *e.targetEndPeriod;
  out["target_location"] = e.targetLocation;
  out["reason"] = e.reason;
  out["keep_reminders"] = e.keepReminders;
  return out;
}

Json CourseEntityCodec::toProtocolJson(const CourseSyncEntity& entity) {
  return std::visit([](const auto& e) { return toJson(e); }, entity);
}

// ---------------------------------------------------------------------------
// Readers

CoursePeriod CourseEntityCodec::periodFromJson(const Json& o) {
  return CoursePeriod{courseCodecInt(o, "index", 0), course_json::text(o, "name"), course_json::text(o, "start", QStringLiteral("08:00")),
                      course_json::text(o, "end", QStringLiteral("08:45"))};
}

CourseMeetingRule CourseEntityCodec::meetingFromJson(const Json& o) {
  return CourseMeetingRule{course_json::text(o, "uuid"),
                           courseCodecInt(o, "weekday", 1),
                           courseCodecInt(o, "start_period", 1),
                           courseCodecInt(o, "end_period", 1),
                           course_json::text(o, "week_mask"),
                           course_json::text(o, "location")};
}

TimetableEntity CourseEntityCodec::timetableFromJson(const Json& o, qint64 nowMs) {
  // The reminder setting is checked before anything else is read.
  int reminder = -2;
  if (o.is_object() && o.contains("reminder_minutes_before")) {
    const Json& v = o.at("reminder_minutes_before");
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<quint64>() > 10080) ||
        !isValidCourseReminderSetting(int(std::clamp<qint64>(v.get<qint64>(), -3, 10081))))
      throw CourseFormatError(QStringLiteral("无效的学期提醒设置"));
    reminder = int(v.get<qint64>());
  }
  TimetableEntity t;
  static_cast<CourseSyncFields&>(t) = courseCodecFreshSync(nowMs);
  t.uuid = course_json::text(o, "uuid");
  t.name = course_json::text(o, "name");
  t.totalWeeks = int(std::clamp<qint64>(course_json::asInt(course_json::member(o, "total_weeks"), 20), 1, 60));
  t.termStart = course_json::isoDate(course_json::member(o, "term_start")).value_or(courseCodecToday(nowMs));
  t.weekStart = courseCodecInt(o, "week_start", 1);
  // Without an end the term ends with its last teaching week.
  t.termEnd = course_json::isoDate(course_json::member(o, "term_end")).value_or(t.lastTeachingDay());
  t.timezone = course_json::text(o, "timezone", QStringLiteral("Asia/Shanghai"));
  t.enabled = course_json::asBool(course_json::member(o, "enabled"), true);
  t.showInCalendar = course_json::asBool(course_json::member(o, "show_in_calendar"), true);
  t.reminderMinutesBefore = reminder;
  t.periods.clear();
  if (const Json* periods = courseCodecArray(o, "periods"))
    for (const auto& item : *periods)
      if (item.is_object()) t.periods << periodFromJson(item);
  return t;
}

CourseEntity CourseEntityCodec::courseFromJson(const Json& o, qint64 nowMs) {
  CourseEntity c;
  static_cast<CourseSyncFields&>(c) = courseCodecFreshSync(nowMs);
  c.uuid = course_json::text(o, "uuid");
  c.timetableUuid = course_json::text(o, "timetable_uuid");
  c.name = course_json::text(o, "name");
  c.teacher = course_json::text(o, "teacher");
  c.defaultLocation = course_json::text(o, "default_location");
  c.colorArgb = course_json::text(o, "color_argb", QString::fromLatin1(CourseEntity::defaultColor));
  c.remindersMinutesBefore.clear();
  if (const Json* reminders = courseCodecArray(o, "reminders_minutes_before"))
    for (const auto& item : *reminders) {
      const qint64 v = course_json::asInt(&item, 0);
      c.remindersMinutesBefore << int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
  c.notes = course_json::text(o, "notes");
  c.enabled = course_json::asBool(course_json::member(o, "enabled"), true);
  c.skipHolidays = course_json::asBool(course_json::member(o, "skip_holidays"), false);
  if (const Json* meetings = courseCodecArray(o, "meetings"))
    for (const auto& item : *meetings)
      if (item.is_object()) c.meetings << meetingFromJson(item);
  return c;
}

CourseExceptionEntity CourseEntityCodec::exceptionFromJson(const Json& o, qint64 nowMs) {
  CourseExceptionEntity e;
  static_cast<CourseSyncFields&>(e) = courseCodecFreshSync(nowMs);
  e.uuid = course_json::text(o, "uuid");
  e.timetableUuid = course_json::text(o, "timetable_uuid");
  e.courseUuid = course_json::text(o, "course_uuid");
  e.meetingUuid = course_json::text(o, "meeting_uuid");
  e.originalDate = course_json::isoDate(course_json::member(o, "original_date")).value_or(courseCodecToday(nowMs));
  const QString action = course_json::text(o, "action", QStringLiteral("cancel"));
  e.action = action == QLatin1String("reschedule") ? CourseExceptionAction::reschedule
             : action == QLatin1String("override") ? CourseExceptionAction::override
                                                   : CourseExceptionAction::cancel;
  e.targetDate = course_json::isoDate(course_json::member(o, "target_date"));
  if (const Json* v = course_json::member(o, "target_start_period")) e.targetStartPeriod = int(course_json::asInt(v, 0));
  if (const Json* v = course_json::member(o, "target_end_period")) e.targetEndPeriod = int(course_json::asInt(v, 0));
  e.targetLocation = course_json::text(o, "target_location");
  e.reason = course_json::text(o, "reason");
  e.keepReminders = course_json::asBool(course_json::member(o, "keep_reminders"), true);
  return e;
}

CourseSyncEntity CourseEntityCodec::fromProtocolJson(const Json& o, qint64 nowMs) {
  if (!o.is_object()) throw std::runtime_error("type failure: a timetable record is not an object");
  const qint64 version = course_json::asInt(course_json::member(o, "schema_version"), 1);
  if (version > 1) throw UnsupportedCourseSchemaException(version);
  if (version != 1) throw CourseFormatError(QStringLiteral("无效课程数据版本"));
  const QString type = course_json::text(o, "entity_type");
  if (type == QLatin1String("timetable")) return timetableFromJson(o, nowMs);
  if (type == QLatin1String("course")) return courseFromJson(o, nowMs);
  if (type == QLatin1String("exception")) return exceptionFromJson(o, nowMs);
  throw CourseFormatError(QStringLiteral("未知课程实体类型"));
}

// ---------------------------------------------------------------------------
// Rows

CourseEntityCodec::Row CourseEntityCodec::toDbMap(const CourseSyncEntity& entity) {
  const auto& sync = courseSync(entity);
  return Row{courseEntityUuid(entity),
             courseEntityKindName(courseEntityKind(entity)),
             courseEntityTimetableUuid(entity),
             sync.remoteId,
             json::dump(toProtocolJson(entity)),
             sync.isSynced ? 1 : 0,
             sync.isDeleted ? 1 : 0,
             sync.updatedAtMs,
             sync.syncError};
}

CourseSyncEntity CourseEntityCodec::fromDbMap(const Json& row, qint64 nowMs) {
  const Json* data = course_json::member(row, "data");
  QString error;
  // The stored text is parsed as it came from the column, without a round trip through UTF-16.
  const auto decoded = data && data->is_string()
                           ? json::parse(std::string_view(data->get_ref<const std::string&>()), &error)
                           : json::parse(data ? course_json::textForm(data) : QStringLiteral("{}"), &error);
  if (!decoded) throw std::runtime_error("bad JSON: " + error.toStdString());
  if (!decoded->is_object()) throw std::runtime_error("type failure: data is not an object");
  CourseSyncEntity entity = fromProtocolJson(*decoded, nowMs);
  auto& sync = courseSync(entity);
  sync.remoteId = course_json::text(row, "remote_id");
  sync.isSynced = course_json::asBool(course_json::member(row, "is_sync"), false);
  sync.isDeleted = course_json::asBool(course_json::member(row, "is_delete"), false);
  sync.updatedAtMs = course_json::asInt(course_json::member(row, "updated_at_ms"), 0);
  sync.syncError = course_json::text(row, "sync_error");
  return entity;
}

CourseSyncEntity CourseEntityCodec::fromServerRow(const Json& row, qint64 nowMs) {
  const Json* data = course_json::member(row, "data");
  Json object;
  if (data && data->is_string()) {
    QString error;
    const auto decoded = json::parse(data->get<std::string>(), &error);
    if (!decoded) throw std::runtime_error("bad JSON: " + error.toStdString());
    object = *decoded;
  } else if (data) {
    object = *data;
  }
  if (!object.is_object()) throw std::runtime_error("type failure: data is not an object");
  CourseSyncEntity entity = fromProtocolJson(object, nowMs);
  auto& sync = courseSync(entity);
  sync.remoteId = course_json::text(row, "id");
  sync.isSynced = true;
  sync.isDeleted = false;
  sync.updatedAtMs = course_json::asInt(course_json::member(row, "update_time"), 0);
  return entity;
}
