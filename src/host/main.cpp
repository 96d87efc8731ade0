#include "host/host_app.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Oruvelia"));
  QApplication::setOrganizationDomain(QStringLiteral("morvane.cn"));
  QApplication::setDesktopFileName(QStringLiteral("cn.morvane.tavurion"));
  HostApp host;
  switch (host.start(HostApp::Options{.arguments = QApplication::arguments().mid(1)})) {
    case HostApp::Start::forwarded:
      return 0;  // the running instance took the arguments
    case HostApp::Start::failed:
      return 1;
    case HostApp::Start::running:
      break;
  }
  const int code = QApplication::exec();
  host.shutdown();
  return code;
}
