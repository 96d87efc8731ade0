// The Microsoft Graph event body of an item, for Outlook calendars.
#include "calendar/event/calendar_event.h"

#include "calendar/event/item_zones.h"

namespace {


QString outlookFormatDateTime(const DateTime& v) {
  return QStringLiteral("%1-%2-%3T%4:%5:%6")
      .arg(v.year(), 4, 10, QChar(u'0'))
      .arg(v.month(), 2, 10, QChar(u'0'))
      .arg(v.day(), 2, 10, QChar(u'0'))
      .arg(v.hour(), 2, 10, QChar(u'0'))
      .arg(v.minute(), 2, 10, QChar(u'0'))
      .arg(v.second(), 2, 10, QChar(u'0'));
}

QString outlookFormatDate(const DateTime& v) {
  return QStringLiteral("%1-%2-%3")
      .arg(v.year(), 4, 10, QChar(u'0'))
      .arg(v.month(), 2, 10, QChar(u'0'))
      .arg(v.day(), 2, 10, QChar(u'0'));
}

// The clock Graph is sent: an all-day value's date at midnight; else the
// wall clock of the zone when one is named, else the value as stored.
DateTime outboundWallClock(const DateTime& value, const std::optional<QString>& zone, bool allDay) {
  if (allDay) return itemzones::allDayDate(value, zone);
  if (zone && !zone->isEmpty()) return itemzones::wallClock(value, zone);
  return value;
}

Weekday weekdayFromDate(const DateTime& date) { return weekdayFromIso(date.weekday()); }

const char* outlookWeekday(Weekday w) {
  switch (w) {
    case Weekday::mo: return "monday";
    case Weekday::tu: return "tuesday";
    case Weekday::we: return "wednesday";
    case Weekday::th: return "thursday";
    case Weekday::fr: return "friday";
    case Weekday::sa: return "saturday";
    case Weekday::su: return "sunday";
  }
  return "monday";
}

const char* weekIndex(int weekNumber) {
  switch (weekNumber) {
    case 2: return "second";
    case 3: return "third";
    case 4: return "fourth";
    case -1: return "last";
    default: return "first";  // Graph has no fifth week
  }
}

QString firstNonEmpty(std::initializer_list<std::optional<QString>> candidates, const QString& fallback) {
  for (const auto& c : candidates)
    if (c && !c->isEmpty()) return *c;
  return fallback;
}

// The day keys of a monthly or yearly pattern.
void addDayKeys(Json& pattern, const EventRecurrence& rule, const std::optional<DateTime>& start) {
  if (const auto& type = rule.monthlyType()) {
    if (const auto* day = std::get_if<MonthlyDay>(&*type)) {
      if (!day->days.isEmpty()) pattern["dayOfMonth"] = day->days.first();
    } else {
      const auto& weekday = std::get<MonthlyWeekday>(*type);
      pattern["index"] = weekIndex(weekday.weekNumber);
      pattern["daysOfWeek"] = Json::array({outlookWeekday(weekday.weekday)});
    }
  } else if (start) {
    pattern["dayOfMonth"] = start->day();
  }
}

Json recurrencePattern(const EventRecurrence& rule, const std::optional<DateTime>& start) {
  Json pattern = Json::object();
  pattern["interval"] = rule.interval();
  const bool relative = rule.monthlyType() && std::holds_alternative<MonthlyWeekday>(*rule.monthlyType());
  switch (rule.frequency()) {
    case FrequencyType::daily: pattern["type"] = "daily"; break;
    case FrequencyType::weekly: {
      pattern["type"] = "weekly";
      if (rule.byWeekdays() && !rule.byWeekdays()->isEmpty()) {
        Json days = Json::array();
        for (Weekday w : *rule.byWeekdays()) days.push_back(outlookWeekday(w));
        pattern["daysOfWeek"] = days;
      } else if (start) {
        pattern["daysOfWeek"] = Json::array({outlookWeekday(weekdayFromDate(*start))});
      }
      pattern["firstDayOfWeek"] = outlookWeekday(rule.weekStart());
      break;
    }
    case FrequencyType::monthly:
      pattern["type"] = relative ? "relativeMonthly" : "absoluteMonthly";
      addDayKeys(pattern, rule, start);
      break;
    case FrequencyType::yearly:
      pattern["type"] = relative ? "relativeYearly" : "absoluteYearly";
      if (rule.byMonths() && !rule.byMonths()->isEmpty()) pattern["month"] = int(rule.byMonths()->first()) + 1;
      else if (start) pattern["month"] = start->month();
      addDayKeys(pattern, rule, start);
      break;
  }
  return pattern;
}

// An imported rule kept as text, as a Graph pattern when Graph holds it
// exactly: the n-th of a set of weekdays in every (n-th) month, or in one
// month of every (n-th) year ("last weekday", "second Sunday of May"), with
// the series' start one of its occurrences. Graph has no fifth, no two
// positions, no listed dates: those have none. The end comes from the
// rule's fields, as for every rule.
std::optional<Json> keptRuleGraphPattern(const EventRecurrence& rule, const std::optional<DateTime>& start) {
  const QString text = rule.keptRrule();
  if (text.isEmpty() || !start) return std::nullopt;
  QString freq;
  int interval = 1, month = 0, position = 0;
  QList<Weekday> days;
  bool setPos = false, dayPos = false;
  const auto number = [](const QString& v, int& out) {
    bool ok = false;
    out = v.toInt(&ok);
    return ok;
  };
  for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
    const QString name = piece.section(u'=', 0, 0).trimmed().toUpper();
    const QString value = piece.section(u'=', 1).trimmed().toUpper();
    if (name == QLatin1String("FREQ")) {
      freq = value;
    } else if (name == QLatin1String("INTERVAL")) {
      if (!number(value, interval) || interval < 1) return std::nullopt;
    } else if (name == QLatin1String("BYMONTH")) {
      if (!number(value, month) || month < 1 || month > 12) return std::nullopt;
    } else if (name == QLatin1String("BYSETPOS")) {
      if (!number(value, position)) return std::nullopt;
      setPos = true;
    } else if (name == QLatin1String("BYDAY")) {
      for (const QString& item : value.split(u',')) {
        const auto day = WeekdayIcs::fromIcs(item.right(2));
        if (!day) return std::nullopt;
        days << *day;
        if (item.size() > 2) {
          if (dayPos || !number(item.chopped(2), position)) return std::nullopt;
          dayPos = true;
        }
      }
    } else if (name != QLatin1String("UNTIL") && name != QLatin1String("COUNT") && name != QLatin1String("WKST") &&
               !name.startsWith(QLatin1String("X-"))) {
      return std::nullopt;
    }
  }
  const bool yearly = freq == QLatin1String("YEARLY");
  if ((!yearly && freq != QLatin1String("MONTHLY")) || (yearly != (month != 0)) || days.isEmpty() ||
      setPos == dayPos || (dayPos && days.size() > 1) || !((position >= 1 && position <= 4) || position == -1))
    return std::nullopt;
  // RFC 5545 counts the start as an occurrence; Graph only the pattern's days.
  if (yearly && start->month() != month) return std::nullopt;
  QList<int> matching;
  for (int d = 1; d <= DateTime::daysInMonth(start->year(), start->month()); ++d)
    if (days.contains(weekdayFromIso(DateTime::local(start->year(), start->month(), d).weekday()))) matching << d;
  const int pick = position > 0 ? (position <= matching.size() ? matching[position - 1] : 0) : matching.value(matching.size() - 1);
  if (pick != start->day()) return std::nullopt;

  Json pattern = Json::object();
  pattern["interval"] = interval;
  pattern["type"] = yearly ? "relativeYearly" : "relativeMonthly";
  if (yearly) pattern["month"] = month;
  pattern["index"] = weekIndex(position);
  Json names = Json::array();
  for (Weekday w : days) names.push_back(outlookWeekday(w));
  pattern["daysOfWeek"] = names;
  return pattern;
}

Json recurrenceRange(const EventRecurrence& rule, const std::optional<DateTime>& start, const QString& zone,
                     const DateTime& today) {
  Json range = Json::object();
  range["startDate"] = Json(outlookFormatDate(start ? *start : today));
  range["recurrenceTimeZone"] = Json(zone);
  if (rule.until()) {
    range["type"] = "endDate";
    range["endDate"] = Json(outlookFormatDate(*rule.until()));
    range["numberOfOccurrences"] = 0;
  } else if (rule.count() && *rule.count() >= 1) {
    range["type"] = "numbered";
    range["endDate"] = "0001-01-01";
    range["numberOfOccurrences"] = *rule.count();
  } else {
    range["type"] = "noEnd";
    range["endDate"] = "0001-01-01";
    range["numberOfOccurrences"] = 0;
  }
  return range;
}

}  // namespace

Json CalendarEvent::calendarEvent2Outlook(const CalendarItem& item, const QString& localZone, const DateTime& today) {
  const QString startZone = firstNonEmpty({item.startTimezone}, localZone);
  std::optional<DateTime> s;
  if (item.start) s = outboundWallClock(*item.start, item.startTimezone, item.allDay);
  std::optional<DateTime> e;
  if (item.end) {
    const auto endZone = item.endTimezone && !item.endTimezone->isEmpty() ? item.endTimezone : item.startTimezone;
    e = outboundWallClock(*item.end, endZone, item.allDay);
  }

  Json body = Json::object();
  body["subject"] = Json(item.title);
  body["body"] = {{"contentType", "text"}, {"content", Json(item.description.value_or(QString()))}};
  body["location"] = {{"displayName", Json(item.location.value_or(QString()))}};
  body["isAllDay"] = item.allDay;
  if (s) body["start"] = {{"dateTime", Json(outlookFormatDateTime(*s))}, {"timeZone", Json(startZone)}};
  if (e) {
    DateTime end = *e;
    if (item.allDay && s) {
      // Graph's all-day end is exclusive: the day after the last day the event
      // covers, for one day as for several (a stored end is that last day).
      end = end.startOfDay().addDays(1);
    }
    body["end"] = {{"dateTime", Json(outlookFormatDateTime(end))},
                   {"timeZone", Json(firstNonEmpty({item.endTimezone, item.startTimezone}, localZone))}};
  }

  std::optional<qint64> minutes;
  if (item.reminders)
    for (const EventReminder& r : *item.reminders)
      if ((minutes = reminderMinutesBeforeStart(item, r))) break;
  if (!item.reminders || item.reminders->isEmpty() || minutes) {
    body["isReminderOn"] = minutes.has_value();
    body["reminderMinutesBeforeStart"] = minutes.value_or(0);
  }

  if (item.recurrence) {
    const EventRecurrence rule = item.recurrence->toStandardRecurrenceFallback();
    const std::optional<Json> kept = keptRuleGraphPattern(rule, s);
    body["recurrence"] = {{"pattern", kept ? *kept : recurrencePattern(rule, s)},
                          {"range", recurrenceRange(rule, s, startZone, today)}};
  }
  return body;
}

std::optional<QString> CalendarEvent::outlookRecurrenceProblem(const CalendarItem& item) {
  if (!item.recurrence || !item.recurrence->expandsIcsRuleText()) return std::nullopt;
  if (const QStringList dates = item.currentRdateLines(); !dates.isEmpty())
    return QStringLiteral("Outlook 无法保存重复规则中单列的日期: ") + dates.join(u' ');
  const QString rrule = item.recurrence->keptRrule();
  if (rrule.isEmpty()) return std::nullopt;  // listed dates that all fell away: the start alone
  std::optional<DateTime> s;
  if (item.start) s = outboundWallClock(*item.start, item.startTimezone, item.allDay);
  if (keptRuleGraphPattern(*item.recurrence, s)) return std::nullopt;
  return QStringLiteral("Outlook 无法表示此重复规则: RRULE:") + rrule;
}
