#include "net/backoff.h"

#include <algorithm>
#include <cmath>

namespace net {

Backoff::Backoff(Policy policy, std::uint64_t seed) : _policy(policy), _random(seed) {}

int Backoff::nextDelayMs() {
  const double ceiling =
      std::min<double>(_policy.maxMs, _policy.baseMs * std::pow(_policy.factor, std::min(_failures, 62)));
  ++_failures;
  const double jitter = std::clamp(_policy.jitter, 0.0, 1.0);
  if (jitter == 0.0) return int(ceiling);
  std::uniform_real_distribution<double> draw(ceiling * (1.0 - jitter), ceiling);
  return int(std::lround(draw(_random)));
}

}  // namespace net
