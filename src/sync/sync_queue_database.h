#pragma once

#include "utils/json.h"
#include "utils/sqlite_database.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class SqliteWorker;

// The cloud sync's own file, "sync_queue.db" in the data folder (version 4):
// - `sync_queue`: the durable outgoing queue, one row per queued change;
// - `sync_meta`: small integers of the engine and the transport (pull cursors,
//   flags, the account kept at sign-out), as decimal text;
// - `cloud_pull_recovery`: pulled rows staged before they are applied and
//   removed once applied, so a crash or a refused apply loses no pulled row and
//   a pushed local change can supersede a staged one.
// Operations run one after another on one worker thread and answer on the
// engine's thread, later; the ones of several statements run in one
// transaction each, so a crash leaves the old state or the new one.
class SyncQueueDatabase final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* fileName = "sync_queue.db";
  static constexpr int schemaVersion = 4;
  // The meta keys that survive clearing every cursor at sign-out.
  static inline const QString retainedAccountKey = QStringLiteral("retained_local_account_v1");
  static inline const QString logoutCleanupPendingKey = QStringLiteral("logout_cleanup_pending_v1");

  using Done = std::function<void(const QString& error)>;  // empty: success

  explicit SyncQueueDatabase(Engine& engine);
  explicit SyncQueueDatabase(const QString& path);
  ~SyncQueueDatabase() override;

  [[nodiscard]] const QString& path() const;
  [[nodiscard]] SqliteWorker& worker() { return *_worker; }
  [[nodiscard]] static SqliteDatabase::Schema schema();

  // ---- the queue
  //
  // A queue row is a JSON object of the columns the engine's entries map to:
  // entityId, operationType ("create", "update", "delete"), entityType (the
  // entity kind's name: "event", "todoList"…), createdAt and nextRetryTime
  // (ISO-8601 text or null), retryCount, errorMessage, errorCode, remoteId,
  // categoryId, payload (the snapshot's JSON text, null for a delete).

  // Every readable row in row order, without its row number. A row of an
  // unknown kind or operation, or whose payload does not read, is kept aside
  // (raw) and written back by every later `replaceAll`, so it is never lost;
  // `loadError` then counts those rows.
  void loadEntries(std::function<void(QList<Json> rows, QString error)> done);
  // Replaces the queue by `rows` in order, followed by the rows kept aside.
  void replaceAll(const QList<Json>& rows, Done done = {});
  // The same with the rows made on the worker, once, by `makeRows` (so what
  // encoding they need costs the caller's thread nothing), answering with the
  // row number each of them got, in order. `storedRowIds` holds for each row
  // the number the last write answered for it (0 for a new row): when the file
  // still holds what that write left, only the rows that changed are written
  // (in one transaction as well); else the queue is written whole. A null row
  // stands for the row of its number as the last write left it (an entry
  // unchanged since): when the file is not known to hold that row, nothing is
  // written and `known` answers false (the caller then sends every row).
  void replaceAllNumbered(std::function<QList<Json>()> makeRows, QList<qint64> storedRowIds,
                          std::function<void(QList<qint64> rowIds, bool known, QString error)> done);
  // Deletes the rows of these numbers, in one transaction.
  void deleteRows(const QList<qint64>& rowIds, Done done = {});
  // Writes the rows of the numbers `rowIds` again, as `makeRows` makes them on
  // the worker (in that order), and deletes the rows of `removed`, in one
  // transaction. Answers `known` false, writing nothing, when the file is not
  // known to hold those rows as the last queue write left them (it was rebuilt,
  // or a write failed, since): the caller then writes the queue whole.
  void rewriteRows(std::function<QList<Json>()> makeRows, QList<qint64> rowIds, QList<qint64> removed,
                   std::function<void(bool known, QString error)> done);
  // Every row of the table, as stored (with its `id`).
  void fetchAllEntries(std::function<void(QList<Json> rows, QString error)> done);
  void deleteEntriesForEntity(const QString& entityId, const QString& entityType, Done done = {});
  // None while the last load kept nothing aside; else the count and the text
  // the sync status shows.
  [[nodiscard]] std::optional<QString> loadError() const;
  // Rows the engine could not rebuild into entries: kept aside with the others
  // (after emptying that list when `clear`), so every later `replaceAll` keeps them.
  void keepUnreadable(const QList<Json>& rows, bool clear = false);

  // ---- meta integers

  void getMetaInt(const QString& key, std::function<void(std::optional<qint64> value, QString error)> done);
  void setMetaInt(const QString& key, qint64 value, Done done = {});
  void deleteMetaInt(const QString& key, Done done = {});
  // Deletes every key not in `keep` (every key when `keep` is empty).
  void clearAllMeta(const QSet<QString>& keep, Done done = {});
  void retainedAccountId(std::function<void(std::optional<qint64> accountId, QString error)> done);
  void retainForAccount(qint64 accountId, Done done = {});
  void clearRetainedAccount(Done done = {});
  [[nodiscard]] static QString pullBackfillKey(const QString& accountId, int dataType);
  // The highest numeric id of an item of that kind (its name, "note") that a
  // queued change names, in the queue file of `dataDir` or in a damaged copy
  // kept aside beside it; 0 when none. Safe on any thread: it reads through
  // connections of its own.
  [[nodiscard]] static qint64 highestQueuedId(const QString& dataDir, const QString& entityType);
  // A meta integer as the file holds it, known here without asking the file:
  // once read or written (a write only once it is in the file), while no
  // write of it is under way. None when not known; the inner value is none
  // when the key is known to be absent.
  [[nodiscard]] std::optional<std::optional<qint64>> knownMetaInt(const QString& key) const;
  // A value held back from the file until its owner lets it go: then the
  // queue's next write (a whole-queue write or a deletion of sent rows) stores
  // it in that write's transaction. A push's cursor is held so, and let go
  // once the item it sent took its server id, so it goes in with the removal
  // of the entry, never before. A newer held value, a direct write or the
  // clearing of the key, or `dropHeldMeta`, drops it (`written` then answers
  // an error); else `written` answers the write's outcome.
  void holdMetaIntForQueueWrite(const QString& key, qint64 value, Done written);
  [[nodiscard]] std::optional<qint64> heldMetaInt(const QString& key) const;
  void letHeldMetaGo();
  void dropHeldMeta();

  // ---- staged pulled rows (the account is the user id as decimal text; the
  // data type its wire number)

  // Stages the incoming rows and answers what to apply: first the incoming
  // rows older than a staged copy of the same server row (by `update_time`,
  // oldest first), then every staged row of the account and type, those left
  // by an interrupted pull included. A staged row that no longer decodes comes
  // back as {"id", "_unreadableRecovery": true}. The worker takes `rows`: a
  // list moved in is freed there, not on the caller's thread.
  void stagePullRows(const QString& accountId, int dataType, QList<Json> rows,
                     std::function<void(QList<Json> rows, QString error)> done);
  // Stages rows of an account and type that has none staged (`knownNoPullRows`
  // just now) and no two of one identity (`pullIdentitiesDistinct`): what
  // `stagePullRows` would answer is then `rows` themselves, so the caller may
  // apply them while this writes. The worker only reads `rows` (a list shared
  // with the caller stays shared).
  void stageFreshPullRows(const QString& accountId, int dataType, QList<Json> rows, Done done);
  // Removes the staged copy of an applied row, only when it is still exactly that copy.
  void acknowledgePullRow(const QString& accountId, int dataType, const Json& row, Done done = {});
  // The same for many applied rows, in one transaction; the rows are encoded
  // and, when moved in, freed on the worker.
  void acknowledgePullRows(const QString& accountId, int dataType, QList<Json> rows, Done done = {});
  // The same for the rows of `rows` at `positions`: a list shared with the
  // caller stays shared (the worker only reads it), so no row is copied.
  void acknowledgePullRowsAt(const QString& accountId, int dataType, QList<Json> rows, QList<qsizetype> positions,
                             Done done = {});
  // The staged rows with a server id: id → the stored wire text.
  void capturePullRows(const QString& accountId, int dataType,
                       std::function<void(QMap<qint64, QString> rows, QString error)> done);
  // Drops the captured rows of `ids` that a push superseded; a row restaged
  // since the capture stays.
  void acknowledgePullIds(const QString& accountId, int dataType, const QList<qint64>& ids,
                          const QMap<qint64, QString>& captured, Done done = {});
  // Every staged row of every account and type (a sign-out leaves none behind).
  void clearAllPullRows(Done done = {});
  void retainedPullIdentities(const QString& accountId, int dataType,
                              std::function<void(QSet<QString> identities, QString error)> done);

  // A pulled row's identity: its server id as decimal text, else "invalid:" +
  // the row's JSON text; and its version, `update_time` (0 when none).
  [[nodiscard]] static QString pullIdentity(const Json& row);
  [[nodiscard]] static qint64 pullVersion(const Json& row);
  // No two rows share a `pullIdentity`.
  [[nodiscard]] static bool pullIdentitiesDistinct(const QList<Json>& rows);
  // True when the file is known to hold no staged row of the account and
  // type: a capture or `readNoPullRows` found none and nothing was staged for
  // them since.
  [[nodiscard]] bool knownNoPullRows(const QString& accountId, int dataType) const;
  // Asks the file whether it holds no staged row of the account and type (one
  // indexed look-up); a yes is kept for `knownNoPullRows`.
  void readNoPullRows(const QString& accountId, int dataType, std::function<void(bool none, QString error)> done);

 Q_SIGNALS:
  // The file was found damaged and rebuilt from what still read (the alert is raised).
  void salvaged();

 private:
  // What the owner's thread knows of the file follows its answers. A stamp
  // is taken when an operation starts; what it answers is remembered only
  // when no write of the same kind started and the file was not rebuilt meanwhile.
  struct KnownStamp {
    quint64 writes = 0;
    quint64 rebuilds = 0;
  };
  [[nodiscard]] KnownStamp metaStamp() const;
  [[nodiscard]] KnownStamp stagingStamp() const;
  [[nodiscard]] bool knownIsCurrent() const;
  void forgetKnownAfterRebuild(quint64 rebuilds);
  void rememberMeta(const QString& key, std::optional<qint64> value, KnownStamp stamp);
  // A read that started at `stamp` found no staged row of `known` ("<account>:<data type>").
  void rememberNoPullRows(const QString& known, KnownStamp stamp);
  // A staging write of `known` starts: it is no longer known empty.
  void startStagingWrite(const QString& known);
  // A write of one meta key: it is unknown until the write is in the file.
  void writeMeta(const char* what, const QString& key, std::optional<qint64> value, Done done);

  std::unique_ptr<SqliteWorker> _worker;
  std::shared_ptr<struct SyncQueueOnWorker> _onWorker;
  qsizetype _unreadableCount = 0;
  QHash<QString, std::optional<qint64>> _knownMeta;
  struct HeldMeta {
    qint64 value = 0;
    Done written;
    bool released = false;
  };
  QMap<QString, HeldMeta> _heldMeta;
  static inline const QString droppedHeldText = QStringLiteral("同步游标未写入：已被更新或放弃");
  void dropHeld(const QString& key);
  // Takes the held values for a queue write: the statements run in its
  // transaction, `finish` answers their waiters after it.
  struct HeldWrite {
    QList<std::pair<QString, qint64>> values;
    QList<Done> waiters;
    KnownStamp stamp;
  };
  [[nodiscard]] std::shared_ptr<HeldWrite> takeHeldMeta();
  void finishHeldMeta(const HeldWrite& held, const QString& error);
  static bool writeHeldMeta(SqliteDatabase& db, const HeldWrite& held);
  quint64 _metaWrites = 0;
  QSet<QString> _knownEmptyStaging;  // "<account>:<data type>"
  quint64 _stagingWrites = 0;
  quint64 _knownRebuilds = 0;  // the rebuild the known values belong to
};
