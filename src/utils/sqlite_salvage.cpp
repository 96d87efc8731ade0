#include "utils/sqlite_salvage.h"

#include "utils/sqlite_database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <limits>

#include <sqlite3.h>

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

quint32 big32(const char* p) {
  const auto byte = [p](int i) { return quint32(quint8(p[i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// What an SQLite file's first 100 bytes say of it.
struct FileHeader {
  bool isDatabase = false;  // they name an SQLite file
  qint64 pageSize = 0;
  // The file's length in pages, when the header's count is current (its
  // change counter matches); 0 when it is not.
  quint32 pages = 0;
};

FileHeader headerOf(QFile& file) {
  FileHeader header;
  const QByteArray bytes = file.read(100);
  static constexpr char kMagic[] = "SQLite format 3";
  if (bytes.size() < 100 || !bytes.startsWith(QByteArray(kMagic, sizeof kMagic))) return header;
  const char* h = bytes.constData();
  header.isDatabase = true;
  const quint32 sizeField = quint32(quint8(h[16])) << 8 | quint8(h[17]);
  header.pageSize = sizeField == 1 ? 65536 : sizeField;
  if (big32(h + 24) == big32(h + 92)) header.pages = big32(h + 28);
  return header;
}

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

Readable readFile(const QString& path) {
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

// A copy of the file (and its log) that ends on the last page edge before
// the file's end; empty when the file ends on one, or no copy can be made.
QString wholePagesCopy(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const FileHeader header = headerOf(file);
  const qint64 cut = header.isDatabase && header.pageSize >= 512 ? file.size() % header.pageSize : 0;
  if (cut == 0) return {};
  const QString copy = path + QStringLiteral(".whole-pages");
  const QString log = path + QStringLiteral("-wal");
  QFile::remove(copy + QStringLiteral("-wal"));
  QFile::remove(copy + QStringLiteral("-shm"));
  if (!copyPrivately(path, copy) || !QFile(copy).resize(file.size() - cut) ||
      (QFile::exists(log) && !copyPrivately(log, copy + QStringLiteral("-wal")))) {
    for (const char* suffix : {"", "-wal"}) QFile::remove(copy + QLatin1String(suffix));
    return {};
  }
  return copy;
}

// What reads of the file. A page the cut went through is left out (it stays
// in the copy aside): past the cut it reads as zeros, which SQLite takes for
// rows that hold nothing, and the row the cut went through would come back
// with zeros for its last values.
Readable readWhatReads(const QString& path) {
  const QString whole = wholePagesCopy(path);
  if (whole.isEmpty()) return readFile(path);
  Readable readable = readFile(whole);
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(whole + QLatin1String(suffix));
  return readable;
}

// How a salvaged row is put back into a table of the fresh file.
struct RowRules {
  int key = -1;  // the column that names the row (INTEGER PRIMARY KEY), -1 when none
  // For each column: what a required value that did not read takes (the
  // empty value of the column's type) when the column has no default of its
  // own; none where a missing value may stay missing or the default serves.
  std::vector<std::optional<SqlValue>> emptyValue;
};

SqlValue emptyValueOf(const QString& declaredType) {
  // SQLite's affinity rules, in their order.
  const QString type = declaredType.toUpper();
  if (type.contains(QLatin1String("INT"))) return qint64(0);
  if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
    return QStringLiteral("");
  if (type.isEmpty() || type.contains(QLatin1String("BLOB"))) return QByteArray("");
  if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
    return 0.0;
  return qint64(0);
}

RowRules rowRulesOf(SqliteDatabase& db, const Table& table) {
  RowRules rules;
  rules.emptyValue.resize(size_t(table.columns.size()));
  int keyColumns = 0;
  int integerKey = -1;
  (void)db.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value IS NULL, pk FROM pragma_table_info(?)"),
                 {table.name}, [&](const SqliteStatement& s) {
                   const int at = int(table.columns.indexOf(s.text(0)));
                   if (s.int64(4) > 0) {
                     ++keyColumns;
                     if (s.text(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) integerKey = at;
                   }
                   if (at >= 0 && s.int64(2) != 0 && s.int64(3) != 0) rules.emptyValue[size_t(at)] = emptyValueOf(s.text(1));
                 });
  if (keyColumns == 1 && integerKey >= 0) {
    rules.key = integerKey;
    rules.emptyValue[size_t(integerKey)].reset();  // SQLite numbers a row without one
  }
  return rules;
}

// False for a row of which nothing but its key read: the zeros of a page
// that was never written whole.
bool holdsAValue(const std::vector<SqlValue>& row, int key) {
  for (size_t i = 0; i < row.size(); ++i)
    if (int(i) != key && !std::holds_alternative<std::nullptr_t>(row[i])) return true;
  return false;
}

struct Written {
  int rows = 0;
  int dropped = 0;
};

bool writeFresh(const QString& fresh, const Readable& readable, Written& written, QString& error) {
  written = {};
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
    const RowRules rules = rowRulesOf(*target, table);
    // A damaged index may have let two rows share a key: the later one stays.
    // A missing value with a default takes it (OR REPLACE does so).
    auto insert = target->prepare(QStringLiteral("INSERT OR REPLACE INTO ") + quoted(table.name) + QStringLiteral(" (") +
                                  names.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')');
    ok = insert != nullptr;
    for (std::vector<SqlValue> row : table.rows) {
      if (!ok) break;
      if (!holdsAValue(row, rules.key)) {
        ++written.dropped;
        continue;
      }
      for (size_t i = 0; i < row.size() && i < rules.emptyValue.size(); ++i)
        if (rules.emptyValue[i] && std::holds_alternative<std::nullptr_t>(row[i])) row[i] = *rules.emptyValue[i];
      insert->reset();
      if (insert->bindAll(row) && insert->run()) {
        ++written.rows;
      } else if ((target->lastErrorCode() & 0xff) == SQLITE_CONSTRAINT) {
        ++written.dropped;  // a row the table's rules refuse stays in the copy aside
      } else {
        ok = false;
      }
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

// The pages a file's log holds for its readers: those of its frames up to
// the last whole commit, as SQLite takes them when it opens the file. A
// frame belongs to the log's current run when it carries the log header's
// salts, and is whole when its checksum, carried on from the frame before,
// matches; the first frame that is not ends what the log holds.
struct CommittedLog {
  quint32 pageSize = 0;
  quint32 databasePages = 0;  // the file's length in pages as of the last commit; 0: no commit
  QSet<quint32> pages;
};

CommittedLog committedLog(const QString& logPath) {
  CommittedLog committed;
  QFile file(logPath);
  if (!file.open(QIODevice::ReadOnly)) return committed;
  const QByteArray header = file.read(32);
  if (header.size() < 32) return committed;
  const quint32 magic = big32(header.constData());
  if (magic != 0x377f0682 && magic != 0x377f0683) return committed;
  const bool bigEndianSums = magic & 1;
  const quint32 pageSize = big32(header.constData() + 8);
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return committed;
  quint32 s0 = 0, s1 = 0;
  const auto sum = [&](const char* p, qsizetype size) {
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
      const auto word = [&](qsizetype at) { return bigEndianSums ? big32(p + at) : qbswap(big32(p + at)); };
      s0 += word(i) + s1;
      s1 += word(i + 4) + s0;
    }
  };
  sum(header.constData(), 24);
  if (s0 != big32(header.constData() + 24) || s1 != big32(header.constData() + 28)) return committed;
  committed.pageSize = pageSize;
  QSet<quint32> uncommitted;
  while (true) {
    const QByteArray frame = file.read(24 + pageSize);
    if (frame.size() < 24 + qsizetype(pageSize)) break;
    const char* f = frame.constData();
    if (big32(f) == 0 || big32(f + 8) != big32(header.constData() + 16) ||
        big32(f + 12) != big32(header.constData() + 20))
      break;
    sum(f, 8);
    sum(f + 24, pageSize);
    if (s0 != big32(f + 16) || s1 != big32(f + 20)) break;
    uncommitted.insert(big32(f));
    if (const quint32 pages = big32(f + 4); pages != 0) {
      committed.databasePages = pages;
      committed.pages.unite(uncommitted);
      uncommitted.clear();
    }
  }
  return committed;
}

// The file's first 100 bytes name it an SQLite file and say how long it is
// (when the size is current: its change counter matches); a file shorter
// than that lost its end, whichever page its reader would first miss. Pages
// its log holds count as there: a process stopped while copying the log
// into the file leaves a file whose header already names pages it has not
// yet written, and SQLite reads them from the log.
QString headerProblem(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot be read");
  const FileHeader header = headerOf(file);
  const CommittedLog log = committedLog(path + QStringLiteral("-wal"));
  if (log.databasePages > 0) {
    // SQLite reads the file as the log's last commit left it.
    if (!header.isDatabase && !log.pages.contains(1)) return QStringLiteral("is no database");
    for (quint32 page = quint32(size / log.pageSize) + 1; page <= log.databasePages; ++page)
      if (!log.pages.contains(page)) return QStringLiteral("is cut short");
    return {};
  }
  if (!header.isDatabase) return QStringLiteral("is no database");
  if (header.pageSize * header.pages > size) return QStringLiteral("is cut short");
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

bool sameBytes(const QString& a, const QString& b) {
  QFile first(a), second(b);
  if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
    return false;
  constexpr qint64 kChunk = 1 << 20;
  while (!first.atEnd())
    if (first.read(kChunk) != second.read(kChunk)) return false;
  return true;
}

// A copy kept aside by an earlier rebuild of `path` that holds what `path`
// and its log hold now; empty when there is none.
QString earlierCopyOf(const QString& path) {
  const QFileInfo info(path);
  const QString log = path + QStringLiteral("-wal");
  const bool hasLog = QFileInfo::exists(log);
  const QStringList copies = info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
  for (const QString& name : copies) {
    if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))) continue;
    const QString copy = info.dir().filePath(name);
    if (QFileInfo(copy).size() != info.size() || QFileInfo::exists(copy + QStringLiteral("-wal")) != hasLog) continue;
    if (sameBytes(path, copy) && (!hasLog || sameBytes(log, copy + QStringLiteral("-wal")))) return copy;
  }
  return {};
}

// The name of a new copy aside: the time, and a number when a copy of the
// same second is there already.
QString freshBackupName(const QString& path) {
  const QString stem =
      path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString name = stem;
  for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++n)
    name = stem + QStringLiteral("-%1").arg(n);
  return name;
}

}  // namespace

Outcome rebuild(const QString& path) {
  Outcome outcome;
  const bool isFile = QFileInfo(path).isFile();
  QString backup = isFile ? earlierCopyOf(path) : QString();
  bool copied = !backup.isEmpty();
  if (!copied) {
    backup = freshBackupName(path);
    copied = isFile && copyPrivately(path, backup);
    if (copied && QFile::exists(path + QStringLiteral("-wal")))
      copied = copyPrivately(path + QStringLiteral("-wal"), backup + QStringLiteral("-wal"));
    if (!copied) {
      if (isFile) {
        QFile::remove(backup);
        QFile::remove(backup + QStringLiteral("-wal"));
      }
      if (!moveAside(path, backup)) {
        outcome.error = QStringLiteral("could not keep the damaged file aside");
        return outcome;
      }
    }
  }
  outcome.backupPath = backup;

  // Nothing reads from a file that was moved aside for not reading.
  Readable readable = copied ? readWhatReads(path) : Readable{};
  outcome.highestId = readable.highestId;

  const QString fresh = path + QStringLiteral(".rebuild");
  const auto removeFresh = [&fresh] {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(fresh + QLatin1String(suffix));
  };
  removeFresh();
  QString error;
  Written written;
  bool built = writeFresh(fresh, readable, written, error);
  if (!built) {
    // Rows that cannot be written back at all stay in the copy aside; the
    // store starts from an empty file, which its schema makes anew.
    qint64 read = 0;
    for (const Table& table : std::as_const(readable.tables)) read += table.rows.size();
    removeFresh();
    built = writeFresh(fresh, Readable{}, written, error);
    written.dropped = int(std::min<qint64>(read, std::numeric_limits<int>::max()));
  }
  outcome.rowsRecovered = written.rows;
  outcome.rowsDropped = written.dropped;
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
