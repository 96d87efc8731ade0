#include "accounts/google/google_event_mapper.h"

#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"

#include <QStringList>

#include <algorithm>

namespace {

QString googleText(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

std::optional<QString> googleOptText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || object[key].is_null()) return std::nullopt;
  return googleText(object, key);
}

bool googleZoneKnown(const QString& zone, int year) {
  return !zone.isEmpty() && Utils::resolveTimezoneLocation(zone, {}, year) != nullptr;
}

// The instant of a "dateTime" member: a text with an offset is one; a text
// without reads as the wall clock of the object's zone.
std::optional<DateTime> googleInstant(const Json& object) {
  const QString text = googleText(object, "dateTime");
  if (text.isEmpty()) return std::nullopt;
  const std::optional<DateTime> parsed = DateTime::parseIso8601(text);
  if (!parsed) return std::nullopt;
  if (parsed->isUtc()) return parsed;
  return Utils::toUtcWithTimezone(*parsed, googleText(object, "timeZone"));
}

std::optional<DateTime> googleDateOnly(const Json& object) {
  const QString text = googleText(object, "date");
  if (text.isEmpty()) return std::nullopt;
  const QStringList parts = text.split(QLatin1Char('-'));
  if (parts.size() != 3) return std::nullopt;
  int fields[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    fields[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  return DateTime::local(fields[0], fields[1], fields[2]);
}

bool googleHasDate(const Json& object) { return object.is_object() && !googleText(object, "date").isEmpty(); }

QString googleDateText(const DateTime& d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString googleCompactDate(const DateTime& d) {
  return QStringLiteral("%1%2%3")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString googleRuleLine(const QString& upper) {
  QStringList parts = upper.mid(6).split(QLatin1Char(';'));
  parts.removeIf([](const QString& p) {
    return p.isEmpty() || p == QLatin1String("INTERVAL=1") || p == QLatin1String("WKST=MO");
  });
  std::sort(parts.begin(), parts.end());
  return QStringLiteral("RRULE:") + parts.join(QLatin1Char(';'));
}

}  // namespace

const Json* GoogleEventMapper::_object(const Json& value) { return value.is_object() ? &value : nullptr; }

std::optional<DateTime> GoogleEventMapper::_date(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  if (googleHasDate(object)) return googleDateOnly(object);
  const std::optional<DateTime> instant = googleInstant(object);
  if (!instant) return std::nullopt;
  const QString zone = googleText(object, "timeZone");
  if (googleZoneKnown(zone, instant->year())) return Utils::toTimezoneWallClock(*instant, zone);
  return instant->toLocal();
}

std::optional<DateTime> GoogleEventMapper::_parseExDate(const QString& raw) {
  const QString text = raw.trimmed();
  const auto digits = [](QStringView s) { return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); }); };
  if (text.size() == 8 && digits(text))
    return DateTime::local(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
  if (text.size() == 16 && text[8] == QLatin1Char('T') && text[15] == QLatin1Char('Z') && digits(QStringView(text).left(8)) &&
      digits(QStringView(text).mid(9, 6)))
    return DateTime::utc(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt(), text.mid(9, 2).toInt(),
                         text.mid(11, 2).toInt(), text.mid(13, 2).toInt());
  return DateTime::parseIso8601(text);
}

QString GoogleEventMapper::_compactUtc(const DateTime& value) {
  const DateTime u = value.toUtc();
  return QStringLiteral("%1%2%3T%4%5%6Z")
      .arg(u.year(), 4, 10, QLatin1Char('0'))
      .arg(u.month(), 2, 10, QLatin1Char('0'))
      .arg(u.day(), 2, 10, QLatin1Char('0'))
      .arg(u.hour(), 2, 10, QLatin1Char('0'))
      .arg(u.minute(), 2, 10, QLatin1Char('0'))
      .arg(u.second(), 2, 10, QLatin1Char('0'));
}

std::optional<DateTime> GoogleEventMapper::originalStart(const Json& resource) {
  if (!resource.is_object() || !resource.contains("originalStartTime")) return std::nullopt;
  return _date(resource["originalStartTime"]);
}

QList<EventReminder> GoogleEventMapper::remindersFromApi(const Json& value) {
  QList<EventReminder> out;
  if (!value.is_array()) return out;
  for (const Json& element : value) {
    if (!element.is_object()) continue;
    const std::optional<qint64> minutes = json::optInt(element, "minutes");
    if (!minutes || *minutes < 0 || *minutes > maxReminderMinutes) continue;
    const ReminderAction action =
        googleText(element, "method") == QLatin1String("email") ? ReminderAction::email : ReminderAction::notification;
    out << EventReminder(ReminderTrigger::relative(std::chrono::minutes(*minutes), ReminderTriggerType::beforeStart),
                         action);
  }
  return out;
}

std::optional<CalendarEvent> GoogleEventMapper::fromApi(const Json& resource, const QString& categoryId,
                                                         const CalendarEvent* previous) {
  if (!resource.is_object()) return std::nullopt;
  const QString id = googleText(resource, "id");
  if (id.isEmpty()) return std::nullopt;
  const QString etag = googleText(resource, "etag");
  const bool cancelled = googleText(resource, "status") == QLatin1String("cancelled");
  const bool unchanged = previous && previous->categoryId == categoryId && previous->remoteId == id && !etag.isEmpty() &&
                         etag == previous->etag() && !cancelled;

  static const Json kNone;
  const Json& startObject = resource.contains("start") ? resource["start"] : kNone;
  const Json& endObject = resource.contains("end") ? resource["end"] : kNone;
  if (!_date(startObject) || !_date(endObject)) return std::nullopt;
  const bool allDay = googleHasDate(startObject);

  std::optional<EventRecurrence> recurrence;
  QList<DateTime> exceptionDates;
  if (resource.contains("recurrence") && resource["recurrence"].is_array()) {
    for (const Json& line : resource["recurrence"]) {
      const QString text = line.is_string() ? QString::fromStdString(line.get<std::string>()) : QString();
      if (text.startsWith(QLatin1String("RRULE:"))) {
        recurrence = EventRecurrence::fromIcsString(text);
      } else if (text.startsWith(QLatin1String("EXDATE"))) {
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        for (const QString& value : text.mid(colon + 1).split(QLatin1Char(',')))
          if (const std::optional<DateTime> d = _parseExDate(value)) exceptionDates << *d;
      }
    }
  }
  const std::optional<DateTime> original = originalStart(resource);

  CalendarEvent event = previous ? *previous : CalendarEvent();
  if (!previous) {
    event.categoryId = categoryId;
    event.remoteId = id;
  }
  const QString startZone = googleText(startObject, "timeZone");
  const QString endZone = googleText(endObject, "timeZone");

  // The series' rule and exceptions as this resource has them.
  if (recurrence && !allDay && recurrence->until() && recurrence->until()->isUtc() && !startZone.isEmpty())
    recurrence = recurrence->copyWith({.until = Utils::toTimezoneWallClock(*recurrence->until(), startZone)});
  std::optional<QList<DateTime>> exDates;
  if (!exceptionDates.isEmpty()) {
    exDates = QList<DateTime>();
    for (const DateTime& d : std::as_const(exceptionDates))
      *exDates << (allDay ? d : Utils::toTimezoneWallClock(d, startZone));
  }

  if (unchanged) {
    event.recurrence = recurrence;
    event.exDates = exDates;
    return event;
  }

  event.categoryId = categoryId;
  event.remoteId = id;
  event.setIcsUid(resource.contains("iCalUID") && !googleText(resource, "iCalUID").isEmpty() ? googleText(resource, "iCalUID")
                                                                                              : id);
  event.setEtag(etag);
  event.title = googleText(resource, "summary");
  event.description = googleOptText(resource, "description");
  event.location = googleOptText(resource, "location");
  if (allDay) {
    event.start = *googleDateOnly(startObject);
    const std::optional<DateTime> endDate = googleHasDate(endObject) ? googleDateOnly(endObject) : _date(endObject);
    event.end = DateTime::local(endDate->year(), endDate->month(), endDate->day()).addDays(-1);
  } else {
    const auto wall = [](const std::optional<DateTime>& instant, const QString& zone) -> DateTime {
      return zone.isEmpty() ? *instant : Utils::toTimezoneWallClock(*instant, zone);
    };
    const std::optional<DateTime> startInstant = googleInstant(startObject);
    const std::optional<DateTime> endInstant = googleHasDate(endObject) ? googleDateOnly(endObject) : googleInstant(endObject);
    if (!startInstant || !endInstant) return std::nullopt;
    event.start = wall(startInstant, startZone);
    event.end = wall(endInstant, endZone.isEmpty() ? startZone : endZone);
  }
  event.startTimezoneDefinition = std::nullopt;
  event.endTimezoneDefinition = std::nullopt;
  event.startTimezone = startZone.isEmpty() ? std::optional<QString>() : std::optional<QString>(startZone);
  event.endTimezone = endZone.isEmpty() ? std::optional<QString>() : std::optional<QString>(endZone);
  event.allDay = allDay;
  event.recurrence = recurrence;
  event.exDates = exDates;
  event.setRecurrenceIdDate(original);
  if (original) {
    const Json& originalObject = resource["originalStartTime"];
    const std::optional<DateTime> instant =
        googleHasDate(originalObject) ? std::optional<DateTime>(original->toUtc()) : googleInstant(originalObject);
    event.setRecurrenceId(instant ? instant->toUtc().toIso8601() : QString());
  } else {
    event.setRecurrenceId(QString());
  }
  event.setHasLocalReminderOverride(false);
  const Json* reminders = resource.contains("reminders") ? _object(resource["reminders"]) : nullptr;
  if (reminders && json::optBool(*reminders, "useDefault") == false)
    event.reminders = remindersFromApi(reminders->contains("overrides") ? (*reminders)["overrides"] : Json());
  else
    event.reminders = std::nullopt;
  return event;
}

Json GoogleEventMapper::toApi(const CalendarEvent& event) {
  if (!event.start || !event.end) throw GoogleFormatError(QStringLiteral("Google 日程必须有开始和结束时间"));
  const QString startZone = event.startTimezone ? *event.startTimezone : QString();
  const QString startDefinition = event.startTimezoneDefinition ? *event.startTimezoneDefinition : QString();
  Json start = Json::object();
  Json end = Json::object();
  if (event.allDay) {
    start["date"] = googleDateText(*event.start).toStdString();
    end["date"] = googleDateText(event.end->addDays(1)).toStdString();
  } else {
    start["dateTime"] = Utils::toUtcWithTimezone(*event.start, startZone, startDefinition).toUtc().toIso8601().toStdString();
    if (!startZone.isEmpty()) start["timeZone"] = startZone.toStdString();
    const QString endZone = event.endTimezone && !event.endTimezone->isEmpty() ? *event.endTimezone : startZone;
    const std::optional<QString> endDefinition = event.effectiveEndTimezoneDefinition();
    end["dateTime"] =
        Utils::toUtcWithTimezone(*event.end, endZone, endDefinition.value_or(QString())).toUtc().toIso8601().toStdString();
    if (event.endTimezone && !event.endTimezone->isEmpty()) end["timeZone"] = event.endTimezone->toStdString();
  }
  Json body = Json::object();
  body["summary"] = event.title.toStdString();
  body["description"] = event.description ? event.description->toStdString() : std::string();
  body["location"] = event.location ? event.location->toStdString() : std::string();
  body["start"] = start;
  body["end"] = end;
  if (event.recurrence) {
    Json lines = Json::array();
    lines.push_back(event.recurrence
                        ->toIcsString(event.allDay, event.startTimezoneDefinition,
                                      startZone.isEmpty() ? QStringLiteral("UTC") : startZone)
                        .toStdString());
    if (event.exDates && !event.exDates->isEmpty()) {
      QStringList values;
      for (const DateTime& d : *event.exDates)
        values << (event.allDay ? googleCompactDate(Utils::normalizeAllDayDate(d, startZone))
                                : _compactUtc(Utils::toUtcWithTimezone(d, startZone, startDefinition)));
      const QString line = (event.allDay ? QStringLiteral("EXDATE;VALUE=DATE:") : QStringLiteral("EXDATE:")) +
                           values.join(QLatin1Char(','));
      lines.push_back(line.toStdString());
    }
    body["recurrence"] = lines;
  }
  if (event.reminders) {
    Json overrides = Json::array();
    for (const EventReminder& r : *event.reminders) {
      if (int(overrides.size()) >= maxOverrides) break;
      const ReminderTrigger& t = r.trigger;
      const bool atOrBefore = t.type == ReminderTriggerType::beforeStart ||
                              (t.type == ReminderTriggerType::afterStart && t.offset.count() == 0);
      if (!atOrBefore) continue;
      const qint64 micros = t.offset.count();
      if (micros % 60'000'000 != 0) continue;
      const qint64 minutes = micros / 60'000'000;
      if (minutes < 0 || minutes > maxReminderMinutes) continue;
      overrides.push_back(
          Json{{"method", r.action == ReminderAction::email ? "email" : "popup"}, {"minutes", minutes}});
    }
    if (!overrides.empty() || event.reminders->isEmpty())
      body["reminders"] = Json{{"useDefault", false}, {"overrides", overrides}};
  }
  return body;
}

QString GoogleEventMapper::recurrenceFingerprint(const CalendarEvent& event) {
  Json fingerprint = Json::object();
  fingerprint["rule"] = event.recurrence ? event.recurrence->toJson() : Json(nullptr);
  QStringList days;
  const Json full = event.toJsonFull();
  if (full.contains("exDates") && full["exDates"].is_array())
    for (const Json& d : full["exDates"])
      if (d.is_string()) days << QString::fromStdString(d.get<std::string>()).left(10);
  std::sort(days.begin(), days.end());
  fingerprint["excludedDays"] = json::fromStringList(days);
  return json::dump(fingerprint);
}

std::optional<QString> GoogleEventMapper::_canonicalRecurrence(const Json& value) {
  if (value.is_null()) return QString();
  if (!value.is_array()) return std::nullopt;
  QStringList lines;
  for (const Json& element : value) {
    QString line = (element.is_string() ? QString::fromStdString(element.get<std::string>())
                                        : QString::fromStdString(element.dump()))
                       .trimmed()
                       .toUpper();
    if (line.startsWith(QLatin1String("RRULE:"))) line = googleRuleLine(line);
    lines << line;
  }
  std::sort(lines.begin(), lines.end());
  return lines.join(QLatin1Char('|'));
}

bool GoogleEventMapper::canRewriteRecurrence(const Json& resource) {
  if (!resource.is_object() || !resource.contains("recurrence")) return true;
  const Json& server = resource["recurrence"];
  if (!server.is_array()) return false;
  const std::optional<CalendarEvent> event = fromApi(resource, QStringLiteral("google:recurrence-check"));
  if (!event) return false;
  Json regenerated;
  try {
    const Json body = toApi(*event);
    regenerated = body.contains("recurrence") ? body["recurrence"] : Json();
  } catch (const GoogleFormatError&) {
    return false;
  }
  return _canonicalRecurrence(server) == _canonicalRecurrence(regenerated);
}
