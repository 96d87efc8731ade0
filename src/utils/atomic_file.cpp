#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

bool makePrivatePath(const QString& path, QString* error) {
  const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList missing;
  for (QString at = target; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
    missing.prepend(at);
    if (QFileInfo(at).path() == at) break;
  }
  for (const QString& dir : std::as_const(missing)) {
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = QStringLiteral("cannot create folder %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
  }
  if (!QFileInfo(target).isDir()) {
    if (error) *error = QStringLiteral("%1 is not a folder").arg(target);
    return false;
  }
  return true;
}

bool makePrivateDirectory(const QString& path, QString* error) {
  if (!makePrivatePath(path, error)) return false;
  if (::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
    if (error) *error = QStringLiteral("cannot make %1 private: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  return writeFileAtomically(path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); }, error);
}

bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error) {
  const QFileInfo info(path);
  if (!makePrivatePath(info.absolutePath(), error)) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // Before the first byte: the temporary file already holds the user's data.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // A file left uncommitted is discarded: the old one stays.
  if (!write(file) || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
