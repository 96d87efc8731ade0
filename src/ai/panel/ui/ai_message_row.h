#pragma once

#include "ai/context/ai_chat_manager.h"

#include <QWidget>

#include <functional>

class Engine;

// One message of the assistant's conversation drawn by its type: the status
// line (spinner while loading, a tick once done), text bubbles (the user's at
// the right), an error with its retry row, and Markdown answers.
class AiMessageRow final : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> retry;
  };

  AiMessageRow(Engine& engine, const AIChatMessagePtr& message, int width, const Actions& actions,
               QWidget* parent = nullptr);

  // Whether an assistant text message shows as a status line rather than a bubble.
  [[nodiscard]] static bool isStatusLine(const AIChatMessage& message);

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
};
