#include "accounts/desktop/system_calendar_sync_worker.h"

#include "calendar/event/event_recurrence.h"

#include "time/date_time.h"
#include "utils/json_text_writer.h"
#include "time/time_zone_database.h"

#include <QByteArrayView>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// The set position over several weekdays of a monthly or yearly rule ("the
// last weekday of the month": BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1), which the
// other members reduce to an N-th weekday: the weekday indexes and the
// positions, sorted, or null for any other rule. Without it "the last weekday"
// and "the last Monday" would compare equal.
Json setPositionOver(qint64 frequency, QList<int> days, QList<int> positions) {
  if ((frequency != 2 && frequency != 3) || days.size() < 2 || positions.isEmpty()) return nullptr;
  std::sort(days.begin(), days.end());
  std::sort(positions.begin(), positions.end());
  Json out = Json::object();
  out["days"] = Json::array();
  for (int d : days) out["days"].push_back(d);
  out["positions"] = Json::array();
  for (int p : positions) out["positions"].push_back(p);
  return out;
}

// Of a stored rule: read from its kept RRULE text.
Json localSetPosition(const Json& rule) {
  const Json* frequency = memberOf(rule, "frequency");
  const Json* kept = memberOf(rule, "icsRuleText");
  if (!frequency || !frequency->is_number() || !kept || !kept->is_string()) return nullptr;
  QList<int> days, positions;
  for (const QString& line : kept->get<QString>().split(u'\n', Qt::SkipEmptyParts)) {
    if (!line.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive)) continue;
    for (const QString& part : line.mid(6).split(u';', Qt::SkipEmptyParts)) {
      const QString name = part.section(u'=', 0, 0).trimmed().toUpper();
      const QStringList items = part.section(u'=', 1).trimmed().split(u',', Qt::SkipEmptyParts);
      if (name == QLatin1String("BYMONTHDAY")) return nullptr;
      if (name == QLatin1String("BYDAY")) {
        for (const QString& item : items) {
          const auto day = WeekdayIcs::fromIcs(item.trimmed());
          if (!day) return nullptr;
          days << int(*day);
        }
      } else if (name == QLatin1String("BYSETPOS")) {
        for (const QString& item : items) {
          bool ok = false;
          const int n = item.trimmed().toInt(&ok);
          if (ok) positions << n;
        }
      }
    }
  }
  return setPositionOver(qint64(frequency->get<double>()), days, positions);
}

// Of a device record: its weekdays without occurrences and its set positions.
Json deviceSetPosition(const Json& rule, qint64 frequency) {
  if (!listMember(rule, "byMonthDays").empty()) return nullptr;
  QList<int> days, positions;
  for (const Json& item : listMember(rule, "byWeekDays")) {
    if (item.is_object()) {
      if (const Json* occurrence = memberOf(item, "occurrence"); occurrence && !occurrence->is_null()) return nullptr;
    }
    const auto index = _weekdayToIndex(item.is_object() ? memberOf(item, "day") : &item);
    if (!index) return nullptr;
    days << int(*index);
  }
  for (const Json& p : listMember(rule, "bySetPositions"))
    if (p.is_number_integer()) positions << p.get<int>();
  return setPositionOver(frequency, days, positions);
}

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
    out["setPosition"] = localSetPosition(*rule);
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
  // A monthly or yearly rule on a weekday with a set position (BYDAY=TU;BYSETPOS=2)
  // is the N-th such weekday, as the record conversion reads it: its first
  // weekday as listed, its first position.
  Json setPositional;
  const Json* frequency = memberOf(rule, "frequency");
  const qint64 f = frequency && frequency->is_number() ? qint64(frequency->get<double>()) : 0;
  const Json positions = listMember(rule, "bySetPositions");
  const Json listedDays = listMember(rule, "byWeekDays");
  if (!positional && monthDays.empty() && (f == 2 || f == 3) && !positions.empty() && positions[0].is_number() &&
      !listedDays.empty()) {
    const Json& first = listedDays[0];
    setPositional = Json{{"day", optionalInt(_weekdayToIndex(first.is_object() ? memberOf(first, "day") : &first))},
                         {"occurrence", positions[0]}};
    positional = &setPositional;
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
  out["setPosition"] = deviceSetPosition(rule, f);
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

namespace {

// The day list of one value, as texts "YYYY-MM-DD" sorted.
QStringList exDateDays(const Json* value) {
  if (!value) return {};
  std::optional<Json> decoded;
  const Json* list = value;
  if (value->is_string()) {
    decoded = json::parse(value->get<QString>());
    if (!decoded) return {};
    list = &*decoded;
  }
  if (!list->is_array()) return {};
  QSet<QString> seen;
  QStringList days;
  for (const Json& item : *list) {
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
  return days;
}

}  // namespace

Json _exDateSignature(const Json* value) { return json::fromStringList(exDateDays(value)); }

namespace {

char32_t codePointAt(std::string_view s, size_t i) {
  const auto lead = uchar(s[i]);
  if (lead < 0x80) return lead;
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t c = lead & (0x3F >> more);
  for (int k = 1; k <= more; ++k) c = (c << 6) | (uchar(s[i + size_t(k)]) & 0x3F);
  return c;
}

bool isTrimmableCodePoint(char32_t c) { return QChar::isSpace(c) || c == 0xFEFF; }

// Whether a UTF-8 text is its own normalised text: valid, and neither its first
// nor its last character is white space.
bool needsNoTrim(std::string_view s) {
  if (s.empty()) return true;
  if (!QByteArrayView(s.data(), qsizetype(s.size())).isValidUtf8()) return false;
  size_t last = s.size() - 1;
  while (last > 0 && (uchar(s[last]) & 0xC0) == 0x80) --last;
  return !isTrimmableCodePoint(codePointAt(s, 0)) && !isTrimmableCodePoint(codePointAt(s, last));
}

// The normalised text in UTF-8: the value's own bytes when they need no trim,
// else made in `scratch`.
std::string_view normalizedUtf8(const Json* value, std::string& scratch) {
  if (value && value->is_string()) {
    const std::string& s = value->get_ref<const std::string&>();
    if (needsNoTrim(s)) return s;
  }
  scratch = _normalizedText(value).toStdString();
  return scratch;
}

std::string normalizedKey(const Json& object, const char* key) {
  std::string scratch;
  return std::string(normalizedUtf8(memberOf(object, key), scratch));
}

void writeNormalized(JsonTextWriter& w, const char* name, const Json* value) {
  std::string scratch;
  w.member(name, normalizedUtf8(value, scratch));
}

void writeOptional(JsonTextWriter& w, const char* name, std::optional<qint64> v) {
  w.key(name);
  if (v) w.value(*v);
  else w.nullValue();
}

void writeOrNull(JsonTextWriter& w, const char* name, const Json* v) {
  w.key(name);
  if (v) w.value(*v);
  else w.nullValue();
}

// An absent or null colour counts as 0.
void writeColor(JsonTextWriter& w, const Json* v) {
  if (v && !v->is_null()) w.member("color", *v);
  else w.member("color", 0);
}

// The four texts both sides normalise alike, read from the record's own keys.
void writeTexts(JsonTextWriter& w, const Json& record, const std::array<const char*, 4>& keys) {
  static constexpr std::array<const char*, 4> names{"remoteId", "title", "description", "location"};
  for (size_t i = 0; i < names.size(); ++i) writeNormalized(w, names[i], memberOf(record, keys[i]));
}

void writeDays(JsonTextWriter& w, const QStringList& days) {
  w.key("exDates").beginArray();
  for (const QString& day : days) w.value(day);
  w.endArray();
}

// The signatures write their thirteen members straight into the text, in their
// order: the bytes a `Json` object of them would dump to, without building one.
std::string localSignatureText(const Json& local) {
  const QString startZone = _normalizedText(memberOf(local, "startTimezone"));
  const QString endZone = _normalizedText(memberOf(local, "endTimezone"));
  JsonTextWriter w(256);
  w.beginObject();
  writeTexts(w, local, {"remoteId", "title", "description", "location"});
  writeOptional(w, "startMs", _isoToEpochMs(memberOf(local, "start"), startZone));
  w.member("startTimezone", startZone);
  writeOptional(w, "endMs", _isoToEpochMs(memberOf(local, "end"), endZone.isEmpty() ? startZone : endZone));
  w.member("endTimezone", endZone);
  w.member("allDay", _boolFlag(memberOf(local, "allDay")));
  writeColor(w, memberOf(local, "color"));
  w.member("recurrence", _localRecurrenceSignature(memberOf(local, "recurrence")));
  writeDays(w, exDateDays(memberOf(local, "exDates")));
  w.member("reminders", _localReminderSignature(memberOf(local, "reminders")));
  w.endObject();
  return w.take();
}

std::string deviceSignatureText(const Json& device, const Json* colorValue, const Json* deviceExDates,
                                const Json* localExDates) {
  JsonTextWriter w(256);
  w.beginObject();
  writeTexts(w, device, {"eventId", "eventTitle", "eventDescription", "eventLocation"});
  writeOrNull(w, "startMs", memberOf(device, "eventStartDate"));
  writeNormalized(w, "startTimezone", memberOf(device, "eventStartTimeZone"));
  writeOrNull(w, "endMs", memberOf(device, "eventEndDate"));
  writeNormalized(w, "endTimezone", memberOf(device, "eventEndTimeZone"));
  w.member("allDay", _boolFlag(memberOf(device, "eventAllDay")));
  writeColor(w, colorValue);
  w.member("recurrence", _deviceRecurrenceSignature(memberOf(device, "recurrenceRule")));
  writeDays(w, exDateDays(deviceExDates ? deviceExDates : localExDates));
  w.member("reminders", _deviceReminderSignature(memberOf(device, "reminders")));
  w.endObject();
  return w.take();
}

}  // namespace

QString _localSignature(const Json& local) { return QString::fromStdString(localSignatureText(local)); }

QString _deviceSignature(const Json& device, const Json* colorValue, const Json* deviceExDates,
                         const Json* localExDates) {
  return QString::fromStdString(deviceSignatureText(device, colorValue, deviceExDates, localExDates));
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
    // Ids are compared as their normalised UTF-8 bytes, which is what their texts compare as.
    // Device index: the first record of each non-blank id.
    std::unordered_map<std::string, const Json*> index;
    std::vector<std::string> indexOrder;
    for (const Json& d : devices) {
      std::string id = normalizedKey(d, "eventId");
      if (id.empty() || index.contains(id)) continue;
      // A malformed rule fails the plan whether or not a local copy is compared with it.
      (void)_deviceRecurrenceSignature(memberOf(d, "recurrenceRule"));
      index.emplace(id, &d);
      indexOrder.push_back(std::move(id));
    }
    // Local groups by remote id, in order of their first record.
    std::unordered_map<std::string, std::vector<const Json*>> groups;
    std::vector<std::string> groupOrder;
    for (const Json& l : locals) {
      std::string remote = normalizedKey(l, "remoteId");
      if (remote.empty()) continue;
      auto [group, added] = groups.try_emplace(remote);
      group->second.push_back(&l);
      if (added) groupOrder.push_back(std::move(remote));
    }
    const auto exDatesOf = [deviceExDates](const std::string& id) -> const Json* {
      if (!deviceExDates) return nullptr;
      const auto it = deviceExDates->find(id);
      return it == deviceExDates->end() ? nullptr : &*it;
    };
    Json deleteIds = Json::array();
    std::unordered_set<std::string> deleting;
    const auto addDelete = [&](const Json& l) {
      std::string id = normalizedKey(l, "id");
      if (id.empty() || !deleting.insert(id).second) return;
      deleteIds.push_back(std::move(id));
    };
    // The kept record of each remote id, and whether it equals its device event.
    struct Kept {
      const Json* record;
      bool unchanged;
    };
    std::unordered_map<std::string, Kept> kept;
    for (const std::string& remote : groupOrder) {
      const std::vector<const Json*>& group = groups[remote];
      Kept keep{group.front(), false};
      if (const auto device = index.find(remote); device != index.end()) {
        const Json* deviceDays = exDatesOf(remote);
        // With the device's own exclusions the device side is the same for every candidate.
        std::string shared;
        if (deviceDays) shared = deviceSignatureText(*device->second, color, deviceDays, nullptr);
        for (const Json* candidate : group) {
          const std::string deviceText =
              deviceDays ? shared : deviceSignatureText(*device->second, color, nullptr, memberOf(*candidate, "exDates"));
          if (deviceText == localSignatureText(*candidate)) {
            keep = {candidate, true};
            break;
          }
        }
      }
      kept.emplace(remote, keep);
      for (const Json* l : group)
        if (l != keep.record) addDelete(*l);
    }
    // Without an equal candidate the first record is kept and was compared unequal: an update.
    Json inserts = Json::array(), updates = Json::array();
    for (const std::string& id : indexOrder) {
      const Json& device = *index.at(id);
      const auto local = kept.find(id);
      if (local == kept.end()) inserts.push_back(device);
      else if (!local->second.unchanged) updates.push_back(device);
    }
    for (const Json& l : locals) {
      const std::string remote = normalizedKey(l, "remoteId");
      if (!remote.empty() && !index.contains(remote)) addDelete(l);
    }
    out.plan = Json::object();
    out.plan["insertEvents"] = std::move(inserts);
    out.plan["updateEvents"] = std::move(updates);
    out.plan["deleteIds"] = std::move(deleteIds);
    out.plan["fetchedCount"] = qint64(indexOrder.size());
  } catch (const std::exception& e) {
    out.plan = Json();
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}
