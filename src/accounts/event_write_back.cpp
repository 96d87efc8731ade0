#include "accounts/event_write_back.h"

#include "calendar/event/event_recurrence.h"
#include "calendar/event/event_reminder.h"
#include "engine/engine.h"
#include "utils/log.h"
#include "time/time_zone_helper.h"
#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"

#include <QUrl>

namespace {

QString writeBackFrequencyName(FrequencyType frequency) {
  switch (frequency) {
    case FrequencyType::daily: return QStringLiteral("DAILY");
    case FrequencyType::weekly: return QStringLiteral("WEEKLY");
    case FrequencyType::monthly: return QStringLiteral("MONTHLY");
    case FrequencyType::yearly: break;
  }
  return QStringLiteral("YEARLY");
}

// The IANA id of a zone text; the engine's local zone when it is empty or unknown.
QString writeBackZone(Engine& engine, const HeapOptional<QString>& zone) {
  const QString name = zone ? zone->trimmed() : QString();
  if (!name.isEmpty())
    if (const std::optional<QString> iana = Utils::resolveIanaTimezone(name)) return *iana;
  return engine.get<TimeZoneHelper>().getLocalTimezone();
}

}  // namespace

std::optional<QString> eventRecurrenceToDeviceRule(const std::optional<EventRecurrence>& recurrence) {
  if (!recurrence) return std::nullopt;
  const EventRecurrence rule = recurrence->toStandardRecurrenceFallback();
  // An imported rule the fields cannot hold (the last weekday of the month) goes
  // back as it came, with the series' end: its nearest plain rule would be another.
  const QString kept = rule.keptRrule();
  QStringList parts;
  if (!kept.isEmpty()) {
    for (const QString& part : kept.split(u';', Qt::SkipEmptyParts)) {
      const QString name = part.section(u'=', 0, 0).trimmed().toUpper();
      if (name != QLatin1String("UNTIL") && name != QLatin1String("COUNT")) parts << part.trimmed();
    }
  } else {
    parts << QStringLiteral("FREQ=") + writeBackFrequencyName(rule.frequency())
          << QStringLiteral("INTERVAL=") + QString::number(rule.interval());
  }
  if (const auto& until = rule.until()) {
    const DateTime u = *until;
    parts << QStringLiteral("UNTIL=%1%2%3T%4%5%6")
                 .arg(u.year(), 4, 10, QLatin1Char('0'))
                 .arg(u.month(), 2, 10, QLatin1Char('0'))
                 .arg(u.day(), 2, 10, QLatin1Char('0'))
                 .arg(u.hour(), 2, 10, QLatin1Char('0'))
                 .arg(u.minute(), 2, 10, QLatin1Char('0'))
                 .arg(u.second(), 2, 10, QLatin1Char('0')) +
                 (u.isUtc() ? QStringLiteral("Z") : QString());
  }
  if (const auto count = rule.count()) parts << QStringLiteral("COUNT=") + QString::number(*count);
  if (!kept.isEmpty()) return parts.join(u';');
  QStringList days;
  QStringList monthDays;
  const auto& monthly = rule.monthlyType();
  if (monthly && std::holds_alternative<MonthlyWeekday>(*monthly)) {
    const auto& nth = std::get<MonthlyWeekday>(*monthly);
    days << QString::number(nth.weekNumber) + WeekdayIcs::icsCode(nth.weekday);
  } else if (const auto& weekdays = rule.byWeekdays()) {
    for (const Weekday day : *weekdays) days << WeekdayIcs::icsCode(day);
  }
  if (monthly && std::holds_alternative<MonthlyDay>(*monthly))
    for (const int day : std::get<MonthlyDay>(*monthly).days) monthDays << QString::number(day);
  if (!days.isEmpty()) parts << QStringLiteral("BYDAY=") + days.join(u',');
  if (!monthDays.isEmpty()) parts << QStringLiteral("BYMONTHDAY=") + monthDays.join(u',');
  if (const auto& months = rule.byMonths(); months && !months->isEmpty()) {
    QStringList numbers;
    for (const Month month : *months) numbers << QString::number(int(month) + 1);
    parts << QStringLiteral("BYMONTH=") + numbers.join(u',');
  }
  return parts.join(u';');
}

std::optional<QList<qint64>> deviceReminders(const CalendarItem& item) {
  if (!item.reminders) return std::nullopt;
  QList<qint64> minutes;
  for (const EventReminder& reminder : *item.reminders) {
    const std::optional<qint64> before = CalendarEvent::reminderMinutesBeforeStart(item, reminder);
    if (!before || *before < 0) {
      logLine(QStringLiteral("[系统日历提醒] 跳过无法用设备日历标准字段表达的提醒: event=") + item.id +
              QStringLiteral(" type=") + QString::number(int(reminder.trigger.type)));
      continue;
    }
    minutes << *before;
  }
  return minutes;
}

CalendarEvent deviceEventOf(Engine& engine, const QString& calendarId, const CalendarEvent& event) {
  CalendarEvent device = event;
  device.categoryId = calendarId;
  const QString startZone = writeBackZone(engine, event.startTimezone);
  const QString startDefinition = event.startTimezoneDefinition ? *event.startTimezoneDefinition : QString();
  if (event.allDay && event.start) {
    // The whole span, in the event's zone: the first day's start to the last day's end.
    const DateTime first = Utils::normalizeAllDayDate(*event.start, startZone);
    DateTime last = Utils::normalizeAllDayDate(event.end ? *event.end : *event.start, startZone);
    if (last.isBefore(first)) last = first;
    device.start = first;
    device.end = last.withTime(23, 59, 59, 999);
    device.startTimezone = startZone;
    device.endTimezone = startZone;
  } else {
    // Wall clocks in explicitly named zones: no process-wide zone is involved.
    const bool ownEndZone = event.endTimezone && !event.endTimezone->trimmed().isEmpty();
    const QString endZone = ownEndZone ? writeBackZone(engine, event.endTimezone) : startZone;
    const QString endDefinition =
        ownEndZone ? (event.endTimezoneDefinition ? *event.endTimezoneDefinition : QString()) : startDefinition;
    if (event.start) device.start = Utils::toTimezoneWallClock(*event.start, startZone, startDefinition);
    if (event.end) device.end = Utils::toTimezoneWallClock(*event.end, endZone, endDefinition);
    device.startTimezone = startZone;
    device.endTimezone = endZone;
  }
  // The rule as the device holds it, and nothing the rule table leaves out.
  const std::optional<QString> rule =
      eventRecurrenceToDeviceRule(event.recurrence ? std::optional<EventRecurrence>(*event.recurrence) : std::nullopt);
  const std::optional<EventRecurrence> reduced = rule ? EventRecurrence::fromIcsString(*rule) : std::nullopt;
  if (event.recurrence && !event.recurrence->keptRrule().isEmpty()) device.recurrence = *event.recurrence;
  else if (reduced) device.recurrence = *reduced;
  else device.recurrence = std::nullopt;
  if (const std::optional<QList<qint64>> minutes = deviceReminders(event)) {
    QList<EventReminder> kept;
    for (const EventReminder& reminder : *event.reminders) {
      const std::optional<qint64> before = CalendarEvent::reminderMinutesBeforeStart(event, reminder);
      if (before && *before >= 0) kept << reminder;
    }
    device.reminders = kept;
  }
  return device;
}

std::optional<QString> caldavResourcePath(const QString& serverUrl, const QString& collectionPath,
                                          const QString& remoteId, const QString& eventId, bool dingTalk) {
  QString path = remoteId;
  if (path.isEmpty()) {
    QString collection = collectionPath;
    if (!collection.endsWith(u'/')) collection += u'/';
    path = collection + eventId + (dingTalk ? QString() : QStringLiteral(".ics"));
  }
  // The request goes to the server address followed by the path: only an
  // absolute path keeps it on that server ("//x" or "@x" would name another).
  if (!path.startsWith(u'/') || path.startsWith(QLatin1String("//"))) return std::nullopt;
  const QUrl base(serverUrl);
  const QUrl joined(serverUrl + path);
  if (!base.isValid() || !joined.isValid() || joined.host() != base.host() || joined.scheme() != base.scheme() ||
      joined.port() != base.port() || !joined.userName().isEmpty())
    return std::nullopt;
  return path;
}

QString writeBackResourceText(const Json& resource, const char* key) {
  const Json value = resource.is_object() ? resource.value(key, Json()) : Json();
  if (value.is_string()) return json::toQ(value.get<std::string>());
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  return {};
}
