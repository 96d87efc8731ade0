#include "todo/account/todo_account_item.h"

#include "calendar/event/todo_item.h"

Json TodoAccountItem::toMap() const {
  Json list = Json::array();
  for (const TodoListItem& l : lists) list.push_back(l.toMap());
  Json j = Json::object();
  j["id"] = id;
  j["type"] = int(type);
  j["displayName"] = displayName;
  j["email"] = email ? Json(*email) : Json(nullptr);
  j["lists"] = json::dump(list);
  return j;
}

TodoAccountItem TodoAccountItem::fromMap(const Json& map) {
  if (!map.is_object()) throw TodoFormatError("account: a map is expected");
  TodoAccountItem a;
  a.id = json::getString(map, "id");
  const qint64 type = json::optInt(map, "type").value_or(0);
  a.type = type >= 0 && type <= 3 ? TodoAccountType(type) : TodoAccountType::other;
  a.displayName = json::getString(map, "displayName");
  a.email = json::optString(map, "email");
  if (const auto text = json::optString(map, "lists")) {
    const auto decoded = json::parse(*text);
    if (!decoded || !decoded->is_array()) throw TodoFormatError("account: lists must be a JSON list");
    for (const Json& l : *decoded) a.lists << TodoListItem::fromMap(l);
  }
  return a;
}
