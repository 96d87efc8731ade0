#pragma once

#include <QByteArray>
#include <QString>

// A real Evolution Data Server for a test: the test runs again in a child of
// this program under a session bus of its own (dbus-run-session), with HOME and
// the XDG folders in a temporary folder, so the calendar store the child reaches
// is the test's and never the user's. The child seeds its calendars as files
// before its first call, which starts the data server on the bus.
namespace eds_session {

// Whether this process is that child.
[[nodiscard]] bool inChild();
// The parent's step: runs the current test in the child and checks that it
// passed. An empty answer when it ran; else why the data server is not
// installed here (the caller skips with it). A data server that is installed
// but does not start fails the test.
// With `withoutBus` the child runs with a session bus address that leads
// nowhere instead: the store cannot be reached at all.
[[nodiscard]] QString runCurrentTestInChild(bool withoutBus = false);

// In the child: a local calendar source and its events, as the data server's own
// files ("#rrggbb" colour; `ics` a whole VCALENDAR, or empty for none).
void seedCalendar(const QString& uid, const QString& name, const QString& color, const QByteArray& ics = {});

}  // namespace eds_session
