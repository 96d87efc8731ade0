#include "platform/data_dir_lock.h"

#include "utils/atomic_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<DataDirLock> DataDirLock::acquire(const QString& dir, QString* error, Refusal* refusal) {
  auto fail = [&](Refusal why, const QString& text) -> std::unique_ptr<DataDirLock> {
    if (error) *error = text;
    if (refusal) *refusal = why;
    return nullptr;
  };
  if (!makePrivatePath(dir)) return fail(Refusal::cannotWrite, QStringLiteral("cannot create ") + dir);
  const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(fileName));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return fail(Refusal::cannotWrite,
                QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + QFile::decodeName(path));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) return fail(Refusal::heldByAnother, QStringLiteral("another instance uses ") + dir);
    return fail(Refusal::cannotWrite, QString::fromLocal8Bit(std::strerror(why)));
  }
  return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

DataDirLock::~DataDirLock() { ::close(_fd); }
