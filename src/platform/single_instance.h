#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running instance per user: the first process listens on a socket in the
// user's runtime directory; a later one hands its arguments over and ends.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // `socketPath` empty: "cn.morvane.tavurion.sock" in $XDG_RUNTIME_DIR.
  explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  [[nodiscard]] static QString defaultSocketPath();

  enum class Outcome { primary, forwarded, failed };
  // Hands `arguments` to a running instance (true when it took them), or
  // becomes the running instance. A stale socket of a crashed instance is
  // replaced.
  [[nodiscard]] Outcome claim(const QStringList& arguments, int timeoutMs = 400);

  [[nodiscard]] const QString& socketPath() const { return _socketPath; }

  // Hands `arguments` to the instance listening on `socketPath`; true when it
  // took them. Needs no application object.
  [[nodiscard]] static bool forwardToRunning(const QString& socketPath, const QStringList& arguments, int timeoutMs = 400);

  // Relative paths become absolute file URLs against `workingDir`; URLs and
  // options pass as they are.
  [[nodiscard]] static QStringList resolveArguments(const QStringList& arguments, const QString& workingDir);

 Q_SIGNALS:
  // Arguments of a later launch, already resolved by that launch.
  void argumentsReceived(const QStringList& arguments);

 private:
  [[nodiscard]] bool forward(const QStringList& arguments, int timeoutMs) const;
  [[nodiscard]] bool listen();
  void accept();
  void read(QLocalSocket* socket);

  QString _socketPath;
  QLocalServer* _server = nullptr;
};
