#include "arrange/arrange_database.h"

#include "engine/background.h"
#include "utils/atomic_file.h"
#include "utils/log.h"
#include "utils/sqlite_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The columns every write sets, in the row form's order (without id).
const QStringList kArrangeWriteColumns = {"sync_id",   "name",        "work_list", "date_work_map", "start_year",
                                          "start_month", "start_day", "end_year",  "end_month",     "end_day",
                                          "enable",    "is_sync",     "is_delete"};

SqlValue arrangeSqlValue(const Json& v) {
  if (v.is_null()) return nullptr;
  if (v.is_boolean()) return qint64(v.get<bool>() ? 1 : 0);
  if (v.is_number_integer()) return qint64(v.get<qint64>());
  if (v.is_number_float()) return v.get<double>();
  return QString::fromStdString(v.get<std::string>());
}

std::vector<SqlValue> arrangeWriteValues(const ArrangeItem& plan) {
  const Json row = plan.toDbMap();
  std::vector<SqlValue> out;
  out.reserve(size_t(kArrangeWriteColumns.size()) + 1);
  for (const QString& c : kArrangeWriteColumns) out.push_back(arrangeSqlValue(row.at(c.toStdString())));
  return out;
}

QString arrangeInsertSql() {
  QStringList marks;
  for (int i = 0; i < kArrangeWriteColumns.size(); ++i) marks << QStringLiteral("?");
  return QStringLiteral("INSERT INTO arrange (") + kArrangeWriteColumns.join(u',') + QStringLiteral(") VALUES (") +
         marks.join(u',') + u')';
}

QString arrangeUpdateSql() {
  QStringList sets;
  for (const QString& c : kArrangeWriteColumns) sets << c + QStringLiteral(" = ?");
  return QStringLiteral("UPDATE arrange SET ") + sets.join(u',') + QStringLiteral(" WHERE id = ?");
}

bool arrangeExec(SqliteDatabase& db, const QString& sql, const std::vector<SqlValue>& params, QString& error) {
  if (db.execute(sql, params)) return true;
  error = db.lastError();
  return false;
}

bool arrangeCreateTables(SqliteDatabase& db) {
  return db.exec(QStringLiteral(
             "CREATE TABLE IF NOT EXISTS arrange (id integer PRIMARY KEY autoincrement, sync_id bigint, name text, "
             "work_list text, date_work_map text, start_year smallint, start_month smallint, start_day smallint, "
             "end_year smallint, end_month smallint, end_day smallint, enable smallint, is_sync smallint, "
             "is_delete smallint)")) &&
         db.exec(QStringLiteral(
             "CREATE TABLE IF NOT EXISTS config (id integer PRIMARY KEY autoincrement, key text, value text)"));
}

}  // namespace

ArrangeDatabase::ArrangeDatabase(QString dataDir)
    : _dataDir(std::move(dataDir)),
      _worker(std::make_unique<SqliteWorker>(this, path(), schema(), QStringLiteral("[ArrangeDatabase]"), SqliteWorker::Options{.salvageDamagedFile = true})) {}

ArrangeDatabase::~ArrangeDatabase() = default;

QString ArrangeDatabase::path() const { return QDir(_dataDir).filePath(QString::fromLatin1(fileName)); }

SqliteDatabase::Schema ArrangeDatabase::schema() {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) {
    return arrangeCreateTables(db) &&
           db.execute(QStringLiteral("INSERT INTO config (key, value) VALUES (?, ?)"),
                      {QStringLiteral("last_server_time"), QStringLiteral("0")});
  };
  s.onUpgrade = [](SqliteDatabase&, int, int) { return true; };
  s.onOpen = [](SqliteDatabase& db) { return arrangeCreateTables(db); };
  return s;
}

bool ArrangeDatabase::takeOverLegacyFile(const QString& dataDir, QString* error) {
  const QDir dir(dataDir);
  const QString target = dir.filePath(QString::fromLatin1(fileName));
  const QString legacy = dir.filePath(QString::fromLatin1(legacyFileName));
  if (QFileInfo::exists(target) || !QFileInfo::exists(legacy)) return true;
  {
    // Folding the log into the main file first: renaming three files one by one
    // could strand committed pages in a log left behind.
    QString openError;
    auto db = SqliteDatabase::open(legacy, &openError);
    if (!db) {
      if (error) *error = QStringLiteral("open ") + legacy + QStringLiteral(": ") + openError;
      return false;
    }
    if (!db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
      if (error) *error = QStringLiteral("checkpoint ") + legacy + QStringLiteral(": ") + db->lastError();
      return false;
    }
  }
  // The last connection closed; its empty log and index may stay behind.
  for (const char* suffix : {"-wal", "-shm"}) QFile::remove(legacy + QLatin1String(suffix));
  if (!QFile::rename(legacy, target)) {
    if (error) *error = QStringLiteral("rename ") + legacy + QStringLiteral(" failed");
    return false;
  }
  logLine(QStringLiteral("[ArrangeDatabase] took over ") + legacy);
  return true;
}

void ArrangeDatabase::init(std::function<void(bool, QString)> done) {
  if (_open) {
    if (done) done(true, {});
    return;
  }
  _waiting.push_back(std::move(done));
  if (_opening) return;
  _opening = true;
  // The folder check and the file move are file-system work: off the GUI thread.
  runInBackground(
      this,
      [dataDir = _dataDir] {
        QString error;
        if (!makePrivateDirectory(dataDir, &error)) return error.isEmpty() ? QStringLiteral("cannot make ") + dataDir : error;
        if (!takeOverLegacyFile(dataDir, &error)) return error;
        return QString();
      },
      [this](const QString& error) {
        if (!error.isEmpty()) {
          finishInit(false, error);
          return;
        }
        _worker->submit("init", [](SqliteDatabase&, QString&) { return true; },
                        [this](const QString& openError) { finishInit(openError.isEmpty(), openError); });
      });
}

void ArrangeDatabase::finishInit(bool ok, const QString& error) {
  if (!error.isEmpty()) logLine(QStringLiteral("[ArrangeDatabase] init error: ") + error);
  _open = ok;
  _opening = false;
  const auto waiting = std::exchange(_waiting, {});
  for (const auto& done : waiting)
    if (done) done(ok, error);
}

void ArrangeDatabase::create(const ArrangeItem& plan, std::function<void(qint64, QString)> done) {
  if (!_open) return done(0, QString::fromLatin1(notOpenError));
  _worker->write<qint64>(
      "create",
      [values = arrangeWriteValues(plan)](SqliteDatabase& db, qint64& id, QString& error) {
        if (!arrangeExec(db, arrangeInsertSql(), values, error)) return false;
        id = db.lastInsertRowId();
        return true;
      },
      std::move(done));
}

void ArrangeDatabase::update(const ArrangeItem& plan, Count done) {
  if (!_open) return done(0, QString::fromLatin1(notOpenError));
  if (plan.id < 1) return done(0, {});
  auto values = arrangeWriteValues(plan);
  values.push_back(plan.id);
  _worker->write<int>(
      "update",
      [values = std::move(values)](SqliteDatabase& db, int& changed, QString& error) {
        if (!arrangeExec(db, arrangeUpdateSql(), values, error)) return false;
        changed = db.changes();
        return true;
      },
      std::move(done));
}

void ArrangeDatabase::updateAll(const QList<ArrangeItem>& plans, std::function<void(QString)> done) {
  if (!_open) return done(QString::fromLatin1(notOpenError));
  std::vector<std::vector<SqlValue>> rows;
  for (const ArrangeItem& p : plans) {
    if (p.id < 1) continue;
    rows.push_back(arrangeWriteValues(p));
    rows.back().push_back(p.id);
  }
  _worker->submit(
      "updateAll",
      [rows = std::move(rows)](SqliteDatabase& db, QString& error) {
        return SqliteWorker::inTransaction(db, [&] {
          for (const auto& values : rows)
            if (!arrangeExec(db, arrangeUpdateSql(), values, error)) return false;
          return true;
        });
      },
      std::move(done));
}

void ArrangeDatabase::createAll(const QList<ArrangeItem>& plans, std::function<void(QString)> done) {
  if (!_open) return done(QString::fromLatin1(notOpenError));
  std::vector<std::vector<SqlValue>> rows;
  for (const ArrangeItem& p : plans) rows.push_back(arrangeWriteValues(p));
  _worker->submit(
      "createAll",
      [rows = std::move(rows)](SqliteDatabase& db, QString& error) {
        return SqliteWorker::inTransaction(db, [&] {
          for (const auto& values : rows)
            if (!arrangeExec(db, arrangeInsertSql(), values, error)) return false;
          return true;
        });
      },
      std::move(done));
}

void ArrangeDatabase::remove(qint64 id, Count done) { removeIds({id}, std::move(done)); }

void ArrangeDatabase::removeIds(const QList<qint64>& ids, Count done) {
  if (!_open) return done(0, QString::fromLatin1(notOpenError));
  _worker->write<int>(
      "removeIds",
      [ids](SqliteDatabase& db, int& changed, QString& error) {
        changed = 0;
        return SqliteWorker::inTransaction(db, [&] {
          for (const qint64 id : ids) {
            if (!arrangeExec(db, QStringLiteral("DELETE FROM arrange WHERE id = ?"), {id}, error)) return false;
            changed += db.changes();
          }
          return true;
        });
      },
      std::move(done));
}

void ArrangeDatabase::removeBySyncId(qint64 syncId, Count done) {
  if (!_open) return done(0, QString::fromLatin1(notOpenError));
  _worker->write<int>(
      "removeBySyncId",
      [syncId](SqliteDatabase& db, int& changed, QString& error) {
        if (!arrangeExec(db, QStringLiteral("DELETE FROM arrange WHERE sync_id = ?"), {syncId}, error)) return false;
        changed = db.changes();
        return true;
      },
      std::move(done));
}

void ArrangeDatabase::getAll(std::function<void(Loaded, QString)> done) {
  if (!_open) return done({}, QString::fromLatin1(notOpenError));
  _worker->read<Loaded>(
      [](SqliteDatabase& db, Loaded& out, QString& error) {
        std::vector<std::string> names;
        const bool ok = db.query(QStringLiteral("SELECT * FROM arrange WHERE is_delete != 1 ORDER BY id DESC"), {},
                                 [&](const SqliteStatement& s) {
                                   if (names.empty()) names = sqliteColumnNames(s);
                                   const Json row = sqliteRowJson(s, names);
                                   QString why;
                                   if (auto plan = ArrangeItem::fromDbMap(row, &why)) {
                                     out.plans.push_back(std::move(*plan));
                                   } else {
                                     out.unreadable << QString::number(arrange_read::readInt(row.value("id", Json()))) +
                                                           QStringLiteral(": ") + why;
                                   }
                                 });
        if (!ok) error = db.lastError();
        return ok;
      },
      std::move(done));
}
