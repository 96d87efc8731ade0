#include "calendar/transfer/transfer_content.h"

#include "utils/json_text_writer.h"

#include "utils/utils_wall_clock.h"
#include "utils/utils_zones.h"

#include <QMap>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace {

QString transferPad(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z" of an instant.
QString transferUtcText(const DateTime& instant) {
  const DateTime u = instant.toUtc();
  QString out = transferDay(u) + u'T' + transferPad(u.hour(), 2) + u':' + transferPad(u.minute(), 2) + u':' +
                transferPad(u.second(), 2) + u'.' + transferPad(u.millisecond(), 3);
  if (u.microsecond() != 0) out += transferPad(u.microsecond(), 3);
  return out + u'Z';
}

Json transferTimeValue(const CalendarItem& item, const DateTime& value, const QString& zone) {
  if (item.allDay) return json::toStd(transferDay(value));
  const QString definition = item.timezoneDefinitionFor(zone).value_or(QString());
  return json::toStd(transferUtcText(Utils::toUtcWithTimezone(value, zone, definition)));
}

// Keys in UTF-16 order: for ASCII keys the bytes' order is that order.
bool transferKeyLess(const std::string& a, const std::string& b) {
  const auto ascii = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) && ascii(b)) return a < b;
  return QString::fromStdString(a) < QString::fromStdString(b);
}

// Written straight into the text, each map's members sorted on the way.
void transferWriteCanonical(JsonTextWriter& out, const Json& value) {
  if (value.is_object()) {
    std::vector<Json::const_iterator> members;
    members.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) members.push_back(it);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return transferKeyLess(a.key(), b.key()); });
    out.beginObject();
    for (const auto& it : members) {
      out.key(it.key());
      transferWriteCanonical(out, it.value());
    }
    out.endObject();
  } else if (value.is_array()) {
    out.beginArray();
    for (const Json& v : value) transferWriteCanonical(out, v);
    out.endArray();
  } else {
    out.value(value);
  }
}

const char* const kTransferWeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

}  // namespace

QString transferDay(const DateTime& value) {
  return transferPad(value.year(), 4) + u'-' + transferPad(value.month(), 2) + u'-' + transferPad(value.day(), 2);
}

QString transferCanonicalJson(const Json& value) {
  JsonTextWriter out;
  transferWriteCanonical(out, value);
  return QString::fromStdString(out.text());
}

QString canonicalTransferRule(const QString& rule, const CalendarItem& item) {
  QString text = rule.trimmed().toUpper();
  const int prefix = text.indexOf(QLatin1String("RRULE:"));
  if (prefix >= 0) text.remove(prefix, 6);
  QMap<QString, QString> parts;
  for (const QString& part : text.split(u';')) {
    const int eq = part.indexOf(u'=');
    if (eq < 0) continue;
    QStringList values = part.mid(eq + 1).split(u',');
    std::sort(values.begin(), values.end());
    parts.insert(part.left(eq), values.join(u','));
  }
  static const QRegularExpression ordinalDay(QStringLiteral("^([+-]?\\d+)([A-Z]{2})$"));
  const QString byDay = parts.value(QStringLiteral("BYDAY"));
  if (byDay.size() > 2 && !byDay.contains(u',')) {
    const auto m = ordinalDay.match(byDay);
    if (m.hasMatch()) {
      parts.insert(QStringLiteral("BYDAY"), m.captured(2));
      parts.insert(QStringLiteral("BYSETPOS"), m.captured(1));
    }
  }
  if (parts.value(QStringLiteral("INTERVAL")) == QLatin1String("1")) parts.remove(QStringLiteral("INTERVAL"));
  if (parts.contains(QStringLiteral("WKST")) &&
      !(parts.value(QStringLiteral("WKST")) != QLatin1String("MO") && parts.contains(QStringLiteral("INTERVAL")) &&
        parts.value(QStringLiteral("FREQ")) == QLatin1String("WEEKLY")))
    parts.remove(QStringLiteral("WKST"));
  if (item.start) {
    const DateTime start = *item.start;
    static const QRegularExpression untilForm(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{2})(\\d{2})(\\d{2})(Z?))?$"));
    const auto untilPart = parts.constFind(QStringLiteral("UNTIL"));
    const auto m = untilPart == parts.constEnd() ? QRegularExpressionMatch() : untilForm.match(*untilPart);
    if (m.hasMatch()) {
      const bool timed = m.capturedLength(4) > 0;
      DateTime until = DateTime::local(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                       timed ? m.captured(4).toInt() : 0, timed ? m.captured(5).toInt() : 0,
                                       timed ? m.captured(6).toInt() : 0);
      if (m.captured(7) == QLatin1String("Z")) {
        const DateTime utc = DateTime::utc(until.year(), until.month(), until.day(), until.hour(), until.minute(),
                                           until.second());
        until = Utils::toTimezoneWallClock(utc, item.startTimezone.value_or(QString()),
                                           item.startTimezoneDefinition.value_or(QString()));
      }
      const int untilSeconds = until.hour() * 3600 + until.minute() * 60 + until.second();
      const int startSeconds = start.hour() * 3600 + start.minute() * 60 + start.second();
      if (!item.allDay && timed && untilSeconds < startSeconds) until = until.addDays(-1);
      parts.insert(QStringLiteral("UNTIL"), transferDay(until));
    }
    const QString freq = parts.value(QStringLiteral("FREQ"));
    if (freq == QLatin1String("WEEKLY") && !parts.contains(QStringLiteral("BYDAY")))
      parts.insert(QStringLiteral("BYDAY"), QLatin1String(kTransferWeekdayCodes[start.weekday() - 1]));
    const bool positional = parts.contains(QStringLiteral("BYDAY")) || parts.contains(QStringLiteral("BYSETPOS"));
    if (freq == QLatin1String("YEARLY") && !positional &&
        parts.value(QStringLiteral("BYMONTH")) == QString::number(start.month()))
      parts.remove(QStringLiteral("BYMONTH"));
    if ((freq == QLatin1String("MONTHLY") || freq == QLatin1String("YEARLY")) && !positional &&
        parts.value(QStringLiteral("BYMONTHDAY")) == QString::number(start.day()))
      parts.remove(QStringLiteral("BYMONTHDAY"));
  }
  QStringList out;
  for (auto it = parts.constBegin(); it != parts.constEnd(); ++it) out << it.key() + u'=' + it.value();
  return out.join(u';');
}

Json transferContent(const CalendarItem& item, bool ruleOnly) {
  Json rule = nullptr;
  if (item.recurrence) {
    const QString line = item.recurrence->toIcsString(item.allDay, std::optional<QString>(item.startTimezoneDefinition),
                                                      std::optional<QString>(item.startTimezone));
    rule = json::toStd(canonicalTransferRule(line, item));
  }
  QList<std::pair<QString, Json>> reminders;
  if (item.reminders)
    for (const EventReminder& r : *item.reminders) {
      Json map = r.toJson();
      reminders.append({transferCanonicalJson(map), std::move(map)});
    }
  std::stable_sort(reminders.begin(), reminders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json reminderList = Json::array();
  for (auto& [text, map] : reminders) reminderList.push_back(std::move(map));

  const QString startZone = item.startTimezone.value_or(QString());
  const QString endZoneRaw = item.endTimezone.value_or(QString());
  const QString endZone = endZoneRaw.isEmpty() ? startZone : endZoneRaw;
  Json start = item.start ? transferTimeValue(item, *item.start, startZone) : Json(nullptr);
  Json end = nullptr;
  if (item.end) end = transferTimeValue(item, *item.end, endZone);
  else if (item.start) end = transferTimeValue(item, *item.start, endZone);

  QStringList exDays;
  if (item.exDates)
    for (const DateTime& d : *item.exDates) exDays << transferDay(d);
  exDays.removeDuplicates();
  exDays.sort();

  Json out = Json::object();
  if (!ruleOnly) {
    out["title"] = json::toStd(item.title);
    out["description"] = json::toStd(item.description.value_or(QString()).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    out["location"] = json::toStd(item.location.value_or(QString()));
  }
  out["start"] = std::move(start);
  out["end"] = std::move(end);
  out["allDay"] = item.allDay;
  out["rule"] = rule;
  if (!rule.is_null() && !item.allDay) {
    const auto zone = [](const QString& z) -> Json {
      const auto c = Utils::canonicalizeTimezoneId(z);
      return c ? Json(json::toStd(*c)) : Json(nullptr);
    };
    out["recurrenceTimezone"] = zone(startZone);
    out["recurrenceEndTimezone"] = zone(endZone);
  }
  out["exDates"] = json::fromStringList(exDays);
  if (!ruleOnly) out["reminders"] = std::move(reminderList);
  out["specialData"] = item.specialData ? item.specialData->toJson() : Json(nullptr);
  return out;
}

Json transferEventJson(const CalendarEvent& event) {
  Json map = event.toJsonFull();
  map["recurrenceId"] = json::toStd(event.recurrenceId());
  map["recurrenceIdDate"] = event.recurrenceIdDate() ? Json(json::toStd(event.recurrenceIdDate()->toIso8601())) : Json(nullptr);
  return map;
}

CalendarEvent transferEventFromJson(const Json& map) {
  CalendarEvent event = CalendarEvent::fromJson(map);
  const auto absent = [&map](const char* key) { return !map.contains(key) || map.at(key).is_null(); };
  if (absent("start")) event.start.reset();
  if (absent("end")) event.end.reset();
  const auto id = map.find("recurrenceId");
  event.setRecurrenceId(id == map.end() || id->is_null() ? QString()
                        : id->is_string()                 ? json::toQ(id->get<std::string>())
                                                          : json::toQ(id->dump()));
  const auto date = map.find("recurrenceIdDate");
  event.setRecurrenceIdDate(date != map.end() && date->is_string()
                                ? DateTime::parseIso8601(json::toQ(date->get<std::string>()))
                                : std::nullopt);
  return event;
}

CalendarEvent transferDetached(const CalendarEvent& event) { return transferEventFromJson(transferEventJson(event)); }

QString transferCopyId(const QString& key, const QString& entryKey) {
  static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
  return QUuid::createUuidV5(urlNamespace, (key + u'/' + entryKey).toUtf8()).toString(QUuid::WithoutBraces);
}

QString newTransferKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

QString transferEtagValue(const QString& tagIn) {
  QString tag = tagIn.trimmed();
  if (tag.startsWith(QLatin1String("W/"))) tag = tag.mid(2);
  if (tag.size() >= 2 && tag.startsWith(u'"') && tag.endsWith(u'"')) tag = tag.mid(1).chopped(1);
  return tag;
}
