#pragma once

#include "utils/sqlite_database.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>

// One SQLite file served by one worker thread: operations run strictly one
// after another in the order they were started, and their results come back
// on the thread of `context`. The file opens on first use; a failed open is
// tried again by the next operation. An operation that fails with SQLite's
// misuse error ("code 21") runs once more on a fresh connection. Every
// store's file goes through one of these.
class SqliteWorker final {
 public:
  using Action = std::function<bool(SqliteDatabase&, QString& error)>;
  using Done = std::function<void(const QString& error)>;  // empty: success

  struct Options {
    // Logged before each opening of the file.
    QString openLogLine;
    // A write that fails because the file is damaged stops every later
    // write (reads go on), so nothing more is written into a broken file.
    bool keepDamagedFileUnwritten = false;
  };
  SqliteWorker(QObject* context, QString path, SqliteDatabase::Schema schema, QString logTag);
  SqliteWorker(QObject* context, QString path, SqliteDatabase::Schema schema, QString logTag, Options options);
  // Lets every started operation finish.
  ~SqliteWorker();
  SqliteWorker(const SqliteWorker&) = delete;
  SqliteWorker& operator=(const SqliteWorker&) = delete;

  [[nodiscard]] const QString& path() const;

  // A write (or any operation without a result). A failure nobody waits for
  // is logged.
  void submit(const char* what, Action action, Done done = {});

  // The worker's side of the file, for what one statement cannot do (setting
  // a damaged file aside and putting a fresh one in its place).
  struct Connection {
    const QString& path;
    std::unique_ptr<SqliteDatabase>& db;
    // Why the file is no longer written; empty while it is.
    QString& damaged;
    const Options& options;
    const SqliteDatabase::Schema& schema;
    // Runs `action` on the connection, opening it first.
    bool run(const Action& action, QString& error);
  };

  // Work on the worker whose value is handed to `done`.
  template <class R>
  void access(std::function<void(Connection&, R&, QString&)> body, std::function<void(R, QString)> done) {
    auto state = _state;
    QPointer<QObject> context = _context;
    (void)QtConcurrent::run(&_pool, [state, context, body = std::move(body), done = std::move(done)]() mutable {
      auto result = std::make_shared<R>();
      QString error;
      Connection connection = connectionOf(*state);
      body(connection, *result, error);
      deliver(context, [done = std::move(done), result, error]() mutable {
        if (done) done(std::move(*result), error);
      });
    });
  }

  // A read whose value is made on the worker and handed to `done`.
  template <class R>
  void read(std::function<bool(SqliteDatabase&, R&, QString&)> action, std::function<void(R, QString)> done) {
    access<R>(
        [action = std::move(action)](Connection& c, R& result, QString& error) {
          c.run([&](SqliteDatabase& db, QString& e) { return action(db, result, e); }, error);
        },
        std::move(done));
  }

  // True when a failure text is SQLite's misuse error.
  [[nodiscard]] static bool isMisuse(const QString& error);
  // The SQLite result code a failure text ends with ("… (code 11)"), 0 when none.
  [[nodiscard]] static int codeOf(const QString& error);
  // Runs `body` in one transaction; false (rolled back) when it fails.
  [[nodiscard]] static bool inTransaction(SqliteDatabase& db, const std::function<bool()>& body);
  // Runs `action` with the connection in `slot` (made by `open` when empty)
  // and once more on a fresh connection when it fails with the misuse error.
  static bool runWithRecovery(std::unique_ptr<SqliteDatabase>& slot,
                              const std::function<std::unique_ptr<SqliteDatabase>(QString& error)>& open,
                              const Action& action, QString& error);

 private:
  struct State;
  static Connection connectionOf(State& state);
  // Hands `f` to the thread of `context` (dropped when it is gone by then).
  static void deliver(const QPointer<QObject>& context, std::function<void()> f);

  QPointer<QObject> _context;
  std::shared_ptr<State> _state;
  QString _logTag;
  QThreadPool _pool;
};
