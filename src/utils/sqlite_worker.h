#pragma once

#include "utils/sqlite_database.h"
#include "utils/sqlite_salvage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <atomic>

#include <functional>
#include <memory>
#include <optional>

// One SQLite file served by one worker thread: operations run strictly one
// after another in the order they were started, and their results come back
// on the thread of `context`. The file opens on first use; a failed open is
// tried again by the next operation. An operation that fails with SQLite's
// misuse error ("code 21") runs once more on a fresh connection. Every
// store's file goes through one of these.
//
// With `Options::salvageDamagedFile`, a file found damaged by any operation
// (it is no database, it is cut short, a page no longer reads) or found
// unusable before opening (a folder, empty, unreadable, read-only:
// sqlite_salvage::problemOf) is kept aside and rebuilt from what still reads
// (sqlite_salvage), and the operation runs
// once more on the rebuilt file. The rebuild is told to the operation that
// found it (`Connection::salvaged`) or, when that one does not take it, to the
// salvaged handler. A file that cannot be rebuilt is never written again.
class SqliteWorker final {
 public:
  using Action = std::function<bool(SqliteDatabase&, QString& error)>;
  using Done = std::function<void(const QString& error)>;  // empty: success
  // Told on the owner's thread.
  using Salvaged = std::function<void(const sqlite_salvage::Outcome&)>;
  using WriteFailed = std::function<void(const QString& what, const QString& error)>;

  struct Options {
    // Logged before each opening of the file.
    QString openLogLine;
    // A damaged file is kept aside and rebuilt from what still reads.
    bool salvageDamagedFile = false;
  };
  SqliteWorker(QObject* context, QString path, SqliteDatabase::Schema schema, QString logTag);
  SqliteWorker(QObject* context, QString path, SqliteDatabase::Schema schema, QString logTag, Options options);
  // Lets every started operation finish.
  ~SqliteWorker();
  SqliteWorker(const SqliteWorker&) = delete;
  SqliteWorker& operator=(const SqliteWorker&) = delete;

  [[nodiscard]] const QString& path() const;
  // The object whose thread hears the answers; the worker lives no longer.
  [[nodiscard]] QObject* context() const { return _context.data(); }
  // How many times the file was rebuilt from a damaged one so far: what the
  // owner remembers of the file's content holds only while this stays.
  [[nodiscard]] quint64 rebuildCount() const;

  // Set before the first operation: hears of every rebuilt file the operation
  // that found it did not take, and of every write that failed (whether or
  // not its caller waits for it).
  void setSalvagedHandler(Salvaged handler);
  void setWriteFailedHandler(WriteFailed handler);
  // Set before the first operation: the highest id of the store's items that
  // something outside the file still names. Called on the worker, so it may
  // only read what is safe there. A file rebuilt after damage hands out new
  // ids above it and above every id the damaged file's counters still
  // showed: a new item never takes the id of a lost one.
  void setIdFloor(std::function<qint64()> highestIdElsewhere);

  // A write (or any operation without a result). A failure nobody waits for
  // is logged.
  void submit(const char* what, Action action, Done done = {});

  // Copies the file's log into the file and empties the log, so that what
  // deleted rows held is no longer readable there either. A file that does
  // not exist, or is no longer written, is left alone.
  void truncateLog(Done done);

  // The worker's side of the file, for what one statement cannot do.
  struct Connection {
    const QString& path;
    std::unique_ptr<SqliteDatabase>& db;
    // Why the file is no longer written; empty while it is.
    QString& damaged;
    const Options& options;
    const SqliteDatabase::Schema& schema;
    std::atomic<quint64>& rebuilds;
    std::function<qint64()>& idFloor;
    // The floor a rebuilt file's counters still have to be raised to; 0 once done.
    qint64& pendingIdFloor;
    // The rebuild of a damaged file this operation ran into; an operation
    // that tells of it itself takes it (std::exchange), else the salvaged
    // handler hears of it.
    std::optional<sqlite_salvage::Outcome> salvaged;
    // Runs `action` on the connection, opening it first; a damaged file is
    // salvaged (when the options say so) and `action` runs once more.
    bool run(const Action& action, QString& error);
  };

  // Work on the worker whose value is handed to `done`.
  template <class R>
  void access(std::function<void(Connection&, R&, QString&)> body, std::function<void(R, QString)> done) {
    runOnWorker([body = std::move(body), done = std::move(done)](Connection& connection) mutable {
      auto result = std::make_shared<R>();
      QString error;
      body(connection, *result, error);
      return std::function<void()>([done = std::move(done), result, error]() mutable {
        if (done) done(std::move(*result), error);
      });
    });
  }

  // A read whose value is made on the worker and handed to `done`.
  template <class R>
  void read(std::function<bool(SqliteDatabase&, R&, QString&)> action, std::function<void(R, QString)> done) {
    access<R>(
        [action = std::move(action)](Connection& c, R& result, QString& error) {
          // A second attempt starts from an empty result.
          c.run([&](SqliteDatabase& db, QString& e) { result = R{}; return action(db, result, e); }, error);
        },
        std::move(done));
  }

  // A write whose value (a new row's id, a count of changed rows) is made on
  // the worker and handed to `done`; it goes the way of `submit`: a file that
  // is no longer written refuses it, and a failure reaches the write-failed
  // handler.
  template <class R>
  void write(const char* what, std::function<bool(SqliteDatabase&, R&, QString&)> action,
             std::function<void(R, QString)> done) {
    access<R>(
        [action = std::move(action)](Connection& c, R& result, QString& error) {
          // A second attempt starts from an empty result.
          runWrite(c, [&](SqliteDatabase& db, QString& e) { result = R{}; return action(db, result, e); }, error);
        },
        [failed = failureReport(what, bool(done)), done = std::move(done)](R result, QString error) {
          failed(error);
          if (done) done(std::move(result), std::move(error));
        });
  }

  // True when a failure text is SQLite's misuse error.
  [[nodiscard]] static bool isMisuse(const QString& error);
  // The SQLite result code a failure text ends with ("… (code 11)"), 0 when none.
  [[nodiscard]] static int codeOf(const QString& error);
  // Runs `body` in one transaction; false (rolled back) when it fails.
  [[nodiscard]] static bool inTransaction(SqliteDatabase& db, const std::function<bool()>& body);
  // Runs `action` with the connection in `slot` (made by `open` when empty)
  // and once more on a fresh connection when it fails with the misuse error.
  // A failure text ends with SQLite's result code ("… (code 11)").
  static bool runWithRecovery(std::unique_ptr<SqliteDatabase>& slot,
                              const std::function<std::unique_ptr<SqliteDatabase>(QString&)>& open,
                              const Action& action, QString& error);

  // Hands `f` to the thread of `context` (dropped when it is gone by then),
  // queued behind what was handed there before: the way every answer goes.
  static void deliver(const QPointer<QObject>& context, std::function<void()> f);

 private:
  struct State;
  static Connection connectionOf(State& state);
  // Hands a rebuild the operation did not take to the salvaged handler.
  static void tellSalvaged(State& state, Connection& connection);
  // A write on the worker: refused once the file is no longer written.
  static void runWrite(Connection& connection, const Action& action, QString& error);
  // A write's failure on the owner's thread: told to the write-failed handler,
  // and logged when nobody waits for it (`waited` false).
  [[nodiscard]] std::function<void(const QString& error)> failureReport(const char* what, bool waited) const;
  // Runs `work` on the worker and hands the answer it makes to the owner's thread.
  // Not a template, so the thread-pool machinery is compiled once, here, and not
  // for every result type in every file that reads a store.
  void runOnWorker(std::function<std::function<void()>(Connection&)> work);

  QPointer<QObject> _context;
  std::shared_ptr<State> _state;
  QString _logTag;
  QThreadPool _pool;
};
