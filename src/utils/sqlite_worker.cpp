#include "utils/sqlite_worker.h"

#include "utils/log.h"

#include <sqlite3.h>

struct SqliteWorker::State {
  QString path;
  SqliteDatabase::Schema schema;
  std::unique_ptr<SqliteDatabase> db;
};

SqliteWorker::SqliteWorker(QObject* context, QString path, SqliteDatabase::Schema schema, QString logTag)
    : _context(context), _state(std::make_shared<State>()), _logTag(std::move(logTag)) {
  _state->path = std::move(path);
  _state->schema = std::move(schema);
  // One thread that never expires keeps the operations in order.
  _pool.setMaxThreadCount(1);
  _pool.setExpiryTimeout(-1);
}

SqliteWorker::~SqliteWorker() { _pool.waitForDone(); }

const QString& SqliteWorker::path() const { return _state->path; }

bool SqliteWorker::isMisuse(const QString& error) { return error.contains(QLatin1String("code 21")); }

bool SqliteWorker::inTransaction(SqliteDatabase& db, const std::function<bool()>& body) {
  SqliteTransaction tx(db);
  if (!tx.active()) return false;
  if (!body()) return false;
  return tx.commit();
}

bool SqliteWorker::run(State& state, const Action& action, QString& error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    error.clear();
    if (!state.db) {
      state.db = SqliteDatabase::open(state.path, &error, state.schema);
      if (!state.db) {
        error = QStringLiteral("open ") + state.path + QStringLiteral(": ") + error;
        return false;
      }
    }
    if (action(*state.db, error)) return true;
    if (error.isEmpty())
      error = state.db->lastError() + QStringLiteral(" (code %1)").arg(sqlite3_errcode(state.db->handle()));
    if (!isMisuse(error) || attempt == 1) return false;
    state.db.reset();  // a misused connection is closed and opened afresh, once
  }
  return false;
}

void SqliteWorker::deliver(const QPointer<QObject>& context, std::function<void()> f) {
  // A queued call rather than a future continuation: it reaches the owner's
  // thread exactly once, and not at all once the owner is gone.
  if (QObject* target = context.data()) QMetaObject::invokeMethod(target, std::move(f), Qt::QueuedConnection);
}

void SqliteWorker::submit(const char* what, Action action, Done done) {
  auto state = _state;
  const QString label = _logTag + QStringLiteral(" ") + QString::fromLatin1(what);
  (void)QtConcurrent::run(&_pool, [state, context = _context, label, action = std::move(action), done = std::move(done)]() {
    QString error;
    run(*state, action, error);
    deliver(context, [label, done, error] {
      if (!error.isEmpty() && !done) logLine(label + QStringLiteral(" failed: ") + error);
      if (done) done(error);
    });
  });
}
