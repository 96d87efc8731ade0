#pragma once

#include "engine/change_counter.h"
#include "platform/hot_key.h"
#include "settings/hotkey_status.h"
#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Engine;
class SystemHotkeys;

// The app's five system hotkeys: registers the combinations the settings store
// with the desktop, shows what became of each, and runs their handlers. Only the
// main window's engine registers hotkeys; the shell sets the window hooks.
class GlobalHotkeys final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;
  using AsyncHook = std::function<void(Done)>;

  explicit GlobalHotkeys(Engine& engine);
  ~GlobalHotkeys() override;

  // Registers the stored window hotkeys and the switched-on assistant ones (after
  // the settings have loaded, at start-up).
  void registerAll();
  // Takes every hotkey of the app away from the desktop (those of an earlier run
  // before start-up, all of them on exit).
  void unregisterAll();

  // Records a combination: stores it in the settings, moves the registration to it.
  // `init`: registers the stored one without storing.
  void setShowMainWindowHotkey(const HotKey& hotKey, bool init = false);
  void setOpenPopupCalendarHotkey(const HotKey& hotKey, bool init = false);
  void setScreenCaptureHotkey(const HotKey& hotKey, bool init = false);
  void setVoiceInputHotkey(const HotKey& hotKey, bool init = false);
  void setTextSelectionHotkey(const HotKey& hotKey, bool init = false);
  void clearShowMainWindowHotkey();
  void clearOpenPopupCalendarHotkey();
  void clearScreenCaptureHotkey();
  void clearVoiceInputHotkey();
  void clearTextSelectionHotkey();

  // Whether each hotkey is registered, refused by the desktop (with its reason) or
  // unavailable on this desktop; the settings screen shows it beside the hotkey and
  // follows `hotkeyStatusChanges`.
  [[nodiscard]] HotkeyStatus hotkeyStatus(AppHotkey which) const { return _hotkeyStatus[std::size_t(which)]; }
  ChangeCounter hotkeyStatusChanges;

  // Hooks of the home page and the main app; each is absent until registered.
  AsyncHook openMainWindowCallback;
  AsyncHook openPopupCalendarCallback;
  std::function<void(const QString& initText, const QList<Json>& initImages, Done)> openAiPopoverCallback;
  AsyncHook openAiVoiceInputCallback;

  // The handlers the hotkeys run (public so that menus and tests can run them too).
  void onShowMainWindowHotkey(Done done = {});
  void onOpenPopupCalendarHotkey(Done done = {});
  void onTextSelectionHotkey(Done done = {});
  void onVoiceInputHotkey(Done done = {});
  void onScreenCaptureHotkey(Done done = {});

  // Shows and focuses the main window, then waits 180 ms; a window that could
  // not be focused is logged after `failurePrefix` (the hotkey's failure text).
  void _prepareDesktopAiWindow(const QString& failurePrefix, Done done);

  // The system facility; made for this desktop on first use unless set (tests).
  void setSystemHotkeys(std::unique_ptr<SystemHotkeys> facility);
  [[nodiscard]] SystemHotkeys& systemHotkeys();

 private:
  void registerHotKey(AppHotkey which, const HotKey& hotKey, void (GlobalHotkeys::*handler)(Done),
                      const QString& failurePrefix);
  void unregisterHotKey(AppHotkey which, const HotKey& hotKey, const QString& failurePrefix);
  void setHotkeyStatus(AppHotkey which, HotkeyStatus status);
  void setWindowHotkey(AppHotkey which, const HotKey& hotKey, bool init, const QString& failurePrefix,
                       void (GlobalHotkeys::*handler)(Done));
  void setAssistantHotkey(AppHotkey which, const HotKey& hotKey, bool init, const QString& logText,
                          const QString& failurePrefix, void (GlobalHotkeys::*handler)(Done));
  void clearHotkey(AppHotkey which, const QString& failurePrefix);
  // Whether the assistant's hotkeys are on (the remote configuration's switch); when
  // off, schedules `done` and returns false.
  bool assistantEnabled(Done& done);

  Engine& _engine;
  std::unique_ptr<SystemHotkeys> _hotkeys;
  std::array<HotkeyStatus, kAppHotkeyCount> _hotkeyStatus{};
};
