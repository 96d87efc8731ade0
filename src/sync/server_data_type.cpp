#include "sync/server_data_type.h"

namespace {

struct ServerDataTypeInfo {
  ServerDataType type;
  const char* snake;
  const char* name;
};

constexpr ServerDataTypeInfo kServerDataTypes[] = {
    {ServerDataType::event, "event", "event"},
    {ServerDataType::todo, "todo", "todo"},
    {ServerDataType::category, "category", "category"},
    {ServerDataType::record, "record", "record"},
    {ServerDataType::arrange, "arrange", "arrange"},
    {ServerDataType::note, "note", "note"},
    {ServerDataType::todoList, "todo_list", "todoList"},
    {ServerDataType::todoTag, "todo_tag", "todoTag"},
    {ServerDataType::recordCategory, "record_category", "recordCategory"},
    {ServerDataType::course, "course", "course"},
    {ServerDataType::cycle, "cycle", "cycle"},
    {ServerDataType::noteGroup, "note_group", "noteGroup"},
};

const ServerDataTypeInfo& infoOf(ServerDataType type) {
  for (const ServerDataTypeInfo& info : kServerDataTypes)
    if (info.type == type) return info;
  return kServerDataTypes[0];
}

}  // namespace

const QList<ServerDataType>& allServerDataTypes() {
  static const QList<ServerDataType> all = [] {
    QList<ServerDataType> out;
    for (const ServerDataTypeInfo& info : kServerDataTypes) out.append(info.type);
    return out;
  }();
  return all;
}

std::optional<ServerDataType> serverDataTypeFromWire(int number) {
  for (const ServerDataTypeInfo& info : kServerDataTypes)
    if (int(info.type) == number) return info.type;
  return std::nullopt;
}

QString snakeName(ServerDataType type) { return QString::fromLatin1(infoOf(type).snake); }
QString serverDataTypeName(ServerDataType type) { return QString::fromLatin1(infoOf(type).name); }
QString cursorKey(ServerDataType type) { return QStringLiteral("last_server_time_") + snakeName(type); }
QString listKey(ServerDataType type) { return snakeName(type) + QStringLiteral("_list"); }
QString cursorReplyKey(ServerDataType type) { return snakeName(type) + QStringLiteral("_last_server_time"); }
