#include "automation/automation_socket_path.h"

#include <QStandardPaths>

QString automationSocketPath() {
  const QString overridden = qEnvironmentVariable("TAVURI_SOCKET");
  if (!overridden.isEmpty()) return overridden;
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime + QStringLiteral("/oruvelia/calendar_server.sock");
}
