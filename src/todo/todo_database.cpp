#include "todo/todo_database.h"

#include "calendar/event/item_zones.h"
#include "calendar/event/zone_wall_clock_migration.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"
#include "utils/log.h"
#include "utils/sqlite_json.h"
#include "time/utils_wall_clock.h"

#include <QDir>
#include <QPointer>

#include <sqlite3.h>

namespace {

const QStringList kTodoColumns = {
    "id",          "categoryId",      "remoteId",       "title",          "description",     "location",
    "start",       "startTimezone",   "startTimezoneDefinition",          "endTimezoneDefinition",
    "end",         "endTimezone",     "allDay",         "recurrence",     "reminders",       "exDates",
    "color",       "specialData",     "createdAt",      "updatedAt",      "deletedAt",       "syncStatus",
    "needsCloudSync", "syncRetryCount", "lastSyncAttempt", "syncError",    "isCompleted",     "completedAt",
    "listId",      "priority",        "tagIds",         "repeatOffsetDate", "sortOrder",     "star",
    "checklist"};

const char* todoColumnType(const QString& column) {
  static const QHash<QString, const char*> types = {
      {"id", "TEXT PRIMARY KEY"}, {"allDay", "INTEGER"},    {"syncStatus", "INTEGER"},
      {"needsCloudSync", "INTEGER NOT NULL DEFAULT 0"},     {"syncRetryCount", "INTEGER"},
      {"isCompleted", "INTEGER"}, {"priority", "INTEGER"},  {"sortOrder", "INTEGER"},
      {"star", "INTEGER"}};
  return types.value(column, "TEXT");
}

QString insertTodoSql() {
  QStringList marks;
  for (int i = 0; i < kTodoColumns.size(); ++i) marks << QStringLiteral("?");
  return QStringLiteral("INSERT OR REPLACE INTO todos (") + kTodoColumns.join(u',') + QStringLiteral(") VALUES (") +
         marks.join(u',') + u')';
}

QString updateTodoSql() {
  QStringList sets;
  for (const QString& c : kTodoColumns) sets << c + QStringLiteral(" = ?");
  return QStringLiteral("UPDATE todos SET ") + sets.join(u',') + QStringLiteral(" WHERE id = ?");
}

QString todoRowText(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

bool upgradeTodoFile(SqliteDatabase& db, int oldVersion) {
  const QStringList existing = db.columnNames(QStringLiteral("todos"));
  const auto add = [&](const QString& column, const QString& type) {
    if (existing.contains(column, Qt::CaseInsensitive)) return true;
    return db.exec(QStringLiteral("ALTER TABLE todos ADD COLUMN ") + column + u' ' + type);
  };
  if (oldVersion < 4 && !add(QStringLiteral("needsCloudSync"), QStringLiteral("INTEGER NOT NULL DEFAULT 0")))
    return false;
  if (oldVersion < 3 && (!add(QStringLiteral("startTimezoneDefinition"), QStringLiteral("TEXT")) ||
                         !add(QStringLiteral("endTimezoneDefinition"), QStringLiteral("TEXT"))))
    return false;
  if (oldVersion < 2 && !migrateTimedRowsToZoneWallClock(db, QStringLiteral("todos"), {QStringLiteral("repeatOffsetDate")})) return false;
  return true;
}

}  // namespace

TodoDatabase::TodoDatabase(Engine& engine) : TodoDatabase(QDir(engine.dataDir()).filePath(fileName)) {
  engine.get<DataAlerts>().watchStore(*_worker, QStringLiteral("待办数据库"), QStringLiteral("待办"));
}

TodoDatabase::TodoDatabase(const QString& path)
    : _worker(std::make_unique<SqliteWorker>(this, path, schema(), QStringLiteral("[TodoDatabase]"),
                                             SqliteWorker::Options{.salvageDamagedFile = true})) {}

TodoDatabase::~TodoDatabase() = default;

const QStringList& TodoDatabase::columns() { return kTodoColumns; }

QString TodoDatabase::createTableSql() {
  QStringList defs;
  for (const QString& c : kTodoColumns) defs << c + u' ' + QString::fromLatin1(todoColumnType(c));
  return QStringLiteral("CREATE TABLE todos (") + defs.join(QStringLiteral(", ")) + u')';
}

SqliteDatabase::Schema TodoDatabase::schema() {
  SqliteDatabase::Schema s;
  s.version = schemaVersion;
  s.onCreate = [](SqliteDatabase& db) { return db.exec(createTableSql()); };
  s.onUpgrade = [](SqliteDatabase& db, int oldVersion, int) { return upgradeTodoFile(db, oldVersion); };
  return s;
}

std::vector<SqlValue> TodoDatabase::_normalizeDbMap(const Json& map) {
  std::vector<SqlValue> out;
  out.reserve(size_t(kTodoColumns.size()));
  for (const QString& c : kTodoColumns) {
    const auto it = map.find(c.toStdString());
    if (it == map.end() || it->is_null()) out.emplace_back(nullptr);
    else if (it->is_boolean()) out.emplace_back(qint64(it->get<bool>() ? 1 : 0));
    else if (it->is_number_integer()) out.emplace_back(qint64(it->get<qint64>()));
    else if (it->is_number_unsigned()) out.emplace_back(qint64(it->get<quint64>()));
    else if (it->is_number_float()) out.emplace_back(it->get<double>());
    else if (it->is_string()) out.emplace_back(QString::fromStdString(it->get<std::string>()));
    else out.emplace_back(json::dump(*it));
  }
  return out;
}

void TodoDatabase::insertTodo(const TodoItem& todo, Done done) {
  _worker->submit("insertTodo", [values = _normalizeDbMap(todo.toJson())](SqliteDatabase& db, QString&) {
    return db.execute(insertTodoSql(), values);
  }, std::move(done));
}

void TodoDatabase::insertTodos(const QList<TodoItem>& todos, Done done) {
  // The rows are made on the worker from copies of the to-dos, as writeTodos does.
  _worker->submit("insertTodos", [todos](SqliteDatabase& db, QString&) {
    std::vector<std::vector<SqlValue>> rows;
    rows.reserve(size_t(todos.size()));
    for (const TodoItem& todo : todos) rows.push_back(_normalizeDbMap(todo.toJson()));
    return SqliteWorker::inTransaction(db, [&] {
      auto stmt = db.prepare(insertTodoSql());
      if (!stmt) return false;
      for (const auto& values : rows) {
        stmt->reset();
        if (!stmt->bindAll(values) || !stmt->run()) return false;
      }
      return true;
    });
  }, std::move(done));
}

void TodoDatabase::updateTodo(const TodoItem& todo, Done done) {
  auto values = _normalizeDbMap(todo.toJson());
  values.emplace_back(todo.id);
  _worker->submit("updateTodo", [values = std::move(values)](SqliteDatabase& db, QString&) {
    return db.execute(updateTodoSql(), values);
  }, std::move(done));
}

void TodoDatabase::deleteTodo(const QString& id, Done done) {
  _worker->submit("deleteTodo", [id](SqliteDatabase& db, QString&) {
    return db.execute(QStringLiteral("DELETE FROM todos WHERE id = ?"), {id});
  }, std::move(done));
}

void TodoDatabase::deleteTodos(const QStringList& ids, Done done) {
  _worker->submit("deleteTodos", [ids](SqliteDatabase& db, QString&) {
    return SqliteWorker::inTransaction(db, [&] {
      auto stmt = db.prepare(QStringLiteral("DELETE FROM todos WHERE id = ?"));
      if (!stmt) return false;
      for (const QString& id : ids) {
        stmt->reset();
        if (!stmt->bindAll({id}) || !stmt->run()) return false;
      }
      return true;
    });
  }, std::move(done));
}

void TodoDatabase::writeTodos(const QList<TodoItem>& inserts, const QList<TodoItem>& updates, const QStringList& deletes,
                              Done done) {
  // The rows are made on the worker from copies of the to-dos: a batch of
  // 100,000 costs the window no turn of its own.
  _worker->submit("writeTodos", [inserts, updates, deletes](SqliteDatabase& db, QString&) {
    std::vector<std::vector<SqlValue>> inserted, updated;
    inserted.reserve(size_t(inserts.size()));
    updated.reserve(size_t(updates.size()));
    for (const TodoItem& todo : inserts) inserted.push_back(_normalizeDbMap(todo.toJson()));
    for (const TodoItem& todo : updates) {
      updated.push_back(_normalizeDbMap(todo.toJson()));
      updated.back().emplace_back(todo.id);
    }
    return SqliteWorker::inTransaction(db, [&] {
      const auto each = [&db](const QString& sql, const std::vector<std::vector<SqlValue>>& rows) {
        if (rows.empty()) return true;
        auto stmt = db.prepare(sql);
        if (!stmt) return false;
        for (const auto& values : rows) {
          stmt->reset();
          if (!stmt->bindAll(values) || !stmt->run()) return false;
        }
        return true;
      };
      std::vector<std::vector<SqlValue>> deleted;
      for (const QString& id : deletes) deleted.push_back({id});
      return each(insertTodoSql(), inserted) && each(updateTodoSql(), updated) &&
             each(QStringLiteral("DELETE FROM todos WHERE id = ?"), deleted);
    });
  }, std::move(done));
}

void TodoDatabase::clearAll(Done done) {
  _worker->submit("clearAll", [](SqliteDatabase& db, QString&) { return db.execute(QStringLiteral("DELETE FROM todos")); },
                  std::move(done));
}

void TodoDatabase::replaceSeries(const TodoItem& master, const TodoItem& added, Done done) {
  auto update = _normalizeDbMap(master.toJson());
  update.emplace_back(master.id);
  _worker->submit("replaceSeries", [update = std::move(update), insert = _normalizeDbMap(added.toJson())](
                                       SqliteDatabase& db, QString&) {
    return SqliteWorker::inTransaction(db, [&] {
      if (!db.execute(updateTodoSql(), update)) return false;
      // The master must still be there: a split of a deleted series stores nothing.
      if (db.changes() != 1) return false;
      return db.execute(insertTodoSql(), insert);
    });
  }, std::move(done));
}

// A loaded end put right in memory, written back after the load as one write.
struct TodoDatabase::EndRepair {
  QString id;
  SqlValue stored;  // the end the row held when it was read
  SqlValue repaired;
};

struct TodoDatabase::RowsRead {
  Loaded loaded;
  std::vector<EndRepair> repairs;
};

void TodoDatabase::getAllTodos(const TodoSeriesContext& context, std::function<void(Loaded, QString)> done) {
  QPointer<TodoDatabase> self(this);
  _worker->read<RowsRead>(
      [context](SqliteDatabase& db, RowsRead& out, QString&) {
        std::vector<std::string> names;
        const qsizetype endColumn = kTodoColumns.indexOf(QStringLiteral("end"));
        return db.query(QStringLiteral("SELECT * FROM todos"), {}, [&](const SqliteStatement& s) {
          if (names.empty())
            for (int i = 0; i < s.columnCount(); ++i) names.push_back(s.columnName(i).toStdString());
          const Json row = sqliteRowJson(s, names, /*keepNulls=*/false);
          std::shared_ptr<TodoItem> todo;
          try {
            todo = std::make_shared<TodoItem>(TodoItem::fromJson(row, context));
          } catch (const std::exception& e) {
            // One bad row must not empty the list: it stays in the file.
            out.loaded.unreadable << todoRowText(row.value("id", Json())) + QStringLiteral(": ") +
                                         QString::fromUtf8(e.what());
            return;
          }
          if (todo->start && todo->end) {
            const auto end = Utils::normalizeLoadedRangeEnd(
                todo->allDay, todo->end, itemzones::text(todo->endTimezone), itemzones::text(todo->endTimezoneDefinition),
                todo->isLunar(), todo->start, itemzones::text(todo->startTimezone),
                itemzones::text(todo->startTimezoneDefinition));
            if (end && !(*end == *todo->end)) {
              todo->end = *end;
              out.repairs.push_back({todo->id, _normalizeDbMap(row)[size_t(endColumn)],
                                     _normalizeDbMap(todo->toJson())[size_t(endColumn)]});
            }
          }
          out.loaded.todos << todo;
        });
      },
      [self, done = std::move(done)](RowsRead read, QString error) {
        if (!self) return;
        if (error.isEmpty() && !read.repairs.empty()) self->writeRepairedEnds(std::move(read.repairs));
        if (done) done(std::move(read.loaded), std::move(error));
      });
}

void TodoDatabase::writeRepairedEnds(std::vector<EndRepair> repairs) {
  // Queued before the load is answered, so it runs before any write made from what
  // was loaded; an end changed meanwhile is left as it is.
  _worker->submit(
      "writeRepairedEnds",
      [repairs = std::move(repairs)](SqliteDatabase& db, QString&) {
        return SqliteWorker::inTransaction(db, [&] {
          auto stmt = db.prepare(QStringLiteral("UPDATE todos SET \"end\" = ? WHERE id = ? AND \"end\" IS ?"));
          if (!stmt) return false;
          for (const EndRepair& r : repairs) {
            stmt->reset();
            if (!stmt->bindAll({r.repaired, r.id, r.stored}) || !stmt->run()) return false;
          }
          return true;
        });
      },
      // The repaired ends are in memory either way; the next load tries again.
      [](const QString& error) {
        if (!error.isEmpty()) logLine(QStringLiteral("[TodoDatabase] 修复结束时间写回失败: ") + error);
      });
}
