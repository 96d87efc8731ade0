#include "sync/sync_queue_database.h"

#include "engine/data_alerts.h"

#include "engine/engine.h"
#include "sync/sync_wire.h"
#include "utils/log.h"
#include "utils/sqlite_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// An account's data type as the staging keys name it.
QString stagingKey(const QString& accountId, int dataType) { return accountId + u':' + QString::number(dataType); }

const QStringList kSyncQueueColumns{
    QStringLiteral("entityId"),      QStringLiteral("operationType"), QStringLiteral("entityType"),
    QStringLiteral("createdAt"),     QStringLiteral("retryCount"),    QStringLiteral("nextRetryTime"),
    QStringLiteral("errorMessage"),  QStringLiteral("errorCode"),     QStringLiteral("remoteId"),
    QStringLiteral("categoryId"),    QStringLiteral("payload"),
};

// The kinds of queued entities, by the names the queue stores.
const QSet<QString> kSyncEntityTypeNames{
    QStringLiteral("event"),    QStringLiteral("todo"),     QStringLiteral("category"),
    QStringLiteral("record"),   QStringLiteral("note"),     QStringLiteral("arrange"),
    QStringLiteral("todoList"), QStringLiteral("todoTag"),  QStringLiteral("recordCategory"),
    QStringLiteral("course"),   QStringLiteral("noteGroup"),
};
const QSet<QString> kSyncOperationNames{QStringLiteral("create"), QStringLiteral("update"), QStringLiteral("delete")};

const char* const kCreateRecoveryTable =
    "CREATE TABLE IF NOT EXISTS cloud_pull_recovery(account_id TEXT NOT NULL,data_type INTEGER NOT NULL,"
    "identity TEXT NOT NULL,wire TEXT NOT NULL,PRIMARY KEY(account_id,data_type,identity))";
const char* const kCreateQueueTable =
    "CREATE TABLE IF NOT EXISTS sync_queue(id INTEGER PRIMARY KEY AUTOINCREMENT,entityId TEXT,entityType TEXT,"
    "operationType TEXT,payload TEXT,createdAt TEXT,retryCount INTEGER,nextRetryTime TEXT,errorMessage TEXT,"
    "errorCode INTEGER,remoteId TEXT,categoryId TEXT)";
const char* const kCreateMetaTable = "CREATE TABLE IF NOT EXISTS sync_meta(key TEXT PRIMARY KEY,value TEXT NOT NULL)";

SqlValue syncSqlValueOf(const Json& value) {
  if (value.is_null()) return nullptr;
  if (value.is_string()) return json::toQ(value.get<std::string>());
  if (value.is_boolean()) return qint64(value.get<bool>() ? 1 : 0);
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number()) return value.get<double>();
  return json::dump(value);
}

Json syncJsonOf(const SqliteStatement& s, int i) {
  switch (s.type(i)) {
    case 1: return s.int64(i);   // SQLITE_INTEGER
    case 2: return s.real(i);    // SQLITE_FLOAT
    case 3: return s.utf8(i);    // SQLITE_TEXT
    case 4: return json::toStd(QString::fromLatin1(s.blob(i).toBase64()));  // SQLITE_BLOB: never written here
    default: return nullptr;
  }
}

// Why a stored queue row cannot become an entry; empty when it can.
QString syncQueueRowProblem(const Json& row) {
  const QString entityType = json::getString(row, "entityType");
  const QString operation = json::getString(row, "operationType");
  if (!kSyncEntityTypeNames.contains(entityType) || !kSyncOperationNames.contains(operation))
    return QStringLiteral("未知同步任务类型");
  const Json payload = row.value("payload", Json());
  if (operation != QLatin1String("delete") && payload.is_string() && !payload.get<std::string>().empty()) {
    const auto parsed = json::parse(std::string_view(payload.get_ref<const std::string&>()));
    if (!parsed || !parsed->is_object()) return QStringLiteral("同步任务内容无法读取");
  }
  return {};
}

// A queue row's values in the order of kSyncQueueColumns.
std::vector<SqlValue> syncQueueRowValues(const Json& row) {
  std::vector<SqlValue> values;
  values.reserve(std::size_t(kSyncQueueColumns.size()) + 1);
  for (const QString& column : kSyncQueueColumns) {
    const auto it = row.is_object() ? row.find(json::toStd(column)) : row.end();
    values.push_back(row.is_object() && it != row.end() ? syncSqlValueOf(*it) : SqlValue(nullptr));
  }
  return values;
}

bool syncInsertQueueRows(SqliteDatabase& db, const QList<Json>& rows, QList<qint64>* rowIds = nullptr) {
  auto put = db.prepare(QStringLiteral("INSERT INTO sync_queue(") + kSyncQueueColumns.join(u',') +
                        QStringLiteral(") VALUES(?,?,?,?,?,?,?,?,?,?,?)"));
  if (!put) return false;
  for (const Json& row : rows) {
    put->reset();
    if (!put->bindAll(syncQueueRowValues(row)) || !put->run()) return false;
    if (rowIds) rowIds->append(db.lastInsertRowId());
  }
  return true;
}

struct StagedRow {
  QString identity;
  Json row;
};

bool syncReadStaged(SqliteDatabase& db, const QString& account, int dataType, QList<StagedRow>& out) {
  return db.query(QStringLiteral("SELECT identity, wire FROM cloud_pull_recovery WHERE account_id = ? AND data_type = ? "
                                 "ORDER BY rowid"),
                  {account, qint64(dataType)}, [&](const SqliteStatement& s) {
                    const QString identity = s.text(0);
                    auto decoded = json::parse(s.utf8(1));
                    if (!decoded) {
                      bool ok = false;
                      const qint64 id = identity.toLongLong(&ok);
                      Json recovery = Json::object();
                      recovery["id"] = ok ? Json(id) : Json();
                      recovery["_unreadableRecovery"] = true;
                      decoded = recovery;
                    }
                    out.append(StagedRow{identity, std::move(*decoded)});
                  });
}

}  // namespace

// What the worker's side knows of the queue (only its operations, which run
// one at a time, touch it): the rows of the last load that could not become
// entries, and the readable rows as the last whole-queue write left them.
struct SyncQueueOnWorker {
  QList<Json> unreadable;
  // Row number → the row as written, while the file is known to hold exactly
  // these readable rows (and the unreadable ones); then a queue write changes
  // only the rows that differ.
  std::optional<QHash<qint64, Json>> stored;
  quint64 storedRebuilds = 0;  // the file's rebuild that `stored` belongs to
};

namespace {

// The statement that writes a queue row again under its number.
std::unique_ptr<SqliteStatement> syncPrepareRowUpdate(SqliteDatabase& db) {
  QStringList assignments;
  for (const QString& column : kSyncQueueColumns) assignments << column + QStringLiteral("=?");
  return db.prepare(QStringLiteral("UPDATE sync_queue SET ") + assignments.join(u',') + QStringLiteral(" WHERE id=?"));
}

bool syncUpdateQueueRow(SqliteStatement& change, const Json& row, qint64 id) {
  std::vector<SqlValue> values = syncQueueRowValues(row);
  values.push_back(id);
  change.reset();
  return change.bindAll(values) && change.run();
}

bool syncDeleteQueueRows(SqliteDatabase& db, const QList<qint64>& rowIds) {
  auto drop = db.prepare(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"));
  if (!drop) return false;
  for (const qint64 id : rowIds) {
    drop->reset();
    if (!drop->bindAll({id}) || !drop->run()) return false;
  }
  return true;
}

// Writes `rows` in place of the readable rows of `stored`, changing only what
// differs: the rows no longer queued are deleted, a row at its `storedRowIds`
// number is updated when it changed, and the new rows (number 0) are appended.
// None when that cannot keep the order of `rows` followed by the rows kept
// aside (a number unknown, out of order, a new row before a stored one, or one
// to append while rows are kept aside): the queue is then written whole.
std::optional<bool> syncWriteChangedRows(SqliteDatabase& db, const QHash<qint64, Json>& stored, const QList<Json>& rows,
                                         const QList<qint64>& storedRowIds, bool rowsKeptAside, QList<qint64>& rowIds) {
  if (storedRowIds.size() != rows.size()) return std::nullopt;
  if (rowsKeptAside && storedRowIds.contains(0)) return std::nullopt;
  qint64 previous = 0;
  bool appending = false;
  for (const qint64 id : storedRowIds) {
    if (id == 0) {
      appending = true;
      continue;
    }
    if (appending || id <= previous || !stored.contains(id)) return std::nullopt;
    previous = id;
  }
  const QSet<qint64> kept(storedRowIds.cbegin(), storedRowIds.cend());
  QList<qint64> gone;
  for (auto it = stored.cbegin(); it != stored.cend(); ++it)
    if (!kept.contains(it.key())) gone.append(it.key());
  if (!syncDeleteQueueRows(db, gone)) return false;
  auto change = syncPrepareRowUpdate(db);
  if (!change) return false;
  QList<Json> added;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const qint64 id = storedRowIds[i];
    if (id == 0) {
      added.append(rows[i]);
      continue;
    }
    rowIds.append(id);
    if (*stored.constFind(id) == rows[i]) continue;
    if (!syncUpdateQueueRow(*change, rows[i], id)) return false;
  }
  return syncInsertQueueRows(db, added, &rowIds);
}

}  // namespace

SyncQueueDatabase::SyncQueueDatabase(Engine& engine)
    : SyncQueueDatabase(QDir(engine.dataDir()).filePath(QString::fromLatin1(fileName))) {
  // A damaged file takes every store's road: kept aside, rebuilt from the rows
  // that still read, and the user told how many; the engine then queues again
  // what the stores hold unsent.
  QPointer<SyncQueueDatabase> self(this);
  engine.get<DataAlerts>().watchStore(*_worker, QStringLiteral("同步队列数据库"), {}, [self] {
    if (self) Q_EMIT self->salvaged();
  });
}

SyncQueueDatabase::SyncQueueDatabase(const QString& path)
    : _worker(std::make_unique<SqliteWorker>(
          this, path, schema(), QStringLiteral("[SyncQueueDatabase]"),
          SqliteWorker::Options{.openLogLine = QStringLiteral("SyncQueueDatabase 打开数据库: ") + path,
                                .salvageDamagedFile = true})) {
  _onWorker = std::make_shared<SyncQueueOnWorker>();
}

SyncQueueDatabase::~SyncQueueDatabase() = default;

const QString& SyncQueueDatabase::path() const { return _worker->path(); }

SqliteDatabase::Schema SyncQueueDatabase::schema() {
  SqliteDatabase::Schema schema;
  schema.version = schemaVersion;
  schema.onCreate = [](SqliteDatabase& db) {
    return db.exec(QString::fromLatin1(kCreateRecoveryTable)) && db.exec(QString::fromLatin1(kCreateQueueTable)) &&
           db.exec(QString::fromLatin1(kCreateMetaTable));
  };
  schema.onUpgrade = [](SqliteDatabase& db, int oldVersion, int) {
    if (oldVersion < 4 && !db.exec(QString::fromLatin1(kCreateRecoveryTable))) return false;
    if (oldVersion < 2 && !db.exec(QString::fromLatin1(kCreateMetaTable))) return false;
    // The column may be there already (a file written by a build between versions).
    if (oldVersion < 3 && !db.columnNames(QStringLiteral("sync_queue")).contains(QLatin1String("errorCode")) &&
        !db.exec(QStringLiteral("ALTER TABLE sync_queue ADD COLUMN errorCode INTEGER")))
      return false;
    return true;
  };
  return schema;
}

// ---- the queue

void SyncQueueDatabase::loadEntries(std::function<void(QList<Json>, QString)> done) {
  struct Loaded {
    QList<Json> rows;
    qsizetype unreadable = 0;
  };
  const std::shared_ptr<SyncQueueOnWorker> onWorker = _onWorker;
  QPointer<SyncQueueDatabase> self(this);
  _worker->read<Loaded>(
      [onWorker](SqliteDatabase& db, Loaded& out, QString&) {
        QList<Json> kept;
        const bool ok = db.query(QStringLiteral("SELECT * FROM sync_queue ORDER BY id"), {}, [&](const SqliteStatement& s) {
          Json row = Json::object();
          for (int i = 0; i < s.columnCount(); ++i) {
            const QString name = s.columnName(i);
            if (name != QLatin1String("id")) row[json::toStd(name)] = syncJsonOf(s, i);
          }
          const QString problem = syncQueueRowProblem(row);
          if (problem.isEmpty()) {
            out.rows.append(std::move(row));
          } else {
            logLine(QStringLiteral("loadEntries 解析失败: ") + problem + QStringLiteral(" raw=") + json::dump(row));
            kept.append(std::move(row));
          }
        });
        if (!ok) return false;
        onWorker->unreadable = kept;
        onWorker->stored.reset();
        out.unreadable = kept.size();
        return true;
      },
      [self, done](Loaded loaded, QString error) {
        if (self && error.isEmpty()) self->_unreadableCount = loaded.unreadable;
        if (done) done(std::move(loaded.rows), error);
      });
}

void SyncQueueDatabase::replaceAll(const QList<Json>& rows, Done done) {
  replaceAllNumbered([rows] { return rows; }, QList<qint64>(rows.size(), 0),
                     [done = std::move(done)](const QList<qint64>&, bool, const QString& error) {
                       if (done) done(error);
                     });
}

void SyncQueueDatabase::replaceAllNumbered(std::function<QList<Json>()> makeRows, QList<qint64> storedRowIds,
                                           std::function<void(QList<qint64> rowIds, bool known, QString error)> done) {
  const std::shared_ptr<SyncQueueOnWorker> onWorker = _onWorker;
  SqliteWorker* const worker = _worker.get();  // it lets every started operation finish first
  // Filled on the worker; read here once the write has ended.
  const auto rowIds = std::make_shared<QList<qint64>>();
  // A misused connection runs the action again: the rows are made once.
  auto rows = std::make_shared<std::optional<QList<Json>>>();
  const std::shared_ptr<HeldWrite> held = takeHeldMeta();
  const auto known = std::make_shared<bool>(true);
  QPointer<SyncQueueDatabase> self(this);
  _worker->submit(
      "replaceAll",
      [makeRows = std::move(makeRows), storedRowIds = std::move(storedRowIds), rows, onWorker, worker, rowIds, known,
       held](SqliteDatabase& db, QString&) {
        if (!*rows) *rows = makeRows();
        const quint64 rebuilds = worker->rebuildCount();
        std::optional<QHash<qint64, Json>> stored = std::exchange(onWorker->stored, std::nullopt);
        if (onWorker->storedRebuilds != rebuilds) stored.reset();
        // A null row is its stored row, unchanged: taken from what the last write left.
        for (qsizetype i = 0; i < (*rows)->size(); ++i) {
          Json& row = (**rows)[i];
          if (!row.is_null()) continue;
          const auto it = stored && i < storedRowIds.size() ? stored->constFind(storedRowIds[i]) : QHash<qint64, Json>::const_iterator();
          if (!stored || it == stored->cend()) {
            *known = false;
            onWorker->stored = std::move(stored);  // nothing is written: still what the file holds
            return true;
          }
          row = *it;
        }
        const bool ok = SqliteWorker::inTransaction(db, [&] {
          rowIds->clear();
          rowIds->reserve((*rows)->size());
          if (stored) {
            if (const auto changed = syncWriteChangedRows(db, *stored, **rows, storedRowIds,
                                                             !onWorker->unreadable.isEmpty(), *rowIds))
              return *changed && writeHeldMeta(db, *held);
            rowIds->clear();
          }
          return db.execute(QStringLiteral("DELETE FROM sync_queue")) &&
                 syncInsertQueueRows(db, **rows, rowIds.get()) && syncInsertQueueRows(db, onWorker->unreadable) &&
                 writeHeldMeta(db, *held);
        });
        // Known again only after a write that went in.
        if (ok) {
          QHash<qint64, Json> written;
          written.reserve(rowIds->size());
          for (qsizetype i = 0; i < rowIds->size(); ++i) written.insert((*rowIds)[i], (**rows)[i]);
          onWorker->stored = std::move(written);
          onWorker->storedRebuilds = rebuilds;
        }
        return ok;
      },
      [self, held, rowIds, known, done = std::move(done)](const QString& error) {
        // Unwritten, the held values are dropped: their waiters hear so.
        if (self) self->finishHeldMeta(*held, error.isEmpty() && !*known ? droppedHeldText : error);
        if (done) done(error.isEmpty() && *known ? std::move(*rowIds) : QList<qint64>(), *known, error);
      });
}

void SyncQueueDatabase::deleteRows(const QList<qint64>& rowIds, Done done) {
  const std::shared_ptr<HeldWrite> held = takeHeldMeta();
  const std::shared_ptr<SyncQueueOnWorker> onWorker = _onWorker;
  QPointer<SyncQueueDatabase> self(this);
  _worker->submit(
      "deleteRows",
      [rowIds, held, onWorker](SqliteDatabase& db, QString&) {
        std::optional<QHash<qint64, Json>> stored = std::exchange(onWorker->stored, std::nullopt);
        const bool ok =
            SqliteWorker::inTransaction(db, [&] { return syncDeleteQueueRows(db, rowIds) && writeHeldMeta(db, *held); });
        if (ok && stored) {
          for (const qint64 id : rowIds) stored->remove(id);
          onWorker->stored = std::move(stored);
        }
        return ok;
      },
      [self, held, done = std::move(done)](const QString& error) {
        if (self) self->finishHeldMeta(*held, error);
        if (done) done(error);
      });
}

void SyncQueueDatabase::rewriteRows(std::function<QList<Json>()> makeRows, QList<qint64> rowIds, QList<qint64> removed,
                                    std::function<void(bool known, QString error)> done) {
  const std::shared_ptr<HeldWrite> held = takeHeldMeta();
  const std::shared_ptr<SyncQueueOnWorker> onWorker = _onWorker;
  SqliteWorker* const worker = _worker.get();  // it lets every started operation finish first
  auto rows = std::make_shared<std::optional<QList<Json>>>();  // made once, as in replaceAllNumbered
  const auto known = std::make_shared<bool>(false);
  QPointer<SyncQueueDatabase> self(this);
  _worker->submit(
      "rewriteRows",
      [makeRows = std::move(makeRows), rowIds = std::move(rowIds), removed = std::move(removed), rows, known, onWorker,
       worker, held](SqliteDatabase& db, QString&) {
        if (!*rows) *rows = makeRows();
        std::optional<QHash<qint64, Json>> stored = std::exchange(onWorker->stored, std::nullopt);
        *known = stored && onWorker->storedRebuilds == worker->rebuildCount() && (*rows)->size() == rowIds.size() &&
                 std::all_of(rowIds.cbegin(), rowIds.cend(), [&](qint64 id) { return stored->contains(id); });
        if (!*known) return true;
        const bool ok = SqliteWorker::inTransaction(db, [&] {
          auto change = syncPrepareRowUpdate(db);
          if (!change) return false;
          for (qsizetype i = 0; i < rowIds.size(); ++i)
            if (!syncUpdateQueueRow(*change, (**rows)[i], rowIds[i])) return false;
          return syncDeleteQueueRows(db, removed) && writeHeldMeta(db, *held);
        });
        if (ok) {
          for (qsizetype i = 0; i < rowIds.size(); ++i) stored->insert(rowIds[i], (**rows)[i]);
          for (const qint64 id : removed) stored->remove(id);
          onWorker->stored = std::move(stored);
        }
        return ok;
      },
      [self, held, known, done = std::move(done)](const QString& error) {
        // Unwritten, the held values are dropped: their waiters hear so.
        if (self) self->finishHeldMeta(*held, error.isEmpty() && !*known ? droppedHeldText : error);
        if (done) done(*known, error);
      });
}

// ---- meta held for the queue's next write

void SyncQueueDatabase::holdMetaIntForQueueWrite(const QString& key, qint64 value, Done written) {
  dropHeld(key);
  _heldMeta.insert(key, HeldMeta{value, std::move(written)});
}

std::optional<qint64> SyncQueueDatabase::heldMetaInt(const QString& key) const {
  const auto it = _heldMeta.constFind(key);
  return it == _heldMeta.cend() ? std::nullopt : std::optional<qint64>(it->value);
}

void SyncQueueDatabase::dropHeld(const QString& key) {
  const auto it = _heldMeta.find(key);
  if (it == _heldMeta.end()) return;
  const Done written = std::move(it->written);
  _heldMeta.erase(it);
  if (written) written(droppedHeldText);
}

void SyncQueueDatabase::letHeldMetaGo() {
  for (HeldMeta& held : _heldMeta) held.released = true;
}

void SyncQueueDatabase::dropHeldMeta() {
  for (const QString& key : _heldMeta.keys()) dropHeld(key);
}

std::shared_ptr<SyncQueueDatabase::HeldWrite> SyncQueueDatabase::takeHeldMeta() {
  auto held = std::make_shared<HeldWrite>();
  if (std::none_of(_heldMeta.cbegin(), _heldMeta.cend(), [](const HeldMeta& h) { return h.released; })) return held;
  ++_metaWrites;
  for (auto it = _heldMeta.begin(); it != _heldMeta.end();) {
    if (!it->released) {
      ++it;
      continue;
    }
    _knownMeta.remove(it.key());
    held->values.append({it.key(), it->value});
    held->waiters.append(std::move(it->written));
    it = _heldMeta.erase(it);
  }
  held->stamp = metaStamp();
  return held;
}

bool SyncQueueDatabase::writeHeldMeta(SqliteDatabase& db, const HeldWrite& held) {
  for (const auto& [key, value] : held.values)
    if (!db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_meta(key, value) VALUES(?, ?)"),
                    {key, QString::number(value)}))
      return false;
  return true;
}

void SyncQueueDatabase::finishHeldMeta(const HeldWrite& held, const QString& error) {
  for (qsizetype i = 0; i < held.values.size(); ++i) {
    if (error.isEmpty()) rememberMeta(held.values[i].first, held.values[i].second, held.stamp);
    if (held.waiters[i]) held.waiters[i](error);
  }
}

void SyncQueueDatabase::fetchAllEntries(std::function<void(QList<Json>, QString)> done) {
  _worker->read<QList<Json>>(
      [](SqliteDatabase& db, QList<Json>& out, QString&) {
        return db.query(QStringLiteral("SELECT * FROM sync_queue ORDER BY id"), {}, [&](const SqliteStatement& s) {
          Json row = Json::object();
          for (int i = 0; i < s.columnCount(); ++i) row[json::toStd(s.columnName(i))] = syncJsonOf(s, i);
          out.append(std::move(row));
        });
      },
      std::move(done));
}

void SyncQueueDatabase::deleteEntriesForEntity(const QString& entityId, const QString& entityType, Done done) {
  const std::shared_ptr<SyncQueueOnWorker> onWorker = _onWorker;
  _worker->submit(
      "deleteEntriesForEntity",
      [entityId, entityType, onWorker](SqliteDatabase& db, QString&) {
        onWorker->stored.reset();  // the next queue write is whole
        return db.execute(QStringLiteral("DELETE FROM sync_queue WHERE entityId = ? AND entityType = ?"),
                          {entityId, entityType});
      },
      std::move(done));
}

void SyncQueueDatabase::keepUnreadable(const QList<Json>& rows, bool clear) {
  _unreadableCount = (clear ? 0 : _unreadableCount) + rows.size();
  const std::shared_ptr<SyncQueueOnWorker> onWorker = _onWorker;
  // The list is read by the writes on the worker, so it changes there, in turn;
  // the next queue write is whole, so it holds them.
  _worker->submit(
      "keepUnreadable",
      [rows, clear, onWorker](SqliteDatabase&, QString&) {
        if (clear) onWorker->unreadable.clear();
        onWorker->unreadable.append(rows);
        onWorker->stored.reset();
        return true;
      },
      {});
}

std::optional<QString> SyncQueueDatabase::loadError() const {
  if (_unreadableCount == 0) return std::nullopt;
  return QString::number(_unreadableCount) + QStringLiteral(" 个同步任务无法读取，原始数据已保留，请重试或联系支持");
}

// ---- meta

void SyncQueueDatabase::getMetaInt(const QString& key, std::function<void(std::optional<qint64>, QString)> done) {
  QPointer<SyncQueueDatabase> self(this);
  _worker->read<std::optional<qint64>>(
      [key](SqliteDatabase& db, std::optional<qint64>& out, QString&) {
        return db.query(QStringLiteral("SELECT value FROM sync_meta WHERE key = ?"), {key}, [&](const SqliteStatement& s) {
          bool ok = false;
          const qint64 value = s.text(0).toLongLong(&ok);
          if (ok) out = value;
        });
      },
      [self, key, stamp = metaStamp(), done = std::move(done)](std::optional<qint64> value, QString error) {
        if (self && error.isEmpty()) self->rememberMeta(key, value, stamp);
        if (done) done(value, std::move(error));
      });
}

void SyncQueueDatabase::writeMeta(const char* what, const QString& key, std::optional<qint64> value, Done done) {
  dropHeld(key);
  ++_metaWrites;
  _knownMeta.remove(key);
  QPointer<SyncQueueDatabase> self(this);
  const KnownStamp stamp = metaStamp();
  _worker->submit(
      what,
      [key, value](SqliteDatabase& db, QString&) {
        if (!value) return db.execute(QStringLiteral("DELETE FROM sync_meta WHERE key = ?"), {key});
        return db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_meta(key, value) VALUES(?, ?)"),
                          {key, QString::number(*value)});
      },
      [self, key, value, stamp, what, done = std::move(done)](const QString& error) {
        if (self && error.isEmpty()) self->rememberMeta(key, value, stamp);
        // The worker logs only a failure nobody waits for; this answer always waits.
        if (!error.isEmpty() && !done) logLine(QStringLiteral("[SyncQueueDatabase] ") + QString::fromLatin1(what) +
                                               QStringLiteral(" failed: ") + error);
        if (done) done(error);
      });
}

void SyncQueueDatabase::setMetaInt(const QString& key, qint64 value, Done done) {
  writeMeta("setMetaInt", key, value, std::move(done));
}

void SyncQueueDatabase::deleteMetaInt(const QString& key, Done done) {
  writeMeta("deleteMetaInt", key, std::nullopt, std::move(done));
}

std::optional<std::optional<qint64>> SyncQueueDatabase::knownMetaInt(const QString& key) const {
  if (!knownIsCurrent()) return std::nullopt;
  const auto it = _knownMeta.constFind(key);
  if (it == _knownMeta.cend()) return std::nullopt;
  return *it;
}

SyncQueueDatabase::KnownStamp SyncQueueDatabase::metaStamp() const { return {_metaWrites, _worker->rebuildCount()}; }

SyncQueueDatabase::KnownStamp SyncQueueDatabase::stagingStamp() const {
  return {_stagingWrites, _worker->rebuildCount()};
}

bool SyncQueueDatabase::knownIsCurrent() const { return _knownRebuilds == _worker->rebuildCount(); }

void SyncQueueDatabase::forgetKnownAfterRebuild(quint64 rebuilds) {
  if (_knownRebuilds == rebuilds) return;
  _knownMeta.clear();
  _knownEmptyStaging.clear();
  _knownRebuilds = rebuilds;
}

void SyncQueueDatabase::rememberMeta(const QString& key, std::optional<qint64> value, KnownStamp stamp) {
  if (stamp.writes != _metaWrites || stamp.rebuilds != _worker->rebuildCount()) return;
  forgetKnownAfterRebuild(stamp.rebuilds);
  _knownMeta.insert(key, value);
}

void SyncQueueDatabase::clearAllPullRows(Done done) {
  _worker->submit(
      "clearAllPullRows",
      [](SqliteDatabase& db, QString&) { return db.execute(QStringLiteral("DELETE FROM cloud_pull_recovery"), {}); },
      std::move(done));
}

void SyncQueueDatabase::clearAllMeta(const QSet<QString>& keep, Done done) {
  for (const QString& key : _heldMeta.keys())
    if (!keep.contains(key)) dropHeld(key);
  ++_metaWrites;
  _knownMeta.clear();
  _worker->submit(
      "clearAllMeta",
      [keep](SqliteDatabase& db, QString&) {
        return SqliteWorker::inTransaction(db, [&] {
          QStringList doomed;
          if (!db.query(QStringLiteral("SELECT key FROM sync_meta"), {},
                        [&](const SqliteStatement& s) {
                          if (!keep.contains(s.text(0))) doomed << s.text(0);
                        }))
            return false;
          for (const QString& key : doomed)
            if (!db.execute(QStringLiteral("DELETE FROM sync_meta WHERE key = ?"), {key})) return false;
          return true;
        });
      },
      std::move(done));
}

void SyncQueueDatabase::retainedAccountId(std::function<void(std::optional<qint64>, QString)> done) {
  getMetaInt(retainedAccountKey, std::move(done));
}

void SyncQueueDatabase::retainForAccount(qint64 accountId, Done done) {
  setMetaInt(retainedAccountKey, accountId, std::move(done));
}

void SyncQueueDatabase::clearRetainedAccount(Done done) { deleteMetaInt(retainedAccountKey, std::move(done)); }

qint64 SyncQueueDatabase::highestQueuedId(const QString& dataDir, const QString& entityType) {
  const QDir dir(dataDir);
  const QString name = QString::fromLatin1(fileName);
  QStringList files{name};
  for (const QString& copy : dir.entryList({name + QStringLiteral(".damaged-*")}, QDir::Files))
    if (!copy.endsWith(QLatin1String("-wal")) && !copy.endsWith(QLatin1String("-shm"))) files << copy;
  qint64 highest = 0;
  for (const QString& file : std::as_const(files)) {
    const QString path = dir.filePath(file);
    if (!QFileInfo::exists(path)) continue;
    // A damaged copy is read as far as it reads.
    auto db = file == name ? SqliteDatabase::openReader(path) : SqliteDatabase::openDamaged(path);
    if (!db) continue;
    // SELECT * order: id, entityId, entityType.
    sqlite_salvage::walkReadableRows(*db, QStringLiteral("sync_queue"), [&](const SqliteStatement& s) {
      bool numeric = false;
      const qint64 id = s.text(1).toLongLong(&numeric);
      if (numeric && s.text(2) == entityType) highest = std::max(highest, id);
    });
  }
  return highest;
}

QString SyncQueueDatabase::pullBackfillKey(const QString& accountId, int dataType) {
  return QStringLiteral("cloud_pull_backfill_v1:") + stagingKey(accountId, dataType);
}

// ---- staging

QString SyncQueueDatabase::pullIdentity(const Json& row) {
  const std::optional<qint64> id = syncWireInt(row, "id");
  if (id && *id >= 1) return QString::number(*id);
  return QStringLiteral("invalid:") + json::dump(row);
}

qint64 SyncQueueDatabase::pullVersion(const Json& row) { return syncWireInt(row, "update_time").value_or(0); }

void SyncQueueDatabase::startStagingWrite(const QString& known) {
  ++_stagingWrites;
  _knownEmptyStaging.remove(known);
}

bool SyncQueueDatabase::pullIdentitiesDistinct(const QList<Json>& rows) {
  QSet<QString> seen;
  seen.reserve(rows.size());
  for (const Json& row : rows) {
    const qsizetype before = seen.size();
    seen.insert(pullIdentity(row));
    if (seen.size() == before) return false;
  }
  return true;
}

void SyncQueueDatabase::stagePullRows(const QString& accountId, int dataType, QList<Json> rows,
                                      std::function<void(QList<Json>, QString)> done) {
  startStagingWrite(stagingKey(accountId, dataType));
  _worker->write<QList<Json>>(
      "stagePullRows",
      [accountId, dataType, rows = std::move(rows)](SqliteDatabase& db, QList<Json>& out, QString&) {
        return SqliteWorker::inTransaction(db, [&] {
          QList<StagedRow> staged;
          if (!syncReadStaged(db, accountId, dataType, staged)) return false;
          auto put = db.prepare(QStringLiteral(
              "INSERT OR REPLACE INTO cloud_pull_recovery(account_id, data_type, identity, wire) VALUES(?, ?, ?, ?)"));
          if (!put) return false;
          // The staged rows in table order; a replaced one leaves a hole and
          // its successor goes to the end, as the table's row order has it.
          QHash<QString, qsizetype> at;
          at.reserve(staged.size() + rows.size());
          for (qsizetype i = 0; i < staged.size(); ++i) at.insert(staged[i].identity, i);
          std::vector<bool> replaced(size_t(staged.size()), false);
          QList<Json> outdated;
          for (const Json& row : rows) {
            const QString identity = pullIdentity(row);
            const auto it = at.constFind(identity);
            const qint64 version = pullVersion(row);
            if (it != at.cend() && version > 0 && version < pullVersion(staged[*it].row)) {
              outdated.append(row);
              continue;
            }
            if (it != at.cend()) replaced[size_t(*it)] = true;
            at.insert(identity, staged.size());
            staged.append(StagedRow{identity, row});
            replaced.push_back(false);
            put->reset();
            if (!put->bindAll({accountId, qint64(dataType), identity, json::dump(row)}) || !put->run()) return false;
          }
          std::stable_sort(outdated.begin(), outdated.end(),
                           [](const Json& a, const Json& b) { return pullVersion(a) < pullVersion(b); });
          out = std::move(outdated);
          out.reserve(out.size() + staged.size());
          for (qsizetype i = 0; i < staged.size(); ++i)
            if (!replaced[size_t(i)]) out.append(std::move(staged[i].row));
          return true;
        });
      },
      std::move(done));
}

void SyncQueueDatabase::stageFreshPullRows(const QString& accountId, int dataType, QList<Json> rows, Done done) {
  startStagingWrite(stagingKey(accountId, dataType));
  _worker->submit(
      "stagePullRows",
      [accountId, dataType, rows = std::move(rows)](SqliteDatabase& db, QString&) {
        return SqliteWorker::inTransaction(db, [&] {
          auto put = db.prepare(QStringLiteral(
              "INSERT OR REPLACE INTO cloud_pull_recovery(account_id, data_type, identity, wire) VALUES(?, ?, ?, ?)"));
          if (!put) return false;
          for (const Json& row : std::as_const(rows)) {
            put->reset();
            if (!put->bindAll({accountId, qint64(dataType), pullIdentity(row), json::dump(row)}) || !put->run())
              return false;
          }
          return true;
        });
      },
      std::move(done));
}

void SyncQueueDatabase::acknowledgePullRow(const QString& accountId, int dataType, const Json& row, Done done) {
  acknowledgePullRows(accountId, dataType, QList<Json>{row}, std::move(done));
}

namespace {

// Deletes the staged copies of `count` applied rows (`rowAt(k)`) in one
// transaction: only each exact copy goes.
bool syncDropStagedCopies(SqliteDatabase& db, const QString& accountId, int dataType, qsizetype count,
                          const std::function<const Json&(qsizetype)>& rowAt) {
  if (count == 0) return true;
  return SqliteWorker::inTransaction(db, [&] {
    // One statement for the slice.
    const auto drop = db.prepare(QStringLiteral("DELETE FROM cloud_pull_recovery WHERE account_id = ? AND "
                                                "data_type = ? AND identity = ? AND wire = ?"));
    if (!drop) return false;
    for (qsizetype k = 0; k < count; ++k) {
      const Json& row = rowAt(k);
      drop->reset();
      if (!drop->bindAll({accountId, qint64(dataType), SyncQueueDatabase::pullIdentity(row), json::dump(row)}) ||
          !drop->run())
        return false;
    }
    return true;
  });
}

}  // namespace

void SyncQueueDatabase::acknowledgePullRows(const QString& accountId, int dataType, QList<Json> rows,
                                            Done done) {
  _worker->submit(
      "acknowledgePullRows",
      [accountId, dataType, rows = std::move(rows)](SqliteDatabase& db, QString&) {
        return syncDropStagedCopies(db, accountId, dataType, rows.size(),
                                    [&rows](qsizetype k) -> const Json& { return rows[k]; });
      },
      std::move(done));
}

void SyncQueueDatabase::acknowledgePullRowsAt(const QString& accountId, int dataType, QList<Json> rows,
                                              QList<qsizetype> positions, Done done) {
  _worker->submit(
      "acknowledgePullRows",
      [accountId, dataType, rows = std::move(rows), positions = std::move(positions)](SqliteDatabase& db, QString&) {
        return syncDropStagedCopies(db, accountId, dataType, positions.size(),
                                    [&rows, &positions](qsizetype k) -> const Json& { return rows[positions[k]]; });
      },
      std::move(done));
}

void SyncQueueDatabase::capturePullRows(const QString& accountId, int dataType,
                                        std::function<void(QMap<qint64, QString>, QString)> done) {
  QPointer<SyncQueueDatabase> self(this);
  const QString known = stagingKey(accountId, dataType);
  _worker->read<QMap<qint64, QString>>(
      [accountId, dataType](SqliteDatabase& db, QMap<qint64, QString>& out, QString&) {
        return db.query(
            QStringLiteral("SELECT identity, wire FROM cloud_pull_recovery WHERE account_id = ? AND data_type = ?"),
            {accountId, qint64(dataType)}, [&](const SqliteStatement& s) {
              bool ok = false;
              const qint64 id = s.text(0).toLongLong(&ok);
              if (ok && id >= 1 && s.type(1) == 3) out.insert(id, s.text(1));  // SQLITE_TEXT
            });
      },
      [self, known, stamp = stagingStamp(), done = std::move(done)](QMap<qint64, QString> rows, QString error) {
        // Only an empty answer is kept: staged rows are applied and dropped soon.
        if (self && error.isEmpty() && rows.isEmpty()) self->rememberNoPullRows(known, stamp);
        if (done) done(std::move(rows), std::move(error));
      });
}

void SyncQueueDatabase::rememberNoPullRows(const QString& known, KnownStamp stamp) {
  if (stamp.writes != _stagingWrites || stamp.rebuilds != _worker->rebuildCount()) return;
  forgetKnownAfterRebuild(stamp.rebuilds);
  _knownEmptyStaging.insert(known);
}

bool SyncQueueDatabase::knownNoPullRows(const QString& accountId, int dataType) const {
  return knownIsCurrent() && _knownEmptyStaging.contains(stagingKey(accountId, dataType));
}

void SyncQueueDatabase::readNoPullRows(const QString& accountId, int dataType,
                                       std::function<void(bool none, QString error)> done) {
  QPointer<SyncQueueDatabase> self(this);
  const QString known = stagingKey(accountId, dataType);
  _worker->read<bool>(
      [accountId, dataType](SqliteDatabase& db, bool& none, QString&) {
        none = true;
        return db.query(
            QStringLiteral("SELECT 1 FROM cloud_pull_recovery WHERE account_id = ? AND data_type = ? LIMIT 1"),
            {accountId, qint64(dataType)}, [&](const SqliteStatement&) { none = false; });
      },
      [self, known, stamp = stagingStamp(), done = std::move(done)](bool none, QString error) {
        if (self && error.isEmpty() && none) self->rememberNoPullRows(known, stamp);
        if (done) done(none && error.isEmpty(), std::move(error));
      });
}

void SyncQueueDatabase::acknowledgePullIds(const QString& accountId, int dataType, const QList<qint64>& ids,
                                           const QMap<qint64, QString>& captured, Done done) {
  _worker->submit(
      "acknowledgePullIds",
      [accountId, dataType, ids, captured](SqliteDatabase& db, QString&) {
        return SqliteWorker::inTransaction(db, [&] {
          for (const qint64 id : ids) {
            if (id < 1 || !captured.contains(id)) continue;
            if (!db.execute(QStringLiteral("DELETE FROM cloud_pull_recovery WHERE account_id = ? AND data_type = ? "
                                           "AND identity = ? AND wire = ?"),
                            {accountId, qint64(dataType), QString::number(id), captured.value(id)}))
              return false;
          }
          return true;
        });
      },
      std::move(done));
}

void SyncQueueDatabase::retainedPullIdentities(const QString& accountId, int dataType,
                                               std::function<void(QSet<QString>, QString)> done) {
  _worker->read<QSet<QString>>(
      [accountId, dataType](SqliteDatabase& db, QSet<QString>& out, QString&) {
        return db.query(
            QStringLiteral("SELECT identity FROM cloud_pull_recovery WHERE account_id = ? AND data_type = ?"),
            {accountId, qint64(dataType)}, [&](const SqliteStatement& s) { out.insert(s.text(0)); });
      },
      std::move(done));
}
