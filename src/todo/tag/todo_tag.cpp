#include "todo/tag/todo_tag.h"

#include "calendar/event/todo_json_read.h"

#include <QDateTime>

namespace {

constexpr const char* kTagRecord = "tag";

int compareTagText(const QString& a, const QString& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

TodoTag::TodoTag(TodoTagFields f)
    : id(f.id), cloudId(f.cloudId), name(f.name), color(f.color), sortOrder(f.sortOrder), isSystem(f.isSystem),
      lastUsedAt(f.lastUsedAt) {
  const DateTime now = DateTime::fromMillis(QDateTime::currentMSecsSinceEpoch());
  remoteId = f.remoteId;
  createdAt = f.createdAt ? f.createdAt : now;
  updatedAt = f.updatedAt ? f.updatedAt : now;
  syncStatus = f.syncStatus;
  syncRetryCount = f.syncRetryCount;
  setRareSyncFields(f.deletedAt, f.lastSyncAttempt, f.syncError);
}

Json TodoTag::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["cloudId"] = cloudId;
  j["name"] = name;
  j["color"] = qint64(color);
  j["sortOrder"] = sortOrder;
  j["isSystem"] = isSystem;
  j["lastUsedAt"] = lastUsedAt ? Json(lastUsedAt->toUtc().toIso8601()) : Json(nullptr);
  const Json meta = toSyncMetaJson();
  for (const auto& [k, v] : meta.items()) j[k] = v;
  return j;
}

TodoTag TodoTag::fromJson(const Json& map) {
  if (!map.is_object()) todojson::fail(kTagRecord, "a map is expected");
  TodoTagFields f;
  f.id = todojson::requiredText(map, "id", kTagRecord);
  f.name = todojson::requiredText(map, "name", kTagRecord);
  f.cloudId = todojson::textForm(map, "cloudId").value_or(QString());
  f.remoteId = todojson::textForm(map, "remoteId").value_or(QString());
  f.color = quint32(todojson::lenientInt(map, "color").value_or(0xFF9E9E9E));
  f.sortOrder = int(todojson::lenientInt(map, "sortOrder").value_or(0));
  f.syncRetryCount = int(todojson::lenientInt(map, "syncRetryCount").value_or(0));
  f.isSystem = todojson::trueOrOne(map, "isSystem");
  f.lastUsedAt = todojson::isoDate(map, "lastUsedAt", kTagRecord);
  f.createdAt = todojson::isoDate(map, "createdAt", kTagRecord);
  f.updatedAt = todojson::isoDate(map, "updatedAt", kTagRecord);
  f.deletedAt = todojson::isoDate(map, "deletedAt", kTagRecord);
  f.lastSyncAttempt = todojson::isoDate(map, "lastSyncAttempt", kTagRecord);
  if (auto it = map.find("syncStatus"); it != map.end() && !it->is_null()) {
    const qint64 s = todojson::lenientInt(map, "syncStatus").value_or(0);
    if (s < 0 || s > 4) throw std::out_of_range("tag: syncStatus out of range");
    f.syncStatus = SyncStatus(s);
  }
  if (auto it = map.find("syncError"); it != map.end() && !it->is_null()) {
    if (!it->is_string()) todojson::fail(kTagRecord, "syncError must be text");
    f.syncError = QString::fromStdString(it->get<std::string>());
  }
  return TodoTag(std::move(f));
}

TodoTag TodoTag::copyWith(const Changes& c) const {
  TodoTag out = *this;
  if (c.id) out.id = *c.id;
  if (c.cloudId) out.cloudId = *c.cloudId;
  if (c.name) out.name = *c.name;
  if (c.color) out.color = *c.color;
  if (c.sortOrder) out.sortOrder = *c.sortOrder;
  if (c.isSystem) out.isSystem = *c.isSystem;
  if (c.lastUsedAt) out.lastUsedAt = c.lastUsedAt;
  if (c.remoteId) out.remoteId = *c.remoteId;
  if (c.syncStatus) out.syncStatus = *c.syncStatus;
  if (c.syncRetryCount) out.syncRetryCount = *c.syncRetryCount;
  return out;
}

int TodoTag::compareDisplayOrder(const TodoTag& a, const TodoTag& b) {
  if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder ? -1 : 1;
  if (const int c = compareTagText(a.name, b.name)) return c;
  return compareTagText(a.cloudKey(), b.cloudKey());
}

int TodoTag::comparePickerOrder(const TodoTag& a, const TodoTag& b) {
  const qint64 ua = a.lastUsedAt ? a.lastUsedAt->microsecondsSinceEpoch() : 0;
  const qint64 ub = b.lastUsedAt ? b.lastUsedAt->microsecondsSinceEpoch() : 0;
  if (ua != ub) return ua > ub ? -1 : 1;
  return compareDisplayOrder(a, b);
}

std::optional<DateTime> TodoTag::latestUsage(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  if (!a) return b;
  if (!b) return a;
  return b->isAfter(*a) ? b : a;
}

QList<TodoTag> _defaultTags() {
  const auto tag = [](const char* id, const char* name, quint32 color, int order) {
    return TodoTag(TodoTagFields{.id = QString::fromUtf8(id), .name = QString::fromUtf8(name), .color = color,
                                 .sortOrder = order, .isSystem = true});
  };
  return {tag("default_tag_work", "工作", 0xFF2196F3, 0), tag("default_tag_personal", "个人", 0xFF9C27B0, 1),
          tag("default_tag_family", "家庭", 0xFFFFB300, 2)};
}
