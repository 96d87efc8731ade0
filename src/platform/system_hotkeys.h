#pragma once

#include "platform/hot_key.h"

#include <QString>

#include <functional>
#include <memory>

class QProcessEnvironment;

// The system-wide hotkey facility: a key combination registered under its
// identifier runs its handler whenever it is pressed, in any application.
class SystemHotkeys {
 public:
  struct Result {
    bool ok = true;
    QString error;
  };
  using Handler = std::function<void()>;

  virtual ~SystemHotkeys() = default;
  // Fails, with the reason, when the combination cannot be taken (another program or
  // the desktop holds it, or the desktop has no system hotkeys); nothing is grabbed then.
  virtual Result registerHotKey(const HotKey& hotKey, Handler handler) = 0;
  virtual Result unregisterHotKey(const HotKey& hotKey) = 0;
  virtual void unregisterAll() = 0;
  // False where ordinary programs get no system hotkeys at all (Wayland, no display).
  [[nodiscard]] virtual bool isAvailable() const { return true; }
  // Why they are unavailable; empty when available.
  [[nodiscard]] virtual QString unavailableReason() const { return {}; }

  // The facility of this desktop: a real key grab on X11, elsewhere one that takes
  // nothing and says why.
  [[nodiscard]] static std::unique_ptr<SystemHotkeys> create();
  // Why a program on Qt platform `platformName` in environment `env` gets no system
  // hotkeys; empty when an X11 key grab serves. A Wayland session has none for ordinary
  // programs, even through XWayland (a grab there sees only keys typed into X windows).
  [[nodiscard]] static QString unavailableReasonFor(const QString& platformName, const QProcessEnvironment& env);
};

// Where the desktop has no system hotkeys (Wayland, offscreen): every registration
// fails with the reason, which is logged once.
class NoSystemHotkeys final : public SystemHotkeys {
 public:
  explicit NoSystemHotkeys(QString reason) : _reason(std::move(reason)) {}
  Result registerHotKey(const HotKey& hotKey, Handler handler) override;
  Result unregisterHotKey(const HotKey&) override { return {}; }
  void unregisterAll() override {}
  [[nodiscard]] bool isAvailable() const override { return false; }
  [[nodiscard]] QString unavailableReason() const override { return _reason; }

 private:
  QString _reason;
  bool _logged = false;
};
