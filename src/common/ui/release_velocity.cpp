#include "common/ui/release_velocity.h"

void ReleaseVelocity::start(double position, qint64 ms) {
  _count = 0;
  _next = 0;
  move(position, ms);
}

void ReleaseVelocity::move(double position, qint64 ms) {
  _samples[_next] = Sample{position, ms};
  _next = (_next + 1) % kept;
  if (_count < kept) ++_count;
}

double ReleaseVelocity::at(double position, qint64 ms) const {
  // The oldest move still within the window before the release.
  const Sample* oldest = nullptr;
  for (int i = 1; i <= _count; ++i) {
    const Sample& s = _samples[(_next - i + kept) % kept];
    if (s.ms < ms - windowMs) break;
    oldest = &s;
  }
  if (!oldest || ms <= oldest->ms) return 0;
  return (position - oldest->position) * 1000.0 / double(ms - oldest->ms);
}
