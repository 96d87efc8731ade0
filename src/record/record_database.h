#pragma once

#include "record/record_item.h"
#include "utils/sqlite_worker.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One change of a pulled batch: a record to store under its remote id (the
// lowest row of that id is replaced, others go), or a remote id whose rows go.
struct RecordDatabaseChange {
  std::optional<RecordItem> record;
  QString deleteRemoteId;
};

// What a pulled batch did to the table: the local id of each change's record
// (in the order of the changes; 0 for a removal) and the ids of the rows that went.
struct RecordServerApplied {
  QList<qint64> ids;
  QList<qint64> removedIds;
};

// A tracker's legacy appearance, read from its newest live row.
struct RecordAppearance {
  qint64 color = 0;
  qint64 icon = 0;
};

// records.db: one row per record, soft-deleted ones included. Operations run
// on one worker thread in the order they were started; results come back on
// this object's thread. Nothing writes before `init` opened the file.
class RecordDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 2;
  static constexpr const char* fileName = "records.db";
  static constexpr const char* notOpenError = "Database not initialized";
  static constexpr qint64 legacyIconDefault = 58639;
  static constexpr qint64 legacyColorDefault = 4283215696;  // 0xFF4CAF50

  explicit RecordDatabase(const QString& dataDir);
  ~RecordDatabase() override;

  [[nodiscard]] const QString& path() const { return _worker->path(); }
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] static SqliteDatabase::Schema schema();

  void init(std::function<void(bool ok)> done);

  using Done = std::function<void(const QString& error)>;  // empty: success
  void create(const RecordItem& record, std::function<void(qint64 id, QString error)> done);
  // One transaction; the new ids in list order.
  void createAll(const QList<RecordItem>& records, std::function<void(QList<qint64> ids, QString error)> done);
  // Every column of the rows with these ids, in one transaction; the rows changed.
  void updateMany(const QList<RecordItem>& records, std::function<void(int changed, QString error)> done);
  void removeMany(const QList<qint64>& ids, Done done);
  void removeAll(Done done);
  // Binds a confirmed upload: sets the remote id (and the flag and revision when
  // given) and drops every other row of that remote id, in one transaction.
  // A row that is gone fails and changes nothing.
  void bindRemoteId(qint64 localId, const QString& remoteId, std::optional<bool> needsCloudSync,
                    std::optional<qint64> serverRevision, Done done);
  // One transaction: all changes or none.
  void applyServerChanges(const QList<RecordDatabaseChange>& changes,
                          std::function<void(RecordServerApplied applied, QString error)> done);

  // Every row that reads; a row that does not is named in `unreadable`
  // ("id: why") and left in the file.
  struct Loaded {
    QList<RecordItem> records;
    QStringList unreadable;
  };
  void getAll(std::function<void(Loaded loaded, QString error)> done);
  // Raw name → appearance of its newest live row; empty on any failure.
  void getNameIconColorSnapshot(std::function<void(QHash<QString, RecordAppearance>)> done);

 private:
  std::unique_ptr<SqliteWorker> _worker;
  bool _open = false;
};

// record_categories.db: one row per tracker name.
class RecordCategoryDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 5;
  static constexpr const char* fileName = "record_categories.db";
  static constexpr const char* notOpenError = "追踪分类数据库尚未打开";

  explicit RecordCategoryDatabase(const QString& dataDir);
  ~RecordCategoryDatabase() override;

  [[nodiscard]] const QString& path() const { return _worker->path(); }
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] static SqliteDatabase::Schema schema();

  using Done = std::function<void(const QString& error)>;
  // `rebuilt`: the file was found damaged and rebuilt from what still read,
  // so a tracker without a row may have lost its settings.
  void init(std::function<void(bool ok, bool rebuilt)> done);
  // Inserts (or, when the name is stored, updates that row) for an id below 1,
  // else updates the row of the id; the row's id (0 when not open).
  void upsert(const RecordCategory& category, std::function<void(qint64 id, QString error)> done);
  struct Loaded {
    QList<RecordCategory> categories;
    QStringList unreadable;
  };
  void getAll(std::function<void(Loaded loaded, QString error)> done);
  void deleteByName(const QString& name, Done done);
  void deleteByNames(const QStringList& names, Done done);
  void deleteAll(Done done);

 private:
  std::unique_ptr<SqliteWorker> _worker;
  bool _open = false;
};
