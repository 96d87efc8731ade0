#pragma once

#include <functional>
#include <vector>

// Keeps the vertical offset of every registered time-grid scrollable equal.
// A scrollable is registered by its owner with three callbacks; a user scroll
// of one is reported through handleScroll and moves all others in the same
// call, without echoes.
class SyncScrollController final {
 public:
  struct Position {
    std::function<double()> offset;
    std::function<double()> maxExtent;
    std::function<void(double)> jumpTo;  // moves without reporting back
    std::function<bool()> attached;      // none: always
  };

  // The last synchronised offset; new scrollables start at it.
  double scrollOffset = 0;

  void registerPosition(const void* owner, Position position);
  void unregisterPosition(const void* owner);
  [[nodiscard]] bool isRegistered(const void* owner) const;
  [[nodiscard]] int size() const { return int(_controllers.size()); }

  // Every scrollable takes the offset, each clamped to its own extent.
  void jumpTo(double offset);
  // A registered scrollable moved by the user.
  void handleScroll(const void* owner);
  // The first attached scrollable's owner, or null.
  [[nodiscard]] const void* firstAttached() const;
  [[nodiscard]] const Position* position(const void* owner) const;

 private:
  void synchronize(double offset, bool clampToExtent, const void* source);

  std::vector<std::pair<const void*, Position>> _controllers;
  bool _isSyncing = false;
};
