#include "todo/tag/todo_tag_database.h"

#include "engine/data_alerts.h"
#include "engine/engine.h"

#include <QDir>

#include <sqlite3.h>

namespace {

const QStringList kTagColumns = {"id",        "cloudId",   "remoteId",   "name",       "color",
                              "sortOrder", "isSystem",  "lastUsedAt", "createdAt",  "updatedAt",
                              "deletedAt", "syncStatus", "syncRetryCount", "lastSyncAttempt", "syncError"};

const char* kCreateTags =
    "CREATE TABLE todo_tags (id TEXT PRIMARY KEY, cloudId TEXT, remoteId TEXT, name TEXT NOT NULL, color INTEGER, "
    "sortOrder INTEGER, isSystem INTEGER DEFAULT 0, lastUsedAt TEXT, createdAt TEXT, updatedAt TEXT, deletedAt TEXT, "
    "syncStatus INTEGER DEFAULT 0, syncRetryCount INTEGER DEFAULT 0, lastSyncAttempt TEXT, syncError TEXT)";
const char* kCreateTagIndex = "CREATE INDEX IF NOT EXISTS idx_todo_tags_remoteId ON todo_tags (remoteId)";
const char* kCreateTagMeta = "CREATE TABLE IF NOT EXISTS todo_tag_meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)";

std::vector<SqlValue> tagRowValues(const TodoTag& tag) {
  const Json map = tag.toJson();
  std::vector<SqlValue> out;
  for (const QString& c : kTagColumns) {
    const Json& v = map[c.toStdString()];
    if (v.is_null()) out.emplace_back(nullptr);
    else if (v.is_boolean()) out.emplace_back(qint64(v.get<bool>() ? 1 : 0));
    else if (v.is_number_integer()) out.emplace_back(v.get<qint64>());
    else out.emplace_back(QString::fromStdString(v.get<std::string>()));
  }
  return out;
}

QString insertTagSql() {
  QStringList marks;
  for (int i = 0; i < kTagColumns.size(); ++i) marks << QStringLiteral("?");
  return QStringLiteral("INSERT OR REPLACE INTO todo_tags (") + kTagColumns.join(u',') + QStringLiteral(") VALUES (") +
         marks.join(u',') + u')';
}

bool insertAllTags(SqliteDatabase& db, const QList<TodoTag>& tags) {
  auto stmt = db.prepare(insertTagSql());
  if (!stmt) return false;
  for (const TodoTag& tag : tags) {
    stmt->reset();
    if (!stmt->bindAll(tagRowValues(tag)) || !stmt->run()) return false;
  }
  return true;
}

Json tagCellValue(const SqliteStatement& s, int i) {
  switch (s.type(i)) {
    case SQLITE_INTEGER: return s.int64(i);
    case SQLITE_FLOAT: return s.real(i);
    case SQLITE_TEXT: return s.utf8(i);
    default: return nullptr;
  }
}

}  // namespace

TodoTagDatabase::TodoTagDatabase(Engine& engine) : TodoTagDatabase(QDir(engine.dataDir()).filePath(fileName)) {
  engine.get<DataAlerts>().watchStore(*_worker, QStringLiteral("待办标签数据库"), QStringLiteral("待办标签"));
}

TodoTagDatabase::TodoTagDatabase(const QString& path)
    : _worker(std::make_unique<SqliteWorker>(this, path, schema(), QStringLiteral("[TodoTagDatabase]"),
                                             SqliteWorker::Options{.salvageDamagedFile = true})) {}

TodoTagDatabase::~TodoTagDatabase() = default;

SqliteDatabase::Schema TodoTagDatabase::schema() {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) {
    return db.exec(QString::fromLatin1(kCreateTags)) && db.exec(QString::fromLatin1(kCreateTagIndex)) &&
           db.exec(QString::fromLatin1(kCreateTagMeta));
  };
  s.onUpgrade = [](SqliteDatabase& db, int oldVersion, int) {
    if (oldVersion < 2) {
      if (!db.exec(QString::fromLatin1(kCreateTagMeta)) ||
          !db.exec(QStringLiteral("INSERT OR IGNORE INTO todo_tag_meta (key, value) VALUES ('defaults_initialized', 1)")))
        return false;
    }
    if (oldVersion < 3) {
      bool has = false;
      for (const QString& c : db.columnNames(QStringLiteral("todo_tags")))
        if (c.toLower() == QLatin1String("cloudid")) has = true;
      if (!has && !db.exec(QStringLiteral("ALTER TABLE todo_tags ADD COLUMN cloudId TEXT"))) return false;
    }
    return true;
  };
  return s;
}

void TodoTagDatabase::insertTag(const TodoTag& tag, Done done) {
  _worker->submit("insertTag", [values = tagRowValues(tag)](SqliteDatabase& db, QString&) {
    return db.execute(insertTagSql(), values);
  }, std::move(done));
}

void TodoTagDatabase::updateTag(const TodoTag& tag, Done done) {
  QStringList sets;
  for (const QString& c : kTagColumns) sets << c + QStringLiteral(" = ?");
  auto values = tagRowValues(tag);
  values.emplace_back(tag.id);
  // A QString, not a string-builder expression over temporaries.
  const QString sql = QStringLiteral("UPDATE todo_tags SET ") + sets.join(u',') + QStringLiteral(" WHERE id = ?");
  _worker->submit("updateTag", [sql, values = std::move(values)](SqliteDatabase& db, QString&) {
    return db.execute(sql, values);
  }, std::move(done));
}

void TodoTagDatabase::deleteTag(const QString& id, Done done) {
  _worker->submit("deleteTag", [id](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("DELETE FROM todo_tags WHERE id = ?"), {id});
  }, std::move(done));
}

void TodoTagDatabase::getAllTags(std::function<void(QList<TodoTag>, QStringList, QString)> done) {
  struct Result {
    QList<TodoTag> tags;
    QStringList unreadable;
  };
  _worker->read<Result>(
      [](SqliteDatabase& db, Result& out, QString&) {
        std::vector<std::string> names;
        return db.query(QStringLiteral("SELECT * FROM todo_tags ORDER BY sortOrder ASC"), {}, [&](const SqliteStatement& s) {
          if (names.empty())
            for (int i = 0; i < s.columnCount(); ++i) names.push_back(s.columnName(i).toStdString());
          Json row(Json::value_t::object);
          for (int i = 0; i < int(names.size()); ++i) row[names[size_t(i)]] = tagCellValue(s, i);
          try {
            out.tags << TodoTag::fromJson(row);
          } catch (const std::exception& e) {
            out.unreadable << QString::fromStdString(row.value("id", Json("")).dump()) + QStringLiteral(": ") +
                                  QString::fromUtf8(e.what());
          }
        });
      },
      std::function<void(Result, QString)>([done = std::move(done)](Result r, QString error) {
        done(std::move(r.tags), std::move(r.unreadable), std::move(error));
      }));
}

void TodoTagDatabase::initializeDefaults(const QList<TodoTag>& defaults, bool reset, Done done) {
  _worker->submit("initializeDefaults", [defaults, reset](SqliteDatabase& db, QString&) {
    return SqliteWorker::inTransaction(db, [&] {
      if (reset) {
        if (!db.execute(QStringLiteral("DELETE FROM todo_tags"))) return false;
      } else {
        bool initialized = false;
        if (!db.query(QStringLiteral("SELECT value FROM todo_tag_meta WHERE key = 'defaults_initialized'"), {},
                      [&](const SqliteStatement&) { initialized = true; }))
          return false;
        if (initialized) return true;
      }
      qint64 count = 0;
      if (!db.query(QStringLiteral("SELECT COUNT(*) FROM todo_tags"), {},
                    [&](const SqliteStatement& s) { count = s.int64(0); }))
        return false;
      if (count == 0 && !insertAllTags(db, defaults)) return false;
      return db.execute(QStringLiteral("INSERT OR REPLACE INTO todo_tag_meta (key, value) VALUES ('defaults_initialized', 1)"));
    });
  }, std::move(done));
}

void TodoTagDatabase::replaceAll(const QList<TodoTag>& tags, Done done) {
  _worker->submit("replaceAll", [tags](SqliteDatabase& db, QString&) {
    return SqliteWorker::inTransaction(db, [&] {
      return db.execute(QStringLiteral("DELETE FROM todo_tags")) && insertAllTags(db, tags);
    });
  }, std::move(done));
}
