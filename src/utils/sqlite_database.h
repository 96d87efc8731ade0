#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A bound parameter or a column value.
using SqlValue = std::variant<std::nullptr_t, qint64, double, QString, QByteArray>;

class SqliteStatement;

// One SQLite file: WAL, a busy timeout, prepared statements with bound values only.
class SqliteDatabase final {
 public:
  struct Schema {
    int version = 1;
    // Makes a new, empty database at `version`.
    std::function<bool(SqliteDatabase&)> onCreate;
    // Brings a database from `oldVersion` to `newVersion`; the usual body is one
    // numbered step per version in between.
    std::function<bool(SqliteDatabase&, int oldVersion, int newVersion)> onUpgrade;
    // Runs on every open, after creating or upgrading (create-if-missing
    // statements that mend a file lacking an index).
    std::function<bool(SqliteDatabase&)> onOpen;
  };

  // SQLite gives each connection's page cache a block of 20 pages (87 KB) at
  // its first read and writes into every page of it: a launch's sixteen
  // connections, most to files of a few pages, kept 1.4 MB resident so. Turned
  // off, pages are taken one by one as they are read. Call first thing in main,
  // before any database opens (SQLite takes settings only before its first use).
  static void takeCachePagesAsRead();

  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Opens (creating when missing) and, with a schema, creates or upgrades it inside
  // one transaction: a failed step leaves the file as it was. A file already at
  // the schema's version is only read. nullptr on failure; `errorCode` gets
  // SQLite's extended result code (0 for failures of our own).
  [[nodiscard]] static std::unique_ptr<SqliteDatabase> open(const QString& path, QString* error = nullptr,
                                                            const std::optional<Schema>& schema = std::nullopt,
                                                            int* errorCode = nullptr);

  // A second connection to an existing file that only reads: no schema step,
  // no journal change (a reader beside the file's own connection).
  [[nodiscard]] static std::unique_ptr<SqliteDatabase> openReader(const QString& path);
  // Opens a damaged file to read what still reads: no schema step, no
  // journal change, and a file cut short is read up to where it ends.
  // nullptr when it is no database at all.
  [[nodiscard]] static std::unique_ptr<SqliteDatabase> openDamaged(const QString& path);

  // Kinds of SQLite result codes: another connection holds the lock; the file
  // is damaged or not a database.
  [[nodiscard]] static bool isBusyCode(int code);
  [[nodiscard]] static bool isDamagedCode(int code);

  // Runs SQL text that holds no values (schema statements, pragmas).
  [[nodiscard]] bool exec(const QString& sql);
  // As exec, but a lock another connection holds fails it at once instead of
  // after the busy timeout.
  [[nodiscard]] bool execWithoutWaiting(const QString& sql);
  // Runs one statement with bound values; true when it completed.
  [[nodiscard]] bool execute(const QString& sql, const std::vector<SqlValue>& params = {});
  // Runs a query and calls `row` for every result row.
  [[nodiscard]] bool query(const QString& sql, const std::vector<SqlValue>& params,
                           const std::function<void(const SqliteStatement&)>& row);

  [[nodiscard]] std::unique_ptr<SqliteStatement> prepare(const QString& sql);

  [[nodiscard]] int userVersion();
  [[nodiscard]] bool setUserVersion(int version);
  [[nodiscard]] bool tableExists(const QString& table);
  [[nodiscard]] QStringList columnNames(const QString& table);

  [[nodiscard]] qint64 lastInsertRowId() const;
  [[nodiscard]] int changes() const;
  [[nodiscard]] const QString& lastError() const { return _lastError; }
  // SQLite's extended result code of the last failure (0: one of our own).
  [[nodiscard]] int lastErrorCode() const { return _lastErrorCode; }
  [[nodiscard]] const QString& path() const { return _path; }
  [[nodiscard]] sqlite3* handle() const { return _db; }

 private:
  friend class SqliteStatement;
  friend class SqliteTransaction;
  SqliteDatabase(sqlite3* db, QString path) : _db(db), _path(std::move(path)) {}
  void setError(const QString& context);
  bool applySchema(const Schema& schema);

  sqlite3* _db;
  QString _path;
  QString _lastError;
  int _lastErrorCode = 0;
};

class SqliteStatement final {
 public:
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool bind(int index, const SqlValue& value);  // 1-based
  // Text given as UTF-8, bound without a copy: `utf8` must outlive the statement's run.
  bool bindUtf8Text(int index, std::string_view utf8);
  bool bindAll(const std::vector<SqlValue>& values);
  // Advances; true while a row is ready. A failure sets the database's lastError.
  [[nodiscard]] bool next();
  [[nodiscard]] bool failed() const { return _failed; }
  // Runs to the end; true on success.
  [[nodiscard]] bool run();
  void reset();

  [[nodiscard]] int columnCount() const;
  [[nodiscard]] QString columnName(int i) const;
  [[nodiscard]] bool isNull(int i) const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  [[nodiscard]] int type(int i) const;
  [[nodiscard]] qint64 int64(int i) const;
  [[nodiscard]] double real(int i) const;
  [[nodiscard]] QString text(int i) const;
  // The text of a column as stored (UTF-8), without a round trip through QString.
  [[nodiscard]] std::string utf8(int i) const;
  // The bytes of a text column (UTF-8) or a blob column where SQLite keeps
  // them: no copy, valid until the statement moves to the next row.
  [[nodiscard]] std::string_view utf8View(int i) const;
  [[nodiscard]] std::string_view blobView(int i) const;
  [[nodiscard]] QByteArray blob(int i) const;
  [[nodiscard]] SqlValue value(int i) const;
  // A column of the current row as stored, read with one call into the
  // statement: its type and its number, or its bytes (a text's UTF-8, a
  // blob's) where SQLite keeps them, valid until the statement moves on.
  // What type(), int64(), real(), utf8View() and blobView() read, for a
  // reader of many columns of many rows.
  struct Cell {
    int type = 0;  // as type() gives it
    qint64 integer = 0;
    double real = 0;
    std::string_view bytes;
  };
  [[nodiscard]] Cell cell(int i) const;

 private:
  friend class SqliteDatabase;
  SqliteStatement(SqliteDatabase& db, sqlite3_stmt* stmt) : _db(db), _stmt(stmt) {}
  SqliteDatabase& _db;
  sqlite3_stmt* _stmt;
  bool _failed = false;
};

// Begins a transaction; rolls it back on destruction unless commit() succeeded.
class SqliteTransaction final {
 public:
  explicit SqliteTransaction(SqliteDatabase& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] bool commit();

 private:
  SqliteDatabase& _db;
  bool _active = false;
};
