#include "course/course_database.h"

#include "course/course_entity_codec.h"
#include "engine/data_alerts.h"
#include "engine/engine.h"

#include <QDir>

namespace {

const QString& courseInsertSql() {
  static const QString sql = QStringLiteral(
      "INSERT OR REPLACE INTO course_entities "
      "(uuid, entity_type, timetable_uuid, remote_id, data, is_sync, is_delete, updated_at_ms, sync_error) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  return sql;
}

bool courseInsertRows(SqliteDatabase& db, const QList<CourseEntityCodec::Row>& rows) {
  auto statement = db.prepare(courseInsertSql());
  if (!statement) return false;
  for (const auto& r : rows) {
    statement->reset();
    if (!statement->bindAll({r.uuid, r.entityType, r.timetableUuid, r.remoteId, r.data, r.isSync, r.isDelete,
                             r.updatedAtMs, r.syncError}) ||
        !statement->run())
      return false;
  }
  return true;
}

QList<CourseEntityCodec::Row> courseRowsOf(const QList<CourseSyncEntity>& entities) {
  QList<CourseEntityCodec::Row> rows;
  rows.reserve(entities.size());
  for (const auto& e : entities) rows << CourseEntityCodec::toDbMap(e);
  return rows;
}

Json courseColumnJson(const SqliteStatement& s, int i) {
  switch (s.type(i)) {
    case 5: return nullptr;  // SQLITE_NULL
    case 1: return s.int64(i);
    case 2: return s.real(i);
    default: return s.utf8(i);
  }
}

}  // namespace

CourseDatabase::CourseDatabase(Engine& engine) : CourseDatabase(QDir(engine.dataDir()).filePath(fileName)) {
  engine.get<DataAlerts>().watchStore(*_worker, QStringLiteral("课程表数据库"), {});
}

CourseDatabase::CourseDatabase(const QString& path)
    : _worker(std::make_unique<SqliteWorker>(this, path, schema(), QStringLiteral("[CourseDatabase]"),
                                             SqliteWorker::Options{.salvageDamagedFile = true})) {}

CourseDatabase::~CourseDatabase() = default;

SqliteDatabase::Schema CourseDatabase::schema() {
  auto create = [](SqliteDatabase& db) {
    return db.exec(QStringLiteral(
               "CREATE TABLE IF NOT EXISTS course_entities ("
               "uuid TEXT PRIMARY KEY, entity_type TEXT NOT NULL, timetable_uuid TEXT NOT NULL, "
               "remote_id TEXT NOT NULL DEFAULT '', data TEXT NOT NULL, is_sync INTEGER NOT NULL DEFAULT 0, "
               "is_delete INTEGER NOT NULL DEFAULT 0, updated_at_ms INTEGER NOT NULL DEFAULT 0, "
               "sync_error TEXT NOT NULL DEFAULT '')")) &&
           db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_course_entity_timetable "
                                  "ON course_entities (timetable_uuid, entity_type, is_delete)")) &&
           db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_course_entity_remote "
                                  "ON course_entities (remote_id, entity_type)"));
  };
  SqliteDatabase::Schema schema;
  schema.version = schemaVersion;
  schema.onCreate = create;
  schema.onOpen = create;
  return schema;
}

void CourseDatabase::loadAll(qint64 nowMs, std::function<void(Loaded, QString error)> done) {
  _worker->read<Loaded>(
      [nowMs](SqliteDatabase& db, Loaded& out, QString&) {
        return db.query(
            QStringLiteral("SELECT uuid, data, remote_id, is_sync, is_delete, updated_at_ms, sync_error "
                           "FROM course_entities ORDER BY updated_at_ms ASC"),
            {}, [&](const SqliteStatement& s) {
              Json row{{"data", courseColumnJson(s, 1)},          {"remote_id", courseColumnJson(s, 2)},
                       {"is_sync", courseColumnJson(s, 3)},       {"is_delete", courseColumnJson(s, 4)},
                       {"updated_at_ms", courseColumnJson(s, 5)}, {"sync_error", courseColumnJson(s, 6)}};
              try {
                out.entities << CourseEntityCodec::fromDbMap(row, nowMs);
              } catch (const std::exception& error) {
                out.unreadable << s.text(0) + QStringLiteral(": ") + QString::fromUtf8(error.what());
              }
            });
      },
      std::move(done));
}

void CourseDatabase::put(const CourseSyncEntity& entity, Done done) {
  QList<CourseEntityCodec::Row> rows{CourseEntityCodec::toDbMap(entity)};
  _worker->submit(
      "put", [rows](SqliteDatabase& db, QString&) { return courseInsertRows(db, rows); }, std::move(done));
}

void CourseDatabase::putAll(const QList<CourseSyncEntity>& entities, Done done) {
  auto rows = courseRowsOf(entities);
  _worker->submit(
      "putAll",
      [rows](SqliteDatabase& db, QString&) {
        return SqliteWorker::inTransaction(db, [&] { return courseInsertRows(db, rows); });
      },
      std::move(done));
}

void CourseDatabase::deleteByUuid(const QString& uuid, Done done) {
  _worker->submit(
      "deleteByUuid",
      [uuid](SqliteDatabase& db, QString&) {
        return db.execute(QStringLiteral("DELETE FROM course_entities WHERE uuid = ?"), {uuid});
      },
      std::move(done));
}

void CourseDatabase::deleteByUuids(const QStringList& uuids, Done done) {
  _worker->submit(
      "deleteByUuids",
      [uuids](SqliteDatabase& db, QString&) {
        return SqliteWorker::inTransaction(db, [&] {
          for (const QString& uuid : uuids)
            if (!db.execute(QStringLiteral("DELETE FROM course_entities WHERE uuid = ?"), {uuid})) return false;
          return true;
        });
      },
      std::move(done));
}

void CourseDatabase::deleteByRemoteId(const QString& remoteId, Done done) {
  if (remoteId.isEmpty()) {
    if (done) QMetaObject::invokeMethod(this, [done] { done({}); }, Qt::QueuedConnection);
    return;
  }
  _worker->submit(
      "deleteByRemoteId",
      [remoteId](SqliteDatabase& db, QString&) {
        return db.execute(QStringLiteral("DELETE FROM course_entities WHERE remote_id = ?"), {remoteId});
      },
      std::move(done));
}

void CourseDatabase::replaceAll(const QList<CourseSyncEntity>& entities, Done done) {
  auto rows = courseRowsOf(entities);
  _worker->submit(
      "replaceAll",
      [rows](SqliteDatabase& db, QString&) {
        return SqliteWorker::inTransaction(db, [&] {
          return db.execute(QStringLiteral("DELETE FROM course_entities")) && courseInsertRows(db, rows);
        });
      },
      std::move(done));
}

void CourseDatabase::clear(Done done) {
  _worker->submit(
      "clear", [](SqliteDatabase& db, QString&) { return db.execute(QStringLiteral("DELETE FROM course_entities")); },
      std::move(done));
}
