#include "calendar/event/calendar_event.h"

#include "calendar/event/item_changes.h"

#include "calendar/event/item_zones.h"

namespace {

[[noreturn]] void fail(const std::string& what) { throw EventFormatError("event: " + what); }

bool present(const Json& map, const char* key) {
  auto it = map.find(key);
  return it != map.end() && !it->is_null();
}

std::optional<QString> text(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(std::string(key) + " must be text");
  return QString::fromStdString(it->get<std::string>());
}

// The text form of any value (numbers as written), or nullopt.
std::optional<QString> textForm(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

bool oneOrTrue(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  return (it->is_boolean() && it->get<bool>()) || (it->is_number_integer() && it->get<qint64>() == 1);
}

std::optional<DateTime> lenientDate(const Json& map, const char* key) {
  auto t = text(map, key);
  if (!t) return std::nullopt;
  return DateTime::parseIso8601(*t);
}

// A stored start, end or excluded date: a date for date-only items, else
// the wall clock of its zone.
std::optional<DateTime> parseStored(const Json& value, const std::optional<QString>& zone, bool dateOnly,
                                    const std::optional<QString>& definition) {
  if (value.is_null()) return std::nullopt;
  const QString t = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
  auto parsed = DateTime::parseIso8601(t.trimmed());
  if (!parsed) return std::nullopt;
  if (dateOnly) return itemzones::allDayDate(*parsed, zone);
  return itemzones::wallClock(*parsed, zone, definition);
}

// JSON text or a value of the wanted shape.
Json decodeNested(const Json& value, const char* key) {
  if (value.is_string()) {
    QString error;
    auto parsed = json::parse(value.get_ref<const std::string&>(), &error);
    if (!parsed) fail(std::string(key) + ": " + error.toStdString());
    return *parsed;
  }
  return value;
}

}  // namespace

CalendarEvent::CalendarEvent(CalendarEventFields f)
    : CalendarItem(f),
      icsUid(f.icsUid),
      etag(f.etag),
      recurrenceId(f.recurrenceId),
      recurrenceIdDate(f.recurrenceIdDate),
      googleSyncedRecurrenceFingerprint(f.googleSyncedRecurrenceFingerprint),
      hasLocalReminderOverride(f.hasLocalReminderOverride),
      isDraft(f.isDraft),
      anniversaryDays(f.anniversaryDays),
      anniversarySourceId(f.anniversarySourceId) {}

CalendarEventFields CalendarEvent::fields() const {
  CalendarEventFields f;
  static_cast<CalendarItemFields&>(f) = itemFields();
  f.icsUid = icsUid;
  f.etag = etag;
  f.recurrenceId = recurrenceId;
  f.recurrenceIdDate = recurrenceIdDate;
  f.googleSyncedRecurrenceFingerprint = googleSyncedRecurrenceFingerprint;
  f.hasLocalReminderOverride = hasLocalReminderOverride;
  f.isDraft = isDraft;
  f.anniversaryDays = anniversaryDays;
  f.anniversarySourceId = anniversarySourceId;
  return f;
}

Json CalendarEvent::toJsonFull() const {
  Json j = toJson();
  j["star"] = star ? 1 : 0;
  j["allDay"] = allDay ? 1 : 0;
  j["icsUid"] = icsUid;
  j["etag"] = etag;
  j["googleSyncedRecurrenceFingerprint"] =
      googleSyncedRecurrenceFingerprint ? Json(*googleSyncedRecurrenceFingerprint) : Json(nullptr);
  j["hasLocalReminderOverride"] = hasLocalReminderOverride ? 1 : 0;
  j["startTimezone"] = startTimezone ? Json(*startTimezone) : Json(nullptr);
  j["startTimezoneDefinition"] = startTimezoneDefinition ? Json(*startTimezoneDefinition) : Json(nullptr);
  j["endTimezoneDefinition"] = endTimezoneDefinition ? Json(*endTimezoneDefinition) : Json(nullptr);
  j["endTimezone"] = endTimezone ? Json(*endTimezone) : Json(nullptr);
  if (exDates) {
    Json list = Json::array();
    for (const DateTime& d : *exDates) {
      const DateTime v = allDay ? itemzones::allDayDate(d, startTimezone)
                                : itemzones::wallClock(d, startTimezone, timezoneDefinitionFor(startTimezone));
      list.push_back(v.toIso8601());
    }
    j["exDates"] = list;
  } else {
    j["exDates"] = nullptr;
  }
  return j;
}

CalendarEvent CalendarEvent::fromJson(const Json& map) {
  if (!map.is_object()) fail("a map is expected");
  CalendarEventFields f;
  const auto createdAt = lenientDate(map, "createdAt");
  const auto updatedAt = lenientDate(map, "updatedAt");
  f.allDay = oneOrTrue(map, "allDay");
  f.startTimezone = textForm(map, "startTimezone");
  f.endTimezone = textForm(map, "endTimezone");
  if (present(map, "recurrence")) {
    const Json rule = decodeNested(map["recurrence"], "recurrence");
    if (!rule.is_object()) fail("recurrence must be a map");
    f.recurrence = EventRecurrence::fromJson(rule);
  }
  if (present(map, "reminders")) {
    const Json list = decodeNested(map["reminders"], "reminders");
    if (!list.is_array()) fail("reminders must be a list");
    f.reminders = reminders::fromJsonList(list);
  } else if (present(map, "reminder")) {
    if (!map["reminder"].is_object()) fail("reminder must be a map");
    f.reminders = QList<EventReminder>{EventReminder::fromJson(map["reminder"])};
  }
  if (present(map, "specialData")) {
    const Json data = decodeNested(map["specialData"], "specialData");
    if (!data.is_object()) fail("specialData must be a map");
    f.specialData = SpecialEventData::fromJson(data);
  }
  f.categoryId = text(map, "categoryId").value_or(QString());
  if (!f.specialData) {
    if (f.categoryId == QLatin1String("default_category_birthday")) f.specialData = SpecialEventData(SpecialEventType::birthday);
    else if (f.categoryId == QLatin1String("default_category_anniversary"))
      f.specialData = SpecialEventData(SpecialEventType::anniversary);
    else if (f.categoryId == QLatin1String("default_category_countdown"))
      f.specialData = SpecialEventData(SpecialEventType::countdown);
  }
  const bool birthday = f.specialData && f.specialData->type == SpecialEventType::birthday;
  const bool dateOnly = f.allDay && !birthday;
  f.startTimezoneDefinition = textForm(map, "startTimezoneDefinition");
  f.endTimezoneDefinition = textForm(map, "endTimezoneDefinition");
  if (present(map, "exDates")) {
    const Json list = decodeNested(map["exDates"], "exDates");
    if (!list.is_array()) fail("exDates must be a list");
    QList<DateTime> dates;
    for (const Json& v : list)
      if (auto d = parseStored(v, f.startTimezone, f.allDay, f.startTimezoneDefinition)) dates << *d;
    f.exDates = dates;
  }
  if (present(map, "color")) {
    const Json& c = map["color"];
    if (c.is_number_integer()) {
      f.color = quint32(c.get<qint64>());
    } else {
      bool ok = false;
      const qint64 v = (c.is_string() ? QString::fromStdString(c.get<std::string>()) : QString::fromStdString(c.dump()))
                           .trimmed()
                           .toLongLong(&ok);
      if (ok) f.color = quint32(v);
    }
  }
  f.id = text(map, "id").value_or(QString());
  f.remoteId = text(map, "remoteId").value_or(QString());
  f.icsUid = text(map, "icsUid").value_or(QString());
  f.etag = text(map, "etag").value_or(QString());
  f.title = text(map, "title").value_or(QString());
  f.googleSyncedRecurrenceFingerprint = textForm(map, "googleSyncedRecurrenceFingerprint");
  f.hasLocalReminderOverride = oneOrTrue(map, "hasLocalReminderOverride");
  f.description = text(map, "description");
  f.location = text(map, "location");
  if (present(map, "start")) f.start = parseStored(map["start"], f.startTimezone, dateOnly, f.startTimezoneDefinition);
  if (present(map, "end")) {
    const auto zone = f.endTimezone && !f.endTimezone->isEmpty() ? f.endTimezone : f.startTimezone;
    f.end = parseStored(map["end"], zone, dateOnly, f.endTimezoneDefinition);
  }
  if (auto it = map.find("star"); it != map.end()) f.star = it->is_number_integer() && it->get<qint64>() == 1;
  f.deletedAt = lenientDate(map, "deletedAt");
  f.lastSyncAttempt = lenientDate(map, "lastSyncAttempt");
  if (present(map, "syncStatus")) {
    if (!map["syncStatus"].is_number_integer()) fail("syncStatus must be an integer");
    const qint64 s = map["syncStatus"].get<qint64>();
    if (s < 0 || s > 4) throw std::out_of_range("event: syncStatus out of range");
    f.syncStatus = SyncStatus(s);
  }
  if (present(map, "syncRetryCount")) {
    if (!map["syncRetryCount"].is_number_integer()) fail("syncRetryCount must be an integer");
    f.syncRetryCount = int(map["syncRetryCount"].get<qint64>());
  }
  f.syncError = text(map, "syncError");
  CalendarEvent event(std::move(f));
  // A row without created or updated times keeps none.
  event.createdAt = createdAt;
  event.updatedAt = updatedAt;
  return event;
}

CalendarEvent CalendarEvent::copyWith(const Changes& c) const {
  CalendarEventFields f = fields();
  applyCommonItemChanges(f, c, *this);
  const auto set = [](auto& field, const auto& value) {
    if (value) field = *value;
  };
  set(f.icsUid, c.icsUid);
  set(f.etag, c.etag);
  set(f.recurrenceId, c.recurrenceId);
  if (c.recurrenceIdDate) f.recurrenceIdDate = c.recurrenceIdDate;
  if (c.googleSyncedRecurrenceFingerprint) f.googleSyncedRecurrenceFingerprint = c.googleSyncedRecurrenceFingerprint;
  set(f.hasLocalReminderOverride, c.hasLocalReminderOverride);
  set(f.isDraft, c.isDraft);
  return CalendarEvent(std::move(f));
}

std::shared_ptr<CalendarItem> CalendarEvent::copyItemWith(const OccurrenceChanges& c) const {
  return std::make_shared<CalendarEvent>(
      copyWith({.id = c.id, .start = c.start, .startTimezone = c.startTimezone, .end = c.end, .endTimezone = c.endTimezone}));
}

std::optional<QList<EventReminder>> CalendarEvent::notificationRemindersWith(
    const CategoryDefaultReminders& categoryDefaults) const {
  if (reminders || hasLocalReminderOverride) return reminders;
  return categoryDefaults ? categoryDefaults(categoryId) : std::nullopt;
}

QString CalendarEvent::getDynamicTitle(std::optional<int> year) const {
  if (anniversaryDays) return title;
  return CalendarItem::getDynamicTitle(year);
}

std::optional<qint64> CalendarEvent::reminderMinutesBeforeStart(const CalendarItem& item, const EventReminder& reminder) {
  const auto wholeMinutes = [](qint64 micros) -> std::optional<qint64> {
    if (micros % 60'000'000 != 0) return std::nullopt;
    return micros / 60'000'000;
  };
  std::optional<DateTime> s;
  if (item.start)
    s = itemzones::wallClock(*item.start, item.startTimezone, item.timezoneDefinitionFor(item.startTimezone));
  const ReminderTrigger& t = reminder.trigger;
  switch (t.type) {
    case ReminderTriggerType::beforeStart: return wholeMinutes(t.offset.count());
    case ReminderTriggerType::afterStart: {
      auto m = wholeMinutes(t.offset.count());
      return m ? std::optional<qint64>(-*m) : std::nullopt;
    }
    case ReminderTriggerType::beforeEnd: {
      if (!s || !item.end) return std::nullopt;
      const DateTime e = itemzones::wallClock(*item.end, item.effectiveEndTimezone());
      return wholeMinutes((*s - (e - t.offset)).count());
    }
    case ReminderTriggerType::absoluteTime: {
      if (!s || !t.absoluteTime) return std::nullopt;
      const DateTime moment =
          itemzones::wallClock(*t.absoluteTime, item.startTimezone, item.timezoneDefinitionFor(item.startTimezone));
      return wholeMinutes((*s - moment).count());
    }
  }
  return std::nullopt;
}
