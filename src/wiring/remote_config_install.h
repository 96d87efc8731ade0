#pragma once

class Engine;

// The server configuration and the update check: the main window refreshes the
// configuration after the splash (once the policies are accepted) and checks
// for updates after the home page's first frame and on each return to the
// foreground; the popup window reads the cached configuration and refreshes
// its own copy without writing the cache.
void installRemoteConfig(Engine& engine);
