#pragma once

// The pull-down at the top of a view that starts a refresh. Overscroll moves
// the indicator down with some resistance; a release past the threshold starts
// the refresh, and the indicator rests until the refresh has finished. Plain
// state, fed by the view's wheel or pointer events.
class PullRefreshGesture final {
 public:
  enum class Phase { idle, pulling, refreshing };

  static constexpr double kThreshold = 56;    // the distance a release must reach
  static constexpr double kMaxDistance = 96;  // the indicator goes no further
  static constexpr double kResistance = 0.5;  // distance per pixel pulled down

  // Overscroll of `dy` pixels at the view's top (positive pulls down, negative
  // pushes a pull back up). Returns whether the gesture took it: a push up
  // with no pull under way belongs to the view's own scrolling.
  bool overscroll(double dy);
  // The pull ends (the wheel rests, the pointer lets go). True when this
  // starts a refresh: the caller runs it and calls `finish()` once it is done.
  [[nodiscard]] bool release();
  // The refresh has finished: the indicator goes.
  void finish();

  [[nodiscard]] Phase phase() const { return _phase; }
  [[nodiscard]] double distance() const { return _distance; }
  // How far toward the threshold, 0 … 1.
  [[nodiscard]] double progress() const;
  [[nodiscard]] bool armed() const { return _phase == Phase::pulling && _distance >= kThreshold; }

 private:
  Phase _phase = Phase::idle;
  double _distance = 0;
};
