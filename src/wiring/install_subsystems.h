#pragma once

#include <vector>

class Engine;
class QString;

// The composition root of the main window's engine: every subsystem plugs itself
// in here, once, before the root view starts.
//
// The convention: a subsystem `foo` has one install function,
// `void installFoo(Engine&)`, in `src/wiring/foo_install.{h,cpp}` (a subsystem
// that registers no screens may keep it as `src/foo/foo_install.{h,cpp}`), and
// `installSubsystems` calls it. Only these files set ports and public hooks of
// engine services (`scripts/check-hooks`, run by `scripts/test`, fails on any
// other). A subsystem's install function registers
// - its tab and tool pages, settings and search screens: `ShellScreens`;
// - its calendar items: `EventManager::addItemSource`;
// - its reminders: `ReminderSources`;
// - its automation methods: `CalendarServerDispatcher::addMethodSet`;
// - its window messages: `MainWindowMessages::setHandler`;
// - its start-up loads: `AppStartup::setStep`;
// and sets the hooks other services offer for it (`HomePageHooks`, …).
// The folder sits above every layer: it may include any subsystem's screens,
// and nothing but the host and tests include it.
//
// A port or hook whose subsystem is not built yet is listed in `waitingPorts()`
// instead; its UI stays hidden until that subsystem installs it.
void installSubsystems(Engine& engine);

// A port or hook no installed subsystem fills yet, and the subsystem it waits for.
struct WaitingPort {
  const char* port;       // "ShellScreens::signIn"
  const char* subsystem;  // "user accounts"
};
[[nodiscard]] const std::vector<WaitingPort>& waitingPorts();

// Whether the main window's tool `id` ("calendar_share") waits for its subsystem
// ("ShellScreens::tools[calendar_share]" is listed): such a tool is offered nowhere.
[[nodiscard]] bool toolWaiting(const QString& id);
