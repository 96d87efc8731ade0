#include "course/course_automation.h"

#include "common/search/text_search.h"
#include "course/course_entity_codec.h"
#include "course/course_manager.h"
#include "time/time_zone_database.h"

#include <QHash>
#include <QRegularExpression>

namespace {

using Failure = CourseAutomation::Failure;

[[noreturn]] void refuse(const QString& message) { throw CourseFormatError(message); }

const QHash<QString, QStringList>& courseAutomationKeys() {
  static const QHash<QString, QStringList> keys = [] {
    const QStringList timetable = {"name",     "term_start", "term_end", "total_weeks",       "week_start",
                                   "timezone", "periods",    "enabled",  "show_in_calendar", "reminder_minutes_before"};
    const QStringList course = {"timetable_uuid", "name",  "teacher",  "default_location",         "color_argb",
                                "notes",          "meetings", "reminders_minutes_before", "enabled", "skip_holidays"};
    return QHash<QString, QStringList>{
        {"list_timetables", {}},
        {"get_timetable", {"timetable_uuid"}},
        {"create_timetable", timetable},
        {"update_timetable", QStringList{"timetable_uuid"} + timetable},
        {"delete_timetable", {"timetable_uuid"}},
        {"list_courses", {"timetable_uuid", "keyword"}},
        {"get_course", {"course_uuid"}},
        {"create_course", course},
        {"update_course", QStringList{"course_uuid"} + course},
        {"delete_course", {"course_uuid"}},
        {"list_course_occurrences", {"timetable_uuid", "course_uuid", "keyword", "start", "end"}},
        {"list_course_exceptions", {"timetable_uuid", "course_uuid"}},
        {"delete_course_exception", {"exception_uuid"}},
        {"adjust_course_occurrence",
         {"timetable_uuid", "occurrence_key", "scope", "action", "target_date", "target_start_period",
          "target_end_period", "target_location", "reason", "keep_reminders"}},
    };
  }();
  return keys;
}

bool courseHas(const Json& params, const char* key) { return params.contains(key); }
// Present and not null.
const Json* courseGiven(const Json& params, const char* key) { return course_json::member(params, key); }
QString courseText(const Json& params, const char* key) { return course_json::textForm(courseGiven(params, key)); }

// A strict "YYYY-MM-DD" calendar date.
QDate courseAutomationDate(const Json* value, const char* key) {
  static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  const QString text = course_json::textForm(value);
  const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (!shape.match(text).hasMatch() || !date.isValid() || courseDateKey(date) != text)
    refuse(QString::fromLatin1(key) + QStringLiteral(" 必须为有效的 YYYY-MM-DD 日期"));
  return date;
}

const QList<CoursePeriod>& defaultAutomationPeriods() { return standardCoursePeriods(); }

void courseValidateTable(const TimetableEntity& t) {
  if (t.name.trimmed().isEmpty()) refuse(QStringLiteral("课程表名称不能为空"));
  if (!isValidCourseReminderSetting(t.reminderMinutesBefore)) refuse(QStringLiteral("无效的学期提醒设置"));
  if (t.totalWeeks < 1 || t.totalWeeks > 60 || t.termEnd < t.termStart || t.weekStart < 1 || t.weekStart > 7 ||
      t.weekForDate(t.termEnd) > t.totalWeeks)
    refuse(QStringLiteral("请检查学期起止日期、周数（1–60）和每周起始日"));
  bool numbered = !t.periods.isEmpty() && t.periods.size() <= 30;
  for (int i = 0; numbered && i < t.periods.size(); ++i) numbered = t.periods[i].index == i + 1;
  if (!numbered) refuse(QStringLiteral("节次必须从 1 连续编号，数量为 1–30"));
  if (const auto message = validateCoursePeriodTimeline(t.periods)) refuse(*message);
  if (t.timezone.isEmpty() || !TimeZoneDatabase::instance().contains(t.timezone))
    refuse(QStringLiteral("请使用有效的 IANA 时区名称，例如 Asia/Shanghai"));
}

void courseValidateCourse(const CourseEntity& c, const TimetableEntity& t) {
  if (c.name.trimmed().isEmpty() || c.meetings.isEmpty()) refuse(QStringLiteral("课程名称和上课规则不能为空"));
  for (int m : c.remindersMinutesBefore)
    if (m < 0 || m > 10080) refuse(QStringLiteral("提醒提前分钟数必须为 0–10080"));
  QSet<QString> seen;
  for (const auto& r : c.meetings) {
    static const QRegularExpression bits(QStringLiteral("^[01]+$"));
    const bool ok = !seen.contains(r.uuid) && r.weekday >= 1 && r.weekday <= 7 && r.startPeriod >= 1 &&
                    r.endPeriod >= r.startPeriod && r.endPeriod <= t.periods.size() &&
                    r.weekMask.size() == t.totalWeeks && bits.match(r.weekMask).hasMatch() && r.weekMask.contains(u'1');
    if (!ok) refuse(QStringLiteral("上课规则无效：请检查星期、节次、规则 ID 和与学期周数一致的 0/1 周次串"));
    seen << r.uuid;
  }
}

}  // namespace

CourseAutomation::CourseAutomation(CourseManager& manager) : _manager(&manager) {}

bool CourseAutomation::supports(const QString& method) { return courseAutomationKeys().contains(method); }

bool CourseAutomation::isWriteMethod(const QString& method) {
  static const QStringList writes = {"create_timetable", "update_timetable",         "delete_timetable",
                                     "create_course",    "update_course",            "delete_course",
                                     "adjust_course_occurrence", "delete_course_exception"};
  return writes.contains(method);
}

void CourseAutomation::execute(const QString& method, const Json& params, bool validateOnly, Done done) {
  try {
    if (!supports(method)) refuse(QStringLiteral("不支持的课程操作：") + method);
    const Json p = params.is_null() ? Json::object() : params;
    if (!p.is_object()) throw std::runtime_error("params must be a JSON object");
    const QStringList& accepted = courseAutomationKeys()[method];
    QStringList unknown;
    for (const auto& [key, value] : p.items())
      if (!accepted.contains(QString::fromStdString(key))) unknown << QString::fromStdString(key);
    if (!unknown.isEmpty()) refuse(QStringLiteral("不支持的课程参数：") + unknown.join(QStringLiteral("、")));
    for (const char* key : {"total_weeks", "week_start", "target_start_period", "target_end_period"})
      if (courseHas(p, key) && !p.at(key).is_number_integer()) refuse(QString::fromLatin1(key) + QStringLiteral(" 必须为整数"));
    for (const char* key : {"enabled", "show_in_calendar", "keep_reminders", "skip_holidays"})
      if (courseHas(p, key) && !p.at(key).is_boolean()) refuse(QString::fromLatin1(key) + QStringLiteral(" 必须为布尔值"));
    if (method == QLatin1String("create_timetable") && !(courseHas(p, "total_weeks") && courseHas(p, "name")))
      refuse(QStringLiteral("创建学期需要名称和总周数"));
    if ((method == QLatin1String("update_timetable") || method == QLatin1String("get_timetable")) &&
        courseText(p, "timetable_uuid").isEmpty())
      refuse(QStringLiteral("必须提供查询返回的 timetable_uuid"));
    if (const Json* reminders = courseGiven(p, "reminders_minutes_before")) {
      bool ok = reminders->is_array();
      for (const auto& item : ok ? *reminders : Json::array()) ok = ok && item.is_number_integer();
      if (!ok) refuse(QStringLiteral("提醒必须是整数分钟数组"));
    }
    if (!_manager) throw std::runtime_error("the timetable is not available");
    QPointer<CourseManager> manager = _manager;
    // The command set may be a temporary: the continuation keeps its own copy.
    _manager->init([automation = *this, manager, method, p, validateOnly, done](const QString& error) mutable {
      if (!manager) return done(std::nullopt, Failure{false, QStringLiteral("the timetable is not available")});
      if (!error.isEmpty()) return done(std::nullopt, Failure{false, error});
      try {
        automation.run(method, p, validateOnly, done);
      } catch (const CourseFormatError& e) {
        done(std::nullopt, Failure{true, e.message()});
      } catch (const std::exception& e) {
        done(std::nullopt, Failure{false, QString::fromUtf8(e.what())});
      }
    });
  } catch (const CourseFormatError& e) {
    done(std::nullopt, Failure{true, e.message()});
  } catch (const std::exception& e) {
    done(std::nullopt, Failure{false, QString::fromUtf8(e.what())});
  }
}

void CourseAutomation::run(const QString& method, const Json& p, bool validateOnly, const Done& done) {
  CourseManager& m = *_manager;
  const qint64 nowMs = m.nowMs();
  auto reply = [](std::initializer_list<std::pair<const char*, Json>> members) {
    Json out{{"success", true}};
    for (const auto& [k, v] : members) out[k] = v;
    return out;
  };
  auto table = [&m](const Json& params) {
    const QString id = courseText(params, "timetable_uuid");
    std::optional<TimetableEntity> t;
    if (!id.isEmpty()) {
      for (const auto& x : m.timetables())
        if (x.uuid == id) t = x;
    } else {
      t = m.selectedTimetable();
    }
    if (!t) refuse(QStringLiteral("未找到课程表，请先选择或创建学期"));
    return *t;
  };
  auto course = [&m](const Json& params) {
    const auto c = m.courseByUuid(courseText(params, "course_uuid"));
    if (!c) refuse(QStringLiteral("课程不存在，请先查询课程并使用返回的 course_uuid"));
    if (const Json* t = courseGiven(params, "timetable_uuid"); t && *t != Json(c->timetableUuid))
      refuse(QStringLiteral("课程不属于指定课程表"));
    return *c;
  };
  auto exceptionJson = [&m](const CourseExceptionEntity& e) {
    Json out = CourseEntityCodec::toJson(e);
    const auto c = m.courseByUuid(e.courseUuid);
    out["name"] = c ? c->name : QStringLiteral("课程");
    return out;
  };
  auto list = [](const auto& items, auto f) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(f(item));
    return out;
  };
  auto protocol = [](const auto& e) { return CourseEntityCodec::toJson(e); };
  auto failWith = [done](const QString& error) { done(std::nullopt, Failure{false, error}); };

  if (method == QLatin1String("list_timetables")) return done(reply({{"timetables", list(m.timetables(), protocol)}}), {});
  if (method == QLatin1String("get_course")) return done(reply({{"course", protocol(course(p))}}), {});

  if (method == QLatin1String("create_timetable") || method == QLatin1String("update_timetable")) {
    const bool update = method == QLatin1String("update_timetable");
    std::optional<TimetableEntity> existing;
    if (update) existing = table(p);
    Json merged = existing ? CourseEntityCodec::toJson(*existing) : Json::object();
    for (const auto& [k, v] : p.items()) merged[k] = v;
    merged["uuid"] = existing ? existing->uuid : newCourseUuid();
    merged["term_start"] = courseDateKey(courseAutomationDate(courseGiven(merged, "term_start"), "term_start"));
    merged["term_end"] = courseDateKey(courseAutomationDate(courseGiven(merged, "term_end"), "term_end"));
    if (!merged.contains("periods")) merged["periods"] = list(defaultAutomationPeriods(), protocol);
    TimetableEntity t = CourseEntityCodec::timetableFromJson(merged, nowMs);
    if (existing) t.remoteId = existing->remoteId;
    courseValidateTable(t);
    if (validateOnly) return done(reply({{"timetable", protocol(t)}}), {});
    return m.saveTimetable(t, {}, [done, reply, protocol, failWith](std::optional<TimetableEntity> saved, const QString& e) {
      if (!saved) return failWith(e);
      done(reply({{"timetable", protocol(*saved)}}), {});
    });
  }

  if (method == QLatin1String("create_course") || method == QLatin1String("update_course")) {
    const bool update = method == QLatin1String("update_course");
    std::optional<CourseEntity> existing;
    if (update) existing = course(p);
    Json tableParams = p;
    if (existing) tableParams["timetable_uuid"] = existing->timetableUuid;
    const TimetableEntity t = table(tableParams);
    Json merged = existing ? CourseEntityCodec::toJson(*existing) : Json::object();
    for (const auto& [k, v] : p.items()) merged[k] = v;
    merged["uuid"] = existing ? existing->uuid : newCourseUuid();
    merged["timetable_uuid"] = t.uuid;
    if (!update && !merged.contains("skip_holidays")) merged["skip_holidays"] = true;
    if (!merged.contains("meetings") || !merged["meetings"].is_array()) refuse(QStringLiteral("meetings 必须是上课规则数组"));
    for (auto& item : merged["meetings"]) {
      if (!item.is_object()) throw std::runtime_error("meetings 的每一项必须是对象");
      if (courseText(item, "uuid").isEmpty()) item["uuid"] = newCourseUuid();
    }
    CourseEntity c = CourseEntityCodec::courseFromJson(merged, nowMs);
    if (existing) c.remoteId = existing->remoteId;
    // A six-digit colour is opaque; every colour is kept as AARRGGBB.
    c.colorArgb = CourseEntity::normalizedColor(c.colorArgb);
    courseValidateCourse(c, t);
    if (validateOnly) return done(reply({{"course", protocol(c)}}), {});
    return m.saveCourse(c, [done, reply, protocol, failWith](std::optional<CourseEntity> saved, const QString& e) {
      if (!saved) return failWith(e);
      done(reply({{"course", protocol(*saved)}}), {});
    });
  }

  if (method == QLatin1String("delete_course")) {
    const CourseEntity c = course(p);
    const Json answer = reply({{"course", protocol(c)}});
    if (validateOnly) return done(answer, {});
    return m.deleteEntity(c.uuid, [done, answer, failWith](const QString& e) {
      if (!e.isEmpty()) return failWith(e);
      done(answer, {});
    });
  }

  if (method == QLatin1String("delete_course_exception")) {
    const auto found = m.entityByUuid(courseText(p, "exception_uuid"));
    const auto* e = found ? std::get_if<CourseExceptionEntity>(&*found) : nullptr;
    if (!e || e->isDeleted) refuse(QStringLiteral("未找到调课/停课记录，请先查询"));
    const Json answer = reply({{"exception", exceptionJson(*e)}});
    if (validateOnly) return done(answer, {});
    return m.deleteEntity(e->uuid, [done, answer, failWith](const QString& error) {
      if (!error.isEmpty()) return failWith(error);
      done(answer, {});
    });
  }

  const TimetableEntity t = table(p);
  if (method == QLatin1String("get_timetable")) return done(reply({{"timetable", protocol(t)}}), {});

  if (method == QLatin1String("delete_timetable")) {
    if (courseText(p, "timetable_uuid").trimmed().isEmpty()) refuse(QStringLiteral("删除课程表必须指定 timetable_uuid"));
    const Json answer = reply({{"timetable", protocol(t)},
                               {"deleted_course_count", m.coursesFor(t.uuid).size()},
                               {"deleted_exception_count", m.exceptionsFor(t.uuid).size()}});
    if (validateOnly) return done(answer, {});
    return m.deleteEntity(t.uuid, [done, answer, failWith](const QString& e) {
      if (!e.isEmpty()) return failWith(e);
      done(answer, {});
    });
  }

  if (method == QLatin1String("list_courses")) {
    const TextSearch search(courseText(p, "keyword").trimmed());
    Json courses = Json::array();
    for (const auto& c : m.coursesFor(t.uuid))
      if (search.matchesAny({c.name, c.teacher})) courses.push_back(protocol(c));
    return done(reply({{"courses", courses}}), {});
  }

  if (method == QLatin1String("list_course_exceptions")) {
    const Json* courseId = courseGiven(p, "course_uuid");
    Json exceptions = Json::array();
    for (const auto& e : m.exceptionsFor(t.uuid))
      if (!courseId || *courseId == Json(e.courseUuid)) exceptions.push_back(exceptionJson(e));
    return done(reply({{"exceptions", exceptions}}), {});
  }

  if (method == QLatin1String("list_course_occurrences")) {
    const QDate start = courseGiven(p, "start") ? courseAutomationDate(courseGiven(p, "start"), "start") : m.todayFor(t);
    const QDate end = courseGiven(p, "end") ? courseAutomationDate(courseGiven(p, "end"), "end") : start.addDays(6);
    const qint64 span = start.daysTo(end);
    if (span < 0 || span > 366) refuse(QStringLiteral("查询范围必须为 0–366 天"));
    const TextSearch search(courseText(p, "keyword").trimmed());
    const Json* courseId = courseGiven(p, "course_uuid");
    Json lessons = Json::array();
    for (const auto& o : m.occurrences(start, end, t.uuid))
      if ((!courseId || *courseId == Json(o.course.uuid)) && search.matches(o.course.name))
        lessons.push_back(occurrenceJson(o));
    // Built in place: a year of lessons is not copied into the reply.
    Json answer{{"success", true}, {"timetable", protocol(t)}, {"start", courseDateKey(start)}, {"end", courseDateKey(end)}};
    answer["occurrences"] = std::move(lessons);
    return done(std::move(answer), {});
  }

  // adjust_course_occurrence
  const auto lesson = m.occurrenceByKey(courseText(p, "occurrence_key"));
  if (!lesson || lesson->course.timetableUuid != t.uuid)
    refuse(QStringLiteral("上课实例不存在，请先查询课表并使用 occurrence_key"));
  static const QStringList scopes = {"occurrence", "future", "wholeCourse"};
  static const QStringList actions = {"cancel", "reschedule", "override"};
  const Json* scopeValue = courseGiven(p, "scope");
  const Json* actionValue = courseGiven(p, "action");
  const int scope = scopeValue && scopeValue->is_string() ? int(scopes.indexOf(courseText(p, "scope"))) : -1;
  const int action = actionValue && actionValue->is_string() ? int(actions.indexOf(courseText(p, "action"))) : -1;
  if (scope < 0 || action < 0)
    refuse(QStringLiteral("必须明确 scope（occurrence/future/wholeCourse）和 action（cancel/reschedule/override）"));
  std::optional<QDate> targetDate;
  if (const Json* v = courseGiven(p, "target_date")) targetDate = courseAutomationDate(v, "target_date");
  const qint64 sp = courseGiven(p, "target_start_period") ? p.at("target_start_period").get<qint64>() : lesson->meeting.startPeriod;
  const qint64 ep = courseGiven(p, "target_end_period") ? p.at("target_end_period").get<qint64>() : lesson->meeting.endPeriod;
  if (sp < 1 || ep < sp || ep > t.periods.size() || (targetDate && (*targetDate < t.termStart || *targetDate > t.termEnd)))
    refuse(QStringLiteral("目标日期或节次超出学期范围"));
  if (action == int(CourseExceptionAction::reschedule) && !targetDate) refuse(QStringLiteral("调课必须指定 target_date"));
  const Json answer = reply({{"occurrence", occurrenceJson(*lesson)}, {"adjustment", p}});
  if (validateOnly) return done(answer, {});
  const Json* keep = courseGiven(p, "keep_reminders");
  CourseManager::Adjustment a{*lesson,
                              CourseAdjustmentScope(scope),
                              CourseExceptionAction(action),
                              targetDate,
                              int(sp),
                              int(ep),
                              courseText(p, "target_location"),
                              courseText(p, "reason"),
                              !(keep && keep->is_boolean() && !keep->get<bool>())};
  m.adjustOccurrence(a, [done, answer, failWith](bool, const QString& e) {
    if (!e.isEmpty()) return failWith(e);
    done(answer, {});
  });
}

Json CourseAutomation::occurrenceJson(const CourseOccurrence& o) const {
  // The wall clock's ISO text with the zone's offset.
  auto stamp = [&o](const DateTime& instant) -> QString {
    QString text = instant.toWallClockIn(*o.zone).toIso8601();
    const QString& name = o.zone->name();
    if (name == QLatin1String("UTC") || name == QLatin1String("Etc/UTC")) return text + u'Z';
    const qint64 offset = o.zone->offsetSecondsAtMicros(instant.microsecondsSinceEpoch());
    const qint64 minutes = std::abs(offset) / 60;
    const char16_t suffix[] = {offset < 0 ? u'-' : u'+', char16_t(u'0' + minutes / 600 % 10),
                               char16_t(u'0' + minutes / 60 % 10), char16_t(u'0' + minutes % 60 / 10),
                               char16_t(u'0' + minutes % 10)};
    return text.append(reinterpret_cast<const QChar*>(suffix), 5);
  };
  Json week = nullptr;
  if (const auto* t = _manager ? _manager->liveTimetable(o.course.timetableUuid) : nullptr) week = t->weekForDate(o.date);
  Json out{{"occurrence_key", o.occurrenceKey()},
           {"course_uuid", o.course.uuid},
           {"timetable_uuid", o.course.timetableUuid},
           {"name", o.course.name},
           {"teacher", o.course.teacher},
           {"date", courseDateKey(o.date)},
           {"original_date", courseDateKey(o.originalDate)},
           {"week", week},
           {"start_period", o.meeting.startPeriod},
           {"end_period", o.meeting.endPeriod},
           {"has_time", o.hasTime}};
  if (o.hasTime) {
    out["start"] = stamp(o.start);
    out["end"] = stamp(o.end);
  }
  out["location"] = o.location;
  out["adjusted"] = o.exception.has_value();
  return out;
}

Json CourseAutomation::snapshot() const {
  Json out{{"selected_timetable_uuid", nullptr}, {"timetables", Json::array()}, {"courses", Json::array()}};
  if (!_manager) return out;
  if (const auto selected = _manager->selectedTimetable()) out["selected_timetable_uuid"] = selected->uuid;
  for (const auto& t : _manager->timetables()) {
    out["timetables"].push_back(CourseEntityCodec::toJson(t));
    for (const auto& c : _manager->coursesFor(t.uuid)) out["courses"].push_back(CourseEntityCodec::toJson(c));
  }
  return out;
}
