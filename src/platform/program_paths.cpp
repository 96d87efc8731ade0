#include "platform/program_paths.h"

#include "build_info.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace program_paths {

namespace {
const QString kInstalledPrograms = QStringLiteral(ORUVELIA_HELPERS_TO_PROGRAMS);
}  // namespace

QString firstProgram(const QString& hostDir, const QStringList& candidates) {
  const QDir base(hostDir);
  for (const QString& candidate : candidates) {
    const QFileInfo file(QDir::cleanPath(base.absoluteFilePath(candidate)));
    if (file.isFile() && file.isExecutable()) return file.absoluteFilePath();
  }
  return {};
}

QString launcher(const QString& hostDir) {
  return firstProgram(hostDir, {kInstalledPrograms + QStringLiteral("/oruvelia"), QStringLiteral("oruvelia")});
}

QString cli(const QString& hostDir) {
  const QString found = firstProgram(hostDir, {kInstalledPrograms + QStringLiteral("/tavuri-cli"),
                                               QStringLiteral("cli/tavuri-cli"), QStringLiteral("tavuri-cli")});
  if (!found.isEmpty()) return found;
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("tavuri-cli"));
  if (!onPath.isEmpty()) return onPath;
  return QDir::cleanPath(QDir(hostDir).absoluteFilePath(kInstalledPrograms + QStringLiteral("/tavuri-cli")));
}

QString mcpServer(const QString& hostDir) {
  return QFileInfo(cli(hostDir)).absoluteDir().filePath(QStringLiteral("tavuri-mcp"));
}

}  // namespace program_paths
