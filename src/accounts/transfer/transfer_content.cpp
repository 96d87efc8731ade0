#include "accounts/transfer/transfer_content.h"

#include "utils/json_text_writer.h"

#include "time/utils_wall_clock.h"
#include "time/utils_zones.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <deque>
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

const char16_t* const kTransferWeekdayCodes[] = {u"MO", u"TU", u"WE", u"TH", u"FR", u"SA", u"SU"};

// A rule's parts by name in UTF-16 order, the last of a name winning. Names
// and values view the rule's text, a literal or a text the parts own: no
// allocation per part.
class TransferRuleParts {
 public:
  TransferRuleParts() { _items.reserve(8); }
  void insert(QStringView name, QStringView value) {
    const auto at = find(name);
    if (at != _items.end() && at->first == name) at->second = value;
    else _items.insert(at, {name, value});
  }
  void insertOwned(QStringView name, QString value) {
    _owned.push_back(std::move(value));
    insert(name, QStringView(_owned.back()));
  }
  void remove(QStringView name) {
    const auto at = find(name);
    if (at != _items.end() && at->first == name) _items.erase(at);
  }
  [[nodiscard]] bool contains(QStringView name) const {
    const auto at = find(name);
    return at != _items.end() && at->first == name;
  }
  // Empty when the rule has no such part.
  [[nodiscard]] QStringView value(QStringView name) const {
    const auto at = find(name);
    return at != _items.end() && at->first == name ? at->second : QStringView();
  }
  // "NAME=value" joined with ";".
  [[nodiscard]] QString text() const {
    qsizetype size = 0;
    for (const auto& [name, value] : _items) size += name.size() + value.size() + 2;
    QString out;
    out.reserve(size);
    for (size_t i = 0; i < _items.size(); ++i) {
      if (i > 0) out += u';';
      out += _items[i].first;
      out += u'=';
      out += _items[i].second;
    }
    return out;
  }

 private:
  using Item = std::pair<QStringView, QStringView>;
  [[nodiscard]] std::vector<Item>::const_iterator find(QStringView name) const {
    return std::lower_bound(_items.begin(), _items.end(), name, [](const Item& i, QStringView n) { return i.first < n; });
  }
  std::vector<Item>::iterator find(QStringView name) {
    return std::lower_bound(_items.begin(), _items.end(), name, [](const Item& i, QStringView n) { return i.first < n; });
  }
  std::vector<Item> _items;
  std::deque<QString> _owned;  // a deque: its texts never move
};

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
  TransferRuleParts parts;
  for (const QStringView part : QStringView(text).tokenize(u';')) {
    const qsizetype eq = part.indexOf(u'=');
    if (eq < 0) continue;
    const QStringView value = part.mid(eq + 1);
    if (!value.contains(u',')) {
      parts.insert(part.left(eq), value);
      continue;
    }
    QList<QStringView> values = value.split(u',');
    std::sort(values.begin(), values.end());
    QString joined;
    joined.reserve(value.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
      if (i > 0) joined += u',';
      joined += values[i];
    }
    parts.insertOwned(part.left(eq), std::move(joined));
  }
  static const QRegularExpression ordinalDay(QStringLiteral("^([+-]?\\d+)([A-Z]{2})$"));
  const QStringView byDay = parts.value(u"BYDAY");
  if (byDay.size() > 2 && !byDay.contains(u',')) {
    const auto m = ordinalDay.match(byDay.toString());
    if (m.hasMatch()) {
      parts.insertOwned(u"BYDAY", m.captured(2));
      parts.insertOwned(u"BYSETPOS", m.captured(1));
    }
  }
  if (parts.value(u"INTERVAL") == u"1") parts.remove(u"INTERVAL");
  if (parts.contains(u"WKST") &&
      !(parts.value(u"WKST") != u"MO" && parts.contains(u"INTERVAL") && parts.value(u"FREQ") == u"WEEKLY"))
    parts.remove(u"WKST");
  if (item.start) {
    const DateTime start = *item.start;
    static const QRegularExpression untilForm(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{2})(\\d{2})(\\d{2})(Z?))?$"));
    const auto m = parts.contains(u"UNTIL") ? untilForm.match(parts.value(u"UNTIL").toString()) : QRegularExpressionMatch();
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
      parts.insertOwned(u"UNTIL", transferDay(until));
    }
    const QStringView freq = parts.value(u"FREQ");
    if (freq == u"WEEKLY" && !parts.contains(u"BYDAY"))
      parts.insert(u"BYDAY", QStringView(kTransferWeekdayCodes[start.weekday() - 1]));
    const bool positional = parts.contains(u"BYDAY") || parts.contains(u"BYSETPOS");
    if (freq == u"YEARLY" && !positional && parts.value(u"BYMONTH") == QString::number(start.month()))
      parts.remove(u"BYMONTH");
    if ((freq == u"MONTHLY" || freq == u"YEARLY") && !positional &&
        parts.value(u"BYMONTHDAY") == QString::number(start.day()))
      parts.remove(u"BYMONTHDAY");
  }
  return parts.text();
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
