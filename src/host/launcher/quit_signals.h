#pragma once

#include <signal.h>

// The signals that ask the app to end: the session's SIGTERM, a terminal's SIGINT.
inline sigset_t quitSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

// Called just before the host program is exec'd: the mask passes the exec, so a
// quit signal that comes while its libraries load waits for the host's main to
// take it (HostApp::catchQuitSignals) instead of killing it before it can end
// cleanly.
inline void holdQuitSignalsForTheHost() {
  const sigset_t signals = quitSignals();
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}
