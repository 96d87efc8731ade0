#pragma once

#include <QString>

// A real gnome-keyring for a test: the test runs again in a child of this
// program under a session bus of its own (dbus-run-session), where the keyring
// is started and unlocked with a password, so the process's session bus, which
// the keychain library reaches, is the test's and never the user's.
namespace keyring_session {

// Whether this process is that child.
[[nodiscard]] bool inChild();
// The child's first step: starts and unlocks the keyring. An empty answer when it
// runs; else why it cannot (the caller skips with it).
[[nodiscard]] QString startKeyring();
// The parent's step: runs the current test in the child, in folders of its own,
// and checks that it passed. An empty answer when it ran; else why it was skipped.
[[nodiscard]] QString runCurrentTestInChild();

}  // namespace keyring_session
