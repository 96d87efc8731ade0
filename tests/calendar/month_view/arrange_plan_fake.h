#pragma once

#include "arrange/arrange_quick_edit.h"

#include <functional>

// A shift store holding one enabled plan in memory; it can be made to fail,
// and tells `changed` after each stored change as the real store notifies.
struct FakeArrangePlans final : ArrangePlanPort {
  std::optional<ArrangeItem> plan;
  QList<ArrangeItem> stored;
  bool fail = false;
  std::function<void()> changed;
  std::optional<ArrangeItem> getEnableItem() const override { return plan; }
  void setCustomDate(qint64 planId, const QString& dayKey, std::optional<qint64> workId,
                     std::function<void(bool)> done) override {
    if (fail || !plan || plan->id != planId) return done(false);
    if (workId)
      plan->dateWorkMap.insert(dayKey, *workId);
    else
      plan->dateWorkMap.remove(dayKey);
    stored << *plan;
    if (changed) changed();
    done(true);
  }
};
