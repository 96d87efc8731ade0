#include "record/record_database.h"

#include "utils/log.h"
#include "utils/sqlite_json.h"

#include <QDir>

#include <sqlite3.h>
#include <QSet>

namespace {

// The columns every record write sets, in row-map order (without id). "desc"
// is quoted everywhere: it is an SQL keyword.
const QStringList kRecordColumns = {"remote_id", "name", "type", "\"desc\"", "unit", "value", "year", "month",
                                    "day", "hour", "minute", "is_deleted", "needs_cloud_sync", "server_revision",
                                    "updated_at"};

std::vector<SqlValue> recordValues(const RecordItem& r) {
  return {r.remoteId,           r.name,         r.type,         r.desc,
          r.unit,               r.value,        qint64(r.year), qint64(r.month),
          qint64(r.day),        qint64(r.hour), qint64(r.minute), qint64(r.isDeleted ? 1 : 0),
          qint64(r.needsCloudSync ? 1 : 0), r.serverRevision, r.updatedAt};
}

QString recordInsertSql() {
  QStringList marks;
  for (int i = 0; i < kRecordColumns.size(); ++i) marks << QStringLiteral("?");
  return QStringLiteral("INSERT INTO records (") + kRecordColumns.join(u',') + QStringLiteral(") VALUES (") +
         marks.join(u',') + u')';
}

QString recordUpdateSql() {
  QStringList sets;
  for (const QString& c : kRecordColumns) sets << c + QStringLiteral(" = ?");
  return QStringLiteral("UPDATE records SET ") + sets.join(u',') + QStringLiteral(" WHERE id = ?");
}

bool execOne(SqliteDatabase& db, const QString& sql, const std::vector<SqlValue>& params, QString& error) {
  if (db.execute(sql, params)) return true;
  error = db.lastError();
  return false;
}

const QString kCreateRecords = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY AUTOINCREMENT, remote_id TEXT DEFAULT '', "
    "name TEXT NOT NULL, type TEXT DEFAULT '', \"desc\" TEXT DEFAULT '', unit TEXT DEFAULT '', "
    "value TEXT DEFAULT '', icon_code_point INTEGER DEFAULT 58639, color_value INTEGER DEFAULT 4283215696, "
    "year INTEGER NOT NULL, month INTEGER NOT NULL, day INTEGER NOT NULL, hour INTEGER DEFAULT 0, "
    "minute INTEGER DEFAULT 0, is_deleted INTEGER DEFAULT 0, updated_at INTEGER DEFAULT 0, "
    "needs_cloud_sync INTEGER NOT NULL DEFAULT 0, server_revision INTEGER NOT NULL DEFAULT 0)");

const QString kCreateCategories = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS record_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, remote_id TEXT DEFAULT '', "
    "name TEXT NOT NULL UNIQUE, is_star INTEGER DEFAULT 0, is_lock INTEGER DEFAULT 0, tag TEXT DEFAULT '', "
    "icon_code_point INTEGER DEFAULT 0, color_value INTEGER DEFAULT 0, is_check_in INTEGER DEFAULT 0, "
    "quick_check_in_behavior TEXT DEFAULT 'auto', updated_at INTEGER DEFAULT 0, synced_at INTEGER DEFAULT 0)");

// Every column of the current category table; rows of an older file carry
// over through the ones they share with it.
const QStringList kCategoryColumns = {"id",        "remote_id",      "name",         "is_star",
                                      "is_lock",   "tag",            "icon_code_point", "color_value",
                                      "is_check_in", "quick_check_in_behavior", "updated_at", "synced_at"};

bool createRecordIndexes(SqliteDatabase& db) {
  return db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_records_remote_id ON records(remote_id)")) &&
         db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_records_name ON records(name)")) &&
         db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_records_date ON records(year, month, day)"));
}

bool createCategoryTable(SqliteDatabase& db) {
  return db.exec(kCreateCategories) &&
         db.exec(QStringLiteral(
             "CREATE INDEX IF NOT EXISTS idx_record_categories_name ON record_categories(name)")) &&
         db.exec(QStringLiteral(
             "CREATE INDEX IF NOT EXISTS idx_record_categories_remote_id ON record_categories(remote_id)"));
}

// An older category table is rebuilt in the current shape with its rows:
// dropping it would lose every tracker's settings and unlock locked ones.
bool upgradeCategoryTable(SqliteDatabase& db) {
  if (!db.tableExists(QStringLiteral("record_categories"))) return createCategoryTable(db);
  QStringList shared;
  const QStringList old = db.columnNames(QStringLiteral("record_categories"));
  for (const QString& c : kCategoryColumns)
    if (old.contains(c)) shared << c;
  if (!shared.contains(QStringLiteral("name")))
    return db.exec(QStringLiteral("DROP TABLE record_categories")) && createCategoryTable(db);
  const QString cols = shared.join(u',');
  return db.exec(QStringLiteral("DROP INDEX IF EXISTS idx_record_categories_name")) &&
         db.exec(QStringLiteral("DROP INDEX IF EXISTS idx_record_categories_remote_id")) &&
         db.exec(QStringLiteral("ALTER TABLE record_categories RENAME TO record_categories_before_upgrade")) &&
         createCategoryTable(db) &&
         db.exec(QStringLiteral("INSERT OR IGNORE INTO record_categories (") + cols + QStringLiteral(") SELECT ") +
                 cols + QStringLiteral(" FROM record_categories_before_upgrade WHERE name IS NOT NULL")) &&
         db.exec(QStringLiteral("DROP TABLE record_categories_before_upgrade"));
}

template <class T>
void logInitError(const char* tag, const QString& error) {
  if (!error.isEmpty()) logLine(QLatin1String(tag) + QStringLiteral(" init error: ") + error);
}

}  // namespace

// --- RecordDatabase ---

RecordDatabase::RecordDatabase(const QString& dataDir)
    : _worker(std::make_unique<SqliteWorker>(this, QDir(dataDir).filePath(QString::fromLatin1(fileName)), schema(),
                                             QStringLiteral("[RecordDatabase]"), SqliteWorker::Options{.salvageDamagedFile = true})) {}

RecordDatabase::~RecordDatabase() = default;

SqliteDatabase::Schema RecordDatabase::schema() {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) {
    logLine(QStringLiteral("RecordDatabase onCreate"));
    return db.exec(kCreateRecords) && createRecordIndexes(db);
  };
  s.onUpgrade = [](SqliteDatabase& db, int oldVersion, int newVersion) {
    logLine(QStringLiteral("RecordDatabase onUpgrade from %1 to %2").arg(oldVersion).arg(newVersion));
    if (oldVersion < 2) {
      if (!db.exec(QStringLiteral("ALTER TABLE records ADD COLUMN needs_cloud_sync INTEGER NOT NULL DEFAULT 0")) ||
          !db.exec(QStringLiteral("ALTER TABLE records ADD COLUMN server_revision INTEGER NOT NULL DEFAULT 0")) ||
          !db.exec(QStringLiteral("UPDATE records SET needs_cloud_sync=1 WHERE remote_id='' OR is_deleted=1")))
        return false;
    }
    return createRecordIndexes(db);
  };
  return s;
}

void RecordDatabase::init(std::function<void(bool ok)> done) {
  logLine(QStringLiteral("RecordDatabase path: ") + path());
  _worker->submit("init", [](SqliteDatabase&, QString&) { return true; },
                  [this, done = std::move(done)](const QString& error) {
                    logInitError<RecordDatabase>("RecordDatabase", error);
                    _open = error.isEmpty();
                    if (done) done(_open);
                  });
}

void RecordDatabase::create(const RecordItem& record, std::function<void(qint64, QString)> done) {
  if (!_open) return done(0, QString::fromLatin1(notOpenError));
  _worker->write<qint64>(
      "create",
      [values = recordValues(record)](SqliteDatabase& db, qint64& id, QString& error) {
        if (!execOne(db, recordInsertSql(), values, error)) return false;
        id = db.lastInsertRowId();
        return true;
      },
      std::move(done));
}

void RecordDatabase::createAll(const QList<RecordItem>& records, std::function<void(QList<qint64>, QString)> done) {
  if (!_open) return done({}, QString::fromLatin1(notOpenError));
  if (records.isEmpty()) return done({}, {});
  std::vector<std::vector<SqlValue>> rows;
  rows.reserve(size_t(records.size()));
  for (const RecordItem& r : records) rows.push_back(recordValues(r));
  _worker->write<QList<qint64>>(
      "createAll",
      [rows = std::move(rows)](SqliteDatabase& db, QList<qint64>& ids, QString& error) {
        const bool ok = SqliteWorker::inTransaction(db, [&] {
          auto stmt = db.prepare(recordInsertSql());
          if (!stmt) return false;
          for (const auto& row : rows) {
            stmt->reset();
            if (!stmt->bindAll(row) || !stmt->run()) return false;
            ids << db.lastInsertRowId();
          }
          return true;
        });
        if (!ok) {
          error = db.lastError();
          ids.clear();
        }
        return ok;
      },
      std::move(done));
}

void RecordDatabase::updateMany(const QList<RecordItem>& records, std::function<void(int, QString)> done) {
  if (!_open) return done(0, QString::fromLatin1(notOpenError));
  std::vector<std::vector<SqlValue>> rows;
  rows.reserve(size_t(records.size()));
  for (const RecordItem& r : records) {
    auto values = recordValues(r);
    values.emplace_back(r.id);
    rows.push_back(std::move(values));
  }
  _worker->write<int>(
      "updateMany",
      [rows = std::move(rows)](SqliteDatabase& db, int& changed, QString& error) {
        const bool ok = SqliteWorker::inTransaction(db, [&] {
          auto stmt = db.prepare(recordUpdateSql());
          if (!stmt) return false;
          for (const auto& row : rows) {
            stmt->reset();
            if (!stmt->bindAll(row) || !stmt->run()) return false;
            changed += db.changes();
          }
          return true;
        });
        if (!ok) error = db.lastError();
        return ok;
      },
      std::move(done));
}

void RecordDatabase::removeMany(const QList<qint64>& ids, Done done) {
  if (!_open) return done(QStringLiteral("追踪数据库尚未打开"));
  _worker->submit(
      "removeMany",
      [ids](SqliteDatabase& db, QString& error) {
        const bool ok = SqliteWorker::inTransaction(db, [&] {
          for (qint64 id : ids)
            if (!db.execute(QStringLiteral("DELETE FROM records WHERE id = ?"), {id})) return false;
          return true;
        });
        if (!ok) error = db.lastError();
        return ok;
      },
      std::move(done));
}

void RecordDatabase::removeAll(Done done) {
  if (!_open) return done({});
  _worker->submit(
      "removeAll", [](SqliteDatabase& db, QString& error) { return execOne(db, QStringLiteral("DELETE FROM records"), {}, error); },
      std::move(done));
}

void RecordDatabase::bindRemoteId(qint64 localId, const QString& remoteId, std::optional<bool> needsCloudSync,
                                  std::optional<qint64> serverRevision, Done done) {
  if (!_open) return done(QString::fromLatin1(notOpenError));
  if (localId <= 0 || remoteId.isEmpty()) return done(QStringLiteral("Record identity must not be empty"));
  _worker->submit(
      "bindRemoteId",
      [=](SqliteDatabase& db, QString& error) {
        QString sql = QStringLiteral("UPDATE records SET remote_id = ?");
        std::vector<SqlValue> params{remoteId};
        if (needsCloudSync) {
          sql += QStringLiteral(", needs_cloud_sync = ?");
          params.emplace_back(qint64(*needsCloudSync ? 1 : 0));
        }
        if (serverRevision) {
          sql += QStringLiteral(", server_revision = ?");
          params.emplace_back(*serverRevision);
        }
        sql += QStringLiteral(" WHERE id = ?");
        params.emplace_back(localId);
        bool gone = false;
        const bool ok = SqliteWorker::inTransaction(db, [&] {
          if (!db.execute(sql, params)) return false;
          if (db.changes() != 1) {
            gone = true;
            return false;
          }
          return db.execute(QStringLiteral("DELETE FROM records WHERE remote_id = ? AND id <> ?"), {remoteId, localId});
        });
        if (!ok) error = gone ? QStringLiteral("追踪记录上传确认未能保存，请重试同步") : db.lastError();
        return ok;
      },
      std::move(done));
}

void RecordDatabase::applyServerChanges(const QList<RecordDatabaseChange>& changes,
                                        std::function<void(RecordServerApplied, QString)> done) {
  if (!_open) return done({}, QString::fromLatin1(notOpenError));
  if (changes.isEmpty()) return done({}, {});
  _worker->write<RecordServerApplied>(
      "applyServerChanges",
      [changes](SqliteDatabase& db, RecordServerApplied& applied, QString& error) {
        const bool ok = SqliteWorker::inTransaction(db, [&] {
          // One statement of each kind for the whole batch.
          const auto rowsOf = db.prepare(QStringLiteral("SELECT id FROM records WHERE remote_id = ? ORDER BY id"));
          const auto insert = db.prepare(recordInsertSql());
          const auto update = db.prepare(recordUpdateSql());
          const auto removeById = db.prepare(QStringLiteral("DELETE FROM records WHERE id = ?"));
          if (!rowsOf || !insert || !update || !removeById) return false;
          const auto run = [](SqliteStatement& stmt, const std::vector<SqlValue>& values) {
            stmt.reset();
            return stmt.bindAll(values) && stmt.run();
          };
          QList<qint64> ids;
          for (const RecordDatabaseChange& c : changes) {
            ids.clear();
            rowsOf->reset();
            if (!rowsOf->bind(1, c.record ? c.record->remoteId : c.deleteRemoteId)) return false;
            while (rowsOf->next()) ids << rowsOf->int64(0);
            if (rowsOf->failed()) return false;
            // The lowest row of the remote id takes the record; every other one goes.
            qsizetype firstRemoved = 0;
            if (c.record && ids.isEmpty()) {
              if (!run(*insert, recordValues(*c.record))) return false;
              applied.ids << db.lastInsertRowId();
            } else if (c.record) {
              auto values = recordValues(*c.record);
              values.emplace_back(ids.first());
              if (!run(*update, values)) return false;
              applied.ids << ids.first();
              firstRemoved = 1;
            } else {
              applied.ids << 0;
            }
            for (qsizetype i = firstRemoved; i < ids.size(); ++i) {
              if (!run(*removeById, {ids[i]})) return false;
              applied.removedIds << ids[i];
            }
          }
          return true;
        });
        if (!ok) {
          error = db.lastError();
          applied = {};
        }
        return ok;
      },
      std::move(done));
}

namespace {

const QString kSelectRecords = QStringLiteral(
    "SELECT id, remote_id, name, type, \"desc\", unit, value, year, month, day, hour, minute, is_deleted, "
    "needs_cloud_sync, server_revision, updated_at FROM records");

// One row read column by column (a large file loads without a JSON value per
// row), with the row map's rules: null reads as the default, a value of the
// wrong kind makes the row unreadable.
std::optional<RecordItem> readRecordRow(const SqliteStatement& s, QString& why) {
  static const char* names[] = {"id",   "remote_id", "name",   "type",       "desc",             "unit",
                                "value", "year",     "month",  "day",        "hour",             "minute",
                                "is_deleted", "needs_cloud_sync", "server_revision", "updated_at"};
  constexpr int kInteger = SQLITE_INTEGER, kText = SQLITE_TEXT, kNull = SQLITE_NULL;
  RecordItem r;
  const auto integer = [&](int i, qint64& out) {
    const int t = s.type(i);
    if (t == kNull) return true;
    if (t != kInteger) {
      why = QStringLiteral("type error: \"%1\" is not an integer").arg(QLatin1String(names[i]));
      return false;
    }
    out = s.int64(i);
    return true;
  };
  const auto text = [&](int i, QString& out) {
    const int t = s.type(i);
    if (t == kNull) return true;
    if (t != kText) {
      why = QStringLiteral("type error: \"%1\" is not a text").arg(QLatin1String(names[i]));
      return false;
    }
    out = s.text(i);
    return true;
  };
  qint64 y = 0, mo = 0, d = 0, h = 0, mi = 0, deleted = 0, sync = 0;
  if (!integer(0, r.id)) return std::nullopt;
  if (s.type(1) != kNull) r.remoteId = s.text(1);  // any value, as its text
  if (!text(2, r.name) || !text(3, r.type) || !text(4, r.desc) || !text(5, r.unit) || !text(6, r.value) ||
      !integer(7, y) || !integer(8, mo) || !integer(9, d) || !integer(10, h) || !integer(11, mi) ||
      !integer(12, deleted) || !integer(13, sync) || !integer(14, r.serverRevision) || !integer(15, r.updatedAt))
    return std::nullopt;
  r.year = int(y), r.month = int(mo), r.day = int(d), r.hour = int(h), r.minute = int(mi);
  r.isDeleted = deleted == 1;
  r.needsCloudSync = sync == 1;
  return r;
}

}  // namespace

void RecordDatabase::getAll(std::function<void(Loaded, QString)> done) {
  if (!_open) return done({}, {});
  _worker->read<Loaded>(
      [](SqliteDatabase& db, Loaded& loaded, QString& error) {
        const bool ok = db.query(kSelectRecords, {}, [&](const SqliteStatement& s) {
          QString why;
          auto record = readRecordRow(s, why);
          if (!record) {
            loaded.unreadable << (s.type(0) == SQLITE_INTEGER ? QString::number(s.int64(0)) : QStringLiteral("?")) +
                                     QStringLiteral(": ") + why;
            return;
          }
          loaded.records << std::move(*record);
        });
        if (!ok) error = db.lastError();
        return ok;
      },
      std::move(done));
}

void RecordDatabase::getNameIconColorSnapshot(std::function<void(QHash<QString, RecordAppearance>)> done) {
  if (!_open) return done({});
  _worker->read<QHash<QString, RecordAppearance>>(
      [](SqliteDatabase& db, QHash<QString, RecordAppearance>& out, QString&) {
        const bool ok = db.query(
            QStringLiteral("SELECT name, icon_code_point, color_value FROM records WHERE is_deleted=0 "
                           "ORDER BY year DESC, month DESC, day DESC"),
            {}, [&](const SqliteStatement& s) {
              const QString name = s.isNull(0) ? QString() : s.text(0);
              if (name.isEmpty() || out.contains(name)) return;
              out.insert(name, RecordAppearance{s.isNull(2) ? 0 : s.int64(2), s.isNull(1) ? 0 : s.int64(1)});
            });
        if (!ok) out.clear();
        return true;  // a failed read is an empty snapshot
      },
      [done = std::move(done)](QHash<QString, RecordAppearance> snapshot, const QString&) { done(std::move(snapshot)); });
}

// --- RecordCategoryDatabase ---

RecordCategoryDatabase::RecordCategoryDatabase(const QString& dataDir)
    : _worker(std::make_unique<SqliteWorker>(this, QDir(dataDir).filePath(QString::fromLatin1(fileName)), schema(),
                                             QStringLiteral("[RecordCategoryDatabase]"), SqliteWorker::Options{.salvageDamagedFile = true})) {}

RecordCategoryDatabase::~RecordCategoryDatabase() = default;

SqliteDatabase::Schema RecordCategoryDatabase::schema() {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) { return createCategoryTable(db); };
  s.onUpgrade = [](SqliteDatabase& db, int oldVersion, int) {
    if (oldVersion < 5) return upgradeCategoryTable(db);
    return true;
  };
  return s;
}

void RecordCategoryDatabase::init(std::function<void(bool ok, bool rebuilt)> done) {
  _worker->access<bool>(
      [](SqliteWorker::Connection& c, bool& rebuilt, QString& error) {
        (void)c.run([](SqliteDatabase&, QString&) { return true; }, error);
        // Looked at, not taken: the data alert still tells of it.
        rebuilt = c.salvaged.has_value();
      },
      [this, done = std::move(done)](bool rebuilt, const QString& error) {
        logInitError<RecordCategoryDatabase>("RecordCategoryDatabase", error);
        _open = error.isEmpty();
        if (done) done(_open, rebuilt);
      });
}

void RecordCategoryDatabase::upsert(const RecordCategory& category, std::function<void(qint64, QString)> done) {
  if (!_open) return done(0, {});
  const RecordCategory c = category;
  _worker->write<qint64>(
      "upsert",
      [c](SqliteDatabase& db, qint64& id, QString& error) {
        const std::vector<SqlValue> values{c.remoteId,
                                           c.name,
                                           qint64(c.isStar ? 1 : 0),
                                           qint64(c.isLock ? 1 : 0),
                                           c.tag,
                                           c.iconCodePoint,
                                           c.colorValue,
                                           qint64(c.isCheckIn ? 1 : 0),
                                           quickCheckInBehaviorName(c.quickCheckInBehavior),
                                           c.updatedAt,
                                           c.syncedAt};
        const QString sets = QStringLiteral(
            "remote_id = ?, name = ?, is_star = ?, is_lock = ?, tag = ?, icon_code_point = ?, color_value = ?, "
            "is_check_in = ?, quick_check_in_behavior = ?, updated_at = ?, synced_at = ?");
        if (c.id >= 1) {
          auto params = values;
          params.emplace_back(c.id);
          if (!execOne(db, QStringLiteral("UPDATE record_categories SET ") + sets + QStringLiteral(" WHERE id = ?"),
                       params, error))
            return false;
          id = c.id;
          return true;
        }
        if (!execOne(db,
                     QStringLiteral("INSERT OR IGNORE INTO record_categories (remote_id, name, is_star, is_lock, tag, "
                                    "icon_code_point, color_value, is_check_in, quick_check_in_behavior, "
                                    "updated_at, synced_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                     values, error))
          return false;
        if (db.changes() == 1) {
          id = db.lastInsertRowId();
          return true;
        }
        auto params = values;
        params.emplace_back(c.name);
        if (!execOne(db, QStringLiteral("UPDATE record_categories SET ") + sets + QStringLiteral(" WHERE name = ?"),
                     params, error))
          return false;
        id = 0;
        return db.query(QStringLiteral("SELECT id FROM record_categories WHERE name = ? LIMIT 1"), {c.name},
                        [&](const SqliteStatement& s) { id = s.int64(0); }) ||
               (error = db.lastError(), false);
      },
      std::move(done));
}

void RecordCategoryDatabase::getAll(std::function<void(Loaded, QString)> done) {
  if (!_open) return done({}, {});
  _worker->read<Loaded>(
      [](SqliteDatabase& db, Loaded& loaded, QString& error) {
        std::vector<std::string> names;
        const bool ok = db.query(QStringLiteral("SELECT * FROM record_categories"), {}, [&](const SqliteStatement& s) {
          if (names.empty()) names = sqliteColumnNames(s);
          const Json row = sqliteRowJson(s, names);
          QString why;
          auto category = RecordCategory::fromMap(row, &why);
          if (!category) {
            const auto id = row.find("id");
            loaded.unreadable << (id != row.end() ? QString::fromStdString(id->dump()) : QStringLiteral("?")) +
                                     QStringLiteral(": ") + why;
            return;
          }
          loaded.categories << std::move(*category);
        });
        if (!ok) error = db.lastError();
        return ok;
      },
      std::move(done));
}

void RecordCategoryDatabase::deleteByName(const QString& name, Done done) {
  if (!_open) return done({});
  _worker->submit(
      "deleteByName",
      [name](SqliteDatabase& db, QString& error) {
        return execOne(db, QStringLiteral("DELETE FROM record_categories WHERE name = ?"), {name}, error);
      },
      std::move(done));
}

void RecordCategoryDatabase::deleteByNames(const QStringList& names, Done done) {
  if (!_open) return done(QString::fromLatin1(notOpenError));
  _worker->submit(
      "deleteByNames",
      [names](SqliteDatabase& db, QString& error) {
        const bool ok = SqliteWorker::inTransaction(db, [&] {
          for (const QString& n : names)
            if (!db.execute(QStringLiteral("DELETE FROM record_categories WHERE name = ?"), {n})) return false;
          return true;
        });
        if (!ok) error = db.lastError();
        return ok;
      },
      std::move(done));
}

void RecordCategoryDatabase::deleteAll(Done done) {
  if (!_open) return done({});
  _worker->submit(
      "deleteAll",
      [](SqliteDatabase& db, QString& error) {
        return execOne(db, QStringLiteral("DELETE FROM record_categories"), {}, error);
      },
      std::move(done));
}
