#pragma once

#include "course/course_item.h"
#include "utils/sqlite_worker.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class Engine;

// courses.db: one row per timetable record (terms, courses, exceptions) in
// course_entities, the record's protocol JSON in `data`. Operations run on one
// worker thread in the order they were started; results come back on this
// object's thread. The table and its indexes are created if missing on every
// open, so a file that lost an index gets it back.
class CourseDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 1;
  static constexpr const char* fileName = "courses.db";

  using Done = std::function<void(const QString& error)>;  // empty: success

  explicit CourseDatabase(Engine& engine);
  explicit CourseDatabase(const QString& path);
  ~CourseDatabase() override;

  [[nodiscard]] const QString& path() const { return _worker->path(); }
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }
  [[nodiscard]] static SqliteDatabase::Schema schema();

  // Every readable row, oldest change first; soft-deleted records included. A
  // row that does not read is named in `unreadable` ("uuid: why") and left in
  // the file untouched. `nowMs` stands for "now" in the readers' defaults.
  struct Loaded {
    QList<CourseSyncEntity> entities;
    QStringList unreadable;
  };
  void loadAll(qint64 nowMs, std::function<void(Loaded, QString error)> done);

  // INSERT OR REPLACE of the record's row.
  void put(const CourseSyncEntity& entity, Done done = {});
  // One transaction: all rows or none.
  void putAll(const QList<CourseSyncEntity>& entities, Done done = {});
  void deleteByUuid(const QString& uuid, Done done = {});
  // One transaction: all these rows or none.
  void deleteByUuids(const QStringList& uuids, Done done = {});
  // Nothing for the empty id.
  void deleteByRemoteId(const QString& remoteId, Done done = {});
  // One transaction: every row goes, then these are inserted.
  void replaceAll(const QList<CourseSyncEntity>& entities, Done done = {});
  void clear(Done done = {});

 private:
  std::unique_ptr<SqliteWorker> _worker;
};
