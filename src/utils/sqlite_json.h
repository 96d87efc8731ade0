#pragma once

#include "utils/json.h"
#include "utils/sqlite_database.h"

#include <string>
#include <vector>

// A result cell as JSON: integers, reals, text (as stored), blobs as text, NULL as null.
[[nodiscard]] Json sqliteCellJson(const SqliteStatement& statement, int column);
// A result row as a JSON object under the given column names (unique); without
// `keepNulls`, NULL cells are left out.
[[nodiscard]] Json sqliteRowJson(const SqliteStatement& statement, const std::vector<std::string>& names,
                                 bool keepNulls = true);
// The statement's column names, for sqliteRowJson.
[[nodiscard]] std::vector<std::string> sqliteColumnNames(const SqliteStatement& statement);
