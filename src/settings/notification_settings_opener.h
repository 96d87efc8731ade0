#pragma once

#include <functional>

class Engine;

// Opens the settings at "声音与提醒"; the home page registers it while it is up,
// and screens that link to the reminder settings call it when set.
class NotificationSettingsOpener final {
 public:
  explicit NotificationSettingsOpener(Engine&) {}
  std::function<void()> open;
};
