#pragma once

#include "engine/change_counter.h"

class Engine;

// Pokes every account list of the window to rebuild.
class AccountCategoryListNotifier final {
 public:
  explicit AccountCategoryListNotifier(Engine&) {}
  void update() { changes.increment(); }
  ChangeCounter changes;
};
