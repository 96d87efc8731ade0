#pragma once

#include <QString>

// Plain log lines on standard output, texts as the system has them; no levels.
void logLine(const QString& line);

// Text from outside (a peer's method name, a file name) as it may stand in a
// log line: control characters become escapes ("\n", "\x1b"), so the text
// can never forge a line of its own.
[[nodiscard]] QString logEscaped(const QString& text);

// A link as it may stand in a log: scheme, host and path, without the query
// and fragment that may carry the user's words, ids or secrets, and with its
// length; control characters escaped.
[[nodiscard]] QString logLink(const QString& link);
