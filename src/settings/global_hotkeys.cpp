#include "settings/global_hotkeys.h"

#include "ai/entry/ai_floating_button.h"
#include "capture/ocr_manager.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/keyboard_simulator.h"
#include "platform/system_hotkeys.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace {
const QString kHotkeyWindowManager = QStringLiteral("window_manager");

// Hooks are handed a completion they may call; never an empty one.
GlobalHotkeys::Done orNothing(GlobalHotkeys::Done done) {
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

GlobalHotkeys::GlobalHotkeys(Engine& engine) : _engine(engine) {}

GlobalHotkeys::~GlobalHotkeys() = default;

void GlobalHotkeys::setSystemHotkeys(std::unique_ptr<SystemHotkeys> facility) { _hotkeys = std::move(facility); }

SystemHotkeys& GlobalHotkeys::systemHotkeys() {
  if (!_hotkeys) _hotkeys = SystemHotkeys::create();
  return *_hotkeys;
}

// ---- Start-up and exit -----------------------------------------------------------------------

void GlobalHotkeys::registerAll() {
  const auto& settings = _engine.get<SettingsManager>();
  if (settings.get(Setting::screenCaptureHotkeyEnabled)) setScreenCaptureHotkey(settings.screenCaptureHotkey(), true);
  if (settings.get(Setting::voiceInputHotkeyEnabled)) setVoiceInputHotkey(settings.voiceInputHotkey(), true);
  if (settings.get(Setting::textSelectionHotkeyEnabled)) setTextSelectionHotkey(settings.textSelectionHotkey(), true);
  if (const auto hotKey = settings.showMainWindowHotkey()) setShowMainWindowHotkey(*hotKey, true);
  if (const auto hotKey = settings.openPopupCalendarHotkey()) setOpenPopupCalendarHotkey(*hotKey, true);
}

void GlobalHotkeys::unregisterAll() {
  systemHotkeys().unregisterAll();
  for (int i = 0; i < kAppHotkeyCount; ++i) setHotkeyStatus(AppHotkey(i), {});
}

// ---- Registration ---------------------------------------------------------------------------

void GlobalHotkeys::registerHotKey(AppHotkey which, const HotKey& hotKey, void (GlobalHotkeys::*handler)(Done),
                                   const QString& failurePrefix) {
  SystemHotkeys& facility = systemHotkeys();
  QPointer<GlobalHotkeys> self(this);
  const auto result = facility.registerHotKey(hotKey, [self, handler] { if (self) (self.data()->*handler)({}); });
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

void GlobalHotkeys::unregisterHotKey(AppHotkey which, const HotKey& hotKey, const QString& failurePrefix) {
  const auto result = systemHotkeys().unregisterHotKey(hotKey);
  if (!result.ok) logLine(failurePrefix + result.error);
  // A refusal stays shown until the next registration replaces it.
  if (hotkeyStatus(which).state == HotkeyStatus::State::registered) setHotkeyStatus(which, {});
}

void GlobalHotkeys::setHotkeyStatus(AppHotkey which, HotkeyStatus status) {
  HotkeyStatus& slot = _hotkeyStatus[std::size_t(which)];
  if (slot == status) return;
  slot = std::move(status);
  hotkeyStatusChanges.increment();
}

void GlobalHotkeys::setWindowHotkey(AppHotkey which, const HotKey& hotKey, bool init, const QString& failurePrefix,
                                    void (GlobalHotkeys::*handler)(Done)) {
  auto& settings = _engine.get<SettingsManager>();
  const std::optional<HotKey> old = settings.storedHotkey(which);
  if (!init) {
    settings.storeHotkey(which, hotKey);
    if (old) unregisterHotKey(which, *old, failurePrefix);
  }
  registerHotKey(which, hotKey, handler, failurePrefix);
}

void GlobalHotkeys::setAssistantHotkey(AppHotkey which, const HotKey& hotKey, bool init, const QString& logText,
                                       const QString& failurePrefix, void (GlobalHotkeys::*handler)(Done)) {
  logLine(logText);
  setWindowHotkey(which, hotKey, init, failurePrefix, handler);
}

void GlobalHotkeys::setShowMainWindowHotkey(const HotKey& hotKey, bool init) {
  setWindowHotkey(AppHotkey::showMainWindow, hotKey, init, QStringLiteral("打开主窗口快捷键注册失败: "),
                  &GlobalHotkeys::onShowMainWindowHotkey);
}

void GlobalHotkeys::setOpenPopupCalendarHotkey(const HotKey& hotKey, bool init) {
  setWindowHotkey(AppHotkey::openPopupCalendar, hotKey, init, QStringLiteral("打开托盘日历快捷键注册失败: "),
                  &GlobalHotkeys::onOpenPopupCalendarHotkey);
}

void GlobalHotkeys::setScreenCaptureHotkey(const HotKey& hotKey, bool init) {
  setAssistantHotkey(AppHotkey::screenCapture, hotKey, init, QStringLiteral("设置屏幕截图快捷键"),
                     QStringLiteral("快捷键注册失败: "), &GlobalHotkeys::onScreenCaptureHotkey);
}

void GlobalHotkeys::setVoiceInputHotkey(const HotKey& hotKey, bool init) {
  setAssistantHotkey(AppHotkey::voiceInput, hotKey, init, QStringLiteral("设置语音快捷键"),
                     QStringLiteral("语音快捷键注册失败: "), &GlobalHotkeys::onVoiceInputHotkey);
}

void GlobalHotkeys::setTextSelectionHotkey(const HotKey& hotKey, bool init) {
  setAssistantHotkey(AppHotkey::textSelection, hotKey, init, QStringLiteral("设置文本选择快捷键"),
                     QStringLiteral("文字选择快捷键注册失败: "), &GlobalHotkeys::onTextSelectionHotkey);
}

// A cleared window hotkey has none; a cleared assistant hotkey goes back to its
// default combination, switched off.
void GlobalHotkeys::clearHotkey(AppHotkey which, const QString& failurePrefix) {
  auto& settings = _engine.get<SettingsManager>();
  const std::optional<HotKey> old = settings.storedHotkey(which);
  if (!old) return;
  unregisterHotKey(which, *old, failurePrefix);
  setHotkeyStatus(which, {});
  settings.storeHotkey(which, std::nullopt);
}

void GlobalHotkeys::clearShowMainWindowHotkey() {
  clearHotkey(AppHotkey::showMainWindow, QStringLiteral("clearShowMainWindowHotkey error: "));
}
void GlobalHotkeys::clearOpenPopupCalendarHotkey() {
  clearHotkey(AppHotkey::openPopupCalendar, QStringLiteral("clearOpenPopupCalendarHotkey error: "));
}
void GlobalHotkeys::clearScreenCaptureHotkey() {
  clearHotkey(AppHotkey::screenCapture, QStringLiteral("clearScreenCaptureHotkey unregister error: "));
}
void GlobalHotkeys::clearVoiceInputHotkey() {
  clearHotkey(AppHotkey::voiceInput, QStringLiteral("clearVoiceInputHotkey unregister error: "));
}
void GlobalHotkeys::clearTextSelectionHotkey() {
  clearHotkey(AppHotkey::textSelection, QStringLiteral("clearTextSelectionHotkey unregister error: "));
}

// ---- Handlers --------------------------------------------------------------------------------

void GlobalHotkeys::onShowMainWindowHotkey(Done done) {
  done = orNothing(std::move(done));
  if (openMainWindowCallback) {
    openMainWindowCallback(std::move(done));
    return;
  }
  MethodChannel& window = _engine.channel(kHotkeyWindowManager);
  window.invokeMethod(QStringLiteral("show"));
  window.invokeMethod(QStringLiteral("focus"), nullptr, [done = std::move(done)](const CallResult& r) {
    if (!r.ok()) logLine(QStringLiteral("打开主窗口快捷键处理失败: ") + r.error);
    if (done) done();
  });
}

void GlobalHotkeys::onOpenPopupCalendarHotkey(Done done) {
  done = orNothing(std::move(done));
  if (openPopupCalendarCallback) {
    openPopupCalendarCallback(std::move(done));
    return;
  }
  if (done) QTimer::singleShot(0, this, std::move(done));
}

void GlobalHotkeys::_prepareDesktopAiWindow(const QString& failurePrefix, Done done) {
  MethodChannel& window = _engine.channel(kHotkeyWindowManager);
  window.invokeMethod(QStringLiteral("show"));
  QPointer<GlobalHotkeys> self(this);
  window.invokeMethod(QStringLiteral("focus"), nullptr, [self, failurePrefix, done = std::move(done)](const CallResult& r) {
    if (!r.ok()) logLine(failurePrefix + r.error);
    if (self) QTimer::singleShot(180, self.data(), [done] { if (done) done(); });
  });
}

bool GlobalHotkeys::assistantEnabled(Done& done) {
  if (_engine.get<RemoteConfigManager>().aiEnabled()) return true;
  // Off: the hotkey does nothing, and its completion still runs, later.
  if (done) QTimer::singleShot(0, this, std::move(done));
  return false;
}

void GlobalHotkeys::onTextSelectionHotkey(Done done) {
  if (!assistantEnabled(done)) return;
  done = orNothing(std::move(done));
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Everything on the clipboard is kept, not only its text, so that a copied
  // image or file survives the copy that fetches the selection.
  std::shared_ptr<QMimeData> kept(copyMimeData(clipboard->mimeData()).release());
  const auto copyKeys = HotKey::make(PhysicalKey::keyboard(hid::letter('C')), {HotKeyModifier::control});
  const auto pressed = KeyboardSimulator::create()->press(copyKeys);
  if (!pressed.ok) logLine(QStringLiteral("文字选择快捷键处理失败: ") + pressed.error);
  QPointer<GlobalHotkeys> self(this);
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
    self->_prepareDesktopAiWindow(QStringLiteral("文字选择快捷键处理失败: "), [self, text, done] {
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

void GlobalHotkeys::onVoiceInputHotkey(Done done) {
  if (!assistantEnabled(done)) return;
  done = orNothing(std::move(done));
  logLine(QStringLiteral("语音快捷键被触发: ") + _engine.get<SettingsManager>().voiceInputHotkey().describe());
  QPointer<GlobalHotkeys> self(this);
  _prepareDesktopAiWindow(QStringLiteral("语音快捷键处理失败: "), [self, done = std::move(done)] {
    if (!self) return;
    if (self->openAiVoiceInputCallback) {
      self->openAiVoiceInputCallback(done);
      return;
    }
    self->_engine.get<AiFloatingButton>().showVoiceInput();
    if (done) done();
  });
}

void GlobalHotkeys::onScreenCaptureHotkey(Done done) {
  if (!assistantEnabled(done)) return;
  done = orNothing(std::move(done));
  QPointer<GlobalHotkeys> self(this);
  _engine.get<OcrManager>().captureScreenImage([self, done = std::move(done)](std::optional<Json> capture, QString error) {
    if (!self) return;
    const QString described = self->_engine.get<SettingsManager>().screenCaptureHotkey().describe();
    if (!error.isEmpty()) logLine(QStringLiteral("屏幕截图快捷键处理失败: ") + error);
    if (!capture) {
      if (done) done();
      return;
    }
    logLine(QStringLiteral("Captured image: ") + json::getString(*capture, "imagePath"));
    self->_prepareDesktopAiWindow(QStringLiteral("屏幕截图快捷键处理失败: "), [self, capture = *capture, described, done] {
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
