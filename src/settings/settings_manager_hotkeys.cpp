// System hotkeys, their handlers, and the Dock, menu-bar and login switches.
#include "settings/settings_manager.h"

#include "ai/ai_floating_button.h"
#include "calendar/ocr_manager.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_launch_args.h"
#include "engine/window_messenger.h"
#include "platform/keyboard_simulator.h"
#include "platform/login_item.h"
#include "platform/system_hotkeys.h"
#include "remote_config/remote_config_manager.h"
#include "utils/log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace {
const QString kWindowControl = QStringLiteral("tavuri/window_control");
const QString kWindowManager = QStringLiteral("window_manager");

HotKey combination(char letter, QList<HotKeyModifier> modifiers) {
  return HotKey::make(PhysicalKey::keyboard(hid::letter(letter)), std::move(modifiers));
}

// Hooks are handed a completion they may call; never an empty one.
SettingsManager::Done orNothing(SettingsManager::Done done) {
  return done ? std::move(done) : [] {};
}

// A copy of everything on the clipboard, so that it can be put back whole.
std::unique_ptr<QMimeData> copyMimeData(const QMimeData* source) {
  if (!source) return nullptr;
  auto copy = std::make_unique<QMimeData>();
  for (const QString& format : source->formats()) copy->setData(format, source->data(format));
  return copy;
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

void SettingsManager::setSystemHotkeys(std::unique_ptr<SystemHotkeys> facility) { _hotkeys = std::move(facility); }

SystemHotkeys& SettingsManager::systemHotkeys() {
  if (!_hotkeys) _hotkeys = SystemHotkeys::create();
  return *_hotkeys;
}

// ---- Start-up and exit -----------------------------------------------------------------------

void SettingsManager::init(Done done) {
  systemHotkeys().unregisterAll();
  clearHotkeyStatuses();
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
  QPointer<SettingsManager> self(this);
  auto registerAll = [self, done = std::move(done)] {
    if (!self) return;
    if (self->screenCaptureHotkeyEnabled) self->setScreenCaptureHotkey(self->_screenCaptureHotkey, true);
    if (self->voiceInputHotkeyEnabled) self->setVoiceInputHotkey(self->_voiceInputHotkey, true);
    if (self->textSelectionHotkeyEnabled) self->setTextSelectionHotkey(self->_textSelectionHotkey, true);
    if (self->_showMainWindowHotkey) self->setShowMainWindowHotkey(*self->_showMainWindowHotkey, true);
    if (self->_openPopupCalendarHotkey) self->setOpenPopupCalendarHotkey(*self->_openPopupCalendarHotkey, true);
    if (done) done();
  };
  if (created)
    saveToPrefs(std::move(registerAll));
  else
    registerAll();
}

void SettingsManager::uninit(Done done) {
  _saveTimer.stop();
  QPointer<SettingsManager> self(this);
  saveToPrefs([self, done = std::move(done)] {
    if (self) {
      self->systemHotkeys().unregisterAll();
      self->clearHotkeyStatuses();
    }
    if (done) done();
  });
}

// ---- Registration ---------------------------------------------------------------------------

void SettingsManager::registerHotKey(AppHotkey which, const HotKey& hotKey, const std::function<void()>& handler,
                                     const QString& failurePrefix) {
  SystemHotkeys& facility = systemHotkeys();
  const auto result = facility.registerHotKey(hotKey, handler);
  if (result.ok) {
    setHotkeyStatus(which, {HotkeyStatus::State::registered, {}});
  } else if (!facility.isAvailable()) {
    // Not a failure of this combination: the facility has said once why there are none.
    setHotkeyStatus(which, {HotkeyStatus::State::unavailable, facility.unavailableReason()});
  } else {
    const HotkeyStatus failed{HotkeyStatus::State::failed, result.error};
    // Once per refusal: the same combination refused again (a restart of the hotkeys,
    // the same combination recorded again) adds no line.
    if (hotkeyStatus(which) != failed) logLine(failurePrefix + result.error);
    setHotkeyStatus(which, failed);
  }
}

void SettingsManager::unregisterHotKey(AppHotkey which, const HotKey& hotKey, const QString& failurePrefix) {
  const auto result = systemHotkeys().unregisterHotKey(hotKey);
  if (!result.ok) logLine(failurePrefix + result.error);
  // A refusal stays shown until the next registration replaces it.
  if (hotkeyStatus(which).state == HotkeyStatus::State::registered) setHotkeyStatus(which, {});
}

void SettingsManager::setHotkeyStatus(AppHotkey which, HotkeyStatus status) {
  HotkeyStatus& slot = _hotkeyStatus[std::size_t(which)];
  if (slot == status) return;
  slot = std::move(status);
  hotkeyStatusChanges.increment();
}

void SettingsManager::clearHotkeyStatuses() {
  for (int i = 0; i < kAppHotkeyCount; ++i) setHotkeyStatus(AppHotkey(i), {});
}

void SettingsManager::setWindowHotkey(AppHotkey which, std::optional<HotKey>& slot, const HotKey& hotKey, bool init,
                                      const QString& failurePrefix, void (SettingsManager::*handler)(Done)) {
  const std::optional<HotKey> old = slot;
  slot = hotKey;
  if (!init) {
    _persistCriticalSettingsNow();
    if (old) unregisterHotKey(which, *old, failurePrefix);
  }
  QPointer<SettingsManager> self(this);
  registerHotKey(which, hotKey, [self, handler] { if (self) (self.data()->*handler)({}); }, failurePrefix);
}

void SettingsManager::setAssistantHotkey(AppHotkey which, HotKey& slot, bool& enabled, const HotKey& hotKey, bool init,
                                         const QString& logText, const QString& failurePrefix,
                                         void (SettingsManager::*handler)(Done)) {
  logLine(logText);
  const HotKey old = slot;
  slot = hotKey;
  if (!init) {
    enabled = true;
    saveToPrefsDebounced();
    unregisterHotKey(which, old, failurePrefix);
  }
  QPointer<SettingsManager> self(this);
  registerHotKey(which, hotKey, [self, handler] { if (self) (self.data()->*handler)({}); }, failurePrefix);
}

void SettingsManager::setShowMainWindowHotkey(const HotKey& hotKey, bool init) {
  setWindowHotkey(AppHotkey::showMainWindow, _showMainWindowHotkey, hotKey, init,
                  QStringLiteral("打开主窗口快捷键注册失败: "), &SettingsManager::onShowMainWindowHotkey);
}

void SettingsManager::setOpenPopupCalendarHotkey(const HotKey& hotKey, bool init) {
  setWindowHotkey(AppHotkey::openPopupCalendar, _openPopupCalendarHotkey, hotKey, init,
                  QStringLiteral("打开托盘日历快捷键注册失败: "), &SettingsManager::onOpenPopupCalendarHotkey);
}

void SettingsManager::setScreenCaptureHotkey(const HotKey& hotKey, bool init) {
  setAssistantHotkey(AppHotkey::screenCapture, _screenCaptureHotkey, screenCaptureHotkeyEnabled, hotKey, init,
                     QStringLiteral("设置屏幕截图快捷键"), QStringLiteral("快捷键注册失败: "),
                     &SettingsManager::onScreenCaptureHotkey);
}

void SettingsManager::setVoiceInputHotkey(const HotKey& hotKey, bool init) {
  setAssistantHotkey(AppHotkey::voiceInput, _voiceInputHotkey, voiceInputHotkeyEnabled, hotKey, init,
                     QStringLiteral("设置语音快捷键"), QStringLiteral("语音快捷键注册失败: "),
                     &SettingsManager::onVoiceInputHotkey);
}

void SettingsManager::setTextSelectionHotkey(const HotKey& hotKey, bool init) {
  setAssistantHotkey(AppHotkey::textSelection, _textSelectionHotkey, textSelectionHotkeyEnabled, hotKey, init,
                     QStringLiteral("设置文本选择快捷键"), QStringLiteral("文字选择快捷键注册失败: "),
                     &SettingsManager::onTextSelectionHotkey);
}

void SettingsManager::clearWindowHotkey(AppHotkey which, std::optional<HotKey>& slot, const QString& failurePrefix) {
  if (!slot) return;
  unregisterHotKey(which, *slot, failurePrefix);
  setHotkeyStatus(which, {});
  slot.reset();
  _persistCriticalSettingsNow();
}

void SettingsManager::clearAssistantHotkey(AppHotkey which, HotKey& slot, bool& enabled, const HotKey& defaults,
                                           const QString& failurePrefix) {
  unregisterHotKey(which, slot, failurePrefix);
  setHotkeyStatus(which, {});
  slot = defaults;  // a fresh identifier comes with the default combination
  enabled = false;
  saveToPrefsDebounced();
}

void SettingsManager::clearShowMainWindowHotkey() {
  clearWindowHotkey(AppHotkey::showMainWindow, _showMainWindowHotkey,
                    QStringLiteral("clearShowMainWindowHotkey error: "));
}
void SettingsManager::clearOpenPopupCalendarHotkey() {
  clearWindowHotkey(AppHotkey::openPopupCalendar, _openPopupCalendarHotkey,
                    QStringLiteral("clearOpenPopupCalendarHotkey error: "));
}
void SettingsManager::clearScreenCaptureHotkey() {
  clearAssistantHotkey(AppHotkey::screenCapture, _screenCaptureHotkey, screenCaptureHotkeyEnabled,
                       defaultScreenCaptureHotkey(), QStringLiteral("clearScreenCaptureHotkey unregister error: "));
}
void SettingsManager::clearVoiceInputHotkey() {
  clearAssistantHotkey(AppHotkey::voiceInput, _voiceInputHotkey, voiceInputHotkeyEnabled, defaultVoiceInputHotkey(),
                       QStringLiteral("clearVoiceInputHotkey unregister error: "));
}
void SettingsManager::clearTextSelectionHotkey() {
  clearAssistantHotkey(AppHotkey::textSelection, _textSelectionHotkey, textSelectionHotkeyEnabled,
                       defaultTextSelectionHotkey(), QStringLiteral("clearTextSelectionHotkey unregister error: "));
}

// ---- Handlers --------------------------------------------------------------------------------

void SettingsManager::onShowMainWindowHotkey(Done done) {
  done = orNothing(std::move(done));
  if (openMainWindowCallback) {
    openMainWindowCallback(std::move(done));
    return;
  }
  MethodChannel& window = _engine.channel(kWindowManager);
  window.invokeMethod(QStringLiteral("show"));
  window.invokeMethod(QStringLiteral("focus"), nullptr, [done = std::move(done)](const CallResult& r) {
    if (!r.ok()) logLine(QStringLiteral("打开主窗口快捷键处理失败: ") + r.error);
    if (done) done();
  });
}

void SettingsManager::onOpenPopupCalendarHotkey(Done done) {
  done = orNothing(std::move(done));
  if (openPopupCalendarCallback) {
    openPopupCalendarCallback(std::move(done));
    return;
  }
  if (done) QTimer::singleShot(0, this, std::move(done));
}

void SettingsManager::_prepareDesktopAiWindow(Done done) {
  MethodChannel& window = _engine.channel(kWindowManager);
  window.invokeMethod(QStringLiteral("show"));
  QPointer<SettingsManager> self(this);
  window.invokeMethod(QStringLiteral("focus"), nullptr, [self, done = std::move(done)](const CallResult&) {
    if (self) QTimer::singleShot(180, self.data(), [done] { if (done) done(); });
  });
}

void SettingsManager::onTextSelectionHotkey(Done done) {
  done = orNothing(std::move(done));
  if (!_engine.get<RemoteConfigManager>().aiEnabled()) {
    if (done) QTimer::singleShot(0, this, std::move(done));
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Everything on the clipboard is kept, not only its text, so that a copied
  // image or file survives the copy that fetches the selection.
  std::shared_ptr<QMimeData> kept(copyMimeData(clipboard->mimeData()).release());
  const auto copyKeys = HotKey::make(PhysicalKey::keyboard(hid::letter('C')), {HotKeyModifier::control});
  const auto pressed = KeyboardSimulator::create()->press(copyKeys);
  if (!pressed.ok) logLine(QStringLiteral("文字选择快捷键处理失败: ") + pressed.error);
  QPointer<SettingsManager> self(this);
  QTimer::singleShot(120, this, [self, kept, done = std::move(done)] {
    if (!self) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text().trimmed();
    if (text.isEmpty()) {
      if (done) done();
      return;
    }
    if (kept && !kept->formats().isEmpty())
      QTimer::singleShot(100, self.data(), [kept] {
        QGuiApplication::clipboard()->setMimeData(copyMimeData(kept.get()).release());
      });
    // The selection itself stays out of the log: it may be anything the user reads.
    logLine(QStringLiteral("Selected text: %1 个字符").arg(text.size()));
    self->_prepareDesktopAiWindow([self, text, done] {
      if (!self) return;
      if (self->openAiPopoverCallback) {
        self->openAiPopoverCallback(text, {}, done);
        return;
      }
      self->_engine.get<AiFloatingButton>().showAIPopover(text);
      if (done) done();
    });
  });
}

void SettingsManager::onVoiceInputHotkey(Done done) {
  done = orNothing(std::move(done));
  if (!_engine.get<RemoteConfigManager>().aiEnabled()) {
    if (done) QTimer::singleShot(0, this, std::move(done));
    return;
  }
  logLine(QStringLiteral("语音快捷键被触发: ") + _voiceInputHotkey.describe());
  QPointer<SettingsManager> self(this);
  _prepareDesktopAiWindow([self, done = std::move(done)] {
    if (!self) return;
    if (self->openVoiceInputCallback) {
      self->openVoiceInputCallback(done);
      return;
    }
    self->_engine.get<AiFloatingButton>().showVoiceInput();
    if (done) done();
  });
}

void SettingsManager::onScreenCaptureHotkey(Done done) {
  done = orNothing(std::move(done));
  if (!_engine.get<RemoteConfigManager>().aiEnabled()) {
    if (done) QTimer::singleShot(0, this, std::move(done));
    return;
  }
  QPointer<SettingsManager> self(this);
  _engine.get<OcrManager>().captureScreenImage([self, done = std::move(done)](std::optional<Json> capture) {
    if (!self) return;
    const QString described = self->_screenCaptureHotkey.describe();
    if (!capture) {
      if (done) done();
      return;
    }
    logLine(QStringLiteral("Captured image: ") + json::getString(*capture, "imagePath"));
    self->_prepareDesktopAiWindow([self, capture = *capture, described, done] {
      if (!self) return;
      auto& panel = self->_engine.get<AiFloatingButton>();
      auto finish = [described, done] {
        logLine(QStringLiteral("Screen capture hotkey pressed: ") + described);
        if (done) done();
      };
      if (!panel.isPopoverOpen()) {
        logLine(QStringLiteral("Opening AI popover with captured image"));
        if (self->openAiPopoverCallback) {
          self->openAiPopoverCallback({}, {capture}, finish);
          return;
        }
        panel.showAIPopover({}, {capture});
      } else {
        logLine(QStringLiteral("Added captured image to existing AI popover"));
        panel.addCapturedImage(capture);
      }
      finish();
    });
  });
}

// ---- Desktop switches -----------------------------------------------------------------------

void SettingsManager::setDockIconVisible(bool visible, const QString& failurePrefix, Done done) {
  _engine.channel(kWindowControl)
      .invokeMethod(QStringLiteral("setDockIconVisible"), Json{{"visible", visible}},
                    [failurePrefix, done = std::move(done)](const CallResult& r) {
                      if (!r.ok()) logLine(failurePrefix + (r.error.isEmpty() ? QStringLiteral("not implemented") : r.error));
                      if (done) done();
                    });
}

void SettingsManager::setShowDockIcon(bool value, Done done) {
  _showDockIcon = value;
  QPointer<SettingsManager> self(this);
  saveToPrefs([self, value, done = std::move(done)]() mutable {
    if (!self) return;
    self->setDockIconVisible(value, QStringLiteral("[SettingsManager] setShowDockIcon error: "), std::move(done));
  });
}

void SettingsManager::setEnableTrayIcon(bool value, Done done) {
  done = orNothing(std::move(done));
  _enableTrayIcon = value;
  if (!value && !_showDockIcon) {
    _showDockIcon = true;
    setDockIconVisible(true, QStringLiteral("[SettingsManager] restore dock icon on tray disable error: "), {});
  }
  QPointer<SettingsManager> self(this);
  saveToPrefs([self, value, done = std::move(done)]() mutable {
    if (!self) return;
    if (self->trayToggleHandler) {
      self->trayToggleHandler(value, std::move(done));
      return;
    }
    const QString popup = self->_findTrayPopupController();
    auto answered = [done](const CallResult& r) {
      if (!r.ok()) logLine(QStringLiteral("[SettingsManager] setEnableTrayIcon sync error: ") + r.error);
      if (done) done();
    };
    if (value && popup.isEmpty()) {
      self->_ensureTrayPopupProcess();
      if (done) done();
    } else if (!popup.isEmpty()) {
      self->_engine.sendWindowMessage(popup, QStringLiteral("setTrayIconEnabled"), Json{{"enabled", value}}, answered);
    } else if (done) {
      done();
    }
  });
}

void SettingsManager::setLaunchAtStartup(bool value, std::function<void(const QString& error)> done) {
  const bool previous = _launchAtStartup;
  _launchAtStartup = value;
  QPointer<SettingsManager> self(this);
  LoginItem::create()->setEnabled(value, [self, previous, done = std::move(done)](const QString& error) {
    if (!self) return;
    // The setting follows the login item: a refused change goes back to what was
    // there, and the caller shows why.
    if (error.isEmpty())
      self->saveToPrefsDebounced();
    else
      self->_launchAtStartup = previous;
    if (done) done(error);
  });
}

QString SettingsManager::_findTrayPopupController() const {
  WindowMessenger* messenger = _engine.messenger();
  if (!messenger) return {};
  const QStringList popups = messenger->windowIdsOfKind(QStringLiteral("almanac_popup"));
  return popups.isEmpty() ? QString() : popups.first();
}

void SettingsManager::_ensureTrayPopupProcess() {
  if (!_findTrayPopupController().isEmpty()) return;
  WindowMessenger* messenger = _engine.messenger();
  WindowLaunchArgs args;
  args.type = QStringLiteral("almanac_popup");
  args.showOnReady = false;
  if (!messenger || !messenger->createWindow(args.toJson(), true))
    logLine(QStringLiteral("[SettingsManager] setEnableTrayIcon sync error: 无法创建托盘弹窗"));
}
