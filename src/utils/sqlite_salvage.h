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
  int rowsRecovered = 0;  // over all tables: the rows the fresh file holds
  // Rows that read but could not be put back (nothing of them read but their
  // key, or they break the table's rules): they stay in the copy aside.
  int rowsDropped = 0;
  // The highest id the damaged file's counters of AUTOINCREMENT tables still
  // showed; 0 when none read.
  qint64 highestId = 0;
  QString error;          // why the file could not be replaced; empty when it was
  [[nodiscard]] bool replaced() const { return error.isEmpty(); }
};

// Nothing may hold a connection to `path` meanwhile. Safe on a worker thread.
// A file that cannot even be copied (a folder, a file that does not read) is
// moved aside as it is, and an empty file takes its place; so does one whose
// rows cannot be written back at all, so that the store opens whatever the
// damage. A file that was kept aside before, byte for byte, is not copied
// again: a start that keeps failing does not fill the disk with copies.
[[nodiscard]] Outcome rebuild(const QString& path);

// Why a store cannot use the file at `path` as it stands, before SQLite
// opens it (which would refuse it with a bare error, or take an empty file
// for a new database): it is a folder or no plain file, it cannot be read,
// it is read-only, it is empty with no log beside it to hold its rows, its
// first bytes are no SQLite header, or it is shorter than its header says.
// Empty when the file is missing or looks usable.
[[nodiscard]] QString problemOf(const QString& path);

// Raises the counter of every AUTOINCREMENT table to at least `floor`, so the
// next new row's id is above it. One transaction.
[[nodiscard]] bool raiseIdFloor(SqliteDatabase& db, qint64 floor);

// The highest id the counters of the AUTOINCREMENT tables hold; 0 when none.
[[nodiscard]] qint64 highestCountedId(SqliteDatabase& db);

// Calls `row` with every row of `table` (SELECT *) that can still be read: a
// walk in rowid order that jumps over pages it cannot read, then the rows the
// table's indexes name that the jumps passed over. A row whose own page is
// damaged is lost. `table` is a name of our own, never outside text.
void walkReadableRows(SqliteDatabase& db, const QString& table, const std::function<void(const SqliteStatement&)>& row);

}  // namespace sqlite_salvage
