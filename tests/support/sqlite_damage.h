#pragma once

#include <QFile>
#include <QList>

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
