#pragma once

#include "arrange/arrange_item.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QString>

#include <optional>

class Engine;

// Which shift plan the desktop shift widget shows, and for whom: the plan is
// always the shift store's active one, the account the signed-in user's id.
// Nothing to load on this platform: the preferences store is ready as soon as
// the engine exists.
class ArrangeWidgetSelection final {
 public:
  // The signed-in user's id as decimal text, or "local" without a user record
  // whose id is 1 or more.
  [[nodiscard]] static QString account(Engine& engine);
  // The first enabled, non-deleted plan of the engine's shift store, or none.
  [[nodiscard]] static std::optional<ArrangeItem> activePlan(Engine& engine);
};

// The "arrangeWidgetData" document: the plan's day cells from the 1st of the
// month before `now` to the end of the twelfth month after it. A plan that is
// absent, disabled or deleted gives the document without plan.
[[nodiscard]] Json buildArrangeWidgetSnapshot(const QString& account, const DateTime& now,
                                              const std::optional<ArrangeItem>& plan, int weekStart);
