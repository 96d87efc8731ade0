#pragma once

#include <QByteArray>
#include <QString>

// A file the user picked to import, read under one rule for every import:
// only a regular file (a pipe or device is never waited on), its size checked
// before anything is read, at most one byte past the limit read (a file that
// grew since it was measured is caught), and a refusal that names the limit.
// Call it off the GUI thread: up to `maxBytes` are read.
struct PickedFileLimit {
  qint64 maxBytes = 0;
  QString tooLarge;  // the refusal, naming the limit
};

struct PickedFileBytes {
  enum class Failure { none, unreadable, tooLarge };
  QByteArray bytes;
  Failure failure = Failure::none;
  QString error;  // the limit's refusal, or the system's reason the file does not read

  [[nodiscard]] bool ok() const { return failure == Failure::none; }
};

namespace picked_file {

[[nodiscard]] PickedFileBytes read(const QString& path, const PickedFileLimit& limit);
// A limit as its refusal names it: "10 MB", "512 KB", "300 字节".
[[nodiscard]] QString sizeText(qint64 bytes);
// "文件过大，请选择不超过 10 MB 的 CSV 文件。" for the kind "CSV".
[[nodiscard]] QString tooLargeText(qint64 maxBytes, const QString& kind);

}  // namespace picked_file
