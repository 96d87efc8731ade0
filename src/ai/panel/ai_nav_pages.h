#pragma once

#include "ai/panel/ai_nav_destination.h"

#include <functional>

class Engine;
class QWidget;

// Where the conversation's navigation links find their screens: the pages the
// other subsystems registered, made for one link; the assistant's install
// function sets it. Unset, a link opens nothing.
class AiNavPages final {
 public:
  explicit AiNavPages(Engine&) {}

  // The screen of the link's destination, or null when no subsystem offers it.
  std::function<QWidget*(const AiNavTarget& target)> screenFor;
  // Shows `page` full size over the window's content (the weather opens so);
  // takes it, and deletes it when there is no such place.
  std::function<void(QWidget* page)> pushFullPage;
  // Closes the panel and opens the settings at the assistant's section "智能设置".
  std::function<void()> openAssistantSettings;
};
