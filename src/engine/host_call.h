#pragma once

#include "engine/call_result.h"

#include <QString>

class Engine;

// Every call from the shell to the host has a time limit: a host that never
// answers gives a failure "timeout" after `timeoutMs`, so nothing waits forever.
inline constexpr int kHostCallTimeoutMs = 2000;
void invokeHost(Engine& engine, const QString& channel, const QString& method, Json args, CallCallback done,
                int timeoutMs = kHostCallTimeoutMs);
