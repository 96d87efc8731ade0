#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The client half of the single-instance handover: what a later launch needs
// to hand its arguments to the running instance. It needs QtCore only and no
// application object, so the launcher can run it before it loads the app.
namespace single_instance_forward {

// The running instance's answer when it took the arguments.
inline const QByteArray acceptedAnswer = QByteArrayLiteral("ok\n");

// The longest request line the running instance reads; a launch with more
// is not handed over (nor sent).
inline constexpr qint64 maxRequestBytes = 1 << 20;

// "cn.morvane.tavurion.sock" in $XDG_RUNTIME_DIR (the temp dir without one).
[[nodiscard]] QString defaultSocketPath();

// Relative paths become absolute file URLs against `workingDir`; URLs and
// options pass as they are.
[[nodiscard]] QStringList resolveArguments(const QStringList& arguments, const QString& workingDir);

// The request line that carries `arguments`.
[[nodiscard]] QByteArray request(const QStringList& arguments);

// Hands `arguments` to the instance listening on `socketPath`; true when it
// took them within `timeoutMs`. Arguments over `maxRequestBytes` are not sent.
[[nodiscard]] bool forwardToRunning(const QString& socketPath, const QStringList& arguments, int timeoutMs = 400);

// True when a process accepts connections on `socketPath`: the socket is
// alive (whether or not it took a request), never a crashed one's to remove.
[[nodiscard]] bool isAnswering(const QString& socketPath);

}  // namespace single_instance_forward
