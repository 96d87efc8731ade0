#pragma once

#include "platform/hot_key.h"
#include "platform/system_hotkeys.h"

#include <memory>

// Sends key presses to the frontmost application as if typed.
class KeyboardSimulator {
 public:
  virtual ~KeyboardSimulator() = default;
  // Presses the modifiers, presses and releases the key, releases the modifiers.
  virtual SystemHotkeys::Result press(const HotKey& combination) = 0;

  // X11 through the XTEST extension; elsewhere one that fails with a reason.
  [[nodiscard]] static std::unique_ptr<KeyboardSimulator> create();
};

class X11KeyboardSimulator final : public KeyboardSimulator {
 public:
  explicit X11KeyboardSimulator(const QString& display);
  ~X11KeyboardSimulator() override;
  [[nodiscard]] bool isConnected() const { return _connection != nullptr; }
  SystemHotkeys::Result press(const HotKey& combination) override;

 private:
  struct xcb_connection_t* _connection = nullptr;
};
