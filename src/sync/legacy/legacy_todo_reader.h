#pragma once

#include "calendar/event/todo_item.h"
#include "todo/list/todo_list_item.h"
#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>

class Engine;
class TodoTagManager;

// Reading the sync service's flat to-do records back into to-dos. Tags are
// found in (and a record's single tag name may be added to) the tag store
// passed in; without one the to-do gets no tags.

namespace legacy {

// The error texts of a relation the extension names but this device lacks.
inline constexpr const char* kTodoTagsNotReady = "待办关联标签尚未就绪";
inline constexpr const char* kTodoListNotReady = "待办关联清单尚未就绪";

// `todo` on success, else `error` (one of the texts above).
using TodoReadDone = std::function<void(std::optional<TodoItem> todo, QString error)>;

// One record as a new to-do (fresh id). With `requireResolvedRelations` a
// tag or list the extension names and the device lacks fails the reading.
// Answers on the caller's loop, at once unless a tag had to be stored.
void convertLegacyTodo(Engine& engine, const Json& record, const QString& serverId, bool requireResolvedRelations,
                       TodoTagManager* tags, TodoReadDone done);
// A row of the previous app generation's local data, read against `tags`.
void convertLegacyTodoForImport(Engine& engine, const Json& record, TodoTagManager& tags, TodoReadDone done);

// The list the extension names ("inbox" when none); nullopt with `error` set
// when it names one that cannot be found and relations are required.
[[nodiscard]] std::optional<QString> resolveTodoListId(Engine& engine, const std::optional<Json>& extension,
                                                       bool requireResolvedRelations);
[[nodiscard]] std::optional<TodoListItem> findTodoListByRemoteId(Engine& engine, const QString& remoteId);
[[nodiscard]] std::optional<TodoListItem> findTodoListByName(Engine& engine, const QString& name);
// An ISO-8601 text (or a value whose text form is one); nullopt otherwise.
[[nodiscard]] std::optional<DateTime> parseExtDateTime(const Json& value);
[[nodiscard]] qint64 parseLegacyInt(const Json& value, qint64 fallback = 0);
// One of eight fixed colours, the same for the same name on every device.
[[nodiscard]] quint32 generateColorFromName(const QString& name);

}  // namespace legacy
