#include "support/eds_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace eds_environment {

namespace {

bool writeSeedFile(const QString& path, const QByteArray& bytes, QString* error) {
  QFile f(path);
  if (QDir().mkpath(QFileInfo(path).absolutePath()) && f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
      f.write(bytes) == bytes.size())
    return true;
  *error = QStringLiteral("cannot write ") + path;
  return false;
}

}  // namespace

QString missingPieces() {
  if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
    return QStringLiteral("dbus-run-session is not installed (scripts/setup installs it): no private bus for the data server");
  if (!QFile::exists(QStringLiteral("/usr/share/dbus-1/services/org.gnome.evolution.dataserver.Sources5.service")))
    return QStringLiteral("evolution-data-server is not installed (scripts/setup installs it): the desktop calendar cannot run here");
  return {};
}

QProcessEnvironment childEnvironment(const QString& home, bool withoutBus) {
  QDir(home).mkpath(QStringLiteral("run"));
  QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
  // No desktop settings service on the private bus: settings stay in memory.
  env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
  env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  if (withoutBus)
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
  return env;
}

bool seedCalendar(const QString& uid, const QString& name, const QString& color, const QByteArray& ics, QString* error) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (config.isEmpty() || data.isEmpty()) {
    *error = QStringLiteral("seed only inside the data server's session");
    return false;
  }
  const QByteArray source = "[Data Source]\nDisplayName=" + name.toUtf8() +
                            "\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\nColor=" +
                            color.toUtf8() + "\nSelected=true\n";
  if (!writeSeedFile(config + QStringLiteral("/evolution/sources/") + uid + QStringLiteral(".source"), source, error))
    return false;
  return ics.isEmpty() ||
         writeSeedFile(data + QStringLiteral("/evolution/calendar/") + uid + QStringLiteral("/calendar.ics"), ics, error);
}

}  // namespace eds_environment
