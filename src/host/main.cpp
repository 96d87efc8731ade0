#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "host/host_app.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Oruvelia"));
  QApplication::setOrganizationDomain(QStringLiteral("morvane.cn"));
  HostApp host;
  if (!host.start()) return 1;
  const int code = QApplication::exec();
  host.shutdown();
  return code;
}
