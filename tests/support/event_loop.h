#pragma once

#include <QTest>

#include "support/function_ref.h"

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
// A wait ends as soon as `done` holds, so the bound only sets how long a failing
// wait takes: it allows for a machine kept busy by a whole suite under the
// sanitizers, where a store's first answer can take several seconds (a wait that
// gave up early would also leave its callback writing into a frame that is gone).
bool waitUntil(FunctionRef<bool()> done, int timeoutMs = 20000);

// Lets queued calls and zero timers run.
inline void drainEvents(int ms = 20) { QTest::qWait(ms); }
