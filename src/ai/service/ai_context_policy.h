#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QString>

#include <optional>

// When a request to the AI service takes the conversation and the recently
// touched items along: a complete new request stands on its own, while a
// follow-up ("劳动节呢"), a correction, a numbered choice or an edit of what was
// just shown needs them.
class AIContextPolicy final {
 public:
  AIContextPolicy() = delete;

  // Whether the text refers back to the conversation.
  [[nodiscard]] static bool _containsExplicitReference(const QString& text);
  [[nodiscard]] static bool shouldAttachConversationContext(const QString& action, const Json& history,
                                                            const QString& query, const Json& intent);
  [[nodiscard]] static bool shouldAttachEntitySummary(const QString& action, const std::optional<DateTime>& end,
                                                      const QString& query, const std::optional<DateTime>& start,
                                                      const Json& intent);
  // Whether the request text opens with the rules for using context.
  [[nodiscard]] static bool shouldEmitContextRule(const Json& history, const QString& summary);
  // A whole number from any value: reals truncated, texts parsed, anything else 0.
  [[nodiscard]] static qint64 _readInt(const Json& value);
  // The actions for which a non-empty history always goes along.
  [[nodiscard]] static bool isConversationAction(const QString& action);
};
