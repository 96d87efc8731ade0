#pragma once

#include <QString>

// Chinese literals in tests read as they are written.
[[nodiscard]] inline QString q(const char* text) { return QString::fromUtf8(text); }
