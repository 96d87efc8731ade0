#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Engine;

// The Dock icon, the menu-bar item and the login item: stores each switch in the
// settings and carries it out on the desktop (the menu-bar item through the shell,
// or the popup window, which it creates hidden when there is none).
class DesktopSwitches final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;

  explicit DesktopSwitches(Engine& engine);

  void setShowDockIcon(bool value, Done done = {});
  void setEnableTrayIcon(bool value, Done done = {});
  // `done` gets the login-item failure, empty on success; after a failure the setting
  // keeps its previous value.
  void setLaunchAtStartup(bool value, std::function<void(const QString& error)> done = {});

  // The popup window's id, or empty.
  [[nodiscard]] QString _findTrayPopupController() const;
  // Creates the popup window hidden when there is none.
  void _ensureTrayPopupProcess();

  // Puts the menu-bar item up or takes it away; set by the shell.
  std::function<void(bool enabled, Done)> trayToggleHandler;

 private:
  void setDockIconVisible(bool visible, const QString& failurePrefix, Done done);

  Engine& _engine;
};
