#pragma once

#include "arrange/arrange_item.h"
#include "utils/sqlite_worker.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// arranges.db: the shift plans, one row per plan in the row form of
// ArrangeItem, and a small config table. Operations run on one worker thread
// in the order they were started; results come back on this object's thread.
// Every write refuses (with an error) before `init` opened the file, so a
// write that stored nothing is never taken for a success.
class ArrangeDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 1;
  static constexpr const char* fileName = "arranges.db";
  static constexpr const char* legacyFileName = "tavuri_arrange.db";
  static constexpr const char* notOpenError = "arranges.db is not open";

  explicit ArrangeDatabase(QString dataDir);
  ~ArrangeDatabase() override;

  [[nodiscard]] QString path() const;
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }
  [[nodiscard]] static SqliteDatabase::Schema schema();

  // Opens the file (taking over a file under the earlier name first); a call
  // while an open is running waits for that open.
  void init(std::function<void(bool ok, QString error)> done);

  using Count = std::function<void(int changed, QString error)>;
  // Inserts the row form (the plan's id is ignored); the new row id.
  void create(const ArrangeItem& plan, std::function<void(qint64 id, QString error)> done);
  // Writes the row whose id is the plan's; 0 rows for an id below 1.
  void update(const ArrangeItem& plan, Count done);
  // One transaction: every plan's row, or none of them.
  void updateAll(const QList<ArrangeItem>& plans, std::function<void(QString error)> done);
  // Inserts every plan's row form in one transaction: all land or none.
  void createAll(const QList<ArrangeItem>& plans, std::function<void(QString error)> done);
  void remove(qint64 id, Count done);
  // One transaction.
  void removeIds(const QList<qint64>& ids, Count done);
  void removeBySyncId(qint64 syncId, Count done);

  // Rows not deleted, newest first. A row that does not read is named in
  // `unreadable` ("id: why"), left out and left in the file.
  struct Loaded {
    QList<ArrangeItem> plans;
    QStringList unreadable;
  };
  void getAll(std::function<void(Loaded loaded, QString error)> done);

  // Moves a file under the earlier name to the current one. The earlier file's
  // log is checkpointed into it first, so one rename carries every committed
  // plan; nothing moves when the current file exists.
  [[nodiscard]] static bool takeOverLegacyFile(const QString& dataDir, QString* error);

 private:
  void finishInit(bool ok, const QString& error);

  QString _dataDir;
  std::unique_ptr<SqliteWorker> _worker;
  bool _open = false;
  bool _opening = false;
  QList<std::function<void(bool, QString)>> _waiting;
};
