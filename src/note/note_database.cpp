#include "note/note_database.h"

#include "utils/log.h"
#include "utils/sqlite_json.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentMap>


namespace {

// The columns every write sets, in the row form's order (without id).
const QStringList kNoteWriteColumns = {"group_uuid", "group_dirty", "title",      "content",   "color_value",
                                       "created_at", "updated_at",  "is_deleted", "remote_id", "sync_status",
                                       "sync_error", "is_star",     "is_lock",    "tag",       "year",
                                       "month",      "day"};

SqlValue noteSqlValue(const Json& v) {
  if (v.is_null()) return nullptr;
  if (v.is_boolean()) return qint64(v.get<bool>() ? 1 : 0);
  if (v.is_number_integer()) return qint64(v.get<qint64>());
  if (v.is_number_float()) return v.get<double>();
  return QString::fromStdString(v.get<std::string>());
}

std::vector<SqlValue> noteWriteValues(const NoteItem& note) {
  const Json row = note.toMap();
  std::vector<SqlValue> out;
  out.reserve(size_t(kNoteWriteColumns.size()) + 1);
  for (const QString& c : kNoteWriteColumns) out.push_back(noteSqlValue(row.at(c.toStdString())));
  return out;
}

QString noteInsertSql() {
  QStringList marks;
  for (int i = 0; i < kNoteWriteColumns.size(); ++i) marks << QStringLiteral("?");
  return QStringLiteral("INSERT INTO notes (") + kNoteWriteColumns.join(u',') + QStringLiteral(") VALUES (") +
         marks.join(u',') + u')';
}

QString noteUpdateSql() {
  QStringList sets;
  for (const QString& c : kNoteWriteColumns) sets << c + QStringLiteral(" = ?");
  return QStringLiteral("UPDATE notes SET ") + sets.join(u',') + QStringLiteral(" WHERE id = ?");
}

bool noteExecOne(SqliteDatabase& db, const QString& sql, const std::vector<SqlValue>& params, QString& error) {
  if (db.execute(sql, params)) return true;
  error = db.lastError();
  return false;
}

const QString kNoteCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY AUTOINCREMENT, remote_id TEXT DEFAULT '', "
    "title TEXT NOT NULL, content TEXT NOT NULL, color_value INTEGER NOT NULL, created_at INTEGER NOT NULL, "
    "updated_at INTEGER NOT NULL, is_deleted INTEGER DEFAULT 0, sync_status INTEGER DEFAULT 0, "
    "sync_error TEXT DEFAULT '', is_star INTEGER DEFAULT 0, is_lock INTEGER DEFAULT 0, tag TEXT DEFAULT '', "
    "year INTEGER DEFAULT 0, month INTEGER DEFAULT 0, day INTEGER DEFAULT 0, "
    "group_uuid TEXT NOT NULL DEFAULT '', group_dirty INTEGER NOT NULL DEFAULT 0)");

}  // namespace

NoteDatabase::NoteDatabase(const QString& dataDir)
    : _worker(std::make_unique<SqliteWorker>(this, QDir(dataDir).filePath(QString::fromLatin1(fileName)), schema(),
                                             QStringLiteral("[NoteDatabase]"), SqliteWorker::Options{.salvageDamagedFile = true})) {}

NoteDatabase::~NoteDatabase() = default;

SqliteDatabase::Schema NoteDatabase::schema() {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) {
    logLine(QStringLiteral("NoteDatabase onCreate"));
    return db.exec(kNoteCreateTable) &&
           db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_notes_remote_id ON notes(remote_id)")) &&
           db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_notes_updated_at ON notes(updated_at)")) &&
           db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_notes_is_deleted ON notes(is_deleted)"));
  };
  s.onUpgrade = [](SqliteDatabase& db, int oldVersion, int) {
    if (oldVersion < 2) {
      return db.exec(QStringLiteral("ALTER TABLE notes ADD COLUMN group_uuid TEXT NOT NULL DEFAULT ''")) &&
             db.exec(QStringLiteral("ALTER TABLE notes ADD COLUMN group_dirty INTEGER NOT NULL DEFAULT 0"));
    }
    return true;
  };
  return s;
}

void NoteDatabase::init(std::function<void(bool ok)> done) {
  logLine(QStringLiteral("NoteDatabase path: ") + path());
  // The worker opens (creating or upgrading) the file on its first operation.
  _worker->submit("init", [](SqliteDatabase&, QString&) { return true; },
                  [this, done = std::move(done)](const QString& error) {
                    if (!error.isEmpty()) logLine(QStringLiteral("NoteDatabase init error: ") + error);
                    _open = error.isEmpty();
                    if (done) done(_open);
                  });
}

void NoteDatabase::create(const NoteItem& note, std::function<void(qint64, QString)> done) {
  if (!_open) return done(0, QString::fromLatin1(notOpenError));
  auto values = noteWriteValues(note);
  _worker->write<qint64>(
      "create",
      [values = std::move(values)](SqliteDatabase& db, qint64& id, QString& error) {
        if (!noteExecOne(db, noteInsertSql(), values, error)) return false;
        id = db.lastInsertRowId();
        return true;
      },
      std::move(done));
}

void NoteDatabase::createAll(const QList<NoteItem>& notes, std::function<void(QList<qint64>, QString)> done) {
  if (!_open) return done({}, QString::fromLatin1(notOpenError));
  if (notes.isEmpty()) return done({}, {});
  std::vector<std::vector<SqlValue>> rows;
  rows.reserve(size_t(notes.size()));
  for (const NoteItem& n : notes) rows.push_back(noteWriteValues(n));
  _worker->write<QList<qint64>>(
      "createAll",
      [rows = std::move(rows)](SqliteDatabase& db, QList<qint64>& ids, QString& error) {
        return SqliteWorker::inTransaction(db, [&] {
          auto stmt = db.prepare(noteInsertSql());
          if (!stmt) {
            error = db.lastError();
            return false;
          }
          for (const auto& row : rows) {
            stmt->reset();
            if (!stmt->bindAll(row) || !stmt->run()) {
              error = db.lastError();
              return false;
            }
            ids << db.lastInsertRowId();
          }
          return true;
        });
      },
      std::move(done));
}

namespace {
void noteRunCount(SqliteWorker& worker, bool open, const char* what, const QString& sql, std::vector<SqlValue> params,
                  NoteDatabase::Count done) {
  if (!open) return done(0, {});
  worker.write<int>(
      what,
      [sql, params = std::move(params)](SqliteDatabase& db, int& changed, QString& error) {
        if (!noteExecOne(db, sql, params, error)) return false;
        changed = db.changes();
        return true;
      },
      std::move(done));
}
}  // namespace

void NoteDatabase::update(const NoteItem& note, Count done) {
  auto values = noteWriteValues(note);
  values.emplace_back(note.id);
  noteRunCount(*_worker, _open, "update", noteUpdateSql(), std::move(values), std::move(done));
}

void NoteDatabase::updateSyncStatus(qint64 id, int status, const std::optional<QString>& error,
                                    const std::optional<QString>& remoteId, Count done) {
  if (remoteId) {
    noteRunCount(*_worker, _open, "updateSyncStatus",
                 QStringLiteral("UPDATE notes SET sync_status = ?, sync_error = ?, remote_id = ? WHERE id = ?"),
                 {qint64(status), error.value_or(QString()), *remoteId, id}, std::move(done));
  } else {
    noteRunCount(*_worker, _open, "updateSyncStatus",
                 QStringLiteral("UPDATE notes SET sync_status = ?, sync_error = ? WHERE id = ?"),
                 {qint64(status), error.value_or(QString()), id}, std::move(done));
  }
}

void NoteDatabase::remove(qint64 id, qint64 nowMillis, Count done) {
  noteRunCount(*_worker, _open, "remove",
               QStringLiteral("UPDATE notes SET is_deleted = 1, updated_at = ? WHERE id = ?"), {nowMillis, id},
               std::move(done));
}

void NoteDatabase::removeForce(qint64 id, Count done) {
  noteRunCount(*_worker, _open, "removeForce", QStringLiteral("DELETE FROM notes WHERE id = ?"), {id}, std::move(done));
}

void NoteDatabase::removeAll(Count done) {
  noteRunCount(*_worker, _open, "removeAll", QStringLiteral("DELETE FROM notes"), {}, std::move(done));
}

void NoteDatabase::getAll(std::function<void(Loaded, QString)> done) {
  if (!_open) return done({}, {});
  _worker->read<Loaded>(
      [](SqliteDatabase& db, Loaded& loaded, QString& error) {
        std::vector<std::string> names;
        const bool ok = db.query(
            QStringLiteral("SELECT * FROM notes WHERE is_deleted = 0 ORDER BY updated_at DESC"), {},
            [&](const SqliteStatement& s) {
              if (names.empty()) names = sqliteColumnNames(s);
              const Json row = sqliteRowJson(s, names);
              QString why;
              auto note = NoteItem::fromMap(row, &why);
              if (!note) {
                const auto id = row.find("id");
                loaded.unreadable << (id != row.end() ? QString::fromStdString(id->dump()) : QStringLiteral("?")) +
                                         QStringLiteral(": ") + why;
                return;
              }
              loaded.notes << std::move(*note);
            });
        if (!ok) error = db.lastError();
        // Plain texts (search, previews, the calendar) are worked out here, off
        // the window's thread, on all cores: a parse per note is most of a load.
        if (ok) QtConcurrent::blockingMap(loaded.notes, [](const NoteItem& n) { (void)n.getPlainText(); });
        return ok;
      },
      std::move(done));
}

void NoteDatabase::getById(qint64 id, std::function<void(std::optional<NoteItem>, QString)> done) {
  if (!_open) return done(std::nullopt, {});
  _worker->read<std::optional<NoteItem>>(
      [id](SqliteDatabase& db, std::optional<NoteItem>& out, QString& error) {
        QString why;
        const bool ok = db.query(QStringLiteral("SELECT * FROM notes WHERE id = ? LIMIT 1"), {id},
                                 [&](const SqliteStatement& s) { out = NoteItem::fromMap(sqliteRowJson(s, sqliteColumnNames(s)), &why); });
        if (!ok) error = db.lastError();
        else if (!why.isEmpty()) error = why;
        return ok && why.isEmpty();
      },
      std::move(done));
}

void NoteDatabase::applyServerChanges(const QList<NoteDatabaseChange>& changes,
                                      std::function<void(Written, QString)> done) {
  if (!_open) return done({}, QString::fromLatin1(notOpenError));
  _worker->write<Written>(
      "applyServerChanges",
      [changes](SqliteDatabase& db, Written& written, QString& error) {
        return SqliteWorker::inTransaction(db, [&] {
          for (const NoteDatabaseChange& c : changes) {
            if (c.deletedRemoteId) {
              if (!noteExecOne(db, QStringLiteral("DELETE FROM notes WHERE remote_id = ?"), {*c.deletedRemoteId}, error))
                return false;
            } else if (c.note && c.note->id < 1) {
              if (!noteExecOne(db, noteInsertSql(), noteWriteValues(*c.note), error)) return false;
              written.ids << db.lastInsertRowId();
            } else if (c.note) {
              auto values = noteWriteValues(*c.note);
              values.emplace_back(c.note->id);
              if (!noteExecOne(db, noteUpdateSql(), values, error)) return false;
              written.ids << c.note->id;
            }
          }
          // The written rows as a reload would read them.
          for (const qint64 id : std::as_const(written.ids)) {
            const bool ok = db.query(QStringLiteral("SELECT * FROM notes WHERE id = ? AND is_deleted = 0"), {id},
                                     [&](const SqliteStatement& s) {
                                       QString why;
                                       auto note = NoteItem::fromMap(sqliteRowJson(s, sqliteColumnNames(s)), &why);
                                       if (note) written.notes << std::move(*note);
                                       else written.unreadable << QString::number(id) + QStringLiteral(": ") + why;
                                     });
            if (!ok) {
              error = db.lastError();
              return false;
            }
          }
          return true;
        });
      },
      std::move(done));
}
