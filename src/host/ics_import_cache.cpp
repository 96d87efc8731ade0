#include "host/ics_import_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QString defaultDirectory() {
  return QDir::tempPath() + QStringLiteral("/oruvelia-%1/ics_imports").arg(::getuid());
}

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

Copy copyToCache(const QString& sourcePath, const QString& directory, qint64 nowMs) {
  Copy result;
  if (!ensurePrivateDirectory(directory, &result.error)) return result;
  QFile source(sourcePath);
  if (!source.open(QIODevice::ReadOnly)) {
    result.error = source.errorString() + QStringLiteral(": ") + sourcePath;
    return result;
  }
  const QString name = sanitizeIcsFileName(QFileInfo(sourcePath).fileName());
  QFile target;
  for (int n = 1;; ++n) {
    const QString stamp = n == 1 ? QString::number(nowMs) : QStringLiteral("%1-%2").arg(nowMs).arg(n);
    target.setFileName(directory + QLatin1Char('/') + stamp + QLatin1Char('_') + name);
    // Only a name that nobody holds: the copy never replaces another.
    if (target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    if (!target.exists() || n > 1000) {
      result.error = target.errorString() + QStringLiteral(": ") + target.fileName();
      return result;
    }
  }
  while (!source.atEnd()) {
    const QByteArray chunk = source.read(1 << 16);
    if (chunk.isEmpty() && source.error() != QFile::NoError) break;
    if (target.write(chunk) != chunk.size()) break;
  }
  if (source.error() != QFile::NoError || target.error() != QFile::NoError || !target.flush()) {
    result.error = source.error() != QFile::NoError ? source.errorString() : target.errorString();
    target.close();
    target.remove();
    return result;
  }
  target.close();
  result.path = target.fileName();
  return result;
}

}  // namespace ics_import_cache
