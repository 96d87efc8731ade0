#include "sync/push/legacy_records.h"

#include "accounts/calendar_account_manager.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/lunar_helper.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "time/time_zone_helper.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "utils/log.h"

#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// An event without colour: grey, written unsigned as the service has always had it.
constexpr qint64 kLegacyNoColor = 4288585374LL;

QString legacyText(const std::optional<QString>& v) { return v.value_or(QString()); }
Json legacyTextOrNull(const QString& v) { return v.isEmpty() ? Json(nullptr) : Json(json::toStd(v)); }

QString legacyEightDigits(int year, int month, int day) {
  return QStringLiteral("%1%2%3")
      .arg(year, 4, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'));
}

QString legacyExcludeDates(const CalendarItem& item) {
  if (!item.exDates) return {};
  QStringList out;
  for (const DateTime& d : *item.exDates) out << legacyEightDigits(d.year(), d.month(), d.day());
  return out.join(u',');
}

qint64 legacySeconds(const std::optional<DateTime>& v) {
  if (!v) return 0;
  const qint64 ms = v->millisecondsSinceEpoch();
  return ms / 1000;
}

QString legacyRemindList(const std::optional<QList<EventReminder>>& reminders, bool countdown, int* first) {
  QStringList codes;
  if (reminders)
    for (const EventReminder& r : *reminders)
      if (const int code = convertReminderToLegacyType(r, countdown); code != 0) codes << QString::number(code);
  *first = codes.isEmpty() ? 0 : codes.first().toInt();
  return codes.join(u',');
}

Json legacyRecurrenceSkip(const std::optional<EventRecurrence>& r) {
  return Json{{"skipHolidays", r ? r->skipHolidays() : false},
              {"skipAdjustedWorkdays", r ? r->skipAdjustedWorkdays() : false}};
}

std::optional<LunarDate> legacyLunarOf(const DateTime& d) { return LunarHelper::solarToLunar(d.year(), d.month(), d.day()); }

int legacyEventType(const std::optional<SpecialEventData>& data) {
  if (!data) return 0;
  switch (data->type) {
    case SpecialEventType::anniversary:
    case SpecialEventType::countdown: return 1;
    case SpecialEventType::birthday: return 2;
    case SpecialEventType::none: break;
  }
  return 0;
}

// The instant of a wall clock of the engine's local zone, in whole seconds.
qint64 legacyLocalSeconds(const TimeZoneRules* local, const DateTime& wall) {
  const DateTime instant = local ? wall.wallClockToUtc(*local).value_or(wall.toUtc()) : wall.toUtc();
  return instant.millisecondsSinceEpoch() / 1000;
}

QString legacyLogDate(const DateTime& d) {
  return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

// The done occurrences of a series up to `repeatOffsetDate`, as the service's list.
std::string legacyCompleteList(Engine& engine, const TodoItem& todo, const std::optional<SpecialEventData>& data) {
  if (!todo.recurrence || !todo.repeatOffsetDate || !todo.start) return "[]";
  const TimeZoneRules* local = engine.get<TimeZoneHelper>().localZone().get();
  const DateTime offset = todo.repeatOffsetDate->isUtc() && local ? todo.repeatOffsetDate->toWallClockIn(*local)
                                                                  : todo.repeatOffsetDate->plain();
  const DateTime limit = offset.withTime(23, 59, 59);
  const DateTime start = todo.start->isUtc() && local ? todo.start->toWallClockIn(*local) : todo.start->plain();
  QList<DateTime> days;
  const bool lunar = data && data->isLunar;
  if (todo.recurrence->frequency() == FrequencyType::monthly && !lunar) {
    const int seriesDay = start.day();
    const int step = std::max(1, todo.recurrence->interval());
    DateTime cursor = start.startOfDay();
    while (!cursor.isAfter(limit)) {
      const int day = std::min(seriesDay, DateTime::daysInMonth(cursor.year(), cursor.month()));
      const DateTime entry = DateTime::local(cursor.year(), cursor.month(), day, 23, 59, 59);
      // A month's day after the date the series is done to is not done yet.
      if (entry.isAfter(limit)) break;
      days << entry;
      cursor = DateTime::local(cursor.year(), cursor.month() + step, 1);
    }
    logLine(QStringLiteral("🔄 生成月重复 complete_list: title=") + todo.title + QStringLiteral(", originalDay=") +
            QString::number(seriesDay) + QStringLiteral(", repeatOffsetDate=") + legacyLogDate(offset) +
            QStringLiteral(", 共 ") + QString::number(days.size()) + QStringLiteral(" 个完成日期"));
  } else {
    TodoItemFields f;
    f.id = QStringLiteral("temp");
    f.start = *todo.start;
    f.recurrence = *todo.recurrence;
    f.specialData = data;
    const TodoItem temp(std::move(f));
    CalendarManager& calendar = engine.get<CalendarManager>();
    const WorkStateLookup workState = [&calendar](int y, int m, int d) { return calendar.getWorkState(y, m, d); };
    QList<DateTime> occurrences;
    if (!start.isAfter(limit)) occurrences << *todo.start;
    // To the end of the day the series is done to: an occurrence later on that day is done too.
    occurrences << temp.generateOccurrencesSafely(limit, *todo.start, workState);
    QSet<qint64> seen;
    for (const DateTime& o : std::as_const(occurrences)) {
      const DateTime wall = o.isUtc() && local ? o.toWallClockIn(*local) : o.plain();
      const DateTime entry = wall.withTime(23, 59, 59);
      if (!seen.contains(entry.wallMicros())) {
        seen.insert(entry.wallMicros());
        days << entry;
      }
    }
    std::sort(days.begin(), days.end(), [](const DateTime& a, const DateTime& b) { return a.wallMicros() < b.wallMicros(); });
    const auto after = std::find_if(days.begin(), days.end(), [&limit](const DateTime& d) { return d.isAfter(limit); });
    days.erase(after, days.end());
    logLine(QStringLiteral("🔄 生成 complete_list: title=") + todo.title + QStringLiteral(", repeatOffsetDate=") +
            legacyLogDate(offset) + QStringLiteral(", 共 ") + QString::number(days.size()) +
            QStringLiteral(" 个完成日期"));
  }
  CalendarManager& calendar = engine.get<CalendarManager>();
  const WorkStateLookup workState = [&calendar](int y, int m, int d) { return calendar.getWorkState(y, m, d); };
  // Written straight out: a ten-year daily series has thousands of entries.
  std::string list = "[";
  list.reserve(48 * size_t(days.size()) + 2);
  char entry[64];
  for (const DateTime& d : std::as_const(days)) {
    if (!todo.matchesRecurrenceDateFilter(DateTime::local(d.year(), d.month(), d.day()), true, workState)) continue;
    const int n = std::snprintf(entry, sizeof entry, "%s{\"date\":\"%04d%02d%02d\",\"complete_time\":%lld}",
                                list.size() > 1 ? "," : "", d.year(), d.month(), d.day(),
                                static_cast<long long>(legacyLocalSeconds(local, d)));
    list.append(entry, size_t(n));
  }
  list += ']';
  return list;
}

QString legacyChecklist(const TodoItem& todo) {
  if (todo.checklist.isEmpty()) return {};
  Json list = Json::array();
  for (const ChecklistItem& c : todo.checklist)
    list.push_back(Json{{"content", json::toStd(c.content)},
                        {"completed", c.isCompleted},
                        {"complete_time", legacySeconds(c.completedAt)},
                        {"create_time", legacySeconds(c.createdAt)}});
  return json::toQ(list.dump());
}

void legacyAddDateFields(Json& record, const char* prefix, const DateTime& value, const std::optional<LegacyDateParts>& parts,
                         bool withClock = true) {
  const std::string p(prefix);
  record[p + "year"] = parts ? parts->year : 0;
  record[p + "month"] = parts ? parts->month : 0;
  record[p + "day"] = parts ? parts->day : 0;
  if (!withClock) return;
  record[p + "hour"] = value.hour();
  record[p + "min"] = value.minute();
}

}  // namespace

// ---- codes and date parts

int convertReminderToLegacyType(const EventReminder& reminder, bool countdownContext) {
  const ReminderTriggerType type = reminder.trigger.type;
  const qint64 micros = reminder.trigger.offset.count();
  if (countdownContext) {
    if (type != ReminderTriggerType::beforeStart && type != ReminderTriggerType::afterStart) return 0;
    const qint64 signedMicros = type == ReminderTriggerType::beforeStart ? -micros : micros;
    static constexpr qint64 kCountdownSeconds[] = {0,      -60,    -300,    -600,    -900,    -1800,  -3600,
                                                   -86400, 32400,  -54000,  -140400, -226800, -572400};
    for (int i = 0; i < 13; ++i)
      if (signedMicros == kCountdownSeconds[i] * 1'000'000) return i + 1;
    return 0;
  }
  if (type != ReminderTriggerType::beforeStart) return 0;
  const qint64 minutes = micros / 60'000'000;
  // 10980 minutes (183 h) is what the service reads code 13 as, so the pair
  // goes both ways.
  static constexpr std::pair<qint64, int> kExact[] = {{0, 1},     {1, 2},     {5, 3},     {10, 4},    {15, 5},
                                                     {30, 6},    {60, 7},    {1440, 8},  {900, 9},   {2340, 10},
                                                     {3780, 11}, {5220, 12}, {10980, 13}};
  for (const auto& [m, code] : kExact)
    if (minutes == m) return code;
  if (minutes < 5) return 2;
  if (minutes < 10) return 3;
  if (minutes < 15) return 4;
  if (minutes < 30) return 5;
  if (minutes < 60) return 6;
  if (minutes < 1440) return 7;
  return 8;
}

bool isUnknownYearSpecialEvent(const std::optional<SpecialEventData>& data) {
  if (!data) return false;
  if (data->type == SpecialEventType::birthday) return !SpecialEventData::isValidBirthdayOriginYear(data->originYear);
  if (data->type == SpecialEventType::anniversary) return data->originYear < 2;
  return false;
}

int legacyYearForItem(const DateTime& date, const std::optional<SpecialEventData>& data) {
  if (isUnknownYearSpecialEvent(data)) return 0;
  if (data && data->isLunar && data->hasValidOriginYear()) return data->normalizedOriginYear();
  return date.year();
}

std::optional<LegacyDateParts> legacyDatePartsForItem(const std::optional<DateTime>& date,
                                                      const std::optional<SpecialEventData>& data,
                                                      bool useDefinedLunarDate) {
  if (!date) return std::nullopt;
  if (data && data->isLunar) {
    if (useDefinedLunarDate && data->lunarMonth && data->lunarDay)
      return LegacyDateParts{legacyYearForItem(*date, data), std::abs(*data->lunarMonth), *data->lunarDay};
    if (const auto lunar = legacyLunarOf(*date)) {
      const int year = !useDefinedLunarDate && data->type == SpecialEventType::none ? lunar->year
                                                                                    : legacyYearForItem(*date, data);
      return LegacyDateParts{year, std::abs(lunar->month), lunar->day};
    }
  }
  return LegacyDateParts{legacyYearForItem(*date, data), date->month(), date->day()};
}

LegacyRepeatEnd legacyRepeatEndDateParts(const DateTime& until, const std::optional<SpecialEventData>& data) {
  if (data && data->isLunar)
    if (const auto lunar = legacyLunarOf(until))
      return {lunar->year, std::abs(lunar->month), lunar->day, lunar->month < 0};
  return {until.year(), until.month(), until.day(), false};
}

std::optional<SpecialEventData> specialDataWithLegacyLunarDate(const CalendarItem& item) {
  const std::optional<SpecialEventData> data = item.specialData;
  if (!data || !data->isLunar || (data->lunarMonth && data->lunarDay) || !item.start) return data;
  const auto lunar = legacyLunarOf(*item.start);
  if (!lunar) return data;
  SpecialEventData filled(data->type);
  filled.isLunar = true;
  filled.isLeapMonth = data->isLeapMonth || lunar->month < 0;
  filled.endLeapMonth = data->endLeapMonth;
  filled.repeatEndLeapMonth = data->repeatEndLeapMonth;
  filled.coverPresetKey = data->coverPresetKey;
  filled.anniversary = data->anniversary;
  filled.originYear =
      isUnknownYearSpecialEvent(data) || data->hasValidOriginYear() ? data->normalizedOriginYear() : lunar->year;
  filled.lunarMonth = data->lunarMonth.value_or(std::abs(lunar->month));
  filled.lunarDay = data->lunarDay.value_or(lunar->day);
  return filled;
}

// ---- repeat fields

void addRecurrenceFields(Json& record, const std::optional<EventRecurrence>& recurrence,
                         const std::optional<DateTime>& start, const std::optional<SpecialEventData>& data) {
  if (!recurrence) {
    record["repeat_type"] = 0;
    record["repeat_every"] = 1;
    record["repeat_week_days"] = "0,0,0,0,0,0,0";
    record["repeat_month_days"] = "";
    record["repeat_month_week_ordinal"] = 0;
    record["repeat_month_week_day"] = -1;
    record["repeat_end_count"] = 0;
    record["repeat_end_year"] = 0;
    record["repeat_end_month"] = 0;
    record["repeat_end_day"] = 0;
    record["repeat_end_leap_month"] = false;
    return;
  }
  const EventRecurrence& r = *recurrence;
  // Monday is bit 0.
  int weekdays = 0;
  if (r.byWeekdays())
    for (const Weekday w : *r.byWeekdays()) weekdays |= 1 << int(w);
  const bool workWeek = weekdays == 0b0011111;
  const bool weekend = weekdays == 0b1100000;
  int type = 0;
  switch (r.frequency()) {
    case FrequencyType::daily:
      type = r.dateFilter() == RecurrenceDateFilter::legalWorkday   ? 7
             : r.dateFilter() == RecurrenceDateFilter::legalHoliday ? 8
                                                                    : 1;
      break;
    case FrequencyType::weekly: type = r.interval() == 1 && workWeek ? 5 : r.interval() == 1 && weekend ? 6 : 2; break;
    case FrequencyType::monthly: type = 3; break;
    case FrequencyType::yearly: type = 4; break;
  }
  record["repeat_type"] = type;
  record["repeat_every"] = r.interval();
  QStringList flags(7, QStringLiteral("0"));
  if (weekdays != 0) {
    for (int w = 0; w < 7; ++w)
      if (weekdays & (1 << w)) flags[w] = QStringLiteral("1");
  } else if (start) {
    flags[start->weekday() - 1] = QStringLiteral("1");
  }
  record["repeat_week_days"] = json::toStd(flags.join(u','));
  const bool byWeekday = r.monthlyType() && std::holds_alternative<MonthlyWeekday>(*r.monthlyType());
  if (data && data->isLunar && data->lunarDay && !byWeekday) {
    record["repeat_month_days"] = json::toStd(QString::number(*data->lunarDay));
    record["repeat_month_week_ordinal"] = 0;
    record["repeat_month_week_day"] = -1;
  } else if (r.monthlyType()) {
    if (const auto* days = std::get_if<MonthlyDay>(&*r.monthlyType())) {
      QStringList list;
      for (const int d : days->days) list << QString::number(d);
      record["repeat_month_days"] = json::toStd(list.join(u','));
      record["repeat_month_week_ordinal"] = 0;
      record["repeat_month_week_day"] = -1;
    } else {
      const auto& weekday = std::get<MonthlyWeekday>(*r.monthlyType());
      record["repeat_month_days"] = "";
      record["repeat_month_week_ordinal"] = weekday.weekNumber;
      record["repeat_month_week_day"] = int(weekday.weekday);
    }
  } else if (start) {
    record["repeat_month_days"] = json::toStd(QString::number(start->day()));
    record["repeat_month_week_ordinal"] = 0;
    record["repeat_month_week_day"] = -1;
  }
  LegacyRepeatEnd end;
  int count = 0;
  if (r.count() && *r.count() >= 1) count = *r.count();
  else if (r.until()) end = legacyRepeatEndDateParts(*r.until(), data);
  record["repeat_end_count"] = count;
  record["repeat_end_year"] = end.year;
  record["repeat_end_month"] = end.month;
  record["repeat_end_day"] = end.day;
  record["repeat_end_leap_month"] = end.leapMonth;
}

// ---- the two records

Json convertEventToLegacyFormat(Engine& engine, const CalendarEvent& source) {
  // An anniversary that does not repeat yearly travels without its rule and reminders.
  std::optional<CalendarEvent> bare;
  if (!source.annualAnniversaryEnabled()) {
    bare = source;
    bare->reminders.reset();
    bare->recurrence.reset();
  }
  const CalendarEvent& event = bare ? *bare : source;
  const std::optional<SpecialEventData> data = specialDataWithLegacyLunarDate(event);
  Json record = Json::object();
  record["title"] = json::toStd(event.title);
  record["desc"] = json::toStd(event.description.value_or(QString()));
  record["location"] = json::toStd(event.location ? *event.location : QString());
  record["whole_day"] = event.allDay;
  // A colour goes as a signed 32-bit number; only the grey of an event
  // without colour has always been written unsigned.
  record["color"] = event.color ? qint64(qint32(quint32(*event.color))) : kLegacyNoColor;
  qint64 rssId = 0;
  if (const auto* accounts = engine.find<CalendarAccountManager>())
    if (const auto category = accounts->getCategory(event.categoryId); category && !QString(category->remoteId).isEmpty())
      rssId = QString(category->remoteId).toLongLong();
  record["rss_id"] = rssId;
  record["rss_uid"] = legacyTextOrNull(event.icsUid());
  if (event.start)
    legacyAddDateFields(record, "start_", *event.start, legacyDatePartsForItem(event.start, data, true));
  if (event.end) legacyAddDateFields(record, "end_", *event.end, legacyDatePartsForItem(event.end, data, false));
  record["is_lunar"] = data ? data->isLunar : false;
  record["start_leap_month"] = data ? data->isLeapMonth : false;
  record["end_leap_month"] = data ? data->endLeapMonth : false;
  record["event_type"] = legacyEventType(data);
  addRecurrenceFields(record, event.recurrence, event.start, data);
  int first = 0;
  record["remind_list"] =
      json::toStd(legacyRemindList(event.reminders, data && data->type == SpecialEventType::countdown, &first));
  record["remind_type"] = first;
  record["exclude_date"] = json::toStd(legacyExcludeDates(event));
  record["is_star"] = event.star;

  Json ext = Json::object();
  ext["recurrenceSkip"] = legacyRecurrenceSkip(event.recurrence);
  ext["icsUid"] = legacyTextOrNull(event.icsUid());
  ext["star"] = event.star;
  ext["etag"] = legacyTextOrNull(event.etag());
  ext["startTimezoneDefinition"] = json::toStd(legacyText(event.startTimezoneDefinition));
  ext["endTimezoneDefinition"] = json::toStd(legacyText(event.endTimezoneDefinition));
  if (event.startTimezone && !event.startTimezone->isEmpty()) ext["startTimezone"] = json::toStd(*event.startTimezone);
  if (event.endTimezone && !event.endTimezone->isEmpty()) ext["endTimezone"] = json::toStd(*event.endTimezone);
  if (event.createdAt) ext["createdAt"] = json::toStd(event.createdAt->toIso8601());
  // The stored value as it stands (a wall clock for most): the service has always had it so.
  if (event.updatedAt) ext["updatedAt"] = json::toStd(event.updatedAt->toIso8601());
  if (data) ext["specialData"] = data->toJson();
  if (data && data->type == SpecialEventType::anniversary && data->anniversary) ext["anniversary"] = *data->anniversary;
  if (event.recurrence) ext["recurrence"] = event.recurrence->toJson();
  ext["reminders"] = event.reminders ? reminders::toJsonList(*event.reminders) : Json::array();
  record["ext_data"] = std::move(ext);
  return record;
}

Json convertTodoToLegacyFormat(Engine& engine, const TodoItem& todo, const TodoTagManager* tags) {
  const std::optional<SpecialEventData> data = specialDataWithLegacyLunarDate(todo);
  Json record = Json::object();
  record["content"] = json::toStd(todo.title);
  record["desc"] = json::toStd(todo.description.value_or(QString()));
  record["priority"] = 3 - int(todo.priority);
  QString firstTag;
  if (tags && !todo.tagIds.isEmpty())
    if (const auto tag = tags->getTagById(todo.tagIds.first())) firstTag = tag->name;
  record["tag"] = json::toStd(firstTag);
  record["complete"] = todo.isCompleted;
  record["complete_time"] = legacySeconds(todo.completedAt);
  record["create_time"] = legacySeconds(todo.createdAt);
  record["is_remind"] = todo.start.has_value();
  const std::optional<DateTime> start = todo.start;
  const DateTime startValue = start.value_or(DateTime());
  legacyAddDateFields(record, "", startValue, legacyDatePartsForItem(start, data, true), false);
  record["hour"] = start ? startValue.hour() : 0;
  record["min"] = start ? startValue.minute() : 0;
  const std::optional<DateTime> end = start ? std::optional<DateTime>(todo.end.value_or(*start)) : std::nullopt;
  legacyAddDateFields(record, "end_", end.value_or(DateTime()), legacyDatePartsForItem(end, data, false), false);
  record["end_hour"] = end ? end->hour() : 0;
  record["end_min"] = end ? end->minute() : 0;
  record["whole_day"] = todo.allDay;
  record["is_lunar"] = data ? data->isLunar : false;
  record["is_leap_month"] = data ? data->isLeapMonth : false;
  record["end_leap_month"] = data ? data->endLeapMonth : false;
  addRecurrenceFields(record, todo.recurrence, todo.start, data);
  int first = 0;
  record["remind_list"] = json::toStd(legacyRemindList(todo.reminders, false, &first));
  record["remind_type"] = first;
  record["exclude_date"] = json::toStd(legacyExcludeDates(todo));
  record["complete_list"] = legacyCompleteList(engine, todo, data);
  record["checklist"] = json::toStd(legacyChecklist(todo));
  record["is_today"] = false;
  record["is_topmost"] = todo.star;
  record["tomatos"] = 0;
  record["version"] = 1;

  Json ext = Json::object();
  Json tagIds = Json::array();
  Json tagNames = Json::array();
  for (const QString& id : todo.tagIds) {
    const auto tag = tags ? tags->getTagById(id) : std::nullopt;
    tagIds.push_back(json::toStd(tag ? (tag->cloudId.isEmpty() ? tag->id : tag->cloudId) : id));
    tagNames.push_back(json::toStd(tag ? tag->name : QString()));
  }
  ext["tagIds"] = std::move(tagIds);
  if (!todo.listId.isEmpty()) {
    const auto list = findTodoListById(engine, todo.listId);
    ext["listId"] = json::toStd(list ? list->cloudKey() : todo.listId);
    if (list) {
      ext["listName"] = json::toStd(list->name);
      if (!QString(list->remoteId).isEmpty()) ext["listRemoteId"] = json::toStd(list->remoteId);
    }
  }
  if (tags && !todo.tagIds.isEmpty()) ext["tagNames"] = std::move(tagNames);
  ext["order"] = todo.order;
  ext["star"] = todo.star;
  ext["priority"] = int(todo.priority);
  if (todo.location) ext["location"] = json::toStd(*todo.location);
  if (todo.start) ext["start"] = json::toStd(todo.start->toIso8601());
  if (todo.end) ext["end"] = json::toStd(todo.end->toIso8601());
  ext["startTimezoneDefinition"] = json::toStd(legacyText(todo.startTimezoneDefinition));
  ext["endTimezoneDefinition"] = json::toStd(legacyText(todo.endTimezoneDefinition));
  if (todo.startTimezone && !todo.startTimezone->isEmpty()) ext["startTimezone"] = json::toStd(*todo.startTimezone);
  if (todo.endTimezone && !todo.endTimezone->isEmpty()) ext["endTimezone"] = json::toStd(*todo.endTimezone);
  if (todo.createdAt) ext["createdAt"] = json::toStd(todo.createdAt->toIso8601());
  if (todo.updatedAt) ext["updatedAt"] = json::toStd(todo.updatedAt->toIso8601());
  if (todo.repeatOffsetDate) ext["repeatOffsetDate"] = json::toStd(todo.repeatOffsetDate->toIso8601());
  if (data) ext["specialData"] = data->toJson();
  if (todo.recurrence) ext["recurrence"] = todo.recurrence->toJson();
  ext["recurrenceSkip"] = legacyRecurrenceSkip(todo.recurrence);
  if (todo.reminders && !todo.reminders->isEmpty()) ext["reminders"] = reminders::toJsonList(*todo.reminders);
  record["ext_data"] = std::move(ext);
  return record;
}

QString buildTodoUserData(const TodoItem& todo) {
  const bool reminds = todo.reminders && !todo.reminders->isEmpty();
  return QString(reminds ? u'1' : u'0') + (todo.isCompleted ? u'1' : u'0');
}

std::optional<TodoListItem> findTodoListById(Engine& engine, const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  for (const TodoListItem& list : engine.get<TodoAccountManager>().getAllLists())
    if (list.id == id || list.cloudKey() == id) return list;
  return std::nullopt;
}
