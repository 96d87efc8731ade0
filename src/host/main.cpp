#include "build_info.h"
#include "common/ui/file_dialogs.h"
#include "host/host_app.h"
#include "platform/heap_release.h"
#include "platform/single_instance.h"
#include "utils/sqlite_database.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
  limitHeapArenas();
  padHeapTop();
  SqliteDatabase::takeCachePagesAsRead();
  // A later launch hands its files and links to the running one and ends at
  // once, before the toolkit starts.
  {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList resolved = SingleInstance::resolveArguments(arguments, QDir::currentPath());
    if (SingleInstance::forwardToRunning(SingleInstance::defaultSocketPath(), resolved)) return 0;
  }
  // From here on a quit signal ends the app cleanly, even before its window is up.
  HostApp::catchQuitSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Oruvelia"));
  QApplication::setApplicationVersion(QStringLiteral(ORUVELIA_VERSION));
  QApplication::setOrganizationDomain(QStringLiteral("morvane.cn"));
  QApplication::setDesktopFileName(QStringLiteral("cn.morvane.tavurion"));
  installChineseQtTranslations();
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
