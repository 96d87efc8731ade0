#pragma once

#include "ai/context/ai_chat_manager.h"

#include <QString>
#include <QWidget>

#include <optional>

class Engine;

// The result cards of the conversation, by message type: the confirmations of
// imports, deletions and changes, the checklist, the event list and the leave
// plan. Each card keeps its state in its message's `extra`.
namespace AiCards {

struct Body {
  QWidget* widget = nullptr;
  bool inBubble = true;  // the write preview cards stand without a bubble
};

// The card of a message, or none when its type (or its data) shows no card.
[[nodiscard]] std::optional<Body> build(Engine& engine, const AIChatMessagePtr& message, int width,
                                        QWidget* parent);

}  // namespace AiCards
