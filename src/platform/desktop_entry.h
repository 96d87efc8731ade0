#pragma once

#include <QString>
#include <QStringList>

// The app's freedesktop desktop entry: what makes the desktop offer it for
// calendar files and hand it links of its own scheme.
namespace desktop_entry {

inline const QString id = QStringLiteral("cn.morvane.tavurion.desktop");
// The ICS types: "application/ics" is an alias of "text/calendar".
inline const QStringList icsContentTypes = {QStringLiteral("text/calendar"), QStringLiteral("application/ics")};
inline const QString linkContentType = QStringLiteral("x-scheme-handler/tavurion");

// The program the desktop starts: the small "oruvelia" launcher of this build or
// install (it hands a later launch over without loading the app), or the running
// program itself when there is no launcher.
[[nodiscard]] QString program();

// The entry's text for `program`, which the desktop starts with the opened files and links.
[[nodiscard]] QString text(const QString& program);
// Quotes one argument of an Exec line as the desktop-entry format asks.
[[nodiscard]] QString quoteExecArgument(const QString& argument);

// Where the desktop finds the entry: $XDG_DATA_HOME, then $XDG_DATA_DIRS; empty when none.
[[nodiscard]] QString installedPath();
// $XDG_DATA_HOME/applications/<id>.
[[nodiscard]] QString userPath();
// Writes the user's entry for `program` when no entry is installed or the
// user's entry starts another program.
[[nodiscard]] bool ensureInstalled(const QString& program, QString* error = nullptr);

}  // namespace desktop_entry
