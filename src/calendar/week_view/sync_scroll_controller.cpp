#include "calendar/week_view/sync_scroll_controller.h"

#include <algorithm>
#include <cmath>

namespace {
bool syncScrollAttached(const SyncScrollController::Position& p) { return !p.attached || p.attached(); }
}  // namespace

void SyncScrollController::registerPosition(const void* owner, Position position) {
  if (isRegistered(owner)) return;
  _controllers.emplace_back(owner, std::move(position));
}

void SyncScrollController::unregisterPosition(const void* owner) {
  std::erase_if(_controllers, [owner](const auto& entry) { return entry.first == owner; });
}

bool SyncScrollController::isRegistered(const void* owner) const { return position(owner) != nullptr; }

const SyncScrollController::Position* SyncScrollController::position(const void* owner) const {
  for (const auto& [o, p] : _controllers)
    if (o == owner) return &p;
  return nullptr;
}

const void* SyncScrollController::firstAttached() const {
  for (const auto& [o, p] : _controllers)
    if (syncScrollAttached(p)) return o;
  return nullptr;
}

void SyncScrollController::jumpTo(double offset) { synchronize(offset, true, nullptr); }

void SyncScrollController::handleScroll(const void* owner) {
  if (_isSyncing) return;
  const Position* p = position(owner);
  if (!p || !syncScrollAttached(*p)) return;
  synchronize(p->offset(), false, owner);
}

void SyncScrollController::synchronize(double offset, bool clampToExtent, const void* source) {
  scrollOffset = offset;
  _isSyncing = true;
  // A copy: a jump must not change the registry we walk.
  const auto controllers = _controllers;
  for (const auto& [owner, p] : controllers) {
    if (owner == source || !syncScrollAttached(p)) continue;
    const double target = clampToExtent ? std::clamp(offset, 0.0, std::max(0.0, p.maxExtent())) : offset;
    if (std::abs(p.offset() - target) >= 0.01) p.jumpTo(target);
  }
  scrollOffset = offset;
  _isSyncing = false;
}
