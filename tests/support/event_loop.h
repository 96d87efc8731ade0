#pragma once

#include <QTest>

#include "support/function_ref.h"

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool waitUntil(FunctionRef<bool()> done, int timeoutMs = 5000);

// Lets queued calls and zero timers run.
inline void drainEvents(int ms = 20) { QTest::qWait(ms); }
