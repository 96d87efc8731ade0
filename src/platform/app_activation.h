#pragma once

#include <QPointer>
#include <QWindow>

// Whether the app shows in the task bar, and bringing it forward. A desktop
// without a dock keeps the policy as state; on X11 an accessory app's main
// window leaves the task bar.
class AppActivation {
 public:
  enum class Policy { regular, accessory };
  virtual ~AppActivation() = default;
  virtual void setActivationPolicy(Policy policy) = 0;
  [[nodiscard]] virtual Policy activationPolicy() const = 0;
  // Brings `window` forward and gives it the keyboard, as far as the desktop allows.
  virtual void activate(QWindow* window) = 0;
  // The main window was mapped: the desktop reads its task-bar state anew.
  virtual void mainWindowShown() {}
};

class DesktopAppActivation final : public AppActivation {
 public:
  // `mainWindow` is the window whose task-bar entry follows the policy.
  void setMainWindow(QWindow* mainWindow);
  void setActivationPolicy(Policy policy) override;
  [[nodiscard]] Policy activationPolicy() const override { return _policy; }
  void activate(QWindow* window) override;
  void mainWindowShown() override;

 private:
  void apply();
  Policy _policy = Policy::regular;
  QPointer<QWindow> _mainWindow;
};

// Adds or removes _NET_WM_STATE_SKIP_TASKBAR on an X11 window; nothing elsewhere.
void setSkipTaskbar(QWindow* window, bool skip);
