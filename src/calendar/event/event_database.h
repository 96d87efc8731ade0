#pragma once

#include "utils/json.h"
#include "utils/sqlite_database.h"
#include "utils/sqlite_worker.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CalendarEvent;
class Engine;

// events.db: one row per stored event, the row being the event's full JSON map.
//
// Every operation runs on the file's SqliteWorker, one at a time, in the order
// the operations were started: a write started without waiting for it still
// lands before any later write of the same row. Results come back on the
// thread that owns this object. A failed write is logged.
class EventDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 5;
  static constexpr const char* fileName = "events.db";

  // Empty text: success.
  using Done = std::function<void(const QString& error)>;
  using RowsDone = std::function<void(QList<Json> rows, const QString& error)>;

  explicit EventDatabase(Engine& engine);
  // A database at `path` (tests, benchmarks).
  explicit EventDatabase(const QString& path);
  // Lets every started operation finish.
  ~EventDatabase() override;

  [[nodiscard]] const QString& path() const { return _path; }

  // Columns of a new table, in order.
  [[nodiscard]] static const QStringList& columns();
  // The CREATE TABLE statement of a new database.
  [[nodiscard]] static QString createTableSql();
  // Create and upgrade steps of the file.
  [[nodiscard]] static SqliteDatabase::Schema schema();
  // A row map's value as it goes into a column.
  [[nodiscard]] static SqlValue columnValue(const Json& value);

  // --- row operations, each one transaction ---
  // INSERT OR REPLACE of whole rows (columns the map lacks become NULL).
  void insertRows(QList<Json> rows, Done done = {});
  // UPDATE of whole rows by id; nothing for an empty list.
  void updateRows(QList<Json> rows, Done done = {});
  // The same for events, whose rows are built on the worker: a large
  // import's rows cost more than writing them. The events are the caller's
  // copies, read there alone.
  void insertEvents(QList<CalendarEvent> events, Done done = {});
  void updateEvents(QList<CalendarEvent> events, Done done = {});
  // New rows, changed rows and deleted ids together, in one transaction: all
  // land or none.
  void writeRows(QList<Json> inserts, QList<Json> updates, QStringList deletes = {}, Done done = {});
  // New and changed events together, in one transaction, their rows made on
  // the worker (as insertEvents): a batch of any size lands whole or not at all.
  void writeEvents(QList<CalendarEvent> inserts, QList<CalendarEvent> updates, Done done = {});
  void deleteIds(QStringList ids, Done done = {});
  void deleteByCategoryId(QString categoryId, Done done = {});
  void moveToCategory(QString fromCategoryId, QString toCategoryId, Done done = {});
  void clearAll(Done done = {});

  // Every row in table order, column name to value.
  void selectAll(RowsDone done);
  // Every row in table order decoded into an event, on the worker. A row that
  // does not decode is left out of `events`, named in `unreadable` ("id: why")
  // and left in the file as it is.
  //
  // A file another connection keeps locked answers an error with `busy` set.
  // A damaged file (it is no database, or a page no longer reads) is kept
  // aside whole and rebuilt from every row that still reads, by the worker
  // as for every store, and `recovery` says so; when no fresh file can be
  // made, the damaged one is never written again.
  struct Recovery {
    QString backupPath;  // the damaged file as it was; empty when no copy could be made
    int rowsRecovered = 0;
    int rowsDropped = 0;  // rows that read but stayed in the copy aside
    QString error;       // why the file could not be replaced; empty when it was
  };
  struct LoadedEvents {
    QList<std::shared_ptr<CalendarEvent>> events;
    QStringList unreadable;
    bool busy = false;
    std::optional<Recovery> recovery;
  };
  using EventsDone = std::function<void(LoadedEvents loaded, const QString& error)>;
  // With `read`, the events also come in runs as they are decoded, in order
  // and before `done`, so that the owner files them while the worker reads
  // on. It is called on the load's own threads, one run at a time (each call
  // sees what the one before did), never on the owner's: what it fills is
  // the owner's once `done` is called. A run that begins a new pass over the
  // file (a damaged file rebuilt and read again) has `restart` set: the runs
  // before it are void. `done` still has every event, and the last word: a
  // load that answers busy or an error voids the runs.
  using EventsRead = std::function<void(const QList<std::shared_ptr<CalendarEvent>>& events, bool restart)>;
  // With `counted`, each pass first tells how many rows the file holds as it
  // begins, as `read` is called and before the pass's first run: a hint to
  // size the owner's tables by once (the rows read may still differ).
  using RowsCounted = std::function<void(qsizetype rows)>;
  void selectAllEvents(EventsDone done, EventsRead read = {}, RowsCounted counted = {});
  void selectById(QString id, RowsDone done);
  void selectByCategoryId(QString categoryId, RowsDone done);

  // Marks rows synced (status 2) that are still pending with the given
  // updatedAt text (null: none), so a row edited meanwhile keeps its state.
  struct PendingRow {
    QString id;
    std::optional<QString> updatedAt;
  };
  void markPendingRowsSynced(QList<PendingRow> rows, Done done = {});

 private:
  using Action = SqliteWorker::Action;
  void submitWrite(const char* what, Action action, Done done);
  // Inserts or updates `count` whole rows in one transaction, the rows made on the worker.
  void submitRows(bool insert, qsizetype count, std::function<QList<Json>()> rows, Done done);
  void submitRead(std::function<bool(SqliteDatabase&, QList<Json>&, QString&)> action, RowsDone done);

  QString _path;
  // Last: destroyed first, it lets every started operation finish.
  std::unique_ptr<SqliteWorker> _worker;
};
