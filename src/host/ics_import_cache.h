#pragma once

#include "ics/format/ics_text.h"

#include <QString>

// The copies of opened and dropped .ics files that wait for the app's import.
namespace ics_import_cache {

// The file name to keep: the last path piece, without characters that are
// unsafe in a file name, ending in ".ics"; "import.ics" when nothing is left.
[[nodiscard]] QString sanitizeIcsFileName(const QString& name);

// "ics_imports" in the app's folder of the user's runtime directory (the
// private cache folder without one): never a name others can guess and take
// first in a shared folder.
[[nodiscard]] QString defaultDirectory();

struct Copy {
  QString path;   // the copy, on success
  QString error;  // why not, on failure
  [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Copies `sourcePath` into `directory` as "<nowMs>_<cleaned name>", or with
// "-2", "-3" … after the time when that name is taken: a copy never replaces
// another, and is readable by its owner only. Makes the folder (mode 0700)
// and refuses one owned by someone else. Only a regular file of at most
// `maxBytes` is copied: a pipe, device or folder is refused without waiting
// for a writer, a larger file with the limit in the error. Safe on a worker
// thread.
[[nodiscard]] Copy copyToCache(const QString& sourcePath, const QString& directory, qint64 nowMs,
                               qint64 maxBytes = ics::maxCalendarBytes);

}  // namespace ics_import_cache
