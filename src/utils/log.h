#pragma once

#include <QString>

// Plain log lines on standard output, texts as the system has them; no levels.
void logLine(const QString& line);
