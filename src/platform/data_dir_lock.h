#pragma once

#include <QString>

#include <memory>

// Held by the one process that uses a data folder: a second instance (one
// that could not hand its launch over, or one started past the
// single-instance socket) must never open the same databases. The lock is the
// kernel's (flock on "<folder>/.lock"), so a crashed holder leaves none behind.
class DataDirLock final {
 public:
  // Why the folder could not be taken.
  enum class Refusal {
    heldByAnother,  // another process holds it
    cannotWrite,    // the folder or its lock file cannot be made or written (a read-only or full disk)
  };
  // nullptr when another process holds the folder or the lock file cannot be
  // made; `refusal` says which, `error` with the system's words.
  [[nodiscard]] static std::unique_ptr<DataDirLock> acquire(const QString& dir, QString* error = nullptr,
                                                            Refusal* refusal = nullptr);
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  static constexpr const char* fileName = ".lock";

 private:
  explicit DataDirLock(int fd) : _fd(fd) {}
  int _fd;
};
