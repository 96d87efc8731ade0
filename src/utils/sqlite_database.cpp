#include "utils/sqlite_database.h"

#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kBusyTimeoutMs = 5000;

// The user's data is private: the file is made (or kept) readable by its
// owner only before SQLite opens it, and SQLite gives its journals the
// database file's mode.
void makePrivateFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;  // SQLite's own open reports why
  struct stat info = {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0077) != 0) (void)::fchmod(fd, 0600);
  ::close(fd);
}
}  // namespace

void SqliteDatabase::takeCachePagesAsRead() { (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0); }

SqliteDatabase::~SqliteDatabase() {
  if (_db) sqlite3_close_v2(_db);
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const QString& path, QString* error,
                                                     const std::optional<Schema>& schema, int* errorCode) {
  if (errorCode) *errorCode = 0;
  auto fail = [&](const QString& message, int code = 0) -> std::unique_ptr<SqliteDatabase> {
    if (error) *error = message;
    if (errorCode) *errorCode = code;
    return nullptr;
  };
  if (path != QLatin1String(":memory:")) {
    (void)makePrivatePath(QFileInfo(path).absolutePath());
    makePrivateFile(path);
  }
  sqlite3* raw = nullptr;
  // Each connection serves one thread at a time (its store's worker runs
  // operations one after another), so SQLite need not lock the connection on
  // every call: reading a large table makes tens of calls per row.
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int code = raw ? sqlite3_extended_errcode(raw) : rc;
    if (raw) sqlite3_close_v2(raw);
    return fail(message, code);
  }
  std::unique_ptr<SqliteDatabase> db(new SqliteDatabase(raw, path));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  sqlite3_extended_result_codes(raw, 1);
  // Deleted rows are overwritten, not left readable in free pages: the files
  // hold an account's data, and a sign-out deletes it.
  if (!db->exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !db->exec(QStringLiteral("PRAGMA foreign_keys=ON")) ||
      !db->exec(QStringLiteral("PRAGMA secure_delete=ON")))
    return fail(db->lastError(), db->lastErrorCode());
  if (schema && !db->applySchema(*schema)) return fail(db->lastError(), db->lastErrorCode());
  if (schema && schema->onOpen && !schema->onOpen(*db)) return fail(db->lastError(), db->lastErrorCode());
  return db;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::openDamaged(const QString& path) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    if (raw) sqlite3_close_v2(raw);
    return nullptr;
  }
  std::unique_ptr<SqliteDatabase> db(new SqliteDatabase(raw, path));
  sqlite3_extended_result_codes(raw, 1);
  // Lets SQLite read a file shorter than its header says, up to its end.
  if (!db->exec(QStringLiteral("PRAGMA writable_schema=ON"))) return nullptr;
  return db;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::openReader(const QString& path) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    if (raw) sqlite3_close_v2(raw);
    return nullptr;
  }
  std::unique_ptr<SqliteDatabase> db(new SqliteDatabase(raw, path));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

bool SqliteDatabase::applySchema(const Schema& schema) {
  // A current file is only read: another process's write lock must not keep
  // this one from opening it. The write transaction is for creating and
  // upgrading, and the version is read again inside it, in case another
  // process upgraded meanwhile.
  const auto check = [&](int current) {
    if (current < 0) return false;  // the read failed; lastError says why
    if (current > schema.version) {
      _lastError = QStringLiteral("database version %1 is newer than %2").arg(current).arg(schema.version);
      _lastErrorCode = 0;
      return false;
    }
    return true;
  };
  const int seen = userVersion();
  if (!check(seen)) return false;
  if (seen == schema.version) return true;
  SqliteTransaction tx(*this);
  if (!tx.active()) return false;
  const int current = userVersion();
  if (!check(current)) return false;
  if (current == schema.version) return true;
  bool ok = current == 0 ? (schema.onCreate && schema.onCreate(*this))
                         : (schema.onUpgrade && schema.onUpgrade(*this, current, schema.version));
  if (!ok) {
    if (_lastError.isEmpty()) _lastError = QStringLiteral("schema step failed");
    return false;
  }
  return setUserVersion(schema.version) && tx.commit();
}

void SqliteDatabase::setError(const QString& context) {
  _lastError = context + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(_db));
  _lastErrorCode = sqlite3_extended_errcode(_db);
}

bool SqliteDatabase::isBusyCode(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

bool SqliteDatabase::isDamagedCode(int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }

bool SqliteDatabase::exec(const QString& sql) {
  char* message = nullptr;
  if (sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
    _lastError = QString::fromUtf8(message ? message : sqlite3_errmsg(_db));
    _lastErrorCode = sqlite3_extended_errcode(_db);
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool SqliteDatabase::execWithoutWaiting(const QString& sql) {
  sqlite3_busy_timeout(_db, 0);
  const bool ok = exec(sql);
  sqlite3_busy_timeout(_db, kBusyTimeoutMs);
  return ok;
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(const QString& sql) {
  sqlite3_stmt* stmt = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  if (sqlite3_prepare_v2(_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
    setError(QStringLiteral("prepare"));
    return nullptr;
  }
  return std::unique_ptr<SqliteStatement>(new SqliteStatement(*this, stmt));
}

bool SqliteDatabase::execute(const QString& sql, const std::vector<SqlValue>& params) {
  auto stmt = prepare(sql);
  return stmt && stmt->bindAll(params) && stmt->run();
}

bool SqliteDatabase::query(const QString& sql, const std::vector<SqlValue>& params,
                           const std::function<void(const SqliteStatement&)>& row) {
  auto stmt = prepare(sql);
  if (!stmt || !stmt->bindAll(params)) return false;
  while (stmt->next()) row(*stmt);
  return !stmt->failed();
}

int SqliteDatabase::userVersion() {
  int version = 0;
  if (!query(QStringLiteral("PRAGMA user_version"), {}, [&](const SqliteStatement& s) { version = int(s.int64(0)); }))
    return -1;
  return version;
}

bool SqliteDatabase::setUserVersion(int version) {
  // PRAGMA takes no bound parameters; the value is an int we made.
  return exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteDatabase::tableExists(const QString& table) {
  bool found = false;
  if (!query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {table},
             [&](const SqliteStatement&) { found = true; }))
    return false;
  return found;
}

QStringList SqliteDatabase::columnNames(const QString& table) {
  QStringList names;
  if (!query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table},
             [&](const SqliteStatement& s) { names << s.text(0); }))
    return {};
  return names;
}

qint64 SqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(_db); }
int SqliteDatabase::changes() const { return sqlite3_changes(_db); }

// --- SqliteStatement ---

SqliteStatement::~SqliteStatement() { sqlite3_finalize(_stmt); }

bool SqliteStatement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(_stmt, index);
  } else if (auto i = std::get_if<qint64>(&value)) {
    rc = sqlite3_bind_int64(_stmt, index, *i);
  } else if (auto d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(_stmt, index, *d);
  } else if (auto s = std::get_if<QString>(&value)) {
    const QByteArray utf8 = s->toUtf8();
    rc = sqlite3_bind_text(_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
  } else if (auto b = std::get_if<QByteArray>(&value)) {
    rc = sqlite3_bind_blob(_stmt, index, b->constData(), int(b->size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) {
    _db.setError(QStringLiteral("bind"));
    _failed = true;
    return false;
  }
  return true;
}

bool SqliteStatement::bindUtf8Text(int index, std::string_view utf8) {
  if (sqlite3_bind_text(_stmt, index, utf8.data(), int(utf8.size()), SQLITE_STATIC) == SQLITE_OK) return true;
  _db.setError(QStringLiteral("bind"));
  _failed = true;
  return false;
}

bool SqliteStatement::bindAll(const std::vector<SqlValue>& values) {
  if (int(values.size()) != sqlite3_bind_parameter_count(_stmt)) {
    _db._lastErrorCode = 0;
    _db._lastError = QStringLiteral("expected %1 parameters, got %2")
                         .arg(sqlite3_bind_parameter_count(_stmt))
                         .arg(values.size());
    _failed = true;
    return false;
  }
  for (size_t i = 0; i < values.size(); ++i)
    if (!bind(int(i) + 1, values[i])) return false;
  return true;
}

bool SqliteStatement::next() {
  const int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    _db.setError(QStringLiteral("step"));
    _failed = true;
  }
  return false;
}

bool SqliteStatement::run() {
  while (next()) {
  }
  return !_failed;
}

void SqliteStatement::reset() {
  sqlite3_reset(_stmt);
  sqlite3_clear_bindings(_stmt);
  _failed = false;
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(_stmt); }
QString SqliteStatement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(_stmt, i)); }
bool SqliteStatement::isNull(int i) const { return sqlite3_column_type(_stmt, i) == SQLITE_NULL; }
int SqliteStatement::type(int i) const { return sqlite3_column_type(_stmt, i); }
qint64 SqliteStatement::int64(int i) const { return sqlite3_column_int64(_stmt, i); }
double SqliteStatement::real(int i) const { return sqlite3_column_double(_stmt, i); }

QString SqliteStatement::text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, i));
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(_stmt, i)) : QString();
}

std::string SqliteStatement::utf8(int i) const { return std::string(utf8View(i)); }

std::string_view SqliteStatement::utf8View(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, i));
  return p ? std::string_view(p, size_t(sqlite3_column_bytes(_stmt, i))) : std::string_view();
}

std::string_view SqliteStatement::blobView(int i) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(_stmt, i));
  return p ? std::string_view(p, size_t(sqlite3_column_bytes(_stmt, i))) : std::string_view();
}

SqliteStatement::Cell SqliteStatement::cell(int i) const {
  // Each sqlite3_column_* call finds the column and checks the statement
  // again; the value is found once. Every connection is opened without its
  // own mutex (see open()), so the column's value may be read unlocked.
  sqlite3_value* value = sqlite3_column_value(_stmt, i);
  Cell out;
  out.type = sqlite3_value_type(value);
  switch (out.type) {
    case SQLITE_INTEGER: out.integer = sqlite3_value_int64(value); break;
    case SQLITE_FLOAT: out.real = sqlite3_value_double(value); break;
    case SQLITE_TEXT:
      if (const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value)))
        out.bytes = std::string_view(p, size_t(sqlite3_value_bytes(value)));
      break;
    case SQLITE_BLOB:
      if (const auto* p = static_cast<const char*>(sqlite3_value_blob(value)))
        out.bytes = std::string_view(p, size_t(sqlite3_value_bytes(value)));
      break;
    default: break;
  }
  return out;
}

QByteArray SqliteStatement::blob(int i) const {
  const std::string_view bytes = blobView(i);
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

SqlValue SqliteStatement::value(int i) const {
  switch (sqlite3_column_type(_stmt, i)) {
    case SQLITE_INTEGER: return int64(i);
    case SQLITE_FLOAT: return real(i);
    case SQLITE_TEXT: return text(i);
    case SQLITE_BLOB: return blob(i);
    default: return nullptr;
  }
}

// --- SqliteTransaction ---

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : _db(db) {
  _active = _db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction() {
  // SQLite may have ended the transaction itself: a write or a COMMIT that
  // failed on a full disk or an I/O error rolls it all back. Nothing is left to
  // roll back then, and the failure that did it stays the one the caller tells.
  if (!_active || sqlite3_get_autocommit(_db._db)) return;
  const QString error = _db._lastError;
  const int code = _db._lastErrorCode;
  (void)_db.exec(QStringLiteral("ROLLBACK"));
  _db._lastError = error;
  _db._lastErrorCode = code;
}

bool SqliteTransaction::commit() {
  if (!_active) return false;
  // Rolled back by SQLite after a failed write: nothing of it is kept, and the
  // write's failure stays the one told.
  if (sqlite3_get_autocommit(_db._db)) {
    _active = false;
    return false;
  }
  if (!_db.exec(QStringLiteral("COMMIT"))) return false;
  _active = false;
  return true;
}
