#pragma once

#include <QString>

// The app's five system hotkeys, in the order the settings list them.
enum class AppHotkey {
  showMainWindow = 0,
  openPopupCalendar = 1,
  screenCapture = 2,
  voiceInput = 3,
  textSelection = 4,
};
inline constexpr int kAppHotkeyCount = 5;

// What became of one hotkey's registration, for the settings screen to show beside it.
struct HotkeyStatus {
  enum class State {
    off,          // not registered: switched off, cleared, or not yet started
    registered,   // the combination is ours while the app runs
    failed,       // the desktop refused it (another program or the desktop holds it)
    unavailable,  // this desktop has no system hotkeys for ordinary programs (Wayland)
  };
  State state = State::off;
  // For `failed` the reason the desktop gave, for `unavailable` why there are none.
  QString error;

  bool operator==(const HotkeyStatus&) const = default;
};
