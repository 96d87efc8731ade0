// The launcher's way when an instance may be running: hands this launch's
// files and links to it and ends at once, having loaded nothing but QtCore;
// when none takes them, this process becomes the app: it executes the host
// program that lies beside it, with the same arguments and working directory.

#include "host/launcher/quit_signals.h"
#include "platform/single_instance_forward.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QStringList resolved = single_instance_forward::resolveArguments(arguments, QDir::currentPath());
  // The running instance answers from a thread of its own, within milliseconds;
  // the longer limit only keeps a slow machine from starting a second one.
  if (single_instance_forward::forwardToRunning(single_instance_forward::defaultSocketPath(), resolved, 2000)) return 0;

  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  const QByteArray host = QFile::encodeName(QFileInfo(self).absoluteDir().filePath(QStringLiteral("oruvelia-host")));
  holdQuitSignalsForTheHost();
  ::execv(host.constData(), argv);
  std::fprintf(stderr, "oruvelia: cannot start %s: %s\n", host.constData(), std::strerror(errno));
  return 1;
}
