#include "calendar/system_calendar_sync_worker.h"

#include "utils/date_time.h"
#include "utils/time_zone_database.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace system_calendar_signature {

namespace {

const Json* memberOf(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool isTrimmable(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

QString trimAll(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && isTrimmable(s[b])) ++b;
  while (e > b && isTrimmable(s[e - 1])) --e;
  return s.mid(b, e - b);
}

// The text form of a value: a text as it is, a number in decimals.
QString textForm(const Json& v) {
  if (v.is_string()) return v.get<QString>();
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.is_null()) return QStringLiteral("null");
  return json::toQ(v.dump());
}

std::optional<qint64> wholeNumber(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

Json sortedByText(Json list) {
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) { return textForm(a) < textForm(b); });
  return list;
}

Json sortedByJson(Json list) {
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) { return a.dump() < b.dump(); });
  return list;
}

// A member that must be a list when present (null counts as absent).
Json listMember(const Json& object, const char* key) {
  const Json* v = memberOf(object, key);
  if (!v || v->is_null()) return Json::array();
  if (!v->is_array()) throw std::invalid_argument(std::string(key) + " is not a list");
  return *v;
}

Json orNull(const Json* v) { return v ? *v : Json(nullptr); }

Json optionalInt(std::optional<qint64> v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

QString _normalizedText(const Json* value) {
  if (!value || value->is_null()) return {};
  return trimAll(textForm(*value));
}

qint64 _boolFlag(const Json* value) {
  if (!value || value->is_null()) return 0;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  return wholeNumber(textForm(*value)).value_or(0);
}

std::optional<qint64> _isoToEpochMs(const Json* value, const QString& zone) {
  const QString text = _normalizedText(value);
  if (text.isEmpty()) return std::nullopt;
  const auto parsed = DateTime::parseIso8601(text);
  if (!parsed) return std::nullopt;
  if (parsed->isLocal() && !zone.isEmpty()) {
    if (const TimeZoneRulesPtr rules = TimeZoneDatabase::instance().find(zone))
      if (const auto utc = parsed->wallClockToUtc(*rules)) return utc->millisecondsSinceEpoch();
  }
  const qint64 micros = parsed->microsecondsSinceEpoch();
  return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);  // rounded down
}

std::optional<qint64> _weekdayToIndex(const Json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_number()) return qint64(std::trunc(value->get<double>())) - 1;
  const auto n = wholeNumber(textForm(*value));
  if (!n) return std::nullopt;
  return *n - 1;
}

QString _localRecurrenceSignature(const Json* value) {
  const QString text = _normalizedText(value);
  if (text.isEmpty()) return {};
  const auto rule = json::parse(text);
  if (!rule || !rule->is_object()) return text;
  try {
    Json out = Json::object();
    out["frequency"] = orNull(memberOf(*rule, "frequency"));
    const Json* interval = memberOf(*rule, "interval");
    out["interval"] = interval && !interval->is_null() ? *interval : Json(1);
    out["count"] = orNull(memberOf(*rule, "count"));
    out["until"] = _normalizedText(memberOf(*rule, "until"));
    out["weekStart"] = orNull(memberOf(*rule, "weekStart"));
    out["byWeekDays"] = sortedByText(listMember(*rule, "byWeekdays"));
    out["byMonths"] = sortedByText(listMember(*rule, "byMonths"));
    const Json* monthly = memberOf(*rule, "monthlyType");
    if (monthly && monthly->is_object()) {
      Json m = Json::object();
      m["type"] = orNull(memberOf(*monthly, "type"));
      m["days"] = sortedByText(listMember(*monthly, "days"));
      m["weekday"] = orNull(memberOf(*monthly, "weekday"));
      m["weekNumber"] = orNull(memberOf(*monthly, "weekNumber"));
      out["monthlyType"] = m;
    } else {
      out["monthlyType"] = nullptr;
    }
    return json::dump(out);
  } catch (const std::invalid_argument&) {
    return text;
  }
}

QString _deviceRecurrenceSignature(const Json* value) {
  if (!value || !value->is_object()) return {};
  const Json& rule = *value;
  Json entries = Json::array();
  for (const Json& item : listMember(rule, "byWeekDays")) {
    Json entry = Json::object();
    if (item.is_object()) {
      entry["day"] = optionalInt(_weekdayToIndex(memberOf(item, "day")));
      entry["occurrence"] = orNull(memberOf(item, "occurrence"));
    } else {
      entry["day"] = optionalInt(_weekdayToIndex(&item));
      entry["occurrence"] = nullptr;
    }
    entries.push_back(entry);
  }
  entries = sortedByJson(entries);
  const Json monthDays = sortedByText(listMember(rule, "byMonthDays"));
  Json months = Json::array();
  for (const Json& item : listMember(rule, "byMonths"))
    if (const auto m = _weekdayToIndex(&item)) months.push_back(*m);
  months = sortedByText(months);
  const Json* positional = nullptr;
  for (const Json& e : entries)
    if (!e["occurrence"].is_null()) {
      positional = &e;
      break;
    }
  Json weekdays = Json::array();
  if (!positional)
    for (const Json& e : entries)
      if (!e["day"].is_null()) weekdays.push_back(e["day"]);
  Json monthlyType = nullptr;
  if (!monthDays.empty()) {
    monthlyType = Json{{"type", "MonthlyDay"}, {"days", monthDays}, {"weekday", nullptr}, {"weekNumber", nullptr}};
  } else if (positional) {
    monthlyType = Json{{"type", "MonthlyWeekday"},
                       {"days", Json::array()},
                       {"weekday", (*positional)["day"]},
                       {"weekNumber", (*positional)["occurrence"]}};
  }
  Json out = Json::object();
  out["frequency"] = orNull(memberOf(rule, "frequency"));
  const Json* interval = memberOf(rule, "interval");
  out["interval"] = interval && !interval->is_null() ? *interval : Json(1);
  out["count"] = orNull(memberOf(rule, "count"));
  out["until"] = _normalizedText(memberOf(rule, "until"));
  out["weekStart"] = optionalInt(_weekdayToIndex(memberOf(rule, "weekStart")));
  out["byWeekDays"] = weekdays;
  out["byMonths"] = months;
  out["monthlyType"] = monthlyType;
  return json::dump(out);
}

QString _localReminderSignature(const Json* value) {
  const QString text = _normalizedText(value);
  if (text.isEmpty()) return {};
  const auto list = json::parse(text);
  if (!list || !list->is_array()) return text;
  Json out = Json::array();
  for (const Json& item : *list) {
    if (!item.is_object()) return text;
    Json r = Json::object();
    const Json* trigger = memberOf(item, "trigger");
    if (trigger && trigger->is_object()) {
      r["type"] = orNull(memberOf(*trigger, "type"));
      const Json* offset = memberOf(*trigger, "offset");
      if (offset && !offset->is_number()) return text;
      r["minutes"] = offset ? qint64(std::trunc(offset->get<double>() / 60'000'000.0)) : 0;
    } else {
      r["type"] = nullptr;
      r["minutes"] = nullptr;
    }
    r["action"] = orNull(memberOf(item, "action"));
    out.push_back(r);
  }
  return json::dump(sortedByJson(out));
}

QString _deviceReminderSignature(const Json* value) {
  if (!value || !value->is_array()) return {};
  Json out = Json::array();
  for (const Json& item : *value) {
    if (item.is_object()) out.push_back(Json{{"type", 0}, {"minutes", orNull(memberOf(item, "minutes"))}, {"action", 0}});
    else out.push_back(item);
  }
  return json::dump(sortedByJson(out));
}

Json _exDateSignature(const Json* value) {
  if (!value) return Json::array();
  Json list = *value;
  if (value->is_string()) {
    const auto decoded = json::parse(value->get<QString>());
    if (!decoded) return Json::array();
    list = *decoded;
  }
  if (!list.is_array()) return Json::array();
  QSet<QString> seen;
  QStringList days;
  for (const Json& item : list) {
    const auto parsed = DateTime::parseIso8601(textForm(item).trimmed());
    if (!parsed) continue;
    // A time with "Z" or an offset counts by its UTC day, any other by the day written.
    const QString day = QStringLiteral("%1-%2-%3")
                            .arg(parsed->year(), 4, 10, QLatin1Char('0'))
                            .arg(parsed->month(), 2, 10, QLatin1Char('0'))
                            .arg(parsed->day(), 2, 10, QLatin1Char('0'));
    if (!seen.contains(day)) {
      seen.insert(day);
      days << day;
    }
  }
  days.sort();
  return json::fromStringList(days);
}

QString _localSignature(const Json& local) {
  const auto text = [&local](const char* key) { return _normalizedText(memberOf(local, key)); };
  const QString startZone = text("startTimezone");
  const QString endZone = text("endTimezone");
  Json s = Json::object();
  s["remoteId"] = text("remoteId");
  s["title"] = text("title");
  s["description"] = text("description");
  s["location"] = text("location");
  s["startMs"] = optionalInt(_isoToEpochMs(memberOf(local, "start"), startZone));
  s["startTimezone"] = startZone;
  s["endMs"] = optionalInt(_isoToEpochMs(memberOf(local, "end"), endZone.isEmpty() ? startZone : endZone));
  s["endTimezone"] = endZone;
  s["allDay"] = _boolFlag(memberOf(local, "allDay"));
  const Json* color = memberOf(local, "color");
  s["color"] = color && !color->is_null() ? *color : Json(0);
  s["recurrence"] = _localRecurrenceSignature(memberOf(local, "recurrence"));
  s["exDates"] = _exDateSignature(memberOf(local, "exDates"));
  s["reminders"] = _localReminderSignature(memberOf(local, "reminders"));
  return json::dump(s);
}

QString _deviceSignature(const Json& device, const Json* colorValue, const Json* deviceExDates,
                         const Json* localExDates) {
  const auto text = [&device](const char* key) { return _normalizedText(memberOf(device, key)); };
  Json s = Json::object();
  s["remoteId"] = text("eventId");
  s["title"] = text("eventTitle");
  s["description"] = text("eventDescription");
  s["location"] = text("eventLocation");
  s["startMs"] = orNull(memberOf(device, "eventStartDate"));
  s["startTimezone"] = text("eventStartTimeZone");
  s["endMs"] = orNull(memberOf(device, "eventEndDate"));
  s["endTimezone"] = text("eventEndTimeZone");
  s["allDay"] = _boolFlag(memberOf(device, "eventAllDay"));
  s["color"] = colorValue && !colorValue->is_null() ? *colorValue : Json(0);
  s["recurrence"] = _deviceRecurrenceSignature(memberOf(device, "recurrenceRule"));
  s["exDates"] = _exDateSignature(deviceExDates ? deviceExDates : localExDates);
  s["reminders"] = _deviceReminderSignature(memberOf(device, "reminders"));
  return json::dump(s);
}

}  // namespace system_calendar_signature

SystemCalendarSyncPlan buildSystemCalendarSyncPlan(const Json& message) {
  using namespace system_calendar_signature;
  const auto member = [&message](const char* key) -> const Json* {
    if (!message.is_object()) return nullptr;
    const auto it = message.find(key);
    return it == message.end() || it->is_null() ? nullptr : &*it;
  };
  const Json* color = member("colorValue");
  const Json* localEvents = member("localEvents");
  const Json* deviceEvents = member("deviceEvents");
  const Json* deviceExDates = member("deviceExDates");
  SystemCalendarSyncPlan out;
  if ((color && !color->is_number_integer()) || (localEvents && !localEvents->is_array()) ||
      (deviceEvents && !deviceEvents->is_array()) || (deviceExDates && !deviceExDates->is_object())) {
    out.error = QStringLiteral("malformed plan message");
    return out;
  }
  const Json empty = Json::array();
  const Json& locals = localEvents ? *localEvents : empty;
  const Json& devices = deviceEvents ? *deviceEvents : empty;
  for (const Json* list : {&locals, &devices})
    for (const Json& item : *list)
      if (!item.is_object()) {
        out.error = QStringLiteral("a plan item is not an object");
        return out;
      }
  try {
    // Device index: the first record of each non-blank id.
    QHash<QString, const Json*> index;
    QStringList indexOrder;
    for (const Json& d : devices) {
      const QString id = _normalizedText(d.contains("eventId") ? &d["eventId"] : nullptr);
      if (id.isEmpty() || index.contains(id)) continue;
      // A malformed rule fails the plan whether or not a local copy is compared with it.
      (void)_deviceRecurrenceSignature(d.contains("recurrenceRule") ? &d["recurrenceRule"] : nullptr);
      index.insert(id, &d);
      indexOrder << id;
    }
    // Local groups by remote id, in order of their first record.
    QHash<QString, QList<const Json*>> groups;
    QStringList groupOrder;
    for (const Json& l : locals) {
      const QString remote = _normalizedText(l.contains("remoteId") ? &l["remoteId"] : nullptr);
      if (remote.isEmpty()) continue;
      if (!groups.contains(remote)) groupOrder << remote;
      groups[remote] << &l;
    }
    const auto exDatesOf = [deviceExDates](const QString& id) -> const Json* {
      if (!deviceExDates) return nullptr;
      const auto it = deviceExDates->find(json::toStd(id));
      return it == deviceExDates->end() ? nullptr : &*it;
    };
    const auto localExDates = [](const Json& l) -> const Json* { return l.contains("exDates") ? &l["exDates"] : nullptr; };
    QStringList deleteIds;
    QSet<QString> deleting;
    const auto addDelete = [&](const Json& l) {
      const QString id = _normalizedText(l.contains("id") ? &l["id"] : nullptr);
      if (id.isEmpty() || deleting.contains(id)) return;
      deleting.insert(id);
      deleteIds << id;
    };
    QHash<QString, const Json*> kept;
    for (const QString& remote : std::as_const(groupOrder)) {
      const QList<const Json*>& group = groups[remote];
      const Json* keep = group.first();
      if (const Json* device = index.value(remote)) {
        for (const Json* candidate : group)
          if (_deviceSignature(*device, color, exDatesOf(remote), localExDates(*candidate)) == _localSignature(*candidate)) {
            keep = candidate;
            break;
          }
      }
      kept.insert(remote, keep);
      for (const Json* l : group)
        if (l != keep) addDelete(*l);
    }
    Json inserts = Json::array(), updates = Json::array();
    for (const QString& id : std::as_const(indexOrder)) {
      const Json& device = *index.value(id);
      const Json* local = kept.value(id);
      if (!local) {
        inserts.push_back(device);
      } else if (_deviceSignature(device, color, exDatesOf(id), localExDates(*local)) != _localSignature(*local)) {
        updates.push_back(device);
      }
    }
    for (const Json& l : locals) {
      const QString remote = _normalizedText(l.contains("remoteId") ? &l["remoteId"] : nullptr);
      if (!remote.isEmpty() && !index.contains(remote)) addDelete(l);
    }
    out.plan = Json::object();
    out.plan["insertEvents"] = inserts;
    out.plan["updateEvents"] = updates;
    out.plan["deleteIds"] = json::fromStringList(deleteIds);
    out.plan["fetchedCount"] = indexOrder.size();
  } catch (const std::exception& e) {
    out.plan = Json();
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}
