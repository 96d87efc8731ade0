#include "utils/picked_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace picked_file {

PickedFileBytes read(const QString& path, const PickedFileLimit& limit) {
  PickedFileBytes out;
  const auto fail = [&out](PickedFileBytes::Failure failure, QString error) {
    out.bytes.clear();
    out.failure = failure;
    out.error = std::move(error);
    return out;
  };
  // Without blocking: opening a pipe for reading would wait for a writer.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(PickedFileBytes::Failure::unreadable, QString::fromLocal8Bit(std::strerror(errno)));
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(PickedFileBytes::Failure::unreadable, file.errorString());
  }
  struct stat info = {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return fail(PickedFileBytes::Failure::unreadable, QStringLiteral("不是普通文件"));
  if (info.st_size > limit.maxBytes) return fail(PickedFileBytes::Failure::tooLarge, limit.tooLarge);
  // One byte past the limit tells a file that grew since it was measured.
  out.bytes = file.read(limit.maxBytes + 1);
  if (file.error() != QFileDevice::NoError) return fail(PickedFileBytes::Failure::unreadable, file.errorString());
  if (out.bytes.size() > limit.maxBytes) return fail(PickedFileBytes::Failure::tooLarge, limit.tooLarge);
  return out;
}

QString sizeText(qint64 bytes) {
  constexpr qint64 kb = 1024, mb = 1024 * 1024;
  if (bytes >= mb && bytes % mb == 0) return QString::number(bytes / mb) + QStringLiteral(" MB");
  if (bytes >= kb && bytes % kb == 0) return QString::number(bytes / kb) + QStringLiteral(" KB");
  return QString::number(bytes) + QStringLiteral(" 字节");
}

QString tooLargeText(qint64 maxBytes, const QString& kind) {
  return QStringLiteral("文件过大，请选择不超过 ") + sizeText(maxBytes) + QStringLiteral(" 的 ") + kind +
         QStringLiteral(" 文件。");
}

}  // namespace picked_file
