#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QThread;

namespace single_instance_detail {

// The socket's server. It lives on a thread of its own, so a later launch gets
// its answer at once however busy the window's thread is.
class Listener final : public QObject {
  Q_OBJECT

 public:
  explicit Listener(QString socketPath) : _socketPath(std::move(socketPath)) {}
  // On the listener's thread.
  [[nodiscard]] bool listen();

 Q_SIGNALS:
  void argumentsReceived(const QStringList& arguments);

 private:
  void accept();
  void read(QLocalSocket* socket);

  QString _socketPath;
  QLocalServer* _server = nullptr;
};

}  // namespace single_instance_detail

// One running instance per user: the first process listens on a socket in the
// user's runtime directory; a later one hands its arguments over and ends.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // `socketPath` empty: "cn.morvane.tavurion.sock" in $XDG_RUNTIME_DIR.
  explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  [[nodiscard]] static QString defaultSocketPath();

  enum class Outcome { primary, forwarded, refused, failed };
  // Hands `arguments` to a running instance (forwarded), or becomes the
  // running instance (primary). A stale socket of a crashed instance is
  // replaced; one that still answers never is: when its instance does not
  // take the arguments (too many of them, or it is hung) the outcome is
  // refused, and this process must end. failed: no socket could be made.
  [[nodiscard]] Outcome claim(const QStringList& arguments, int timeoutMs = 400);

  [[nodiscard]] const QString& socketPath() const { return _socketPath; }

  // Hands `arguments` to the instance listening on `socketPath`; true when it
  // took them. Needs no application object.
  [[nodiscard]] static bool forwardToRunning(const QString& socketPath, const QStringList& arguments, int timeoutMs = 400);

  // Relative paths become absolute file URLs against `workingDir`; URLs and
  // options pass as they are.
  [[nodiscard]] static QStringList resolveArguments(const QStringList& arguments, const QString& workingDir);

 Q_SIGNALS:
  // Arguments of a later launch, already resolved by that launch; on this
  // object's thread.
  void argumentsReceived(const QStringList& arguments);

 private:
  [[nodiscard]] bool forward(const QStringList& arguments, int timeoutMs) const;
  [[nodiscard]] bool listen();

  QString _socketPath;
  QThread* _thread = nullptr;
  single_instance_detail::Listener* _listener = nullptr;
};
