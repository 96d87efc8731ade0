#include "calendar/event/calendar_event.h"

#include "calendar/event/item_changes.h"

#include "calendar/event/item_zones.h"

#include <array>
#include <string_view>
#include <unordered_map>

namespace {

[[noreturn]] void fail(const std::string& what) { throw EventFormatError("event: " + what); }

// The members of a row map that the decoder reads, found in one pass over
// the map: rows are read by the ten thousand, and looking each key up in
// turn walks the map once per key.
enum class RowKey {
  id, categoryId, remoteId, icsUid, etag, googleSyncedRecurrenceFingerprint, title, description, location, start,
  startTimezone, startTimezoneDefinition, endTimezoneDefinition, end, endTimezone, allDay, recurrence, reminders,
  reminder, hasLocalReminderOverride, exDates, color, star, specialData, syncStatus, syncRetryCount,
  lastSyncAttempt, syncError, createdAt, updatedAt, deletedAt, count
};

class RowView {
 public:
  explicit RowView(const Json& map) {
    for (auto it = map.begin(); it != map.end(); ++it) {
      const int k = keyIndex(it.key());
      if (k >= 0 && !_members[size_t(k)]) _members[size_t(k)] = &*it;
    }
  }
  // The member, or none when the map lacks it.
  [[nodiscard]] const Json* operator[](RowKey key) const { return _members[size_t(key)]; }

 private:
  static int keyIndex(const std::string& name) {
    // An immutable table, built once.
    static const std::unordered_map<std::string_view, int> index = [] {
      const char* const names[] = {
          "id", "categoryId", "remoteId", "icsUid", "etag", "googleSyncedRecurrenceFingerprint", "title",
          "description", "location", "start", "startTimezone", "startTimezoneDefinition", "endTimezoneDefinition",
          "end", "endTimezone", "allDay", "recurrence", "reminders", "reminder", "hasLocalReminderOverride",
          "exDates", "color", "star", "specialData", "syncStatus", "syncRetryCount", "lastSyncAttempt", "syncError",
          "createdAt", "updatedAt", "deletedAt"};
      static_assert(std::size(names) == size_t(RowKey::count));
      std::unordered_map<std::string_view, int> out;
      for (int i = 0; i < int(std::size(names)); ++i) out.emplace(names[i], i);
      return out;
    }();
    const auto it = index.find(std::string_view(name));
    return it == index.end() ? -1 : it->second;
  }
  std::array<const Json*, size_t(RowKey::count)> _members{};
};

bool present(const Json* v) { return v && !v->is_null(); }

std::optional<QString> text(const Json* v, const char* key) {
  if (!present(v)) return std::nullopt;
  if (!v->is_string()) fail(std::string(key) + " must be text");
  return QString::fromStdString(v->get_ref<const std::string&>());
}

// The text form of any value (numbers as written), or nullopt.
std::optional<QString> textForm(const Json* v) {
  if (!present(v)) return std::nullopt;
  if (v->is_string()) return QString::fromStdString(v->get_ref<const std::string&>());
  return QString::fromStdString(v->dump());
}

bool oneOrTrue(const Json* v) {
  if (!v) return false;
  return (v->is_boolean() && v->get<bool>()) || (v->is_number_integer() && v->get<qint64>() == 1);
}

std::optional<DateTime> lenientDate(const Json* v, const char* key) {
  auto t = text(v, key);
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
  const RowView row(map);
  using K = RowKey;
  CalendarEventFields f;
  const auto createdAt = lenientDate(row[K::createdAt], "createdAt");
  const auto updatedAt = lenientDate(row[K::updatedAt], "updatedAt");
  f.allDay = oneOrTrue(row[K::allDay]);
  f.startTimezone = textForm(row[K::startTimezone]);
  f.endTimezone = textForm(row[K::endTimezone]);
  if (present(row[K::recurrence])) {
    const Json rule = decodeNested(*row[K::recurrence], "recurrence");
    if (!rule.is_object()) fail("recurrence must be a map");
    f.recurrence = EventRecurrence::fromJson(rule);
  }
  if (present(row[K::reminders])) {
    const Json list = decodeNested(*row[K::reminders], "reminders");
    if (!list.is_array()) fail("reminders must be a list");
    f.reminders = reminders::fromJsonList(list);
  } else if (present(row[K::reminder])) {
    if (!row[K::reminder]->is_object()) fail("reminder must be a map");
    f.reminders = QList<EventReminder>{EventReminder::fromJson(*row[K::reminder])};
  }
  if (present(row[K::specialData])) {
    const Json data = decodeNested(*row[K::specialData], "specialData");
    if (!data.is_object()) fail("specialData must be a map");
    f.specialData = SpecialEventData::fromJson(data);
  }
  f.categoryId = text(row[K::categoryId], "categoryId").value_or(QString());
  if (!f.specialData) {
    if (f.categoryId == QLatin1String("default_category_birthday")) f.specialData = SpecialEventData(SpecialEventType::birthday);
    else if (f.categoryId == QLatin1String("default_category_anniversary"))
      f.specialData = SpecialEventData(SpecialEventType::anniversary);
    else if (f.categoryId == QLatin1String("default_category_countdown"))
      f.specialData = SpecialEventData(SpecialEventType::countdown);
  }
  const bool birthday = f.specialData && f.specialData->type == SpecialEventType::birthday;
  const bool dateOnly = f.allDay && !birthday;
  f.startTimezoneDefinition = textForm(row[K::startTimezoneDefinition]);
  f.endTimezoneDefinition = textForm(row[K::endTimezoneDefinition]);
  if (present(row[K::exDates])) {
    const Json list = decodeNested(*row[K::exDates], "exDates");
    if (!list.is_array()) fail("exDates must be a list");
    QList<DateTime> dates;
    for (const Json& v : list)
      if (auto d = parseStored(v, f.startTimezone, f.allDay, f.startTimezoneDefinition)) dates << *d;
    f.exDates = dates;
  }
  if (present(row[K::color])) {
    const Json& c = *row[K::color];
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
  f.id = text(row[K::id], "id").value_or(QString());
  f.remoteId = text(row[K::remoteId], "remoteId").value_or(QString());
  f.icsUid = text(row[K::icsUid], "icsUid").value_or(QString());
  f.etag = text(row[K::etag], "etag").value_or(QString());
  f.title = text(row[K::title], "title").value_or(QString());
  f.googleSyncedRecurrenceFingerprint = textForm(row[K::googleSyncedRecurrenceFingerprint]);
  f.hasLocalReminderOverride = oneOrTrue(row[K::hasLocalReminderOverride]);
  f.description = text(row[K::description], "description");
  f.location = text(row[K::location], "location");
  if (present(row[K::start])) f.start = parseStored(*row[K::start], f.startTimezone, dateOnly, f.startTimezoneDefinition);
  if (present(row[K::end])) {
    const auto zone = f.endTimezone && !f.endTimezone->isEmpty() ? f.endTimezone : f.startTimezone;
    f.end = parseStored(*row[K::end], zone, dateOnly, f.endTimezoneDefinition);
  }
  if (const Json* v = row[K::star]) f.star = v->is_number_integer() && v->get<qint64>() == 1;
  f.deletedAt = lenientDate(row[K::deletedAt], "deletedAt");
  f.lastSyncAttempt = lenientDate(row[K::lastSyncAttempt], "lastSyncAttempt");
  if (present(row[K::syncStatus])) {
    if (!row[K::syncStatus]->is_number_integer()) fail("syncStatus must be an integer");
    const qint64 s = row[K::syncStatus]->get<qint64>();
    if (s < 0 || s > 4) throw std::out_of_range("event: syncStatus out of range");
    f.syncStatus = SyncStatus(s);
  }
  if (present(row[K::syncRetryCount])) {
    if (!row[K::syncRetryCount]->is_number_integer()) fail("syncRetryCount must be an integer");
    f.syncRetryCount = int(row[K::syncRetryCount]->get<qint64>());
  }
  f.syncError = text(row[K::syncError], "syncError");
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
