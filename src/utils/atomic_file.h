#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Writes the whole file or nothing: a crash leaves the old file or the new one,
// never a torn or empty one. Creates missing folders (private, as below); the
// file is readable by its owner only. Safe on any thread.
[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same, the content written by `write` (false: it failed, nothing is
// replaced): a file of megabytes needs no buffer of its whole text.
[[nodiscard]] bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice& file)>& write,
                                       QString* error = nullptr);

// The user's data is private: creates every missing folder of `path` with
// mode 0700 (whatever the umask), and false when `path` is no folder then.
[[nodiscard]] bool makePrivatePath(const QString& path, QString* error = nullptr);
// makePrivatePath, and `path` itself set to 0700 when it already existed
// (the app's own config and data folders).
[[nodiscard]] bool makePrivateDirectory(const QString& path, QString* error = nullptr);
