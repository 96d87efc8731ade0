#include "utils/sqlite_worker.h"

#include "utils/log.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <sqlite3.h>

struct SqliteWorker::State {
  QString path;
  SqliteDatabase::Schema schema;
  Options options;
  std::unique_ptr<SqliteDatabase> db;
  QString damaged;
  std::atomic<quint64> rebuilds{0};
  // Used on the worker only.
  std::function<qint64()> idFloor;
  qint64 pendingIdFloor = 0;
  // Operations started and not yet done.
  std::atomic<int> queued{0};
  QPointer<QObject> context;
  // Set on the owner's thread before the first operation.
  Salvaged salvaged;
  WriteFailed writeFailed;
};

SqliteWorker::SqliteWorker(QObject* context, QString path, SqliteDatabase::Schema schema, QString logTag)
    : SqliteWorker(context, std::move(path), std::move(schema), std::move(logTag), Options{}) {}

SqliteWorker::SqliteWorker(QObject* context, QString path, SqliteDatabase::Schema schema, QString logTag,
                           Options options)
    : _context(context), _state(std::make_shared<State>()), _logTag(std::move(logTag)) {
  _state->path = std::move(path);
  _state->schema = std::move(schema);
  _state->options = std::move(options);
  _state->context = context;
  // One thread that never expires keeps the operations in order.
  _pool.setMaxThreadCount(1);
  _pool.setExpiryTimeout(-1);
}

SqliteWorker::~SqliteWorker() { _pool.waitForDone(); }

const QString& SqliteWorker::path() const { return _state->path; }

quint64 SqliteWorker::rebuildCount() const { return _state->rebuilds.load(); }

void SqliteWorker::setSalvagedHandler(Salvaged handler) { _state->salvaged = std::move(handler); }

void SqliteWorker::setWriteFailedHandler(WriteFailed handler) { _state->writeFailed = std::move(handler); }

void SqliteWorker::setIdFloor(std::function<qint64()> highestIdElsewhere) {
  _state->idFloor = std::move(highestIdElsewhere);
}

bool SqliteWorker::isMisuse(const QString& error) { return error.contains(QLatin1String("code 21")); }

int SqliteWorker::codeOf(const QString& error) {
  const qsizetype at = error.lastIndexOf(QLatin1String("(code "));
  if (at < 0) return 0;
  const qsizetype end = error.indexOf(u')', at);
  return end < 0 ? 0 : error.mid(at + 6, end - at - 6).toInt();
}

bool SqliteWorker::inTransaction(SqliteDatabase& db, const std::function<bool()>& body) {
  SqliteTransaction tx(db);
  if (!tx.active()) return false;
  if (!body()) return false;
  return tx.commit();
}

bool SqliteWorker::runWithRecovery(std::unique_ptr<SqliteDatabase>& slot,
                                   const std::function<std::unique_ptr<SqliteDatabase>(QString&)>& open,
                                   const Action& action, QString& error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    error.clear();
    if (!slot) {
      slot = open(error);
      if (!slot) return false;
    }
    if (action(*slot, error)) return true;
    // The statement's own code: the connection's may have been reset since.
    const int code = slot->lastErrorCode() ? slot->lastErrorCode() : sqlite3_extended_errcode(slot->handle());
    if (error.isEmpty()) error = slot->lastError() + QStringLiteral(" (code %1)").arg(code);
    else if (code != 0 && codeOf(error) == 0) error += QStringLiteral(" (code %1)").arg(code);
    if (!isMisuse(error) || attempt == 1) return false;
    slot.reset();  // a misused connection is closed and opened afresh, once
  }
  return false;
}

SqliteWorker::Connection SqliteWorker::connectionOf(State& state) {
  return Connection{state.path,     state.db,        state.damaged,        state.options,
                    state.schema,   state.rebuilds,  state.idFloor,        state.pendingIdFloor,
                    std::nullopt};
}

bool SqliteWorker::Connection::run(const Action& action, QString& error) {
  const QString fileName = QFileInfo(path).fileName();
  auto open = [this, fileName](QString& e) {
    if (!options.openLogLine.isEmpty()) logLine(options.openLogLine);
    int code = 0;
    auto opened = SqliteDatabase::open(path, &e, schema, &code);
    // The file's name, not its path: the text may reach the user.
    if (!opened) {
      e = QStringLiteral("open ") + fileName + QStringLiteral(": ") + e + QStringLiteral(" (code %1)").arg(code);
      return opened;
    }
    // A rebuilt file takes its floor before anything writes to it, its
    // tables made anew by the schema included.
    if (pendingIdFloor > 0) {
      if (!sqlite_salvage::raiseIdFloor(*opened, pendingIdFloor)) {
        e = QStringLiteral("open ") + fileName + QStringLiteral(": ") + opened->lastError() +
            QStringLiteral(" (code %1)").arg(opened->lastErrorCode());
        return std::unique_ptr<SqliteDatabase>();
      }
      pendingIdFloor = 0;
    }
    return opened;
  };
  // Salvaged once: a file that could not be rebuilt is left as it is.
  auto salvage = [&](const QString& why) {
    logLine(QStringLiteral("[SqliteWorker] 数据库文件已损坏: ") + path + QStringLiteral(": ") + why);
    db.reset();
    salvaged = sqlite_salvage::rebuild(path);
    if (salvaged->replaced()) {
      ++rebuilds;
      pendingIdFloor = std::max({pendingIdFloor, salvaged->highestId, idFloor ? idFloor() : qint64(0)});
      return true;
    }
    damaged = salvaged->error;
    error = fileName + QStringLiteral(" is damaged and is left as it is: ") + damaged;
    return false;
  };
  // A file SQLite would refuse with a bare error, or would take for a new
  // database when it is empty, takes the damaged file's road before opening.
  if (!db && damaged.isEmpty() && options.salvageDamagedFile && !salvaged) {
    if (const QString why = sqlite_salvage::problemOf(path); !why.isEmpty() && !salvage(fileName + u' ' + why))
      return false;
  }
  if (runWithRecovery(db, open, action, error)) return true;
  if (!options.salvageDamagedFile || !damaged.isEmpty() || salvaged || !SqliteDatabase::isDamagedCode(codeOf(error)))
    return false;
  if (!salvage(error)) return false;
  return runWithRecovery(db, open, action, error);
}

void SqliteWorker::tellSalvaged(State& state, Connection& connection) {
  if (!connection.salvaged) return;
  // The handler is set before the first operation and never changes after.
  deliver(state.context, [handler = state.salvaged, outcome = *connection.salvaged] {
    if (handler) handler(outcome);
  });
}

void SqliteWorker::deliver(const QPointer<QObject>& context, std::function<void()> f) {
  // A queued call rather than a future continuation: it reaches the owner's
  // thread exactly once, and not at all once the owner is gone.
  if (QObject* target = context.data()) QMetaObject::invokeMethod(target, std::move(f), Qt::QueuedConnection);
}

void SqliteWorker::runOnWorker(std::function<std::function<void()>(Connection&)> work) {
  _state->queued.fetch_add(1, std::memory_order_relaxed);
  (void)QtConcurrent::run(&_pool, [state = _state, context = _context, work = std::move(work)]() mutable {
    Connection connection = connectionOf(*state);
    std::function<void()> answer = work(connection);
    tellSalvaged(*state, connection);
    deliver(context, std::move(answer));
    // Once nothing waits, the connection's cached pages are let go: a store's
    // load leaves a megabyte of its file there that no later operation reads,
    // and the few pages one does read come back from the system's cache.
    if (state->queued.fetch_sub(1, std::memory_order_acq_rel) == 1 && state->db)
      (void)sqlite3_db_release_memory(state->db->handle());
  });
}

void SqliteWorker::runWrite(Connection& c, const Action& action, QString& error) {
  if (!c.damaged.isEmpty()) {
    error = QFileInfo(c.path).fileName() + QStringLiteral(" is damaged and is no longer written: ") + c.damaged;
    return;
  }
  (void)c.run(action, error);
}

std::function<void(const QString&)> SqliteWorker::failureReport(const char* what, bool waited) const {
  const QString label = _logTag + QStringLiteral(" ") + QString::fromLatin1(what);
  return [state = _state, label, waited](const QString& error) {
    if (error.isEmpty()) return;
    if (!waited) logLine(label + QStringLiteral(" failed: ") + error);
    if (state->writeFailed) state->writeFailed(label, error);
  };
}

void SqliteWorker::submit(const char* what, Action action, Done done) {
  std::function<void(bool, QString)> answer;
  if (done) answer = [done = std::move(done)](bool, const QString& error) { done(error); };
  write<bool>(
      what, [action = std::move(action)](SqliteDatabase& db, bool&, QString& error) { return action(db, error); },
      std::move(answer));
}

void SqliteWorker::truncateLog(Done done) {
  access<bool>(
      [](Connection& c, bool&, QString& error) {
        if (!c.damaged.isEmpty() || !QFileInfo::exists(c.path)) return;
        (void)c.run(
            [](SqliteDatabase& db, QString& e) {
              // One row: whether a reader kept the checkpoint from finishing.
              bool busy = false;
              if (!db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {},
                            [&](const SqliteStatement& s) { busy = s.int64(0) != 0; }))
                return false;
              if (busy) e = QStringLiteral("the log is still being read");
              return !busy;
            },
            error);
      },
      [done = std::move(done)](bool, const QString& error) {
        if (done) done(error);
      });
}
