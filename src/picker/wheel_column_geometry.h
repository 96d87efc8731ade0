#pragma once

#include <algorithm>
#include <functional>
#include <cmath>
#include <vector>

// Scroll maths of one wheel column: the offset is the distance scrolled from the
// first entry's centred position, in logical pixels.
class WheelColumnGeometry final {
 public:
  static constexpr double kItemExtent = 30;
  static constexpr double kSideOpacity = 0.3;

  // The entry at the centre for an offset (nearest whole entry), -1 when empty.
  [[nodiscard]] static int indexAt(double offset, int count) {
    if (count <= 0) return -1;
    return std::clamp(int(std::lround(offset / kItemExtent)), 0, count - 1);
  }
  [[nodiscard]] static double offsetOf(int index) { return index * kItemExtent; }
  [[nodiscard]] static double clampOffset(double offset, int count) {
    return std::clamp(offset, 0.0, std::max(0, count - 1) * kItemExtent);
  }
  // Where a fling released at `velocity` (pixels per second) comes to rest:
  // the entry nearest to the point it coasts to.
  [[nodiscard]] static int restingIndex(double offset, double velocity, int count) {
    const double coast = velocity * 0.25;
    return indexAt(clampOffset(offset + coast, count), count);
  }
  // The entries passed at the centre moving from `from` to `to`, in order,
  // `to` last; empty when they are the same.
  [[nodiscard]] static std::vector<int> passedIndices(int from, int to) {
    std::vector<int> passed;
    if (from < 0) {
      if (to >= 0) passed.push_back(to);
      return passed;
    }
    for (int i = from; i != to;) {
      i += to > from ? 1 : -1;
      passed.push_back(i);
    }
    return passed;
  }
};

// The position keeper of one wheel column: made by the picker with the entry to
// show first, read for the entry at the centre, and able to jump without animation.
class WheelColumnController final {
 public:
  explicit WheelColumnController(int initialItem = 0) : _selectedItem(initialItem) {}
  [[nodiscard]] int selectedItem() const { return _selectedItem; }
  // The column reports where it stands.
  void setSelectedItem(int index) { _selectedItem = index; }
  // Moves the column at once; the attached column follows through the hook.
  void jumpToItem(int index) {
    _selectedItem = index;
    if (_onJump) _onJump(index);
  }
  template <class F>
  void attach(F onJump) { _onJump = std::move(onJump); }
  void detach() { _onJump = nullptr; }

 private:
  int _selectedItem;
  std::function<void(int)> _onJump;
};
