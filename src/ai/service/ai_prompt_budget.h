#pragma once

#include "utils/json.h"

// Keeps lists of local data that travel to the AI service within a byte
// budget, an item count and a length per text, and says how much was left out,
// so the service answers from what it has instead of guessing. Sizes are bytes
// of compact UTF-8 JSON; lengths are UTF-16 code units.
class AIPromptBudget final {
 public:
  AIPromptBudget() = delete;

  struct ItemLimits {
    qsizetype maxBytes = 48000;
    int maxItems = 100;
    int maxText = 4000;
  };

  // {"items": the kept copies (no "content", long texts cut, "truncated_fields"
  // naming the cut keys), "omitted_count"}. A later, smaller item may still fit.
  [[nodiscard]] static Json items(const Json& items, const ItemLimits& limits);
  [[nodiscard]] static Json items(const Json& items) { return AIPromptBudget::items(items, ItemLimits{}); }
  // The sections that fit, in order, each list section under the item budget
  // with the bytes still left; "omitted_counts" when anything was left out.
  [[nodiscard]] static Json coursePayload(const Json& sections, qsizetype maxBytes = 30000);
  // The size a value takes on the wire.
  [[nodiscard]] static qsizetype jsonBytes(const Json& value);
};
