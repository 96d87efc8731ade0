#pragma once

#include "utils/sqlite_database.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <functional>
#include <utility>

// Overwrites the header of a table leaf page from the middle of a closed
// SQLite file, as a torn write or a bad sector would; answers the page
// number, or -1 when the file has no such page.
inline int damageTableLeafPage(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return -1;
  const QByteArray bytes = f.readAll();
  if (bytes.size() < 100) return -1;
  int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
  if (pageSize == 1) pageSize = 65536;
  const int pages = int(bytes.size() / pageSize);
  QList<int> leaves;
  for (int p = 2; p <= pages; ++p)
    if (bytes[qsizetype(p - 1) * pageSize] == char(0x0D)) leaves << p;
  if (leaves.isEmpty()) return -1;
  const int page = leaves[leaves.size() / 2];
  f.seek(qint64(page - 1) * pageSize);
  f.write(QByteArray(16, char(0xFF)));
  return page;
}

// The page size and the page count a closed SQLite file's header names.
inline std::pair<qint64, qint64> headerPages(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {0, 0};
  const QByteArray h = f.read(100);
  if (h.size() < 100) return {0, 0};
  const qint64 sizeField = qint64(uchar(h[16])) << 8 | uchar(h[17]);
  const qint64 pages = qint64(uchar(h[28])) << 24 | qint64(uchar(h[29])) << 16 | qint64(uchar(h[30])) << 8 | uchar(h[31]);
  return {sizeField == 1 ? 65536 : sizeField, pages};
}

// Leaves the closed file at `path` as a process killed while copying its log
// into it leaves it: `write` adds pages through the log, and the copy stops
// after the first `pagesCopied` pages. The file's header then names pages
// the file does not hold yet; its log holds every one. False when it could
// not be made.
inline bool stopCheckpointAfter(const QString& path, qint64 pagesCopied,
                                const std::function<bool(SqliteDatabase&)>& write) {
  const QString before = path + QStringLiteral(".before");
  const QString log = path + QStringLiteral("-wal");
  for (const QString& f : QStringList{before, before + QStringLiteral("-wal")}) QFile::remove(f);
  QByteArray after;
  {
    auto db = SqliteDatabase::open(path);
    if (!db || !db->exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")) || !write(*db)) return false;
    // The two files as they stand before the copy begins.
    if (!QFile::copy(path, before) || !QFile::copy(log, before + QStringLiteral("-wal"))) return false;
    if (!db->exec(QStringLiteral("PRAGMA wal_checkpoint(FULL)"))) return false;
    QFile whole(path);
    if (!whole.open(QIODevice::ReadOnly)) return false;
    after = whole.readAll();
  }
  const qint64 pageSize = headerPages(path).first;
  QFile stopped(before);
  if (pageSize == 0 || !stopped.open(QIODevice::ReadWrite)) return false;
  if (stopped.write(after.left(pageSize * pagesCopied)) != qMin(after.size(), pageSize * pagesCopied)) return false;
  stopped.close();
  for (const QString& f : QStringList{path, log, path + QStringLiteral("-shm")}) QFile::remove(f);
  return QFile::rename(before, path) && QFile::rename(before + QStringLiteral("-wal"), log);
}
