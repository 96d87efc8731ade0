#pragma once

#include <QList>
#include <QString>

#include <optional>

// The data kinds of the sync wire. The value is the wire number (`data_type`);
// numbers 3 and 8 are not used.
enum class ServerDataType {
  event = 1,
  todo = 2,
  category = 4,
  record = 5,
  arrange = 6,
  note = 7,
  todoList = 9,
  todoTag = 10,
  recordCategory = 11,
  course = 12,
  cycle = 13,
  noteGroup = 14,
};

// The twelve kinds in declared order.
[[nodiscard]] const QList<ServerDataType>& allServerDataTypes();
[[nodiscard]] constexpr int wireNumber(ServerDataType type) { return int(type); }
[[nodiscard]] std::optional<ServerDataType> serverDataTypeFromWire(int number);
// The snake name that forms every key of the kind: "todo_list".
[[nodiscard]] QString snakeName(ServerDataType type);
// The enum value's own name: "todoList".
[[nodiscard]] QString serverDataTypeName(ServerDataType type);
// "last_server_time_" + snake name: the pull cursor's key in sync_meta (and the
// legacy preference that held it before).
[[nodiscard]] QString cursorKey(ServerDataType type);
// The reply's keys of a kind: snake name + "_list" and + "_last_server_time".
[[nodiscard]] QString listKey(ServerDataType type);
[[nodiscard]] QString cursorReplyKey(ServerDataType type);
