#pragma once

#include <QString>

// The copies of opened and dropped .ics files that wait for the app's import.
namespace ics_import_cache {

// The file name to keep: the last path piece, without characters that are
// unsafe in a file name, ending in ".ics"; "import.ics" when nothing is left.
[[nodiscard]] QString sanitizeIcsFileName(const QString& name);

// "<temp>/oruvelia-<uid>/ics_imports": private to the user, as the temp
// folder is shared with other users.
[[nodiscard]] QString defaultDirectory();

struct Copy {
  QString path;   // the copy, on success
  QString error;  // why not, on failure
  [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Copies `sourcePath` into `directory` as "<nowMs>_<cleaned name>", or with
// "-2", "-3" … after the time when that name is taken: a copy never replaces
// another. Makes the folder (mode 0700) and refuses one owned by someone
// else. Safe on a worker thread.
[[nodiscard]] Copy copyToCache(const QString& sourcePath, const QString& directory, qint64 nowMs);

}  // namespace ics_import_cache
