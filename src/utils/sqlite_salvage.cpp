#include "utils/sqlite_salvage.h"

#include "utils/sqlite_database.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace sqlite_salvage {

namespace {

struct Table {
  QString name;
  QString sql;
  QStringList columns;
  QList<std::vector<SqlValue>> rows;
};

QString quoted(const QString& name) {
  QString escaped = name;
  escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return u'"' + escaped + u'"';
}

bool copyPrivately(const QString& from, const QString& to) {
  QFile::remove(to);
  if (!QFile::copy(from, to)) return false;
  return ::chmod(QFile::encodeName(to).constData(), 0600) == 0;
}

std::vector<SqlValue> rowOf(const SqliteStatement& s) {
  std::vector<SqlValue> row;
  row.reserve(size_t(s.columnCount()));
  for (int i = 0; i < s.columnCount(); ++i) row.push_back(s.value(i));
  return row;
}

// Every row of `table` that still reads. A whole scan first; when that stops
// at a damaged page, a walk by rowid that jumps over pages it cannot read.
void salvageRows(SqliteDatabase& db, Table& table) {
  const QString from = QStringLiteral(" FROM ") + quoted(table.name);
  if (auto all = db.prepare(QStringLiteral("SELECT *") + from)) {
    for (int i = 0; i < all->columnCount(); ++i) table.columns << all->columnName(i);
    while (all->next()) table.rows << rowOf(*all);
    if (!all->failed()) return;
  }
  table.rows.clear();
  walkReadableRows(db, table.name, [&](const SqliteStatement& s) { table.rows << rowOf(s); });
}

// What of the damaged file still reads: its tables with their rows, its
// indexes, its schema version. Nothing for a file that is no database at all.
struct Readable {
  QList<Table> tables;
  QStringList indexSql;
  int version = 0;
  qint64 highestId = 0;
};

Readable readWhatReads(const QString& path) {
  Readable readable;
  auto db = SqliteDatabase::openDamaged(path);
  if (!db) return readable;
  const int version = db->userVersion();
  if (version > 0) readable.version = version;
  (void)db->query(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                 "AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
                  {}, [&](const SqliteStatement& s) {
                    if (s.text(0) == QLatin1String("table")) readable.tables << Table{s.text(1), s.text(2), {}, {}};
                    else if (s.text(0) == QLatin1String("index")) readable.indexSql << s.text(2);
                  });
  for (Table& table : readable.tables) salvageRows(*db, table);
  readable.highestId = highestCountedId(*db);
  return readable;
}

bool writeFresh(const QString& fresh, const Readable& readable, QString& error) {
  auto target = SqliteDatabase::open(fresh, &error);
  if (!target) return false;
  SqliteTransaction tx(*target);
  bool ok = tx.active();
  for (const Table& table : readable.tables) {
    if (!ok) break;
    ok = target->exec(table.sql);
    if (!ok || table.columns.isEmpty()) continue;
    QStringList names, marks;
    for (const QString& c : table.columns) {
      names << quoted(c);
      marks << QStringLiteral("?");
    }
    // A damaged index may have let two rows share a key: the later one stays.
    auto insert = target->prepare(QStringLiteral("INSERT OR REPLACE INTO ") + quoted(table.name) + QStringLiteral(" (") +
                                  names.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')');
    ok = insert != nullptr;
    for (const auto& row : table.rows) {
      if (!ok) break;
      insert->reset();
      ok = insert->bindAll(row) && insert->run();
    }
  }
  // An index that no longer fits the rows is left out; the store's schema
  // steps make what they need.
  for (const QString& sql : readable.indexSql)
    if (ok) (void)target->exec(sql);
  ok = ok && target->setUserVersion(readable.version) && tx.commit();
  // A file without its WAL, so that the rename moves all of it.
  ok = ok && target->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  if (!ok && error.isEmpty()) error = target->lastError();
  return ok;
}

}  // namespace

qint64 highestCountedId(SqliteDatabase& db) {
  qint64 highest = 0;
  // No such table in a file without AUTOINCREMENT tables: the query fails, nothing counted.
  (void)db.query(QStringLiteral("SELECT MAX(seq) FROM sqlite_sequence"), {},
                 [&](const SqliteStatement& s) { highest = std::max(highest, s.int64(0)); });
  return highest;
}

bool raiseIdFloor(SqliteDatabase& db, qint64 floor) {
  QStringList tables;
  if (!db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%AUTOINCREMENT%'"), {},
                [&](const SqliteStatement& s) { tables << s.text(0); }))
    return false;
  if (tables.isEmpty()) return true;
  SqliteTransaction tx(db);
  if (!tx.active()) return false;
  for (const QString& table : std::as_const(tables)) {
    qint64 rows = 0;
    if (!db.query(QStringLiteral("SELECT COUNT(*) FROM sqlite_sequence WHERE name = ?"), {table},
                  [&](const SqliteStatement& s) { rows = s.int64(0); }))
      return false;
    const bool ok = rows > 0 ? db.execute(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?"),
                                          {floor, table, floor})
                             : db.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, floor});
    if (!ok) return false;
  }
  return tx.commit();
}

void walkReadableRows(SqliteDatabase& db, const QString& table, const std::function<void(const SqliteStatement&)>& row) {
  const QString from = QStringLiteral(" FROM ") + quoted(table);
  auto nextRowId = db.prepare(QStringLiteral("SELECT rowid") + from + QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT 1"));
  auto byRowId = db.prepare(QStringLiteral("SELECT *") + from + QStringLiteral(" WHERE rowid = ?"));
  if (!nextRowId || !byRowId) return;
  QSet<qint64> seen;
  auto take = [&](qint64 rowid) {
    seen.insert(rowid);
    byRowId->reset();
    if (byRowId->bindAll({rowid}))
      while (byRowId->next()) row(*byRowId);
  };
  qint64 after = std::numeric_limits<qint64>::min();
  qint64 jump = 1;
  while (true) {
    nextRowId->reset();
    if (!nextRowId->bindAll({after})) break;
    std::optional<qint64> found;
    while (nextRowId->next()) found = nextRowId->int64(0);
    // A damaged page may also answer a rowid out of order: taken as a page
    // that does not read, or the walk would go round for ever.
    if (nextRowId->failed() || (found && *found <= after)) {
      // Past the damaged page: ever longer jumps until a readable row.
      if (after > std::numeric_limits<qint64>::max() - jump || jump > (qint64(1) << 40)) break;
      after += jump;
      jump *= 2;
      continue;
    }
    if (!found) break;
    jump = 1;
    after = *found;
    take(after);
  }
  // The rows those jumps passed over, as the table's indexes name them.
  QStringList indexes;
  (void)db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"), {table},
                 [&](const SqliteStatement& s) { indexes << s.text(0); });
  for (const QString& index : std::as_const(indexes)) {
    auto scan = db.prepare(QStringLiteral("SELECT rowid") + from + QStringLiteral(" INDEXED BY ") + quoted(index));
    if (!scan) continue;
    QList<qint64> missed;
    while (scan->next())
      if (const qint64 rowid = scan->int64(0); !seen.contains(rowid)) missed << rowid;
    for (const qint64 rowid : std::as_const(missed))
      if (!seen.contains(rowid)) take(rowid);
  }
}

namespace {

// The file's first 100 bytes name it an SQLite file and say how long it is
// (when the size is current: its change counter matches); a file shorter
// than that lost its end, whichever page its reader would first miss.
QString headerProblem(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot be read");
  const QByteArray header = file.read(100);
  static constexpr char kMagic[] = "SQLite format 3";
  if (header.size() < 100 || !header.startsWith(QByteArray(kMagic, sizeof kMagic))) return QStringLiteral("is no database");
  const auto byte = [&](int i) { return quint32(quint8(header[i])); };
  const auto big32 = [&](int i) { return byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3); };
  const quint32 pageSize = (byte(16) << 8 | byte(17)) == 1 ? 65536 : (byte(16) << 8 | byte(17));
  const quint32 pages = big32(28);
  if (big32(24) != big32(92) || pages == 0) return {};
  if (qint64(pageSize) * pages > size) return QStringLiteral("is cut short");
  return {};
}

}  // namespace

QString problemOf(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info = {};
  if (::lstat(name.constData(), &info) != 0)
    return errno == ENOENT ? QString() : QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
  // A link is judged by what it names; one that names nothing would be made anew.
  if (S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0)
    return QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return QStringLiteral("is a folder");
  if (!S_ISREG(info.st_mode)) return QStringLiteral("is not a file");
  // The owner's bits too: a file the user made unreadable stays so, even for
  // a process that could read it all the same.
  if ((info.st_mode & S_IRUSR) == 0 || ::access(name.constData(), R_OK) != 0) return QStringLiteral("cannot be read");
  if ((info.st_mode & S_IWUSR) == 0 || ::access(name.constData(), W_OK) != 0) return QStringLiteral("is read-only");
  if (info.st_size == 0) {
    // A new file's first rows may still be in its log only.
    struct stat log = {};
    const QByteArray logName = QFile::encodeName(path + QStringLiteral("-wal"));
    if (::stat(logName.constData(), &log) != 0 || log.st_size == 0) return QStringLiteral("is empty");
    return {};
  }
  return headerProblem(path, info.st_size);
}

namespace {

// The file (and its log) moved aside as they are, when they cannot be copied.
bool moveAside(const QString& path, const QString& backup) {
  if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) != 0) return false;
  for (const char* suffix : {"-wal", "-shm"})
    if (QFile::exists(path + QLatin1String(suffix)))
      (void)std::rename(QFile::encodeName(path + QLatin1String(suffix)).constData(),
                        QFile::encodeName(backup + QLatin1String(suffix)).constData());
  return true;
}

}  // namespace

Outcome rebuild(const QString& path) {
  Outcome outcome;
  const QString backup =
      path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const bool isFile = QFileInfo(path).isFile();
  bool copied = isFile && copyPrivately(path, backup);
  QFile::remove(backup + QStringLiteral("-wal"));
  if (copied && QFile::exists(path + QStringLiteral("-wal")))
    copied = copyPrivately(path + QStringLiteral("-wal"), backup + QStringLiteral("-wal"));
  if (!copied) {
    if (isFile) QFile::remove(backup);
    if (!moveAside(path, backup)) {
      outcome.error = QStringLiteral("could not keep the damaged file aside");
      return outcome;
    }
  }
  outcome.backupPath = backup;

  // Nothing reads from a file that was moved aside for not reading.
  const Readable readable = copied ? readWhatReads(path) : Readable{};
  for (const Table& table : readable.tables) outcome.rowsRecovered += int(table.rows.size());
  outcome.highestId = readable.highestId;

  const QString fresh = path + QStringLiteral(".rebuild");
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(fresh + QLatin1String(suffix));
  QString error;
  bool built = writeFresh(fresh, readable, error);
  if (built) {
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    built = std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
    if (!built) error = QString::fromLocal8Bit(std::strerror(errno));
  }
  for (const char* suffix : {"-wal", "-shm"}) QFile::remove(fresh + QLatin1String(suffix));
  if (!built) {
    QFile::remove(fresh);
    outcome.error = QStringLiteral("could not rebuild the file: ") + error;
  }
  return outcome;
}

}  // namespace sqlite_salvage
