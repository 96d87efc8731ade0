#pragma once

#include "note/note_item.h"
#include "utils/sqlite_worker.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One write of a pulled batch: a note to store (id below 1 inserts) or the
// remote id whose rows go.
struct NoteDatabaseChange {
  std::optional<NoteItem> note;
  std::optional<QString> deletedRemoteId;
};

// notes.db: one row per note in the row form of NoteItem. Operations run on
// one worker thread in the order they were started; results come back on
// this object's thread. Writes refuse to run before `init` opened the file.
class NoteDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 2;
  static constexpr const char* fileName = "notes.db";
  static constexpr const char* notOpenError = "Database not initialized";

  explicit NoteDatabase(const QString& dataDir);
  ~NoteDatabase() override;

  [[nodiscard]] const QString& path() const { return _worker->path(); }
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] static SqliteDatabase::Schema schema();

  void init(std::function<void(bool ok)> done);

  void create(const NoteItem& note, std::function<void(qint64 id, QString error)> done);
  // One transaction; the new ids in list order.
  void createAll(const QList<NoteItem>& notes, std::function<void(QList<qint64> ids, QString error)> done);
  using Count = std::function<void(int changed, QString error)>;
  // Every column of the row with the note's id.
  void update(const NoteItem& note, Count done);
  void updateSyncStatus(qint64 id, int status, const std::optional<QString>& error,
                        const std::optional<QString>& remoteId, Count done);
  // Soft delete, stamping `nowMillis`.
  void remove(qint64 id, qint64 nowMillis, Count done);
  void removeForce(qint64 id, Count done);
  void removeAll(Count done);

  // Rows not deleted, latest update first. A row that does not read is named
  // in `unreadable` ("id: why"), left out and left in the file.
  struct Loaded {
    QList<NoteItem> notes;
    QStringList unreadable;
  };
  void getAll(std::function<void(Loaded loaded, QString error)> done);
  void getById(qint64 id, std::function<void(std::optional<NoteItem> note, QString error)> done);
  // One transaction; a failing statement rolls back the whole batch. Answers
  // the rows it wrote as read back (`ids`: every row id written, read or not).
  struct Written : Loaded {
    QList<qint64> ids;
  };
  void applyServerChanges(const QList<NoteDatabaseChange>& changes,
                          std::function<void(Written written, QString error)> done);

 private:
  std::unique_ptr<SqliteWorker> _worker;
  bool _open = false;
};
