#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// The private world a real Evolution Data Server runs in for tests and
// benchmarks: a session bus of its own (dbus-run-session) and HOME and the XDG
// folders in a temporary folder, so the calendar store reached is never the
// user's; calendars are seeded as the data server's own files.
namespace eds_environment {

// Why the data server cannot run here (not installed), or empty when it can.
[[nodiscard]] QString missingPieces();
// The environment of a child under that bus, with its folders in `home` (made here).
// With `withoutBus` the session bus address leads nowhere: the store cannot be reached.
[[nodiscard]] QProcessEnvironment childEnvironment(const QString& home, bool withoutBus = false);
// In such a child: a local calendar source and its events ("#rrggbb" colour;
// `ics` a whole VCALENDAR, or empty for none). False with `error` set when the
// files cannot be written or this is no such child.
[[nodiscard]] bool seedCalendar(const QString& uid, const QString& name, const QString& color, const QByteArray& ics,
                                QString* error);

}  // namespace eds_environment
