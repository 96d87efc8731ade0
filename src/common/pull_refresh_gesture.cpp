#include "common/pull_refresh_gesture.h"

#include <algorithm>

bool PullRefreshGesture::overscroll(double dy) {
  if (_phase == Phase::refreshing) return true;  // the indicator rests while the refresh runs
  if (dy > 0) {
    _phase = Phase::pulling;
    _distance = std::min(kMaxDistance, _distance + dy * kResistance);
    return true;
  }
  if (_phase != Phase::pulling) return false;
  _distance = std::max(0.0, _distance + dy);
  if (_distance == 0) _phase = Phase::idle;
  return true;
}

bool PullRefreshGesture::release() {
  if (_phase != Phase::pulling) return false;
  if (_distance < kThreshold) {
    finish();
    return false;
  }
  _phase = Phase::refreshing;
  _distance = kThreshold;
  return true;
}

void PullRefreshGesture::finish() {
  _phase = Phase::idle;
  _distance = 0;
}

double PullRefreshGesture::progress() const { return std::clamp(_distance / kThreshold, 0.0, 1.0); }
