#pragma once

#include <QString>

// The path of the automation socket, the same for the app and the command-line
// tool: TAVURI_SOCKET when it is set and not empty, else
// "$XDG_RUNTIME_DIR/oruvelia/calendar_server.sock" (Qt's runtime location when
// the variable is unset). Kept free of anything but QtCore: the tool links it.
[[nodiscard]] QString automationSocketPath();

// The largest request the app reads, and the largest reply the tool reads.
inline constexpr qsizetype kAutomationMaxMessageBytes = 16 * 1024 * 1024;
