#include "utils/sqlite_json.h"

#include <sqlite3.h>

Json sqliteCellJson(const SqliteStatement& s, int i) {
  switch (s.type(i)) {
    case SQLITE_INTEGER: return s.int64(i);
    case SQLITE_FLOAT: return s.real(i);
    case SQLITE_TEXT: return s.utf8(i);
    case SQLITE_BLOB: return s.blob(i).toStdString();
    default: return nullptr;
  }
}

Json sqliteRowJson(const SqliteStatement& s, const std::vector<std::string>& names, bool keepNulls) {
  Json row(Json::value_t::object);
  // Column names are unique: append without the map's search for each name.
  auto& cells = static_cast<Json::object_t::Container&>(row.get_ref<Json::object_t&>());
  cells.reserve(names.size());
  for (int i = 0; i < int(names.size()); ++i)
    if (keepNulls || s.type(i) != SQLITE_NULL) cells.emplace_back(names[size_t(i)], sqliteCellJson(s, i));
  return row;
}

std::vector<std::string> sqliteColumnNames(const SqliteStatement& s) {
  std::vector<std::string> names;
  names.reserve(size_t(s.columnCount()));
  for (int i = 0; i < s.columnCount(); ++i) names.push_back(s.columnName(i).toStdString());
  return names;
}
