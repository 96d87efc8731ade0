#include "accounts/outlook/outlook_event_mapping.h"

#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"

#include <QRegularExpression>

namespace {

QString outlookText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || object[key].is_null()) return {};
  const Json& v = object[key];
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

bool outlookHas(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && !object[key].is_null();
}

std::optional<QString> outlookZone(const QString& zone) {
  return zone.isEmpty() ? std::nullopt : std::optional<QString>(zone);
}

// Reads `start` or `end` of an object: the wall clock and its zone.
struct OutlookTime {
  std::optional<DateTime> value;
  QString zone;
  bool unreadable = false;
};

OutlookTime outlookTimeOf(const Json& object, const char* key) {
  OutlookTime t;
  const Json& part = object[key];
  t.zone = outlookText(part, "timeZone");
  t.value = OutlookEventMapping::_parseOutlookDateTime(outlookText(part, "dateTime"), t.zone, &t.unreadable);
  return t;
}

void outlookAddDay(QList<DateTime>& dates, const DateTime& d) {
  for (const DateTime& x : dates)
    if (x.year() == d.year() && x.month() == d.month() && x.day() == d.day()) return;
  dates << d;
}

}  // namespace

std::optional<DateTime> OutlookEventMapping::_parseOutlookDateTime(const QString& textIn, const QString& zone,
                                                                    bool* unreadable) {
  if (unreadable) *unreadable = false;
  if (textIn.isEmpty()) return std::nullopt;
  static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{6})\\d+"));
  static const QRegularExpression offset(QStringLiteral("[+-]\\d{2}:\\d{2}$"));
  QString text = textIn;
  if (const QRegularExpressionMatch m = longFraction.match(text); m.hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(), QLatin1Char('.') + m.captured(1));
  const std::optional<DateTime> parsed = DateTime::parseIso8601(text);
  if (!parsed) {
    if (unreadable) *unreadable = true;
    return std::nullopt;
  }
  const bool instant = text.endsWith(QLatin1Char('Z')) || offset.match(text).hasMatch();
  if (instant) return zone.isEmpty() ? parsed->toUtc().plain() : Utils::toTimezoneWallClock(parsed->toUtc(), zone);
  return parsed->plain();  // Graph's usual form: the wall clock of the zone
}

std::optional<FrequencyType> OutlookEventMapping::_parseOutlookFrequency(const QString& type) {
  const QString t = type.toLower();
  if (t == QLatin1String("daily")) return FrequencyType::daily;
  if (t == QLatin1String("weekly")) return FrequencyType::weekly;
  if (t == QLatin1String("absolutemonthly") || t == QLatin1String("relativemonthly")) return FrequencyType::monthly;
  if (t == QLatin1String("absoluteyearly") || t == QLatin1String("relativeyearly")) return FrequencyType::yearly;
  return std::nullopt;
}

int OutlookEventMapping::_parseOutlookIndex(const QString& index) {
  const QString i = index.toLower();
  if (i == QLatin1String("first")) return 1;
  if (i == QLatin1String("second")) return 2;
  if (i == QLatin1String("third")) return 3;
  if (i == QLatin1String("fourth")) return 4;
  if (i == QLatin1String("last")) return -1;
  return 0;
}

std::optional<Weekday> OutlookEventMapping::_parseOutlookWeekday(const QString& day) {
  static const char* const kNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  const QString d = day.toLower();
  for (int i = 0; i < 7; ++i)
    if (d == QLatin1String(kNames[i])) return Weekday(i);
  return std::nullopt;
}

Month OutlookEventMapping::_parseOutlookMonth(const Json& month) {
  if (month.is_number_integer()) {
    const int m = month.get<int>();
    if (m >= 1 && m <= 12) return Month(m - 1);
  }
  return Month::jan;
}

std::optional<DateTime> OutlookEventMapping::occurrenceDate(const QString& occurrenceId) {
  static const QRegularExpression tail(QStringLiteral("\\.(\\d{4})-(\\d{2})-(\\d{2})$"));
  const QRegularExpressionMatch m = tail.match(occurrenceId);
  if (!m.hasMatch()) return std::nullopt;
  const DateTime d = DateTime::local(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (d.month() != m.captured(2).toInt() || d.day() != m.captured(3).toInt()) return std::nullopt;
  return d;
}

QList<DateTime> OutlookEventMapping::parseOutlookCancelledOccurrences(const Json& list) {
  QList<DateTime> out;
  if (!list.is_array()) return out;
  for (const Json& element : list) {
    const QString text = element.is_string() ? QString::fromStdString(element.get<std::string>())
                                             : QString::fromStdString(element.dump());
    if (const std::optional<DateTime> d = occurrenceDate(text)) out << *d;
  }
  return out;
}

std::optional<EventRecurrence> OutlookEventMapping::recurrenceOf(const Json& object) {
  if (!outlookHas(object, "recurrence") || !object["recurrence"].is_object()) return std::nullopt;
  const Json& recurrence = object["recurrence"];
  if (!outlookHas(recurrence, "pattern") || !recurrence["pattern"].is_object()) return std::nullopt;
  try {
    const Json& pattern = recurrence["pattern"];
    const QString type = outlookText(pattern, "type");
    const std::optional<FrequencyType> frequency = _parseOutlookFrequency(type);
    if (!frequency) return std::nullopt;
    EventRecurrence::Options o;
    o.interval = outlookHas(pattern, "interval") ? pattern["interval"].get<int>() : 1;
    if (outlookHas(recurrence, "range") && recurrence["range"].is_object()) {
      const Json& range = recurrence["range"];
      const QString rangeType = outlookText(range, "type");
      if (rangeType == QLatin1String("endDate") && outlookHas(range, "endDate")) {
        if (const std::optional<DateTime> end = DateTime::parseIso8601(outlookText(range, "endDate")))
          o.until = DateTime::local(end->year(), end->month(), end->day(), 23, 59, 59, 999);
      } else if (rangeType == QLatin1String("numbered") && outlookHas(range, "numberOfOccurrences")) {
        o.count = range["numberOfOccurrences"].get<int>();
      }
    }
    const auto weekdays = [&pattern]() -> std::optional<QList<Weekday>> {
      if (!outlookHas(pattern, "daysOfWeek") || !pattern["daysOfWeek"].is_array()) return std::nullopt;
      QList<Weekday> days;
      for (const Json& d : pattern["daysOfWeek"])
        if (const std::optional<Weekday> w = _parseOutlookWeekday(d.is_string() ? QString::fromStdString(d.get<std::string>()) : QString()))
          days << *w;
      if (days.isEmpty()) return std::nullopt;
      return days;
    };
    const auto weekStart = [&pattern] {
      return _parseOutlookWeekday(outlookText(pattern, "firstDayOfWeek")).value_or(Weekday::mo);
    };
    const auto monthDays = [&pattern]() -> std::optional<MonthlyType> {
      if (!outlookHas(pattern, "dayOfMonth")) return std::nullopt;
      const Json& day = pattern["dayOfMonth"];
      if (day.is_array()) {
        QList<int> days;
        for (const Json& d : day) days << d.get<int>();
        return MonthlyType(MonthlyDay::multiple(days));
      }
      return MonthlyType(MonthlyDay(day.get<int>()));
    };
    const auto months = [&pattern]() -> std::optional<QList<Month>> {
      if (!outlookHas(pattern, "month")) return std::nullopt;
      const Json& month = pattern["month"];
      QList<Month> out;
      if (month.is_array()) {
        for (const Json& m : month) out << _parseOutlookMonth(m);
      } else {
        out << _parseOutlookMonth(month);
      }
      return out;
    };
    const auto relative = [&](EventRecurrence::Options& options) {
      const std::optional<QList<Weekday>> days = weekdays();
      const int week = _parseOutlookIndex(outlookText(pattern, "index"));
      if (!days || week == 0 || !outlookHas(pattern, "index")) return;
      options.byWeekdays = days;
      options.monthlyType = MonthlyType(MonthlyWeekday{week, days->first()});
    };
    switch (*frequency) {
      case FrequencyType::daily: break;
      case FrequencyType::weekly:
        o.byWeekdays = weekdays();
        o.weekStart = weekStart();
        break;
      case FrequencyType::monthly:
        o.weekStart = weekStart();
        if (type == QLatin1String("absoluteMonthly")) o.monthlyType = monthDays();
        else if (type == QLatin1String("relativeMonthly")) relative(o);
        break;
      case FrequencyType::yearly:
        o.byMonths = months();
        if (type == QLatin1String("absoluteYearly")) o.monthlyType = monthDays();
        else if (type == QLatin1String("relativeYearly")) relative(o);
        break;
    }
    return EventRecurrence(*frequency, o);
  } catch (const std::exception&) {
    return std::nullopt;  // a value of another kind than the pattern has
  }
}

void OutlookEventMapping::_restoreOutlookSourceTimezones(CalendarEvent& c, const Json& object) {
  if (c.allDay) return;
  const auto restore = [&object](OptionalDateTime& time, HeapOptional<QString>& zone, HeapOptional<QString>& definition,
                                 const char* originalKey) {
    if (!time || !zone || zone->isEmpty() || !outlookHas(object, originalKey)) return;
    const std::optional<QString> original = Utils::canonicalizeTimezoneId(outlookText(object, originalKey));
    if (!original || *original == QLatin1String("tzone://Microsoft/Custom")) return;
    const int year = (*time).year();
    const QString def = definition ? *definition : QString();
    if (!Utils::resolveTimezoneLocation(*zone, def, year) || !Utils::resolveTimezoneLocation(*original, {}, year)) return;
    const DateTime instant = Utils::toUtcWithTimezone(*time, *zone, def);
    time = Utils::toTimezoneWallClock(instant, *original);
    zone = *original;
    definition = std::nullopt;
  };
  restore(c.start, c.startTimezone, c.startTimezoneDefinition, "originalStartTimeZone");
  restore(c.end, c.endTimezone, c.endTimezoneDefinition, "originalEndTimeZone");
}

void OutlookEventMapping::applyAllDayRule(CalendarEvent& c) {
  if (!c.start || !c.end) return;
  const DateTime s = *c.start, e = *c.end;
  const bool midnights = s.hour() == 0 && s.minute() == 0 && e.hour() == 0 && e.minute() == 0;
  if (!c.allDay && midnights && (e - s) == std::chrono::hours(24)) c.allDay = true;
  // Graph's all-day end is exclusive for events of any length: the end moves
  // back to the last day the event covers, as one-day events, Google and the
  // transfer have it.
  if (c.allDay && midnights && e.plain().wallMicros() - s.plain().wallMicros() >= qint64(86'400'000'000))
    c.end = e.addDays(-1);
}

ReminderTrigger OutlookEventMapping::_outlookReminderTriggerFromPayload(const Json& object) {
  const QString type = outlookText(object, "ovReminderTriggerType");
  if (outlookHas(object, "ovReminderOffsetMinutes") && object["ovReminderOffsetMinutes"].is_number()) {
    const qint64 minutes = qint64(object["ovReminderOffsetMinutes"].get<double>());
    if (type == QLatin1String("afterStart"))
      return ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::afterStart);
    if (type == QLatin1String("beforeStart"))
      return ReminderTrigger::relative(std::chrono::minutes(minutes), ReminderTriggerType::beforeStart);
  }
  const qint64 before = outlookHas(object, "reminderMinutesBeforeStart") && object["reminderMinutesBeforeStart"].is_number()
                            ? qint64(object["reminderMinutesBeforeStart"].get<double>())
                            : 0;
  return ReminderTrigger::relative(std::chrono::minutes(before), ReminderTriggerType::beforeStart);
}

QList<EventReminder> OutlookEventMapping::remindersOf(const Json& object) {
  if (json::optBool(object, "isReminderOn") != true) return {};
  return {EventReminder(_outlookReminderTriggerFromPayload(object), ReminderAction::notification)};
}

QString OutlookEventMapping::reminderSignature(const CalendarEvent& event) {
  if (!event.reminders || event.reminders->isEmpty()) return QStringLiteral("none");
  for (const EventReminder& r : *event.reminders)
    if (const std::optional<qint64> minutes = CalendarEvent::reminderMinutesBeforeStart(event, r))
      return QStringLiteral("minutes:") + QString::number(*minutes);
  Json triggers = Json::array();
  for (const EventReminder& r : *event.reminders) triggers.push_back(r.trigger.toJson());
  return QStringLiteral("local:") + json::dump(triggers);
}

std::optional<CalendarEvent> OutlookEventMapping::mapMaster(const Json& object, const CalendarEvent* local,
                                                             const CalendarCategory& category, const QList<Json>& exceptions) {
  if (!outlookHas(object, "id") || !outlookHas(object, "changeKey")) return std::nullopt;
  const QString id = outlookText(object, "id");
  const QString changeKey = outlookText(object, "changeKey");
  // An untitled series is mapped with an empty title, as a single event is.
  const QString subject = outlookText(object, "subject").trimmed();
  const std::optional<EventRecurrence> recurrence = recurrenceOf(object);
  if (!recurrence) return std::nullopt;
  CalendarEvent c = local ? *local : CalendarEvent();
  if (!local) {
    c.categoryId = category.id;
    c.allDay = false;
  }
  c.setEtag(changeKey);
  c.remoteId = id;
  c.setIcsUid(id);
  c.title = subject;
  if (object.contains("location"))
    c.location = outlookHas(object["location"], "displayName")
                     ? std::optional<QString>(outlookText(object["location"], "displayName").trimmed())
                     : std::nullopt;
  if (object.contains("body"))
    c.description = outlookHas(object["body"], "content")
                        ? std::optional<QString>(outlookText(object["body"], "content").trimmed())
                        : std::nullopt;
  c.allDay = json::optBool(object, "isAllDay").value_or(false);
  if (object.contains("start")) {
    const OutlookTime t = outlookTimeOf(object, "start");
    c.start = t.value;
    c.startTimezone = outlookZone(t.zone);
  }
  if (object.contains("end")) {
    const OutlookTime t = outlookTimeOf(object, "end");
    c.end = t.value;
    c.endTimezone = outlookZone(t.zone);
  }
  _restoreOutlookSourceTimezones(c, object);
  applyAllDayRule(c);
  c.reminders = remindersOf(object);
  c.recurrence = recurrence;
  QList<DateTime> excluded;
  if (outlookHas(object, "exceptionOccurrences") && object["exceptionOccurrences"].is_array())
    for (const Json& e : object["exceptionOccurrences"])
      if (e.is_object())
        if (const std::optional<DateTime> d = occurrenceDate(outlookText(e, "occurrenceId"))) outlookAddDay(excluded, *d);
  for (const Json& e : exceptions)
    if (outlookText(e, "seriesMasterId") == id)
      if (const std::optional<DateTime> d = occurrenceDate(outlookText(e, "occurrenceId"))) outlookAddDay(excluded, *d);
  for (const DateTime& d : parseOutlookCancelledOccurrences(object.contains("cancelledOccurrences") ? object["cancelledOccurrences"] : Json()))
    outlookAddDay(excluded, d);
  c.exDates = excluded;
  c.color = category.color;
  return c;
}

std::optional<CalendarEvent> OutlookEventMapping::mapStandalone(const Json& object, const std::optional<QString>& masterId,
                                                                 const CalendarEvent* local, const CalendarCategory& category) {
  const QString id = outlookText(object, "id");
  const QString changeKey = outlookText(object, "changeKey");
  if (id.isEmpty() || changeKey.isEmpty()) return std::nullopt;
  // find, not a const operator[]: a missing member is no object (and no crash).
  const auto isObject = [&object](const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object();
  };
  if (!isObject("start") || !isObject("end")) return std::nullopt;
  std::optional<DateTime> occurrence;
  if (masterId) {
    occurrence = occurrenceDate(outlookText(object, "occurrenceId"));
    if (!occurrence) return std::nullopt;
  }
  CalendarEvent c = local ? *local : CalendarEvent();
  if (!local) c.categoryId = category.id;
  c.setEtag(changeKey);
  c.remoteId = id;
  if (masterId) {
    c.setIcsUid(*masterId);
    c.setRecurrenceId(outlookText(object, "occurrenceId"));
    c.setRecurrenceIdDate(occurrence);
  } else {
    c.setIcsUid(id);
    c.setRecurrenceId(QString());
    c.setRecurrenceIdDate(std::nullopt);
  }
  c.recurrence = std::nullopt;
  c.exDates = std::nullopt;
  c.title = outlookText(object, "subject").trimmed();
  c.location = outlookHas(object, "location") && outlookHas(object["location"], "displayName")
                   ? std::optional<QString>(outlookText(object["location"], "displayName").trimmed())
                   : std::nullopt;
  c.description = outlookHas(object, "body") && outlookHas(object["body"], "content")
                      ? std::optional<QString>(outlookText(object["body"], "content").trimmed())
                      : std::nullopt;
  c.allDay = json::optBool(object, "isAllDay") == true;
  const OutlookTime start = outlookTimeOf(object, "start");
  const OutlookTime end = outlookTimeOf(object, "end");
  if (!start.value || !end.value) return std::nullopt;
  c.start = start.value;
  c.end = end.value;
  c.startTimezone = outlookZone(start.zone);
  c.endTimezone = outlookZone(end.zone);
  _restoreOutlookSourceTimezones(c, object);
  applyAllDayRule(c);
  c.reminders = remindersOf(object);
  c.color = category.color;
  return c;
}
