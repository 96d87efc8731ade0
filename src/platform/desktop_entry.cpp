#include "platform/desktop_entry.h"

#include "desktop_entry_text.h"
#include "platform/program_paths.h"
#include "utils/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace desktop_entry {

QString quoteExecArgument(const QString& argument) {
  QString quoted = argument;
  // Inside quotes the format escapes these four with a backslash; "%" doubles.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('"'), QStringLiteral("\\\""))
      .replace(QLatin1Char('`'), QStringLiteral("\\`"))
      .replace(QLatin1Char('$'), QStringLiteral("\\$"))
      .replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString text(const QString& program) {
  // The installed entry's own text: the template holds no other "%" and a digit.
  return QString::fromUtf8(kDesktopEntryTemplate).arg(quoteExecArgument(program));
}

namespace {
QString xdgDataHome() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base;
}
}  // namespace

QString userPath() { return xdgDataHome() + QStringLiteral("/applications/") + id; }

QString program() {
  const QString launcher = program_paths::launcher(QCoreApplication::applicationDirPath());
  return launcher.isEmpty() ? QCoreApplication::applicationFilePath() : launcher;
}

QString installedPath() {
  QStringList dirs{xdgDataHome()};
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  dirs << dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& dir : dirs) {
    const QString path = dir + QStringLiteral("/applications/") + id;
    if (QFile::exists(path)) return path;
  }
  return {};
}

bool ensureInstalled(const QString& program, QString* error) {
  const QString wanted = text(program);
  const QString installed = installedPath();
  if (!installed.isEmpty() && installed != userPath()) return true;  // the system's own entry
  if (installed == userPath()) {
    QFile file(installed);
    if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()) == wanted) return true;
  }
  return writeFileAtomically(userPath(), wanted.toUtf8(), error);
}

}  // namespace desktop_entry
