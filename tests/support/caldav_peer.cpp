#include "support/caldav_peer.h"

#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUuid>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int startLimitMs = 300000;

// A port nobody listens on now. Another program may take it before the server
// does: the server then ends, and start() is tried again on a new one.
quint16 freePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool writeText(const QString& path, const QString& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// Whether process `pid` itself listens on 127.0.0.1:`port`. A connection alone
// does not say so: another test's server may have taken the port between the
// probe and this server's bind, and would answer in its place.
bool listensOn(qint64 pid, quint16 port) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (pid <= 0 || !table.open(QIODevice::ReadOnly)) return false;
  const QByteArray local = QByteArrayLiteral("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  QSet<QByteArray> sockets;
  table.readLine();  // the column names
  while (!table.atEnd()) {
    const QList<QByteArray> fields = table.readLine().simplified().split(' ');
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
    if (fields.size() > 9 && fields[1] == local && fields[3] == "0A") sockets.insert("socket:[" + fields[9] + ']');
  }
  if (sockets.isEmpty()) return false;
  const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
  for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[64];
    const ssize_t length = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target);
    if (length > 0 && sockets.contains(QByteArray(target, length))) return true;
  }
  return false;
}

}  // namespace

QString CalDavPeer::caFile() { return QStringLiteral(TEST_DATA_DIR "/tls/ca.pem"); }

CalDavPeer::CalDavPeer(Kind kind, Auth auth) : _auth(auth) {
  const QString program = kind == Kind::radicale ? QStringLiteral("radicale") : QStringLiteral("xandikos");
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    _problem = program + QStringLiteral(" is not installed (scripts/setup installs it)");
    return;
  }
  if (!_dir.isValid()) {
    _problem = QStringLiteral("no temporary folder");
    return;
  }
  // The process goes with this program, even when a crash skips the destructor.
  _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  _process.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), _dir.path());  // no user configuration of the developer's
  _process.setProcessEnvironment(env);
  // Only a server that ended (its port taken meanwhile) is started again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const quint16 port = freePort();
    if (port == 0) continue;
    if (const Start started = start(kind, port); started != Start::ended) return;
  }
}

CalDavPeer::~CalDavPeer() { stop(); }

bool CalDavPeer::setPassword(const QString& password) {
  if (_user.isEmpty() || _auth != Auth::passwords) return false;
  _password = password;
  return writeText(_dir.path() + QStringLiteral("/users"), _user + u':' + _password + u'\n');
}

QString CalDavPeer::output() {
  _output += QString::fromUtf8(_process.readAll());
  return _output;
}

CalDavPeer::Start CalDavPeer::start(Kind kind, quint16 port) {
  const QString folder = _dir.path();
  QStringList arguments;
  if (kind == Kind::radicale) {
    _user = QStringLiteral("alice");
    _password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString config = folder + QStringLiteral("/radicale.conf");
    const QString auth = _auth == Auth::remoteUser
                             ? QStringLiteral("[auth]\ntype = http_x_remote_user\n")
                             : QStringLiteral("[auth]\ntype = htpasswd\nhtpasswd_filename = ") + folder +
                                   QStringLiteral("/users\nhtpasswd_encryption = plain\n");
    if (!writeText(folder + QStringLiteral("/users"), _user + u':' + _password + u'\n') ||
        !writeText(config, QStringLiteral("[server]\nhosts = 127.0.0.1:%1\nssl = True\n"
                                          "certificate = %2/tls/server.pem\nkey = %2/tls/server.key\n"
                                          "%4"
                                          "[rights]\ntype = owner_only\n"
                                          // Radicale drops a sync token whose file looks older than this
                                          // (30 days by default): file times stay real under a faked clock.
                                          "[storage]\nfilesystem_folder = %3/collections\n"
                                          "max_sync_token_age = 315360000\n"
                                          "[logging]\nlevel = warning\n")
                               .arg(port)
                               .arg(QStringLiteral(TEST_DATA_DIR), folder)
                               .arg(auth))) {
      _problem = QStringLiteral("cannot write Radicale's configuration");
      return Start::failed;
    }
    arguments = {QStringLiteral("--config"), config};
    _root = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port));
  } else {
    arguments = {QStringLiteral("--directory"), folder + QStringLiteral("/store"),
                 QStringLiteral("--defaults"),  QStringLiteral("--listen-address"),
                 QStringLiteral("127.0.0.1"),   QStringLiteral("--port"),
                 QString::number(port),         QStringLiteral("--current-user-principal"),
                 QStringLiteral("/user/")};
    _root = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
  }
  const QString program = kind == Kind::radicale ? QStringLiteral("radicale") : QStringLiteral("xandikos");
  _process.start(program, arguments);
  if (!_process.waitForStarted(startLimitMs)) {
    _problem = program + QStringLiteral(" did not start: ") + _process.errorString();
    return Start::failed;
  }
  // Up when it takes a connection; a server that ends first could not listen.
  // The limit is for a server that hangs: a slow start on a loaded machine
  // (tens of seconds for Python to load Radicale) is waited for, never
  // abandoned for a new start that would be as slow.
  const bool up = waitUntil([&] { return _process.state() != QProcess::Running || listensOn(_process.processId(), port); }, startLimitMs) &&
                  _process.state() == QProcess::Running;
  if (up) {
    _problem.clear();
    return Start::up;
  }
  const bool ended = _process.state() != QProcess::Running;
  _problem = program +
             (ended ? QStringLiteral(" ended before it answered on port %1: ").arg(port)
                    : QStringLiteral(" did not answer on port %1 in %2 s: ").arg(port).arg(startLimitMs / 1000)) +
             output();
  stop();
  return ended ? Start::ended : Start::failed;
}

void CalDavPeer::stop() {
  if (_process.state() == QProcess::NotRunning) return;
  _process.terminate();
  if (!_process.waitForFinished(10000)) {
    _process.kill();
    _process.waitForFinished(5000);
  }
}
