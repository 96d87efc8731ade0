#pragma once

#include "calendar/month_view/arrange_quick_edit.h"

#include <functional>

// A shift store holding one enabled plan in memory; it can be made to fail,
// and tells `changed` after each stored change as the real store notifies.
struct FakeArrangePlans final : ArrangePlanPort {
  std::optional<ArrangeItem> plan;
  QList<ArrangeItem> stored;
  bool fail = false;
  std::function<void()> changed;
  std::optional<ArrangeItem> getEnableItem() const override { return plan; }
  bool update(const ArrangeItem& p) override {
    if (fail) return false;
    stored << p;
    plan = p;
    if (changed) changed();
    return true;
  }
};
