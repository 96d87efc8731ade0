// The hotkeys' stored combinations, start-up and exit. Registering the hotkeys with
// the desktop is `GlobalHotkeys`'.
#include "settings/settings_manager.h"

#include "utils/log.h"


namespace {
HotKey combination(char letter, QList<HotKeyModifier> modifiers) {
  return HotKey::make(PhysicalKey::keyboard(hid::letter(letter)), std::move(modifiers));
}
}  // namespace

HotKey SettingsManager::defaultShowMainWindowHotkey() {
  return combination('W', {HotKeyModifier::control, HotKeyModifier::alt});
}
HotKey SettingsManager::defaultOpenPopupCalendarHotkey() {
  return combination('X', {HotKeyModifier::control, HotKeyModifier::alt});
}
// The assistant hotkeys sit beside the window ones on Control+Alt: on Linux desktops
// Control+Shift+V is paste in every terminal, Control+Shift+S "Save As" in many
// programs, and Control+Shift+E is taken by several.
HotKey SettingsManager::defaultScreenCaptureHotkey() {
  return combination('S', {HotKeyModifier::control, HotKeyModifier::alt});
}
HotKey SettingsManager::defaultVoiceInputHotkey() {
  return combination('V', {HotKeyModifier::control, HotKeyModifier::alt});
}
HotKey SettingsManager::defaultTextSelectionHotkey() {
  return combination('E', {HotKeyModifier::control, HotKeyModifier::alt});
}
HotKey SettingsManager::formerDefaultScreenCaptureHotkey() {
  return combination('S', {HotKeyModifier::control, HotKeyModifier::shift});
}
HotKey SettingsManager::formerDefaultVoiceInputHotkey() {
  return combination('V', {HotKeyModifier::control, HotKeyModifier::shift});
}
HotKey SettingsManager::formerDefaultTextSelectionHotkey() {
  return combination('E', {HotKeyModifier::control, HotKeyModifier::shift});
}

// ---- Stored combinations ---------------------------------------------------------------------

std::optional<HotKey> SettingsManager::storedHotkey(AppHotkey which) const {
  switch (which) {
    case AppHotkey::showMainWindow: return _showMainWindowHotkey;
    case AppHotkey::openPopupCalendar: return _openPopupCalendarHotkey;
    case AppHotkey::screenCapture: return _screenCaptureHotkey;
    case AppHotkey::voiceInput: return _voiceInputHotkey;
    case AppHotkey::textSelection: return _textSelectionHotkey;
  }
  return std::nullopt;
}

void SettingsManager::storeHotkey(AppHotkey which, std::optional<HotKey> hotKey) {
  struct Assistant {
    HotKey SettingsManager::*slot;
    bool SettingsManager::*enabled;
    HotKey defaults;
  };
  auto assistant = [&]() -> std::optional<Assistant> {
    switch (which) {
      case AppHotkey::screenCapture:
        return Assistant{&SettingsManager::_screenCaptureHotkey, &SettingsManager::screenCaptureHotkeyEnabled,
                         defaultScreenCaptureHotkey()};
      case AppHotkey::voiceInput:
        return Assistant{&SettingsManager::_voiceInputHotkey, &SettingsManager::voiceInputHotkeyEnabled,
                         defaultVoiceInputHotkey()};
      case AppHotkey::textSelection:
        return Assistant{&SettingsManager::_textSelectionHotkey, &SettingsManager::textSelectionHotkeyEnabled,
                         defaultTextSelectionHotkey()};
      default: return std::nullopt;
    }
  }();
  if (assistant) {
    // A cleared one goes back to its default combination (with a fresh identifier), off.
    set(assistant->slot, hotKey.value_or(assistant->defaults));
    set(assistant->enabled, hotKey.has_value());
    return;
  }
  set(which == AppHotkey::showMainWindow ? &SettingsManager::_showMainWindowHotkey
                                         : &SettingsManager::_openPopupCalendarHotkey,
      std::move(hotKey));
  _persistCriticalSettingsNow();
}

// ---- Start-up and exit -----------------------------------------------------------------------

void SettingsManager::init(Done done) {
  loadFromPrefs();
  bool created = _hotkeyDefaultsMoved;  // a moved default is stored at once, like a created one
  if (!_showMainWindowHotkey)
    created = set(&SettingsManager::_showMainWindowHotkey, defaultShowMainWindowHotkey()) || created;
  if (!_openPopupCalendarHotkey)
    created = set(&SettingsManager::_openPopupCalendarHotkey, defaultOpenPopupCalendarHotkey()) || created;
  if (created)
    saveToPrefs(std::move(done));
  else if (done)
    done();
}

void SettingsManager::uninit(Done done) {
  _saveTimer.stop();
  saveToPrefs(std::move(done));
}
