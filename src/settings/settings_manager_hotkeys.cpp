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

bool SettingsManager::moveFormerHotkeyDefaults() {
  struct Slot {
    HotKey& stored;
    HotKey former;
    HotKey current;
  };
  Slot slots[] = {{_screenCaptureHotkey, formerDefaultScreenCaptureHotkey(), defaultScreenCaptureHotkey()},
                  {_voiceInputHotkey, formerDefaultVoiceInputHotkey(), defaultVoiceInputHotkey()},
                  {_textSelectionHotkey, formerDefaultTextSelectionHotkey(), defaultTextSelectionHotkey()}};
  bool moved = false;
  for (Slot& slot : slots) {
    // Only an unchanged default moves; its identifier and scope stay.
    if (slot.stored.key != slot.former.key || slot.stored.modifiers != slot.former.modifiers) continue;
    slot.stored.key = slot.current.key;
    slot.stored.modifiers = slot.current.modifiers;
    logLine(QStringLiteral("[SettingsManager] 快捷键默认组合改为 %1（原 %2）")
                .arg(slot.current.describe(), slot.former.describe()));
    moved = true;
  }
  return moved;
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
    HotKey& slot;
    bool& enabled;
    HotKey defaults;
  };
  auto assistant = [&]() -> std::optional<Assistant> {
    switch (which) {
      case AppHotkey::screenCapture:
        return Assistant{_screenCaptureHotkey, screenCaptureHotkeyEnabled, defaultScreenCaptureHotkey()};
      case AppHotkey::voiceInput:
        return Assistant{_voiceInputHotkey, voiceInputHotkeyEnabled, defaultVoiceInputHotkey()};
      case AppHotkey::textSelection:
        return Assistant{_textSelectionHotkey, textSelectionHotkeyEnabled, defaultTextSelectionHotkey()};
      default: return std::nullopt;
    }
  }();
  if (assistant) {
    // A cleared one goes back to its default combination (with a fresh identifier), off.
    assistant->slot = hotKey.value_or(assistant->defaults);
    assistant->enabled = hotKey.has_value();
    saveToPrefsDebounced();
    return;
  }
  (which == AppHotkey::showMainWindow ? _showMainWindowHotkey : _openPopupCalendarHotkey) = std::move(hotKey);
  _persistCriticalSettingsNow();
}

// ---- Start-up and exit -----------------------------------------------------------------------

void SettingsManager::init(Done done) {
  loadFromPrefs();
  bool created = _hotkeyDefaultsMoved;  // a moved default is stored at once, like a created one
  if (!_showMainWindowHotkey) {
    _showMainWindowHotkey = defaultShowMainWindowHotkey();
    created = true;
  }
  if (!_openPopupCalendarHotkey) {
    _openPopupCalendarHotkey = defaultOpenPopupCalendarHotkey();
    created = true;
  }
  if (created)
    saveToPrefs(std::move(done));
  else if (done)
    done();
}

void SettingsManager::uninit(Done done) {
  _saveTimer.stop();
  saveToPrefs(std::move(done));
}
