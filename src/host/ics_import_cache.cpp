#include "host/ics_import_cache.h"

#include "utils/ics_import_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ics_import_cache {

QString sanitizeIcsFileName(const QString& name) {
  const QString start = name.isEmpty() ? QStringLiteral("import.ics") : name;
  const QStringList pieces = start.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString result = pieces.isEmpty() ? QStringLiteral("import.ics") : pieces.last();
  for (QChar& c : result) {
    static constexpr char16_t unsafe[] = u"\\/:*?\"<>|";
    const bool bad = std::char_traits<char16_t>::find(unsafe, 9, c.unicode()) != nullptr ||
                     c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    if (bad) c = QLatin1Char('_');
  }
  result = result.trimmed();
  if (result.isEmpty()) result = QStringLiteral("import.ics");
  if (!result.toLower().endsWith(QStringLiteral(".ics"))) result += QStringLiteral(".ics");
  return result;
}

QString defaultDirectory() { return ics_import_folder::path(); }

namespace {

// Makes `path` and its parent as the user's own folders; refuses folders
// (or links) that someone else planted in the shared temp folder.
bool ensurePrivateDirectory(const QString& path, QString* error) {
  const QString parent = QFileInfo(path).absolutePath();
  for (const QString& dir : {parent, path}) {
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
      *error = QStringLiteral("cannot create %1: %2").arg(dir, QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    struct stat info = {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0077) != 0) {
      *error = QStringLiteral("%1 is not a private folder of this user").arg(dir);
      return false;
    }
  }
  return true;
}

}  // namespace

Copy copyToCache(const QString& sourcePath, const QString& directory, qint64 nowMs, qint64 maxBytes) {
  Copy result;
  if (!ensurePrivateDirectory(directory, &result.error)) return result;
  // Without blocking: opening a pipe for reading would wait for a writer.
  const int fd = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.error = QString::fromLocal8Bit(strerror(errno)) + QStringLiteral(": ") + sourcePath;
    return result;
  }
  QFile source;
  if (!source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    result.error = source.errorString() + QStringLiteral(": ") + sourcePath;
    return result;
  }
  struct stat info = {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.error = QStringLiteral("not a regular file: ") + sourcePath;
    return result;
  }
  if (info.st_size > maxBytes) {
    result.error = ics::calendarTooLargeMessage() + QStringLiteral(" (%1 bytes)").arg(info.st_size);
    return result;
  }
  const QString name = sanitizeIcsFileName(QFileInfo(sourcePath).fileName());
  QFile target;
  for (int n = 1;; ++n) {
    const QString stamp = n == 1 ? QString::number(nowMs) : QStringLiteral("%1-%2").arg(nowMs).arg(n);
    target.setFileName(directory + QLatin1Char('/') + stamp + QLatin1Char('_') + name);
    // Only a name that nobody holds: the copy never replaces another.
    if (target.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) break;
    if (!target.exists() || n > 1000) {
      result.error = target.errorString() + QStringLiteral(": ") + target.fileName();
      return result;
    }
  }
  // At most one byte over the limit is read: a file that grows meanwhile
  // stops the copy rather than filling the disk.
  qint64 copied = 0;
  bool tooLarge = false;
  while (!source.atEnd()) {
    const QByteArray chunk = source.read(std::min<qint64>(1 << 16, maxBytes + 1 - copied));
    if (chunk.isEmpty()) break;
    copied += chunk.size();
    if (copied > maxBytes) {
      tooLarge = true;
      break;
    }
    if (target.write(chunk) != chunk.size()) break;
  }
  if (tooLarge || source.error() != QFile::NoError || target.error() != QFile::NoError || !target.flush()) {
    result.error = tooLarge                             ? ics::calendarTooLargeMessage()
                   : source.error() != QFile::NoError ? source.errorString()
                                                      : target.errorString();
    target.close();
    target.remove();
    return result;
  }
  target.close();
  result.path = target.fileName();
  return result;
}

}  // namespace ics_import_cache
