#pragma once

#include <QtGlobal>

#include <array>

// The speed of a drag at the moment it is let go, in pixels per second, from
// the moves of the last `windowMs` before the release, timed by the events'
// own times (QInputEvent::timestamp, the speed of the hand rather than of the
// event loop). A pointer that rested before letting go throws nothing,
// however fast its last move was; a drag released in mid-move keeps its speed.
class ReleaseVelocity final {
 public:
  static constexpr qint64 windowMs = 100;

  // The drag starts at `position` at `ms`.
  void start(double position, qint64 ms);
  void move(double position, qint64 ms);
  // The speed at a release at `position` at `ms`.
  [[nodiscard]] double at(double position, qint64 ms) const;

 private:
  struct Sample {
    double position = 0;
    qint64 ms = 0;
  };
  static constexpr int kept = 32;
  std::array<Sample, kept> _samples{};
  int _count = 0;
  int _next = 0;
};
