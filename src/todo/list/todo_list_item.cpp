#include "todo/list/todo_list_item.h"

#include "calendar/event/todo_json_read.h"

namespace {

constexpr const char* kListRecord = "list";

}  // namespace

TodoListItem::TodoListItem(TodoListItemFields f)
    : accountId(f.accountId), id(f.id), cloudId(f.cloudId), name(f.name), sortOrder(f.sortOrder),
      parentId(f.parentId), color(f.color), isSystem(f.isSystem) {
  remoteId = f.remoteId;
  createdAt = f.createdAt;
  updatedAt = f.updatedAt;
  syncStatus = f.syncStatus;
  syncRetryCount = f.syncRetryCount;
  setRareSyncFields(f.deletedAt, f.lastSyncAttempt, f.syncError);
}

Json TodoListItem::toMap() const {
  Json j = Json::object();
  j["accountId"] = accountId;
  j["id"] = id;
  j["cloudId"] = cloudId;
  j["name"] = name;
  j["sortOrder"] = sortOrder;
  j["parentId"] = parentId ? Json(*parentId) : Json(nullptr);
  j["color"] = qint64(color);
  j["isSystem"] = isSystem;
  const Json meta = toSyncMetaJson();
  for (const auto& [k, v] : meta.items()) j[k] = v;
  return j;
}

TodoListItem TodoListItem::fromMap(const Json& map) {
  if (!map.is_object()) throw TodoFormatError("list: a map is expected");
  TodoListItemFields f;
  f.accountId = todojson::textForm(map, "accountId").value_or(QStringLiteral("default_todo_account"));
  f.id = todojson::requiredText(map, "id", kListRecord);
  f.name = todojson::requiredText(map, "name", kListRecord);
  f.cloudId = todojson::textForm(map, "cloudId").value_or(QString());
  f.sortOrder = int(todojson::lenientInt(map, "sortOrder").value_or(0));
  f.parentId = todojson::textForm(map, "parentId");
  f.color = quint32(todojson::lenientInt(map, "color").value_or(0xFF2196F3));
  f.isSystem = todojson::trueOrOne(map, "isSystem");
  f.remoteId = todojson::textForm(map, "remoteId").value_or(QString());
  f.createdAt = todojson::lenientIsoDate(map, "createdAt");
  f.updatedAt = todojson::lenientIsoDate(map, "updatedAt");
  f.deletedAt = todojson::lenientIsoDate(map, "deletedAt");
  f.lastSyncAttempt = todojson::lenientIsoDate(map, "lastSyncAttempt");
  if (auto it = map.find("syncStatus"); it != map.end() && !it->is_null()) {
    const qint64 s = todojson::lenientInt(map, "syncStatus").value_or(0);
    f.syncStatus = s >= 0 && s <= 4 ? SyncStatus(s) : SyncStatus::pending;
  }
  f.syncRetryCount = int(todojson::lenientInt(map, "syncRetryCount").value_or(0));
  if (auto it = map.find("syncError"); it != map.end() && it->is_string())
    f.syncError = QString::fromStdString(it->get<std::string>());
  return TodoListItem(std::move(f));
}

TodoListItem TodoListItem::copyWith(const Changes& c) const {
  TodoListItem out = *this;
  if (c.id) out.id = *c.id;
  if (c.cloudId) out.cloudId = *c.cloudId;
  if (c.name) out.name = *c.name;
  if (c.sortOrder) out.sortOrder = *c.sortOrder;
  if (c.parentId) out.parentId = c.parentId;
  if (c.clearParent) out.parentId.reset();
  if (c.color) out.color = *c.color;
  if (c.isSystem) out.isSystem = *c.isSystem;
  if (c.remoteId) out.remoteId = *c.remoteId;
  if (c.syncStatus) out.syncStatus = *c.syncStatus;
  if (c.syncRetryCount) out.syncRetryCount = *c.syncRetryCount;
  return out;
}

int TodoListItem::compareDisplayOrder(const TodoListItem& a, const TodoListItem& b) {
  if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder ? -1 : 1;
  const int c = a.cloudKey().compare(b.cloudKey());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
