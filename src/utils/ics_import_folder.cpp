#include "utils/ics_import_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ics_import_folder {

QString path() {
  // Qt makes sure the runtime directory is the user's own, mode 0700.
  QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  return QDir::cleanPath(base + QStringLiteral("/cn.morvane.tavurion/ics_imports"));
}

bool holds(const QString& file) {
  return !file.isEmpty() && QDir::cleanPath(QFileInfo(file).absolutePath()) == path();
}

}  // namespace ics_import_folder
