#pragma once

#include "platform/hot_key.h"

#include <QString>

#include <functional>
#include <memory>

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
  virtual Result registerHotKey(const HotKey& hotKey, Handler handler) = 0;
  virtual Result unregisterHotKey(const HotKey& hotKey) = 0;
  virtual void unregisterAll() = 0;

  // The facility of this desktop: a real key grab on X11, elsewhere one that
  // accepts registrations, does nothing and says so once in the log.
  [[nodiscard]] static std::unique_ptr<SystemHotkeys> create();
};

// Where the desktop has no system hotkeys (Wayland, offscreen).
class NoSystemHotkeys final : public SystemHotkeys {
 public:
  explicit NoSystemHotkeys(QString reason) : _reason(std::move(reason)) {}
  Result registerHotKey(const HotKey& hotKey, Handler handler) override;
  Result unregisterHotKey(const HotKey&) override { return {}; }
  void unregisterAll() override {}

 private:
  QString _reason;
  bool _logged = false;
};
