#pragma once

#include <functional>

class Engine;

// Opens the settings at "声音与提醒"; the home page registers it while it is up,
// and screens that link to the reminder settings call it when set. `closed`
// (may be empty) runs once the settings have closed again, or at once when
// they could not open.
class NotificationSettingsOpener final {
 public:
  explicit NotificationSettingsOpener(Engine&) {}
  std::function<void(std::function<void()> closed)> open;
};
