#include "calendar/event/todo_item.h"

#include "calendar/event/item_changes.h"

#include "calendar/event/item_zones.h"
#include "calendar/event/todo_json_read.h"
#include "engine/clock.h"

namespace {

constexpr const char* kTodoRecord = "todo";

// JSON text decoded, or the value itself.
std::optional<Json> decodedTodoValue(const Json& value) {
  if (!value.is_string()) return value;
  // Most rows hold an empty list or null here: no parse for those.
  const auto& text = value.get_ref<const std::string&>();
  if (text == "[]") return Json::array();
  if (text == "null") return Json();
  return json::parse(std::string_view(text));
}

std::optional<DateTime> storedTodoDate(const Json& value, const std::optional<QString>& zone, bool allDay,
                                       const std::optional<QString>& definition) {
  return Utils::parseStoredDateTime(value, itemzones::text(zone), allDay, itemzones::text(definition));
}

Json optionalText(const std::optional<QString>& v) { return v ? Json(*v) : Json(nullptr); }

QString twoDigitText(int v) { return QString::number(v).rightJustified(2, u'0'); }

}  // namespace

// ---------------------------------------------------------------------------
// Sub-tasks

Json ChecklistItem::toJson() const {
  Json j = Json::object();
  j["content"] = content;
  j["isCompleted"] = isCompleted;
  j["completedAt"] = isoOrNull(completedAt);
  j["createdAt"] = isoOrNull(createdAt);
  return j;
}

ChecklistItem ChecklistItem::fromJson(const Json& map) {
  if (!map.is_object()) todojson::fail(kTodoRecord, "a checklist item must be a map");
  ChecklistItem item;
  item.content = todojson::text(map, "content", kTodoRecord).value_or(QString());
  item.isCompleted = todojson::oneOrTrue(map, "isCompleted");
  item.completedAt = todojson::isoDate(map, "completedAt", kTodoRecord);
  item.createdAt = todojson::isoDate(map, "createdAt", kTodoRecord);
  return item;
}

ChecklistItem ChecklistItem::copyWith(const Changes& c) const {
  ChecklistItem out = *this;
  if (c.content) out.content = *c.content;
  if (c.isCompleted) out.isCompleted = *c.isCompleted;
  if (c.completedAt) out.completedAt = c.completedAt;
  return out;
}

ChecklistItem ChecklistItem::resetCompletion() const { return ChecklistItem{content, false, std::nullopt, createdAt}; }

// ---------------------------------------------------------------------------
// The record

TodoSeriesContext TodoSeriesContext::current() { return {DateTime::now(SystemClock()), {}}; }

TodoItem::TodoItem(TodoItemFields f) : TodoItem(std::move(f), TodoSeriesContext::current()) {}

TodoItem::TodoItem(TodoItemFields f, const TodoSeriesContext& context) : CalendarItem(f) {
  assignOwn(f);
  updateCachedFields(context);
}

void TodoItem::assignOwn(const TodoItemFields& f) {
  needsCloudSync = f.needsCloudSync;
  listId = f.listId;
  tagIds = f.tagIds;
  isCompleted = f.isCompleted;
  completedAt = f.completedAt;
  priority = f.priority;
  repeatOffsetDate = f.repeatOffsetDate;
  order = f.order;
  checklist = f.checklist;
  cachedDaysFromNow = -1;
}

TodoItemFields TodoItem::fields() const {
  TodoItemFields f;
  static_cast<CalendarItemFields&>(f) = itemFields();
  f.needsCloudSync = needsCloudSync;
  f.listId = listId;
  f.tagIds = tagIds;
  f.isCompleted = isCompleted;
  f.completedAt = completedAt;
  f.priority = priority;
  f.repeatOffsetDate = repeatOffsetDate;
  f.order = order;
  f.checklist = checklist;
  return f;
}

Json TodoItem::toJson() const {
  const auto stored = [this](const DateTime& v) {
    return usesDateOnlyTime() ? itemzones::allDayDate(v, startTimezone)
                              : itemzones::wallClock(v, startTimezone, timezoneDefinitionFor(startTimezone));
  };
  Json j = Json::object();
  j["id"] = id;
  j["categoryId"] = categoryId;
  j["remoteId"] = remoteId;
  j["title"] = title;
  j["description"] = optionalText(description);
  j["location"] = optionalText(location);
  j["start"] = isoOrNull(startWallClock());
  j["startTimezone"] = optionalText(startTimezone);
  j["startTimezoneDefinition"] = optionalText(startTimezoneDefinition);
  j["endTimezoneDefinition"] = optionalText(endTimezoneDefinition);
  j["end"] = isoOrNull(endWallClock());
  j["endTimezone"] = optionalText(endTimezone);
  j["allDay"] = allDay;
  j["recurrence"] = recurrence ? Json(json::dump(recurrence->toJson())) : Json(nullptr);
  j["reminders"] = reminders ? Json(json::dump(reminders::toJsonList(*reminders))) : Json(nullptr);
  if (exDates) {
    Json list = Json::array();
    for (const DateTime& d : *exDates) list.push_back(stored(d).toIso8601());
    j["exDates"] = json::dump(list);
  } else {
    j["exDates"] = nullptr;
  }
  j["color"] = color ? Json(qint64(*color)) : Json(nullptr);
  j["specialData"] = specialData ? Json(json::dump(specialData->toJson())) : Json(nullptr);
  j["createdAt"] = isoOrNull(createdAt);
  j["updatedAt"] = isoOrNull(updatedAt);
  j["deletedAt"] = isoOrNull(deletedAt());
  j["syncStatus"] = int(syncStatus);
  j["needsCloudSync"] = needsCloudSync;
  j["syncRetryCount"] = syncRetryCount;
  j["lastSyncAttempt"] = isoOrNull(lastSyncAttempt());
  j["syncError"] = optionalText(syncError());
  j["isCompleted"] = isCompleted;
  j["completedAt"] = isoOrNull(completedAt);
  j["priority"] = int(priority);
  j["listId"] = listId;
  j["tagIds"] = tagIds.join(u',');
  j["repeatOffsetDate"] = repeatOffsetDate ? Json(stored(*repeatOffsetDate).toIso8601()) : Json(nullptr);
  j["sortOrder"] = order;
  j["star"] = star;
  Json list = Json::array();
  for (const ChecklistItem& c : checklist) list.push_back(c.toJson());
  j["checklist"] = json::dump(list);
  return j;
}

Json TodoItem::toJsonSimple() const {
  Json j = CalendarItem::toJsonSimple();
  j["type"] = "todo";
  j["is_completed"] = isCompleted;
  j["priority"] = TodoPriorityExt::name(priority);
  j["list_id"] = listId;
  return j;
}

TodoItem TodoItem::fromJson(const Json& map) { return fromJson(map, TodoSeriesContext::current()); }

TodoItem TodoItem::fromJson(const Json& map, const TodoSeriesContext& context) {
  if (!map.is_object()) todojson::fail(kTodoRecord, "a map is expected");
  const todojson::Members m(map);
  TodoItemFields f;
  const auto createdAt = todojson::isoDate(m, "createdAt", kTodoRecord);
  const auto updatedAt = todojson::isoDate(m, "updatedAt", kTodoRecord);
  f.allDay = todojson::oneOrTrue(m, "allDay");
  f.startTimezone = todojson::textForm(m, "startTimezone");
  f.endTimezone = todojson::textForm(m, "endTimezone");
  if (todojson::present(m, "recurrence")) {
    const Json& v = *todojson::member(m, "recurrence");
    if (v.is_string() || v.is_object()) {
      const auto rule = decodedTodoValue(v);
      if (!rule || !rule->is_object()) todojson::fail(kTodoRecord, "recurrence must be a map");
      f.recurrence = EventRecurrence::fromJson(*rule);
    }
  }
  f.startTimezoneDefinition = todojson::textForm(m, "startTimezoneDefinition");
  f.endTimezoneDefinition = todojson::textForm(m, "endTimezoneDefinition");
  if (todojson::present(m, "exDates")) {
    const auto list = decodedTodoValue(*todojson::member(m, "exDates"));
    if (list && list->is_array()) {
      QList<DateTime> dates;
      for (const Json& v : *list)
        if (auto d = storedTodoDate(v, f.startTimezone, f.allDay, f.startTimezoneDefinition)) dates << *d;
      f.exDates = dates;
    }
  }
  if (todojson::present(m, "reminders")) {
    const auto list = decodedTodoValue(*todojson::member(m, "reminders"));
    if (list && list->is_array()) {
      for (const Json& r : *list)
        if (!r.is_object()) todojson::fail(kTodoRecord, "reminders must hold maps");
      f.reminders = reminders::fromJsonList(*list);
    }
  } else if (todojson::present(m, "reminder") && todojson::member(m, "reminder")->is_object()) {
    f.reminders = QList<EventReminder>{EventReminder::fromJson(*todojson::member(m, "reminder"))};
  }
  if (todojson::present(m, "color")) {
    const Json& c = *todojson::member(m, "color");
    if (c.is_number_integer()) {
      f.color = quint32(c.get<qint64>());
    } else {
      bool ok = false;
      const qint64 v = todojson::textForm(m, "color")->trimmed().toLongLong(&ok);
      if (ok) f.color = quint32(v);
    }
  }
  if (todojson::present(m, "specialData")) {
    const Json& v = *todojson::member(m, "specialData");
    if (v.is_string() || v.is_object()) {
      const auto data = decodedTodoValue(v);
      if (!data || !data->is_object()) todojson::fail(kTodoRecord, "specialData must be a map");
      f.specialData = SpecialEventData::fromJson(*data);
    }
  }
  if (todojson::present(m, "checklist")) {
    const auto list = decodedTodoValue(*todojson::member(m, "checklist"));
    if (list && list->is_array())
      for (const Json& c : *list) f.checklist << ChecklistItem::fromJson(c);
  }
  f.id = todojson::text(m, "id", kTodoRecord).value_or(QString());
  f.remoteId = todojson::text(m, "remoteId", kTodoRecord).value_or(QString());
  f.categoryId = todojson::text(m, "categoryId", kTodoRecord).value_or(QString());
  f.title = todojson::text(m, "title", kTodoRecord).value_or(QString());
  f.description = todojson::text(m, "description", kTodoRecord);
  f.location = todojson::text(m, "location", kTodoRecord);
  const bool birthday = f.specialData && f.specialData->type == SpecialEventType::birthday;
  const bool dateOnly = f.allDay && !birthday;
  if (todojson::present(m, "start")) f.start = storedTodoDate(*todojson::member(m, "start"), f.startTimezone, dateOnly, f.startTimezoneDefinition);
  if (todojson::present(m, "end")) {
    const auto zone = f.endTimezone && !f.endTimezone->isEmpty() ? f.endTimezone : f.startTimezone;
    f.end = storedTodoDate(*todojson::member(m, "end"), zone, dateOnly, f.endTimezoneDefinition);
  }
  f.deletedAt = todojson::isoDate(m, "deletedAt", kTodoRecord);
  f.lastSyncAttempt = todojson::isoDate(m, "lastSyncAttempt", kTodoRecord);
  f.completedAt = todojson::isoDate(m, "completedAt", kTodoRecord);
  const int status = todojson::strictInt(m, "syncStatus", kTodoRecord);
  if (status < 0 || status > 4) throw std::out_of_range("todo: syncStatus out of range");
  f.syncStatus = SyncStatus(status);
  const int prio = todojson::strictInt(m, "priority", kTodoRecord);
  if (prio < 0 || prio > 3) throw std::out_of_range("todo: priority out of range");
  f.priority = TodoPriority(prio);
  f.order = todojson::strictInt(m, "sortOrder", kTodoRecord);
  f.syncRetryCount = todojson::strictInt(m, "syncRetryCount", kTodoRecord);
  f.syncError = todojson::text(m, "syncError", kTodoRecord);
  f.needsCloudSync = todojson::oneOrTrue(m, "needsCloudSync");
  f.isCompleted = todojson::oneOrTrue(m, "isCompleted");
  f.star = todojson::oneOrTrue(m, "star");
  if (const auto tags = todojson::text(m, "tagIds", kTodoRecord); tags && !tags->isEmpty()) f.tagIds = tags->split(u',');
  f.listId = todojson::text(m, "listId", kTodoRecord).value_or(QString());
  if (todojson::present(m, "repeatOffsetDate"))
    f.repeatOffsetDate = storedTodoDate(*todojson::member(m, "repeatOffsetDate"), f.startTimezone, f.allDay, f.startTimezoneDefinition);
  TodoItem todo(std::move(f), context);
  // A row without created or updated times keeps none (the cached fields do
  // not depend on them).
  todo.createdAt = createdAt;
  todo.updatedAt = updatedAt;
  return todo;
}

TodoItem TodoItem::copyWith(const Changes& c) const { return copyWith(c, TodoSeriesContext::current()); }

TodoItem TodoItem::copyWith(const Changes& c, const TodoSeriesContext& context) const {
  TodoItemFields f = fields();
  applyCommonItemChanges(f, c, *this);
  const auto set = [](auto& field, const auto& value) {
    if (value) field = *value;
  };
  set(f.listId, c.listId);
  set(f.isCompleted, c.isCompleted);
  set(f.needsCloudSync, c.needsCloudSync);
  if (c.completedAt) f.completedAt = c.completedAt;
  set(f.priority, c.priority);
  set(f.tagIds, c.tagIds);
  if (c.repeatOffsetDate) f.repeatOffsetDate = c.repeatOffsetDate;
  set(f.order, c.order);
  set(f.checklist, c.checklist);
  if (c.clearSchedule) {
    f.start.reset();
    f.startTimezone.reset();
    f.startTimezoneDefinition.reset();
    f.end.reset();
    f.endTimezone.reset();
    f.endTimezoneDefinition.reset();
    f.recurrence.reset();
  }
  if (c.clearRecurrence) f.recurrence.reset();
  return TodoItem(std::move(f), context);
}

std::shared_ptr<CalendarItem> TodoItem::copyItemWith(const OccurrenceChanges& c) const {
  // An occurrence copy of the range queries: the master's cached fields
  // stay, so no series walk runs per copy.
  auto copy = std::make_shared<TodoItem>(*this);
  if (c.id) copy->id = *c.id;
  if (c.start) copy->start = c.start;
  if (c.startTimezone) {
    if (c.startTimezone != startTimezone) copy->startTimezoneDefinition.reset();
    copy->startTimezone = c.startTimezone;
  }
  if (c.end) copy->end = c.end;
  if (c.endTimezone) {
    if (c.endTimezone != endTimezone) copy->endTimezoneDefinition.reset();
    copy->endTimezone = c.endTimezone;
  }
  return copy;
}

QString todoOccurrenceId(const QString& masterId, const DateTime& date) {
  return masterId + QStringLiteral("__") + QString::number(date.year()).rightJustified(4, u'0') + u'-' +
         twoDigitText(date.month()) + u'-' + twoDigitText(date.day());
}
