#pragma once

#include <QString>

#include <functional>

class SqliteDatabase;
class SqliteStatement;

// A damaged SQLite file (garbage, truncated, pages that no longer read) is
// kept aside whole, and a fresh file with every row that still reads takes its
// place, with the old file's tables, indexes and schema version, so the
// store's usual open upgrades it as any older file.
namespace sqlite_salvage {

struct Outcome {
  QString backupPath;     // the damaged file as it was; empty when no copy could be made
  int rowsRecovered = 0;  // over all tables
  QString error;          // why the file could not be replaced; empty when it was
  [[nodiscard]] bool replaced() const { return error.isEmpty(); }
};

// Nothing may hold a connection to `path` meanwhile. Safe on a worker thread.
[[nodiscard]] Outcome rebuild(const QString& path);

// Calls `row` with every row of `table` (SELECT *) that can still be read: a
// walk in rowid order that jumps over pages it cannot read, then the rows the
// table's indexes name that the jumps passed over. A row whose own page is
// damaged is lost. `table` is a name of our own, never outside text.
void walkReadableRows(SqliteDatabase& db, const QString& table, const std::function<void(const SqliteStatement&)>& row);

}  // namespace sqlite_salvage
