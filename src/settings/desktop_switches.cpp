#include "settings/desktop_switches.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/window_launch_args.h"
#include "engine/window_messenger.h"
#include "platform/login_item.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QPointer>

namespace {
const QString kWindowControl = QStringLiteral("tavuri/window_control");
}  // namespace

DesktopSwitches::DesktopSwitches(Engine& engine) : _engine(engine) {}

void DesktopSwitches::setDockIconVisible(bool visible, const QString& failurePrefix, Done done) {
  _engine.channel(kWindowControl)
      .invokeMethod(QStringLiteral("setDockIconVisible"), Json{{"visible", visible}},
                    [failurePrefix, done = std::move(done)](const CallResult& r) {
                      if (!r.ok()) logLine(failurePrefix + (r.error.isEmpty() ? QStringLiteral("not implemented") : r.error));
                      if (done) done();
                    });
}

void DesktopSwitches::setShowDockIcon(bool value, Done done) {
  auto& settings = _engine.get<SettingsManager>();
  settings.set(&SettingsManager::_showDockIcon, value);
  QPointer<DesktopSwitches> self(this);
  settings.saveToPrefs([self, value, done = std::move(done)]() mutable {
    if (!self) return;
    self->setDockIconVisible(value, QStringLiteral("[SettingsManager] setShowDockIcon error: "), std::move(done));
  });
}

void DesktopSwitches::setEnableTrayIcon(bool value, Done done) {
  if (!done) done = [] {};  // the tray hook is handed a completion it may call
  auto& settings = _engine.get<SettingsManager>();
  settings.set(&SettingsManager::_enableTrayIcon, value);
  if (!value && !settings._showDockIcon) {
    settings.set(&SettingsManager::_showDockIcon, true);
    setDockIconVisible(true, QStringLiteral("[SettingsManager] restore dock icon on tray disable error: "), {});
  }
  QPointer<DesktopSwitches> self(this);
  settings.saveToPrefs([self, value, done = std::move(done)]() mutable {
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

void DesktopSwitches::setLaunchAtStartup(bool value, std::function<void(const QString& error)> done) {
  const bool previous = _engine.get<SettingsManager>()._launchAtStartup;
  _engine.get<SettingsManager>().set(&SettingsManager::_launchAtStartup, value);
  QPointer<DesktopSwitches> self(this);
  LoginItem::create()->setEnabled(value, [self, previous, done = std::move(done)](const QString& error) {
    if (!self) return;
    // The setting follows the login item: a refused change goes back to what was
    // there, and the caller shows why.
    auto& settings = self->_engine.get<SettingsManager>();
    if (error.isEmpty())
      settings.saveToPrefsDebounced();
    else
      settings.set(&SettingsManager::_launchAtStartup, previous);
    if (done) done(error);
  });
}

QString DesktopSwitches::_findTrayPopupController() const {
  WindowMessenger* messenger = _engine.messenger();
  if (!messenger) return {};
  const QStringList popups = messenger->windowIdsOfKind(QStringLiteral("almanac_popup"));
  return popups.isEmpty() ? QString() : popups.first();
}

void DesktopSwitches::_ensureTrayPopupProcess() {
  if (!_findTrayPopupController().isEmpty()) return;
  WindowMessenger* messenger = _engine.messenger();
  WindowLaunchArgs args;
  args.type = QStringLiteral("almanac_popup");
  args.showOnReady = false;
  if (!messenger || !messenger->createWindow(args.toJson(), true))
    logLine(QStringLiteral("[SettingsManager] setEnableTrayIcon sync error: 无法创建托盘弹窗"));
}
