#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole file or nothing: a crash leaves the old file or the new one,
// never a torn or empty one. Creates missing folders. Safe on any thread.
[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
