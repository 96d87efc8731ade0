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
// misuse error ("code 21") runs once more on a fresh connection.
class SqliteWorker final {
 public:
  using Action = std::function<bool(SqliteDatabase&, QString& error)>;
  using Done = std::function<void(const QString& error)>;  // empty: success

  SqliteWorker(QObject* context, QString path, SqliteDatabase::Schema schema, QString logTag);
  // Lets every started operation finish.
  ~SqliteWorker();
  SqliteWorker(const SqliteWorker&) = delete;
  SqliteWorker& operator=(const SqliteWorker&) = delete;

  [[nodiscard]] const QString& path() const;

  // A write (or any operation without a result). A failure nobody waits for
  // is logged.
  void submit(const char* what, Action action, Done done = {});

  // A read whose value is made on the worker and handed to `done`.
  template <class R>
  void read(std::function<bool(SqliteDatabase&, R&, QString&)> action, std::function<void(R, QString)> done) {
    auto state = _state;
    QPointer<QObject> context = _context;
    (void)QtConcurrent::run(&_pool, [state, context, action = std::move(action), done = std::move(done)]() mutable {
      auto result = std::make_shared<R>();
      QString error;
      run(*state, [&](SqliteDatabase& db, QString& e) { return action(db, *result, e); }, error);
      deliver(context, [done = std::move(done), result, error]() mutable {
        if (done) done(std::move(*result), error);
      });
    });
  }

  // True when a failure text is SQLite's misuse error.
  [[nodiscard]] static bool isMisuse(const QString& error);
  // Runs `body` in one transaction; false (rolled back) when it fails.
  [[nodiscard]] static bool inTransaction(SqliteDatabase& db, const std::function<bool()>& body);

 private:
  struct State;
  static bool run(State& state, const Action& action, QString& error);
  // Hands `f` to the thread of `context` (dropped when it is gone by then).
  static void deliver(const QPointer<QObject>& context, std::function<void()> f);

  QPointer<QObject> _context;
  std::shared_ptr<State> _state;
  QString _logTag;
  QThreadPool _pool;
};
